#pragma once
// Between PdfReader and the PDF module (quorva-pdf.so, the programs' side of the drawing helper,
// where qpdf and poppler run): the module opens a file and answers for its pages. Internal.

#include "platform/image/tiff_io.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

namespace img::detail {

class HelperPool;

// A PDF file opened by the module; pages counted from 0.
class PdfFile {
public:
    virtual ~PdfFile() = default;
    virtual int pageCount() const = 0;
    // The pages' work together: each page's pixels at 200 dpi (pageWork), summed.
    virtual double work() const = 0;
    virtual bool structured() const = 0;
    virtual std::optional<QByteArray> keywords() const = 0;
    virtual std::optional<QByteArray> producer() const = 0;
    // See PdfReader::storedG4; `damage` says why when the page's image is damaged.
    virtual std::optional<G4Page> storedG4(int page, QString* damage) = 0;
    // The page's size in points as the renderer sees it; std::nullopt when it cannot be read,
    // with what the renderer finds in `unreadable`, or the reason in `failed` when the renderer
    // could not answer.
    virtual std::optional<QSizeF> renderedSize(int page, QString* failed, QString* unreadable) = 0;
    // The page rendered at `xdpi` by the drawing helper; a null image when it cannot be, with the
    // reason in `refused` when the count of what it draws refuses it (it is then not drawn), in
    // `failed` when it could not be drawn within the limits a page and its document are drawn
    // under (or no helper could draw it).
    // A bi-level page (engine form, by luminance) when `biLevel`; `ydpi` its rows' resolution.
    virtual QImage render(int page, double xdpi, double ydpi, bool biLevel, QString* refused, QString* failed) = 0;
};

struct PdfModule {
    // nullptr (with the reason in `why` when there is one: qpdf's, that the page tree is none a
    // document may have, or that the drawing helper could not read the file within its limits)
    // when neither qpdf nor poppler finds a page in
    // the file. `helper` is the drawing helper's program (empty when none is installed); `helpers`
    // the process's idle helpers (processHelpers(), the engine's), which the file's helper is
    // taken from and left with.
    PdfFile* (*open)(const QString& path, const QString& helper, HelperPool* helpers, QString* why);
};

} // namespace img::detail
