#pragma once
// The material of the image benchmark: generated 300 dpi letter pages of text, and the files
// made from them once at start.

#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace bench {

// A letter page of text lines at `dpi`, bi-level; `turnDegrees` turns the text clockwise.
QImage textPage(int dpi, int seed, double turnDegrees = 0);
// The same page in grey as it is drawn, `rows` high.
QImage greyTextPage(int dpi, int seed, double turnDegrees, int rows);

struct Material {
    QTemporaryDir dir;
    QImage page;               // one page, 300 dpi
    QImage skewed;             // a page turned by 2 degrees
    QString pageG4Tif;         // that page as a one-page G4 TIFF
    QString pageRawTif;        // the same, uncompressed
    QString doc2Tif, doc50Tif; // documents of 2 and 50 pages
    QString doc2Pdf, doc50Pdf;
    QString textPdf;           // a page of vector text from Qt's PDF writer

    QString file(const QString& name) const { return dir.filePath(name); }
};

// Made on first use; aborts the benchmark with a message when a step fails.
const Material& material();

// Runs a program and waits for it; false when it did not end with exit code 0.
bool run(const QString& program, const QStringList& arguments);

} // namespace bench
