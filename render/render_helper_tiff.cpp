// The drawing helper's TIFF side: a stored or imported TIFF file is opened, counted, walked and
// decoded here, in the helper's process and under its limits, so that a file that loops, lies about
// its sizes or asks for more than a document may ends this process and never a program. The count
// of each page's work is the first refusal; the helper's limits on memory and processor time are
// the backstop.
#include "render/render_helper_tiff.h"
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"
#include "platform/image/tiff_chain.h"
#include "platform/image/tiff_memory.h"

#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QPair>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace img::detail {

class TiffDocument {
public:
    int fd = -1;
    TiffMessages messages;
    TiffHandle tif;
    int pages = 0;
    int current = 0;   // the directory libtiff has read
    bool opened = false;

    // Makes `page` the current directory: at once when it is, by reading the next one when it is
    // the next (as a copy goes through the pages), else from the first.
    bool select(int page)
    {
        if (!tif || page < 0 || page >= pages)
            return false;
        if (page == current)
            return true;
        const bool ok = page == current + 1 ? TIFFReadDirectory(tif.get()) == 1 : TIFFSetDirectory(tif.get(), tdir_t(page)) == 1;
        current = ok ? page : -1;
        return ok;
    }
};

void TiffDocumentEnd::operator()(TiffDocument* document) const { delete document; }

namespace {

// The current directory's resolution in dots per inch; 200 where the file gives none.
void resolutionOf(TIFF* tif, double& xdpi, double& ydpi)
{
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    float x = 0, y = 0;
    const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) == 1 && std::isfinite(x) && x > 0;
    const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) == 1 && std::isfinite(y) && y > 0;
    xdpi = unit != RESUNIT_NONE && hasX ? x * perInch : 200;
    ydpi = unit != RESUNIT_NONE && hasY ? y * perInch : xdpi;
    if (xdpi > 100000 || ydpi > 100000)
        xdpi = ydpi = 200;
}

// What the current directory says of its page.
TiffPageFacts factsOf(TIFF* tif)
{
    TiffPageFacts f;
    uint32_t w = 0, h = 0;
    uint16_t compression = 0, bits = 0, unit = RESUNIT_INCH;
    float y = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    f.width = qint32(std::min<uint32_t>(w, INT32_MAX));
    f.height = qint32(std::min<uint32_t>(h, INT32_MAX));
    f.compression = compression;
    f.bitsPerSample = bits;
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) == 1 && std::isfinite(y) && y > 0 && y < 100000)
        f.statedYDpi = unit == RESUNIT_CENTIMETER ? y * 2.54 : y;
    resolutionOf(tif, f.xdpi, f.ydpi);
    return f;
}

// The document as it opens. Refuses a file whose chain of directories the walk every reader and
// writer shares finds damaged (so that the append and the readers judge a file alike), one that
// libtiff reports an error of while its directories are counted and read, and one of more pages,
// or of more work over all its pages, than a document may hold (pages that share their data are
// each counted: each is decoded and converted on its own). Each page is counted as it is, from its
// own directory: its pixels and the least work of decoding any page, so that many small pages are
// taken up to the page limit and no large page is taken for a small one.
void openDocument(TiffDocument& doc, TiffAnswer& a)
{
    qint32 count = 0;
    double work = 0;
    QString why;
    qint32 failure = 0;
    QList<TiffPageFacts> facts;
    auto refuse = [&](Failure kind, const QString& reason) {
        count = 0;
        failure = qint32(kind);
        why = reason;
        facts.clear();
    };
    struct stat st {};
    const TiffChain chain = ::fstat(doc.fd, &st) == 0 ? walkTiffChain(doc.fd, qint64(st.st_size)) : TiffChain();
    doc.messages.clear();
    if (chain.verdict == TiffChain::Verdict::Damaged)
        refuse(Failure::BadFormat, "the TIFF file is damaged: " + chain.why);
    else if (chain.verdict == TiffChain::Verdict::TooLarge)
        refuse(Failure::TooLarge, chain.why);
    else if (!(doc.tif = openTiffForReading(doc.fd, "the document", doc.messages)))
        refuse(Failure::BadFormat, doc.messages.text("not a TIFF file"));
    if (doc.tif && failure == 0) {
        const tdir_t directories = TIFFNumberOfDirectories(doc.tif.get());
        count = qint32(std::min<tdir_t>(directories, tdir_t(kMaxReadPages)));
        bool read = count > 0 && TIFFSetDirectory(doc.tif.get(), 0);   // then each next one in turn
        for (qint32 i = 0; i < count; ++i) {
            TiffPageFacts page;
            if (read) {
                page = factsOf(doc.tif.get());
                read = i + 1 < count && TIFFReadDirectory(doc.tif.get());
            }
            facts << page;
            work += tiffPageWork(double(page.width), double(page.height));
            if (work > kMaxDocumentPixels) {
                refuse(Failure::TooLarge, QString("the document's %1 pages hold more than %2 million pixels together, "
                                                  "more than a document may")
                                              .arg(directories)
                                              .arg(kMaxDocumentPixels / 1e6, 0, 'f', 0));
                break;
            }
        }
        if (count > 0)
            TIFFSetDirectory(doc.tif.get(), 0);
        doc.current = int(TIFFCurrentDirectory(doc.tif.get()));
        // What libtiff reported of the directories, or a count other than the walk's, is damage:
        // the pages it would give are not all the file's.
        if (failure == 0 && doc.messages.errors > 0)
            refuse(Failure::BadFormat, doc.messages.text("the TIFF file is damaged"));
        else if (failure == 0 && (directories != tdir_t(chain.pages) || count <= 0))
            refuse(Failure::BadFormat, QString("the TIFF file is damaged: libtiff reads %1 of its %2 pages").arg(directories).arg(chain.pages));
    }
    doc.pages = count;
    doc.opened = true;
    QDataStream out(&a.text, QIODevice::WriteOnly);
    out << count << work << true << false << QByteArray() << false << QByteArray() << why << failure << facts;
    a.reply.kind = 'O';
}

// The current directory's one strip as stored; std::nullopt when it has several or cannot be read.
std::optional<QByteArray> readRawStrip(TIFF* tif)
{
    uint64_t* counts = nullptr;
    if (TIFFNumberOfStrips(tif) != 1 || TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || !counts)
        return std::nullopt;
    const uint64_t size = counts[0];
    if (size == 0 || size > uint64_t(kMaxPixels / 4) || size > uint64_t(kReplyTextBytes))
        return std::nullopt;
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    if (TIFFReadRawStrip(tif, 0, data.data(), tmsize_t(size)) != tmsize_t(size))
        return std::nullopt;
    return data;
}

// The page's G4 data exactly as stored, when it is one strip of G4 in MINISWHITE.
void storedG4(TiffDocument& doc, int page, TiffAnswer& a)
{
    a.reply.kind = 'N';
    if (!doc.select(page))
        return;
    TIFF* tif = doc.tif.get();
    uint32_t w = 0, h = 0, t6 = 0;
    uint16_t bps = 0, spp = 0, compression = 0, photometric = 0, fill = FILLORDER_MSB2LSB;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill);
    TIFFGetField(tif, TIFFTAG_T6OPTIONS, &t6);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 || photometric != PHOTOMETRIC_MINISWHITE)
        return;
    if (bps != 1 || spp != 1 || compression != COMPRESSION_CCITTFAX4 || (t6 & GROUP4OPT_UNCOMPRESSED) || TIFFIsTiled(tif)
        || !pageFits(w, h))
        return;
    uint32_t rowsPerStrip = h;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip < h)
        return;
    std::optional<QByteArray> data = readRawStrip(tif);
    if (!data)
        return;
    if (fill == FILLORDER_LSB2MSB)
        TIFFReverseBits(reinterpret_cast<uint8_t*>(data->data()), tmsize_t(data->size()));
    double xdpi = 200, ydpi = 200;
    resolutionOf(tif, xdpi, ydpi);
    a.reply.kind = 'G';
    a.reply.width = int(w);
    a.reply.height = int(h);
    a.reply.pointsWide = xdpi;
    a.reply.pointsHigh = ydpi;
    a.text = std::move(*data);
}

// "SOFTWARE" and the engine's private tags of the page, those present.
void tagsOf(TiffDocument& doc, int page, TiffAnswer& a)
{
    QList<QPair<QString, QString>> found;
    if (doc.select(page)) {
        char* text = nullptr;
        if (TIFFGetField(doc.tif.get(), TIFFTAG_SOFTWARE, &text) == 1 && text)
            found.append({"SOFTWARE", fromFileText(QByteArray(text))});
        int count = 0;
        const TIFFFieldInfo* fields = engineTagFields(&count);
        for (int i = 0; i < count; ++i) {
            text = nullptr;
            if (TIFFGetField(doc.tif.get(), fields[i].field_tag, &text) == 1 && text)
                found.append({tagAttributeName(fields[i].field_tag), fromFileText(QByteArray(text))});
        }
    }
    QDataStream out(&a.text, QIODevice::WriteOnly);
    out << found;
    a.reply.kind = 'T';
}

// The page decoded as it is stored: bi-level (engine form) or colour (Format_RGB32). 'D' with why
// when it is damaged (libtiff reported an error while it read the page, whatever it made of it),
// 'X' when it is larger than a page may be.
void decode(TiffDocument& doc, int page, TiffAnswer& a)
{
    auto fail = [&](char kind, const QString& why) {
        a.reply.kind = kind;
        a.text = why.toUtf8();
    };
    doc.messages.clear();
    if (!doc.select(page))
        return fail('D', doc.messages.text(QString("page %1 cannot be read").arg(page + 1)));
    // A way for the tests to make the helper die on a page, as a codec's fault would.
    if (qEnvironmentVariableIsSet("QUORVA_RENDER_TEST_FAULT"))
        std::raise(SIGSEGV);
    TIFF* tif = doc.tif.get();
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (w == 0 || h == 0)
        return fail('D', QString("page %1 has no size").arg(page + 1));
    if (!pageFits(w, h))
        return fail('X', QString("page %1 is too large (%2 x %3)").arg(page + 1).arg(w).arg(h));
    QImage image;
    if (bps == 1 && spp == 1 && !TIFFIsTiled(tif)
        && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK)) {
        image = readBiLevelInto(tif, QImage(int(w), int(h), QImage::Format_Mono), photometric == PHOTOMETRIC_MINISBLACK);
        if (image.isNull())
            return fail('D', doc.messages.text(QString("page %1 is damaged").arg(page + 1)));
    } else {
        if (qint64(w) * qint64(h) > kMaxColourPixels)
            return fail('X', QString("page %1 is too large (%2 x %3)").arg(page + 1).arg(w).arg(h));
        image = QImage(int(w), int(h), QImage::Format_RGB32);
        if (image.isNull()) {
            a.reply.kind = 'M';
            return;
        }
        // libtiff's raster is in ABGR order; Qt's RGB32 is 0xffRRGGBB: read in place, then swapped.
        auto* raster = reinterpret_cast<uint32_t*>(image.bits());
        static_assert(sizeof(QRgb) == sizeof(uint32_t));
        if (image.bytesPerLine() != qsizetype(w) * 4
            || TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 1) != 1)
            return fail('D', doc.messages.text(QString(doc.messages.errors > 0 ? "page %1 is damaged" : "page %1 cannot be decoded")
                                                   .arg(page + 1)));
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
            raster[i] = qRgb(int(TIFFGetR(raster[i])), int(TIFFGetG(raster[i])), int(TIFFGetB(raster[i])));
    }
    // A decoder that reported an error and went on (a strip of data in no form its codec knows, one
    // cut short) left part of the page as it found the buffer: the page is damaged, not drawn.
    if (doc.messages.errors > 0)
        return fail('D', doc.messages.text(QString("page %1 is damaged").arg(page + 1)));
    a.reply.kind = 'I';
    a.image = std::move(image);
}

} // namespace

TiffDocumentHandle tiffDocumentAt(const QString& path)
{
    if (!path.startsWith("/proc/self/fd/"))
        return nullptr;
    bool ok = false;
    const int fd = path.mid(14).toInt(&ok);
    unsigned char head[4] = {};
    if (!ok || ::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head))
        return nullptr;
    const bool tiff = (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0)
                      || (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
    if (!tiff)
        return nullptr;
    TiffDocumentHandle doc(new TiffDocument);
    doc->fd = fd;
    return doc;
}

TiffAnswer answerTiff(TiffDocument& doc, const RenderRequest& request)
{
    TiffAnswer a;
    if (request.op == 'O' || !doc.opened) {
        openDocument(doc, a);
        if (request.op == 'O')
            return a;
        a = TiffAnswer();
    }
    switch (request.op) {
    case 'G': storedG4(doc, request.page, a); break;
    case 'T': tagsOf(doc, request.page, a); break;
    case 'R': decode(doc, request.page, a); break;
    default: a.reply.kind = 'N'; break;
    }
    return a;
}

} // namespace img::detail
