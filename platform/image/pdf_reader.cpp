// PDF files for reading through the PDF module (quorva-pdf.so), loaded when the first PDF is
// opened.
#include "platform/image/pdf_reader.h"
#include "platform/image/bilevel.h"
#include "platform/image/pdf_module.h"
#include "platform/sys/modules.h"

#include <cmath>

namespace img::detail {
namespace {

const PdfModule* pdfModule(QString* error)
{
    static const sys::LoadedModule module = sys::loadModule("quorva-pdf.so");
    *error = module.error;
    return static_cast<const PdfModule*>(module.entries);
}

} // namespace

struct PdfReader::Impl {
    std::unique_ptr<PdfFile> file;
};

PdfReader::PdfReader(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
PdfReader::~PdfReader() = default;

std::unique_ptr<PdfReader> PdfReader::open(const QString& path, Status* status)
{
    if (Status readable = readableFile(path); !readable) {
        *status = readable;
        return nullptr;
    }
    QString why;
    const PdfModule* module = pdfModule(&why);
    if (!module) {
        *status = Status::fail(Failure::BadFormat, "PDF files cannot be read here: " + why);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->file.reset(module->open(path, &why));
    if (!impl->file) {
        *status = Status::fail(Failure::BadFormat,
                               "Not a readable PDF file: " + path + (why.isEmpty() ? QString() : " (" + why + ")"));
        return nullptr;
    }
    *status = Status::success();
    return std::unique_ptr<PdfReader>(new PdfReader(std::move(impl)));
}

int PdfReader::pageCount() const { return d->file->pageCount(); }
bool PdfReader::structured() const { return d->file->structured(); }
std::optional<QByteArray> PdfReader::keywords() const { return d->file->keywords(); }
std::optional<QByteArray> PdfReader::producer() const { return d->file->producer(); }

std::optional<G4Page> PdfReader::storedG4(int index)
{
    QString damage;
    return storedG4(index, &damage);
}

std::optional<G4Page> PdfReader::storedG4(int index, QString* damage) { return d->file->storedG4(index, damage); }

std::optional<DecodedPage> PdfReader::read(int index, int dpi, Status* status)
{
    if (index < 0 || index >= pageCount()) {
        *status = Status::fail(Failure::InvalidValue, QString("There is no page %1").arg(index + 1));
        return std::nullopt;
    }
    QString damage;
    if (const std::optional<G4Page> stored = storedG4(index, &damage)) {
        QString why;
        QImage image = decodeG4(*stored, &why);
        if (image.isNull()) {
            *status = Status::fail(Failure::BadFormat, QString("Page %1 is damaged: %2").arg(index + 1).arg(why));
            return std::nullopt;
        }
        *status = Status::success();
        return DecodedPage{image, stored->xdpi, stored->ydpi};
    }
    if (!damage.isEmpty()) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 is damaged: %2").arg(index + 1).arg(damage));
        return std::nullopt;
    }
    if (dpi <= 0 || dpi > 2400)
        dpi = 200;
    const std::optional<QSizeF> points = d->file->renderedSize(index);
    if (!points) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 cannot be read").arg(index + 1));
        return std::nullopt;
    }
    const double pw = std::ceil(points->width() / 72.0 * dpi), ph = std::ceil(points->height() / 72.0 * dpi);
    if (!(pw >= 1 && ph >= 1) || !pageFits(qint64(pw), qint64(ph)) || pw * ph > double(kMaxColourPixels)) {
        *status = Status::fail(Failure::TooLarge, QString("Page %1 is too large to render").arg(index + 1));
        return std::nullopt;
    }
    QImage image = d->file->render(index, dpi);
    if (image.isNull()) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 cannot be rendered").arg(index + 1));
        return std::nullopt;
    }
    *status = Status::success();
    return DecodedPage{image.convertToFormat(QImage::Format_RGB32), double(dpi), double(dpi)};
}

} // namespace img::detail
