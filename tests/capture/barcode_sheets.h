#pragma once
// Pages for the barcoded documents tests: separator sheets whose barcodes ZXing draws (its reader
// is not used), content pages without barcodes, and multi-page stack files.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

enum class Symbology { Code128, Code39 };

// A 200 dpi letter page with one barcode per value, stacked from the top down. With sideBySide
// the values are drawn two to a line, left then right.
QImage separatorSheet(const QStringList& values, Symbology symbology = Symbology::Code128, bool sideBySide = false);
// A page with some black bars and no barcode; `mark` makes its height distinct (2200 + mark rows).
QImage contentPage(int mark);
// Writes the pages as one multi-page TIF; false when it could not.
bool writeStack(const QString& path, const QList<QImage>& pages);
