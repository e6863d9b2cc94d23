#pragma once
// Pages and files for the image engine's tests, and the outside programs that check them.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace samples {

// A page of text lines: `inches` wide and high at `dpi`, grey (Format_Grayscale8) with black
// text on white. `seed` varies the words; `turnDegrees` turns the text clockwise on the page.
QImage greyTextPage(int dpi, int seed, QSizeF inches = {8.5, 11}, double turnDegrees = 0);
// The same as a bi-level page (Format_Mono).
QImage textPage(int dpi, int seed, QSizeF inches = {8.5, 11}, double turnDegrees = 0);

// Pixel for pixel the same black and white, whatever the formats and colour tables.
bool samePixels(const QImage& a, const QImage& b);
// Number of dark pixels (grey below 128) inside `area` (the whole image when empty).
qint64 darkPixels(const QImage& image, QRect area = {});

QByteArray readFile(const QString& path);
// The drawing helpers (quorva-render) that are children of `parent` now.
QList<pid_t> drawingHelpersOf(pid_t parent);
void writeFile(const QString& path, const QByteArray& bytes);

struct ToolRun {
    int exitCode = -1;
    QString output;   // standard output and error together
};
// Runs an outside program (tiffinfo, qpdf, pdfinfo) and waits for it.
ToolRun runTool(const QString& program, const QStringList& arguments);

} // namespace samples
