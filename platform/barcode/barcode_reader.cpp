// The page's barcodes through the barcode module (quorva-zbar.so), loaded at the first page read;
// while it cannot be loaded, every read that needs it says so.
#include "platform/barcode/barcode_reader.h"
#include "platform/barcode/barcode_module.h"
#include "platform/sys/modules.h"

namespace barcode {

QStringList readPage(const QImage& page)
{
    if (page.isNull())
        return {};
    const auto* zbar = static_cast<const BarcodeModule*>(sys::moduleForUse("quorva-zbar.so").entries);
    return zbar ? zbar->readPage(page) : QStringList();   // missingModule() says why
}

QString missingModule()
{
    return sys::moduleForUse("quorva-zbar.so").error;
}

QString BarcodeReader::ReadBarcodes(const QImage& Picture) const
{
    return readPage(Picture).join(QChar('\t'));
}

} // namespace barcode
