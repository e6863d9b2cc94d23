// The page's barcodes through the barcode module (quorva-zbar.so), loaded at the first page read.
#include "platform/barcode/barcode_reader.h"
#include "platform/barcode/barcode_module.h"
#include "platform/sys/modules.h"

namespace barcode {

QStringList readPage(const QImage& page)
{
    if (page.isNull())
        return {};
    static const sys::LoadedModule module = sys::loadModule("quorva-zbar.so");
    const auto* zbar = static_cast<const BarcodeModule*>(module.entries);
    return zbar ? zbar->readPage(page) : QStringList();   // the loader has said why
}

QString BarcodeReader::ReadBarcodes(const QImage& Picture) const
{
    return readPage(Picture).join(QChar('\t'));
}

} // namespace barcode
