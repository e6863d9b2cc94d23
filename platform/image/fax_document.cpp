#include "platform/image/fax_document.h"
#include "platform/door/door_folder.h"
#include "platform/image/fast_append.h"
#include "platform/image/image_document.h"
#include "platform/image/tiff_memory.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace img {
namespace {

constexpr double kMetresPerInch = 0.0254;

bool isFaxPage(const QImage& page)
{
    return page.width() == kFaxWidth && page.format() == QImage::Format_Mono && page.colorCount() == 2 &&
           page.color(0) == qRgb(255, 255, 255) && page.color(1) == qRgb(0, 0, 0) &&
           std::lround(page.dotsPerMeterY() * kMetresPerInch) == std::lround(kFaxYDpi);
}

double dpiOf(int dotsPerMetre) { return dotsPerMetre > 0 ? dotsPerMetre * kMetresPerInch : 200.0; }

// Writes one page as the next directory: the fields of class F and the page in one G4 strip. Its
// page number says no total yet (0): the document's pages are counted only once all are written.
bool writePage(TIFF* tif, const QImage& page, int index)
{
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height()));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(kFaxXDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(kFaxYDpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(0));
    TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
    const int rowBytes = (page.width() + 7) / 8;
    QByteArray packed(qsizetype(rowBytes) * page.height(), Qt::Uninitialized);
    for (int y = 0; y < page.height(); ++y)
        memcpy(packed.data() + qsizetype(y) * rowBytes, page.constScanLine(y), size_t(rowBytes));
    if (TIFFWriteEncodedStrip(tif, 0, packed.data(), tmsize_t(packed.size())) < 0)
        return false;
    return TIFFWriteDirectory(tif) == 1;
}

// Sets the total of the page number of every page of a fax document this file wrote, where it
// lies: the field's value sits in its directory entry, so nothing else of the file moves. Closes
// `fd`.
bool setPageTotals(int fd, int total)
{
    if (fd < 0)
        return false;
    const QByteArray header = detail::readAt(fd, 0, 8);
    bool ok = header.size() == 8 && (header.startsWith("II") || header.startsWith("MM"));
    const bool little = header.startsWith("II");
    const auto u16 = [little](const char* p) { return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); };
    const auto u32 = [little](const char* p) { return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); };
    QByteArray value(2, Qt::Uninitialized);
    if (little)
        qToLittleEndian(quint16(total), value.data());
    else
        qToBigEndian(quint16(total), value.data());
    quint32 offset = ok ? u32(header.constData() + 4) : 0;
    for (int page = 0; ok && offset != 0; ++page) {
        const QByteArray count = detail::readAt(fd, offset, 2);
        const QByteArray dir = count.size() == 2 ? detail::readAt(fd, offset, 2 + 12 * qint64(u16(count.constData())) + 4) : QByteArray();
        ok = page < total && dir.size() > 6;
        bool found = false;
        for (qint64 at = 2; ok && !found && at + 12 + 4 <= dir.size(); at += 12) {
            const char* entry = dir.constData() + at;
            if (u16(entry) == TIFFTAG_PAGENUMBER && u16(entry + 2) == TIFF_SHORT && u32(entry + 4) == 2) {
                found = true;
                ok = detail::writeAt(fd, offset + at + 10, value);
            }
        }
        ok = ok && found;
        offset = ok ? u32(dir.constData() + dir.size() - 4) : 0;
    }
    return ::close(fd) == 0 && ok;
}

// A fax document written a page at a time into a temporary sibling of its target, which
// replaces the target once every page is in; until then (and after a failure) the target is
// as it was. Only the page being written is held.
class FaxFile {
public:
    explicit FaxFile(const QString& target) : m_target(target) {}

    ~FaxFile()
    {
        m_tif.reset();
        if (!m_work.isEmpty() && !m_placed)
            m_folder.remove(m_work);
    }

    Status start()
    {
        // A work file of this run beside the target, made and renamed in the target's folder as
        // the door reached it: what a killed run left goes with the folder's clean-up by a later
        // one.
        m_folder = sys::DoorFolder::parentOf(m_target, &m_name);
        if (!m_folder.ok())
            return Status::fail(Failure::AccessDenied, m_folder.refused() ? m_folder.error() : "Cannot write in " + QFileInfo(m_target).absolutePath());
        const QString work = QFileInfo(sys::newWorkFile(m_folder.path(), m_name)).fileName();
        sys::OpenedFile opened = m_folder.openFile(work, O_RDWR | O_CREAT | O_EXCL);
        if (!opened.ok())
            return Status::fail(Failure::AccessDenied, opened.refused ? opened.error : "Cannot write in " + QFileInfo(m_target).absolutePath());
        m_work = work;
        m_fd = sys::Fd(::fcntl(opened.fd.get(), F_DUPFD_CLOEXEC, 0));
        const int fd = opened.fd.release();
        m_tif = detail::openTiffDescriptor(fd, m_folder.pathOf(work), "w", m_messages);
        if (!m_tif)
            ::close(fd);
        if (!m_tif || !m_fd.valid())
            return Status::fail(Failure::WriteFailed, m_messages.text("Cannot write " + m_target));
        return Status::success();
    }

    // Writes a fax page as the next page.
    Status add(const QImage& page)
    {
        if (!writePage(m_tif.get(), page, m_pages))
            return Status::fail(Failure::WriteFailed, m_messages.text("Cannot write " + m_target));
        ++m_pages;
        return Status::success();
    }

    int pages() const { return m_pages; }

    // Completes the pages' numbers and puts the file in the target's place.
    Status finish()
    {
        m_tif.reset();
        const int fd = m_fd.release();
        if (fd >= 0)
            ::fchmod(fd, 0644);
        if (m_messages.errors > 0 || !setPageTotals(fd, m_pages))
            return Status::fail(Failure::WriteFailed, m_messages.text("Cannot write " + m_target));
        if (!m_folder.renameOver(m_work, m_name))
            return Status::fail(Failure::WriteFailed, "Cannot replace " + m_target);
        m_placed = true;
        return Status::success();
    }

private:
    QString m_target;
    sys::DoorFolder m_folder;   // the target's folder, as the door reached it
    QString m_name, m_work;     // the target's name there, and its work file's
    sys::Fd m_fd;               // the work file, for its page totals
    bool m_placed = false;
    detail::TiffMessages m_messages;   // outlives the handle
    detail::TiffHandle m_tif;
    int m_pages = 0;
};

} // namespace

QImage faxPage(const QImage& page, double xdpi, double ydpi)
{
    if (page.isNull())
        return {};
    if (xdpi <= 0)
        xdpi = 200;
    if (ydpi <= 0)
        ydpi = xdpi;
    const double scale = (kFaxWidth / kFaxXDpi) / (page.width() / xdpi);
    const int rows = std::max(1, int(std::lround(page.height() / ydpi * scale * kFaxYDpi)));
    ImageDocument doc;
    doc.setImage(page, xdpi, ydpi);
    if (doc.imageColors() > 2 && !doc.reduceToBiLevel())
        return {};
    if (!doc.scale(kFaxWidth, rows))
        return {};
    QImage out = doc.image().convertToFormat(QImage::Format_Mono, {qRgb(255, 255, 255), qRgb(0, 0, 0)});
    out.setDotsPerMeterX(int(std::lround(kFaxXDpi / kMetresPerInch)));
    out.setDotsPerMeterY(int(std::lround(kFaxYDpi / kMetresPerInch)));
    return out;
}

Status writeFaxPages(const QList<QImage>& pages, const QString& target)
{
    if (pages.isEmpty())
        return Status::fail(Failure::InvalidValue, "A fax needs at least one page");
    FaxFile file(target);
    if (Status s = file.start(); !s)
        return s;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QImage& given = pages[i];
        const QImage page = isFaxPage(given)
            ? given
            : faxPage(given, dpiOf(given.dotsPerMeterX()), dpiOf(given.dotsPerMeterY()));
        if (page.isNull())
            return Status::fail(Failure::InvalidValue, QString("Page %1 cannot be made a fax page").arg(i + 1));
        if (Status s = file.add(page); !s)
            return s;
    }
    return file.finish();
}

Status writeFaxDocument(const QStringList& sources, const QString& target, int* pageCount)
{
    if (pageCount)
        *pageCount = 0;
    if (sources.isEmpty())
        return Status::fail(Failure::InvalidValue, "No document to fax");
    // Each page is written while the next is read, and before the one after it is: a fax of many
    // long documents takes no more memory than one of two pages, and the encoding of a page takes
    // no time from the drawing of the next.
    FaxFile file(target);
    if (Status s = file.start(); !s)
        return s;
    // The fax file is the job's own work file: a page that cannot be written into it is said with
    // the page and the document it came from, which is what the user sent.
    std::future<Status> writing;   // of the page before; waited for before `file` goes
    QString writingPage;           // that page, as it is named
    auto written = [&]() {
        Status s = writing.get();
        if (!s)
            s.text = QString("%1 cannot be faxed: %2").arg(writingPage, s.text);
        return s;
    };
    auto write = [&](QImage page, const QString& named) {
        if (writing.valid())
            if (Status s = written(); !s)
                return s;
        writingPage = named;
        writing = std::async(std::launch::async, [&file, page = std::move(page)] { return file.add(page); });
        return Status::success();
    };
    for (const QString& source : sources) {
        // A page that cannot be read is said with the document it lies in.
        auto named = [&source](Status s) {
            if (!s.text.contains(source))
                s.text += ": " + source;
            return s;
        };
        ImageDocument doc;
        doc.setPdfBiLevel(true);   // every page is reduced to two colours here
        doc.setPdfPageWidth(kFaxWidth, kFaxYDpi / kFaxXDpi);   // and scaled to the fax's width
        if (Status s = doc.open(source); !s)
            return named(s);
        for (int n = 0; n < doc.pageCount(); ++n) {
            if (n != doc.pageNumber())
                if (Status s = doc.setPageNumber(n); !s)
                    return named(s);
            const QImage page = faxPage(doc.image(), doc.xResolution(), doc.yResolution());
            if (page.isNull())
                return Status::fail(Failure::InvalidValue, QString("Page %1 of %2 cannot be faxed").arg(n + 1).arg(source));
            if (Status s = write(page, QString("Page %1 of %2").arg(n + 1).arg(source)); !s)
                return s;
        }
    }
    if (writing.valid())
        if (Status s = written(); !s)
            return s;
    if (file.pages() == 0)
        return Status::fail(Failure::InvalidValue, "A fax needs at least one page");
    if (Status s = file.finish(); !s) {
        s.text = QString("The fax of %1 cannot be completed: %2").arg(sources.join(", "), s.text);
        return s;
    }
    if (pageCount)
        *pageCount = file.pages();
    return Status::success();
}

Status readFaxDocument(const QString& path, int* pageCount)
{
    FaxDocumentFacts facts;
    const Status s = readFaxDocument(path, &facts);
    if (pageCount)
        *pageCount = facts.pages;
    return s;
}

Status readFaxDocument(const QString& path, FaxDocumentFacts* facts)
{
    FaxDocumentFacts found;
    if (facts)
        *facts = found;
    if (Status s = readableFile(path); !s)
        return s;
    // Read by the drawing helper, as every TIFF file another program may have written.
    Status opened;
    const std::unique_ptr<detail::TiffReader> tiff = detail::TiffReader::open(path, &opened);
    if (!tiff)
        return Status::fail(opened.failure == Failure::NotFound || opened.failure == Failure::AccessDenied ? opened.failure
                                                                                                            : Failure::BadFormat,
                            "Not a fax document: " + path + " (" + opened.text + ")");
    for (int page = 0; page < tiff->pageCount(); ++page) {
        const detail::TiffPageFacts& f = tiff->facts(page);
        if (f.width != kFaxWidth || f.compression != COMPRESSION_CCITTFAX4 || f.bitsPerSample != 1)
            return Status::fail(Failure::BadFormat, QString("Page %1 of %2 is no fax page").arg(page + 1).arg(path));
        // A page without a usable resolution is taken as fine, as this layer writes every page.
        const double ydpi = f.statedYDpi > 0 ? f.statedYDpi : kFaxYDpi;
        found.coarsestYDpi = found.pages == 0 ? ydpi : std::min(found.coarsestYDpi, ydpi);
        found.longestInches = std::max(found.longestInches, f.height / ydpi);
        ++found.pages;
    }
    if (facts)
        *facts = found;
    return Status::success();
}

} // namespace img
