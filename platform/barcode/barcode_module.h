#pragma once
// Between barcode::readPage and the barcode module (quorva-zbar.so, the only code that sees
// ZBar). Internal.

#include <QImage>
#include <QStringList>

namespace barcode {

struct BarcodeModule {
    QStringList (*readPage)(const QImage& page);
};

} // namespace barcode
