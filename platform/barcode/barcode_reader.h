#pragma once
// Reading the barcodes of one page (the window's BarcodeReader). The linear symbologies are read
// (Code 128, Code 39, Code 93, Interleaved 2 of 5, Codabar, EAN/UPC, DataBar); two-dimensional
// codes are not.

#include <QImage>
#include <QString>
#include <QStringList>

namespace barcode {

// The texts of all barcodes found on the page, in a fixed order: top to bottom, and barcodes
// whose heights overlap from left to right. Empty for a null page or one without barcodes.
QStringList readPage(const QImage& page);

// Why the barcode module cannot be loaded ("" when it is): the message a read that needs it shows.
// readPage() finds nothing while it is missing, so a read checks this first.
QString missingModule();

class BarcodeReader {
public:
    // The texts of readPage() joined by TAB; "" when there are none.
    QString ReadBarcodes(const QImage& Picture) const;
};

} // namespace barcode
