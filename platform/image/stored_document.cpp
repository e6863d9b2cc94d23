/*
 * Reads a TIFF or PDF document page by page and writes the pages into a new TIFF or PDF, taking
 * over stored G4 data where a page has it. copyDocument opens the source, settles which pages are
 * wanted and locks an existing target; copyPages then moves one page at a time from
 * SourceDocument::page to DocumentWriter::add. A writer has to be started with the exact page
 * count, given its pages in order and ended with finish, which alone puts the temporary file in
 * the target's place. Keywords and Producer of a PDF and the field tags and SOFTWARE of a TIFF are
 * turned into each other on the way.
 */
#include "platform/image/stored_document.h"
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"
#include "platform/image/pdf_reader.h"
#include "platform/image/tiff_chain.h"
#include "platform/image/tiff_memory.h"
#include "platform/door/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace img::detail {
namespace {

// The order matters: the position of a name here is the position of its field in the Keywords,
// which are split and joined at tabs.
const char* const kFieldTags[5] = {"TIFF_TAG_8761", "TIFF_TAG_8762", "TIFF_TAG_8763", "TIFF_TAG_8764", "TIFF_TAG_8765"};

// One tag of the five is enough, even with an empty value: the set then counts as the page's own
// and is not filled from the Keywords.
bool hasFieldTags(const ImageAttributes& tags)
{
    for (const char* name : kFieldTags)
        if (tags.contains(name))
            return true;
    return false;
}

// A missing folder is reported as NotFound, any other cause as WriteFailed, so the caller can tell
// a wrong path from a failing write.
Status cannotWrite(const QString& path, const QString& why)
{
    return Status::fail(QFileInfo(path).absoluteDir().exists() ? Failure::WriteFailed : Failure::NotFound,
                        "Cannot write " + path + ": " + why);
}

// A document written is one its readers read: its pages' work together (as the reader of `kind`
// counts it) stays within what a document may hold. `work` is what the pages before took.
Status withinDocumentLimit(const QString& path, FileKind kind, const G4Page& page, double& work)
{
    const double xdpi = page.xdpi > 0 ? page.xdpi : 200, ydpi = page.ydpi > 0 ? page.ydpi : 200;   // as the PDF writer takes them
    // `work` grows before the check and is the writer's running total, so the page that crosses
    // the limit is the one refused. A TIFF page counts by its pixels; a PDF page counts by its
    // size at 200 dpi, whatever it is stored at: 2400 pixels at 300 dpi count as 2400 / 300 * 200
    // = 1600.
    work += kind == FileKind::Tiff ? tiffPageWork(page.width, page.height)
                                   : pageWork(page.width / xdpi * 200.0, page.height / ydpi * 200.0);
    if (work <= kMaxDocumentPixels)
        return Status::success();
    return Status::fail(Failure::TooLarge, QString("Cannot write %1: its pages would hold more than %2 million pixels "
                                                   "together, more than a document may")
                                               .arg(path)
                                               .arg(kMaxDocumentPixels / 1e6, 0, 'f', 0));
}

class TiffDocumentWriter : public DocumentWriter {
public:
    TiffDocumentWriter(const QString& path, int pages, const PdfInfo& info) : m_path(path), m_out(path), m_pages(pages), m_info(info) {}

    Status open()
    {
        if (!m_out.ok())
            return cannotWrite(m_path, m_out.error());
        // libtiff writes through a descriptor of its own on the temporary file, while m_out keeps
        // the file's name and later puts it in place.
        const int fd = ::open(QFile::encodeName(m_out.path()).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return cannotWrite(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        m_tif = openTiffDescriptor(fd, m_out.path(), "w", m_messages);
        // Without a handle nobody else closes the descriptor, so it is closed here; after success
        // it belongs to the handle.
        if (!m_tif) {
            ::close(fd);
            return cannotWrite(m_path, m_messages.text("the TIFF file cannot be started"));
        }
        return Status::success();
    }

    Status add(const TiffPageOut& page) override
    {
        // A copy, because the first page may be given tags that the caller's page does not have.
        TiffPageOut out = page;
        if (m_added == 0) {
            ImageAttributes& first = out.tags;
            // Keywords "A<tab>B" give 8761 = A and 8762 = B, and the other three tags are added
            // empty; pieces after the fifth are dropped.
            if (!hasFieldTags(first) && m_info.keywords) {
                const QList<QByteArray> pieces = m_info.keywords->split('\t');
                for (int i = 0; i < 5; ++i)
                    first.add(kFieldTags[i], i < pieces.size() ? fromFileText(pieces[i]) : QString());
            }
            if (!first.contains("SOFTWARE") && m_info.producer)
                first.add("SOFTWARE", fromFileText(*m_info.producer));
        }
        if (Status within = withinDocumentLimit(m_path, FileKind::Tiff, page.page, m_work); !within)
            return within;
        // The error count is looked at as well as the result, since libtiff may report an error
        // through its messages while the call itself succeeds.
        if (!m_tif || !writeTiffPage(m_tif.get(), out, m_added) || m_messages.errors > 0)
            return cannotWrite(m_path, m_messages.text(QString("page %1 cannot be written").arg(m_added + 1)));
        ++m_added;
        return Status::success();
    }

    Status finish() override
    {
        // Both too few and too many pages end here; add does not compare with the announced number
        // for a TIFF.
        if (!m_tif || m_added != m_pages)
            return cannotWrite(m_path, "the document is incomplete");
        m_tif.reset();   // closing writes what libtiff still holds
        // Closing returns no result, so a write that fails during it shows only in the error
        // count. This has to be read after the reset and before the commit, or a cut-off file
        // could replace the target.
        if (m_messages.errors > 0)
            return cannotWrite(m_path, m_messages.text("the TIFF file cannot be completed"));
        if (!m_out.commit())
            return cannotWrite(m_path, m_out.error());
        return Status::success();
    }

private:
    QString m_path;
    sys::TempSibling m_out;
    // Declared before m_tif and so destroyed after it: a handle closed by the destructor can still
    // report its errors here. For the same reason m_out outlives the handle.
    TiffMessages m_messages;
    TiffHandle m_tif;
    int m_pages = 0, m_added = 0;
    double m_work = 0;
    PdfInfo m_info;
};

class PdfDocumentWriter : public DocumentWriter {
public:
    PdfDocumentWriter(const QString& path, int pages) : m_path(path), m_out(path), m_pages(pages) {}

    Status open(const PdfInfo& info)
    {
        if (!m_out.ok())
            return cannotWrite(m_path, m_out.error());
        m_buffer.reserve(512 * 1024);
        // The builder is told the page count and the document information before any page, which
        // is why start needs both, and the first page's tags, in advance.
        m_pdf.begin(m_pages, info, m_buffer);
        return put();
    }

    Status add(const TiffPageOut& page) override
    {
        // Checked before the page reaches the builder, which has been promised m_pages pages.
        if (m_added >= m_pages)
            return cannotWrite(m_path, "more pages than announced");
        if (Status within = withinDocumentLimit(m_path, FileKind::Pdf, page.page, m_work); !within)
            return within;
        ++m_added;
        m_pdf.page(page.page, m_buffer);
        return put();
    }

    Status finish() override
    {
        if (m_added != m_pages)
            return cannotWrite(m_path, "the document is incomplete");
        m_pdf.end(m_buffer);
        // The rest is written whatever its size; without `last` a document below 256 KB would
        // never leave the buffer.
        if (Status s = put(true); !s)
            return s;
        if (!m_out.commit())
            return cannotWrite(m_path, m_out.error());
        return Status::success();
    }

private:
    // Writes in pieces of a few hundred kilobytes, through one buffer kept for all of them.
    Status put(bool last = false)
    {
        // A page of 100 KB stays in the buffer; a second one of 200 KB brings it to 300 KB, and
        // both go out in one write.
        if (!last && m_buffer.size() < 256 * 1024)
            return Status::success();
        const bool written = m_out.write(m_buffer);
        // resize(0) keeps the capacity reserved in open, where clear() would give it up.
        m_buffer.resize(0);
        return written ? Status::success() : cannotWrite(m_path, m_out.error());
    }

    QString m_path;
    sys::TempSibling m_out;
    PdfBuilder m_pdf;
    QByteArray m_buffer;
    int m_pages = 0, m_added = 0;
    double m_work = 0;
};

} // namespace

// ---- reading ----

struct SourceDocument::Impl {
    // After a successful open exactly one of the two readers is set. The other methods test one
    // pointer and use the other without a further check.
    std::unique_ptr<TiffReader> tiff;
    std::unique_ptr<PdfReader> pdf;
    int pdfDpi = 200;
    PageRecoder recoder = nullptr;
    // Filled for a PDF only; a TIFF carries the same facts in its page tags.
    PdfInfo info;
};

SourceDocument::SourceDocument(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
SourceDocument::~SourceDocument() = default;

std::unique_ptr<SourceDocument> SourceDocument::open(const QString& path, int pdfDpi, PageRecoder recoder, Status* status)
{
    auto impl = std::make_unique<Impl>();
    impl->pdfDpi = pdfDpi;
    impl->recoder = recoder;
    Status read;
    const FileKind kind = fileKindOfContent(path, &read);
    if (kind == FileKind::Tiff) {
        impl->tiff = TiffReader::open(path, status);
        if (!impl->tiff)
            return nullptr;
    } else if (kind == FileKind::Pdf) {
        impl->pdf = PdfReader::open(path, status);
        if (!impl->pdf)
            return nullptr;
        impl->info = {impl->pdf->keywords(), impl->pdf->producer()};
    } else {
        *status = noDocumentKind(path, read);
        return nullptr;
    }
    *status = Status::success();
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<SourceDocument>(new SourceDocument(std::move(impl)));
}

ImageAttributes SourceDocument::tags(int index) { return d->tiff ? d->tiff->tags(index) : ImageAttributes(); }

bool SourceDocument::structured() const { return !d->pdf || d->pdf->structured(); }
int SourceDocument::pageCount() const { return d->tiff ? d->tiff->pageCount() : d->pdf->pageCount(); }
const PdfInfo& SourceDocument::info() const { return d->info; }

std::optional<TiffPageOut> SourceDocument::page(int index, Status* status)
{
    if (index < 0 || index >= pageCount()) {
        *status = Status::fail(Failure::InvalidValue, QString("There is no page %1").arg(index + 1));
        return std::nullopt;
    }
    // An empty result is not yet a failure: it sends the page to the recoder, and only without one
    // is the page refused.
    std::optional<G4Page> stored = d->tiff ? d->tiff->storedG4(index) : d->pdf->storedG4(index);
    if (!stored && !d->recoder) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 is not stored as G4 and cannot be decoded here").arg(index + 1));
        return std::nullopt;
    }
    if (!stored) {
        // One of the two reader pointers is null, which tells the recoder the format. It sets the
        // reason itself when it fails.
        stored = d->recoder(d->tiff.get(), d->pdf.get(), index, d->pdfDpi, status);
        if (!stored)
            return std::nullopt;
    }
    *status = Status::success();
    return TiffPageOut{std::move(*stored), d->tiff ? d->tiff->tags(index) : ImageAttributes()};
}

// ---- writing ----

Status copyPages(SourceDocument& source, const QList<int>& wanted, const QString& target, FileKind kind,
                 const TiffPageOut* extra, const PdfInfo& info)
{
    const int total = int(wanted.size()) + (extra ? 1 : 0);
    // The tags are those of the first page written, not of the source's first: with `wanted` {4,
    // 0} they come from index 4. They are fetched ahead because a PDF's information is written
    // before its pages.
    const ImageAttributes firstTags = wanted.isEmpty() ? (extra ? extra->tags : ImageAttributes()) : source.tags(wanted.first());
    Status status;
    std::unique_ptr<DocumentWriter> out = DocumentWriter::start(target, kind, total, info, firstTags, &status);
    if (!out)
        return status;
    for (int i : wanted) {
        std::optional<TiffPageOut> page = source.page(i, &status);
        // Leaving early destroys the unfinished writer, so the target stays as it was.
        if (!page)
            return status;
        if (Status added = out->add(*page); !added)
            return added;
    }
    if (extra)
        if (Status added = out->add(*extra); !added)
            return added;
    return out->finish();
}

Status copyDocument(const QString& source, const QString& target, const QList<int>& pages, int pdfDpi,
                    PageRecoder recoder)
{
    Status status;
    std::unique_ptr<SourceDocument> from = SourceDocument::open(source, pdfDpi, recoder, &status);
    if (!from)
        return status;
    QList<int> wanted = pages;
    if (wanted.isEmpty())
        for (int i = 0; i < from->pageCount(); ++i)
            wanted.append(i);
    // All numbers are checked before the target is locked or a temporary file begun, so a wrong
    // one costs no copying.
    for (int i : wanted)
        if (i < 0 || i >= from->pageCount())
            return Status::fail(Failure::InvalidValue, QString("There is no page %1").arg(i + 1));
    // Held until the function returns, and so beyond the moment finish replaces the target. A
    // target that does not exist yet is not locked.
    std::optional<sys::FileLock> lock;
    if (QFileInfo(target).isFile()) {
        lock.emplace(target);
        if (!lock->locked())
            return Status::fail(Failure::AccessDenied, "Cannot lock " + target + ": " + lock->error());
    }
    // The format follows the target's path, not the source, so the same call also converts.
    return copyPages(*from, wanted, target, saveKindForPath(target), nullptr, from->info());
}

DocumentWriter::~DocumentWriter() = default;

std::unique_ptr<DocumentWriter> DocumentWriter::start(const QString& path, FileKind kind, int pages, const PdfInfo& info,
                                                      const ImageAttributes& firstTags, Status* status)
{
    if (pages <= 0) {
        *status = Status::fail(Failure::InvalidValue, "A document needs at least one page");
        return nullptr;
    }
    if (pages > kMaxReadPages) {
        *status = Status::fail(Failure::TooLarge, QString("Cannot write %1: it would hold %2 pages, more than a document "
                                                          "may (%3)").arg(path).arg(pages).arg(kMaxReadPages));
        return nullptr;
    }
    if (kind == FileKind::Tiff) {
        // `firstTags` is not needed for a TIFF, whose pages bring their tags to add.
        auto out = std::make_unique<TiffDocumentWriter>(path, pages, info);
        *status = out->open();
        return status->ok() ? std::move(out) : nullptr;
    }
    PdfInfo full = info;
    if (!full.keywords && hasFieldTags(firstTags)) {
        // Missing fields keep their place: tags 8761 = A and 8763 = C give
        // "A<tab><tab>C<tab><tab>", which splits back into the same positions.
        QStringList fields;
        for (const char* name : kFieldTags)
            fields.append(firstTags.value(name).value_or(QString()));
        full.keywords = toFileText(fields.join('\t'));
    }
    if (!full.producer && firstTags.contains("SOFTWARE"))
        full.producer = toFileText(*firstTags.value("SOFTWARE"));
    auto out = std::make_unique<PdfDocumentWriter>(path, pages);
    *status = out->open(full);
    return status->ok() ? std::move(out) : nullptr;
}

} // namespace img::detail
