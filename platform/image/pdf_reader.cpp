// PDF files for reading through the PDF module (quorva-pdf.so), loaded when the first PDF is
// opened.
#include "platform/image/pdf_reader.h"
#include "platform/image/bilevel.h"
#include "platform/image/reader_impl.h"
#include "platform/sys/modules.h"

#include <QFileInfo>
#include <fcntl.h>

namespace img::detail {
namespace {

const PdfModule* pdfModule(QString* error)
{
    static const sys::LoadedModule module = sys::loadModule("quorva-pdf.so");
    *error = module.error;
    return static_cast<const PdfModule*>(module.entries);
}

} // namespace

QString renderHelper()
{
    static const QString found = [] {
        const QString helper = sys::trustedModuleFile("quorva-render", {"quorva-render-pdf.so", "quorva-render-poppler.so"});
        return !helper.isEmpty() && QFileInfo(helper).isExecutable() ? QFileInfo(helper).absoluteFilePath() : QString();
    }();
    return found;
}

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
    // The file is opened here, through the door, and qpdf and the drawing helper read this
    // descriptor (as /proc/self/fd/N): a link planted in the shared folder is refused, and a
    // swap after the open changes nothing.
    sys::OpenedFile opened = sys::openNoForeignLinks(path, O_RDONLY);
    if (!opened.ok()) {
        *status = Status::fail(opened.refused ? Failure::AccessDenied : Failure::NotFound, opened.error);
        return nullptr;
    }
    impl->opened = std::move(opened.fd);
    impl->file.reset(module->open("/proc/self/fd/" + QString::number(impl->opened.get()), renderHelper(), processHelpers(), &why));
    if (!impl->file) {
        why = namingDocument(why, path);   // the readers name the descriptor they were given
        *status = Status::fail(Failure::BadFormat,
                               "Not a readable PDF file: " + path + (why.isEmpty() ? QString() : " (" + why + ")"));
        return nullptr;
    }
    // Pages that are one page listed many times are each counted: each is read on its own.
    if (impl->file->pageCount() > kMaxReadPages) {
        *status = Status::fail(Failure::TooLarge,
                               QString("The document holds more than %1 pages: %2").arg(kMaxReadPages).arg(path));
        return nullptr;
    }
    if (!(impl->file->work() <= kMaxDocumentPixels)) {   // no number is no work within it
        *status = Status::fail(Failure::TooLarge, QString("The document's %1 pages are too large to read: %2")
                                                       .arg(impl->file->pageCount()).arg(path));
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

} // namespace img::detail
