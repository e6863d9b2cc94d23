// Pages read in order from files whose strips say fewer bytes than their G4 data needs, and many
// documents read in order one after another by one drawing helper.
#include "platform/image/image_document.h"
#include "platform/image/tiff_io.h"
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <unistd.h>

using namespace img;

namespace {

// Pages of text 864 pixels wide (a whole number of 32-bit words: the strip is decoded at once).
constexpr int kPages = 6;
const QSizeF kInches{8.64, 11};

QString writeDocument(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    ImageDocument writer;
    for (int i = 0; i < kPages; ++i) {
        writer.setImage(samples::textPage(100, i + 1, kInches), 100, 100);
        writer.setAppendImage(i > 0);
        EXPECT_TRUE(writer.saveAs(path).ok());
    }
    return path;
}

quint32 le(const QByteArray& b, qint64 at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// The value of the page's entry `tag` (of one value) turned by `change`, in place; the file's bytes.
void patchTag(const QString& path, int page, int tag, const std::function<quint32(quint32)>& change)
{
    QByteArray b = samples::readFile(path);
    ASSERT_EQ(b.left(2), QByteArray("II"));
    qint64 ifd = le(b, 4, 4);
    for (int i = 0; i < page; ++i)
        ifd = le(b, ifd + 2 + 12 * qint64(le(b, ifd, 2)), 4);
    const int entries = int(le(b, ifd, 2));
    for (int e = 0; e < entries; ++e) {
        const qint64 at = ifd + 2 + 12 * e;
        if (int(le(b, at, 2)) != tag)
            continue;
        ASSERT_EQ(le(b, at + 4, 4), 1u);
        const int width = le(b, at + 2, 2) == 3 ? 2 : 4;
        const quint32 value = change(le(b, at + 8, width));
        for (int k = 0; k < width; ++k)
            b[at + 8 + k] = char(value >> (8 * k));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));   // in place, as another program would
        ASSERT_TRUE(file.seek(at + 8));
        ASSERT_EQ(file.write(b.mid(at + 8, width)), width);
        return;
    }
    FAIL() << "no tag " << tag;
}

// The page's one strip said to hold a third of the bytes it holds (the file unchanged otherwise):
// its G4 data ends before its last rows, which libtiff reports as a warning only.
void cutStripCount(const QString& path, int page)
{
    patchTag(path, page, 279, [](quint32 bytes) { return bytes / 3; });
}

QImage readAlone(const QString& path, int page, Status* status)
{
    auto reader = detail::TiffReader::open(path, status);
    if (!reader)
        return {};
    const auto decoded = reader->read(page, status);
    return decoded ? decoded->image : QImage();
}

} // namespace

// A page whose strip ends early (libtiff's decoder says so only as a warning) is damaged: refused
// read in order, with the page before it decoded ahead into the same memory, as it is read alone;
// no rows of another page are ever given for the rows the decoder did not reach.
TEST(ImageReadAheadFiles, APageCutShortIsRefusedReadInOrderAsReadAlone)
{
    for (const int cut : {2, 3, 4}) {
        SCOPED_TRACE(cut);
        QTemporaryDir dir;
        const QString path = writeDocument(dir, "doc.tif");
        cutStripCount(path, cut);
        Status aloneStatus;
        EXPECT_TRUE(readAlone(path, cut, &aloneStatus).isNull());
        EXPECT_EQ(aloneStatus.failure, Failure::BadFormat) << aloneStatus.text.toStdString();
        EXPECT_TRUE(aloneStatus.text.contains("damaged")) << aloneStatus.text.toStdString();
        Status status;
        auto reader = detail::TiffReader::open(path, &status);
        ASSERT_TRUE(reader) << status.text.toStdString();
        for (int page = 0; page <= cut; ++page) {
            reader->storedG4(page);
            Status got;
            const auto decoded = reader->read(page, &got);
            if (page < cut) {
                ASSERT_TRUE(decoded) << page << ": " << got.text.toStdString();
                continue;
            }
            EXPECT_FALSE(decoded) << "the cut page was given";
            EXPECT_EQ(got.failure, aloneStatus.failure);
            EXPECT_EQ(got.text, aloneStatus.text);
        }
    }
}

namespace {

struct HelperState {
    int threads = -1;
    qint64 vmSizeKb = -1;
    int mappings = -1;
};

HelperState stateOf(pid_t pid)
{
    HelperState s;
    s.threads = int(QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    for (const QByteArray& line : samples::readFile(QString("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmSize:"))
            s.vmSizeKb = line.mid(7).trimmed().split(' ').first().toLongLong();
    s.mappings = int(samples::readFile(QString("/proc/%1/maps").arg(pid)).count('\n'));
    return s;
}

} // namespace

// Documents read in order one after another by one helper: after each is let go, the helper has
// the threads and the address space it had after the first (no thread of a document left, no
// stack or page memory kept).
TEST(ImageReadAheadFiles, ManyDocumentsReadInOrderLeaveNoThreadOrAddressSpace)
{
    QTemporaryDir dir;
    const QString path = writeDocument(dir, "doc.tif");
    HelperState first;
    pid_t helper = 0;
    for (int round = 0; round < 40; ++round) {
        {
            ImageDocument doc;
            ASSERT_TRUE(doc.open(path).ok());
            for (int page = 1; page < kPages - 1; ++page)   // let go while the last page is decoded ahead
                ASSERT_TRUE(doc.setPageNumber(page).ok()) << page;
        }
        const QList<pid_t> helpers = samples::drawingHelpersOf(::getpid());
        ASSERT_EQ(helpers.size(), 1);
        if (round == 0)
            helper = helpers.first();
        ASSERT_EQ(helpers.first(), helper) << "the helper was not kept";
        // The helper gives its memory back after it answers: wait for it to read its next request.
        HelperState now;
        for (int tries = 0; tries < 200; ++tries) {
            now = stateOf(helper);
            if (now.threads <= 2)
                break;
            ::usleep(10000);
        }
        if (round == 0) {
            first = now;
            continue;
        }
        EXPECT_EQ(now.threads, first.threads) << round;
        EXPECT_LE(now.vmSizeKb, first.vmSizeKb + 1024) << round;
        EXPECT_LE(now.mappings, first.mappings + 2) << round;
    }
    std::printf("helper after the first document: %d threads, %lld KB, %d mappings\n", first.threads,
                (long long)first.vmSizeKb, first.mappings);
}

// A blank page whose strip ends early, read in order in the helper's second document, after a
// document of text read in order: the pages before it are blank, and it is refused, nothing of the
// other file given in its place.
TEST(ImageReadAheadFiles, APageCutShortShowsNothingOfTheHelpersDocumentBefore)
{
    QTemporaryDir dir;
    const QString text = writeDocument(dir, "text.tif");
    const QString blank = dir.filePath("blank.tif");
    {
        ImageDocument writer;
        for (int i = 0; i < kPages; ++i) {
            QImage page = samples::textPage(100, i + 1, kInches);
            page.fill(Qt::white);
            writer.setImage(page, 100, 100);
            writer.setAppendImage(i > 0);
            ASSERT_TRUE(writer.saveAs(blank).ok());
        }
    }
    constexpr int kCut = 2;
    cutStripCount(blank, kCut);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            ImageDocument doc;
            ASSERT_TRUE(doc.open(text).ok());
            for (int page = 1; page < kPages; ++page)
                ASSERT_TRUE(doc.setPageNumber(page).ok()) << page;
        }
        Status status;
        auto reader = detail::TiffReader::open(blank, &status);
        ASSERT_TRUE(reader) << status.text.toStdString();
        for (int page = 0; page <= kCut; ++page) {
            Status got;
            const auto decoded = reader->read(page, &got);
            if (page == kCut) {
                EXPECT_FALSE(decoded) << "the cut page was given";
                EXPECT_TRUE(got.text.contains("damaged")) << got.text.toStdString();
                continue;
            }
            ASSERT_TRUE(decoded) << page << ": " << got.text.toStdString();
            EXPECT_EQ(samples::darkPixels(decoded->image), 0) << "page " << page << " of a blank file";
        }
    }
}

// The next page's tags written over in place (its strip the same) while it is decoded ahead: the
// page given is what a reader of the file as it is then gives.
TEST(ImageReadAheadFiles, ThePageAfterHasOtherTagsForTheSameStrip)
{
    struct Case {
        const char* what;
        int tag;
        std::function<quint32(quint32)> change;
    };
    const Case cases[] = {
        {"photometric turned", 262, [](quint32 v) { return v ^ 1u; }},
        {"height smaller", 257, [](quint32 v) { return v - 100; }},
        {"width 32 smaller", 256, [](quint32 v) { return v - 32; }},
    };
    for (const Case& c : cases) {
        for (const int changed : {2, 3}) {
            SCOPED_TRACE(std::string(c.what) + " on page " + std::to_string(changed));
            QTemporaryDir dir;
            const QString path = writeDocument(dir, "doc.tif");
            Status status;
            auto reader = detail::TiffReader::open(path, &status);
            ASSERT_TRUE(reader) << status.text.toStdString();
            for (int page = 0; page < changed; ++page) {
                reader->storedG4(page);
                ASSERT_TRUE(reader->read(page, &status)) << page;
            }
            ::usleep(100000);   // the thread has decoded the page ahead
            patchTag(path, changed, c.tag, c.change);
            Status aloneStatus;
            const QImage alone = readAlone(path, changed, &aloneStatus);
            Status got;
            reader->storedG4(changed);
            const auto decoded = reader->read(changed, &got);
            EXPECT_EQ(int(got.failure), int(aloneStatus.failure));
            EXPECT_EQ(got.text, aloneStatus.text);
            ASSERT_EQ(bool(decoded), !alone.isNull());
            if (decoded) {
                EXPECT_EQ(decoded->image.size(), alone.size());
                EXPECT_TRUE(samples::samePixels(decoded->image, alone));
            }
        }
    }
}

// Files written by another program in forms the engine does not write (bits of each byte the other
// way round, pages of several strips among pages of one, pages at other sizes): read in order,
// each page is the page read alone.
TEST(ImageReadAheadFiles, PagesOfOtherFormsReadInOrderAreThePagesAlone)
{
    QTemporaryDir dir;
    const QString path = writeDocument(dir, "doc.tif");
    const QString lsb = dir.filePath("lsb.tif"), strips = dir.filePath("strips.tif"), mixed = dir.filePath("mixed.tif");
    ASSERT_EQ(samples::runTool("tiffcp", {"-f", "lsb2msb", path, lsb}).exitCode, 0);
    ASSERT_EQ(samples::runTool("tiffcp", {"-c", "g4", "-r", "64", path, strips}).exitCode, 0);
    // One page of one strip, one of several, in turn.
    ASSERT_EQ(samples::runTool("tiffcp", {path + ",0", strips + ",1", path + ",2", strips + ",3", path + ",4", strips + ",5", mixed})
                  .exitCode,
              0);
    for (const QString& file : {lsb, strips, mixed}) {
        SCOPED_TRACE(file.toStdString());
        QList<QImage> alone;
        for (int page = 0; page < kPages; ++page) {
            Status s;
            alone.append(readAlone(file, page, &s));
            ASSERT_TRUE(s.ok()) << page << ": " << s.text.toStdString();
            ASSERT_TRUE(samples::samePixels(alone.last(), samples::textPage(100, page + 1, kInches))) << page;
        }
        for (const QList<int>& order : QList<QList<int>>{{0, 1, 2, 3, 4, 5}, {1, 2, 3, 1, 2, 3, 4, 5}}) {
            Status status;
            auto reader = detail::TiffReader::open(file, &status);
            ASSERT_TRUE(reader) << status.text.toStdString();
            for (const int page : order) {
                reader->storedG4(page);
                Status got;
                const auto decoded = reader->read(page, &got);
                ASSERT_TRUE(decoded) << page << ": " << got.text.toStdString();
                EXPECT_TRUE(samples::samePixels(decoded->image, alone[page])) << page;
            }
        }
    }
}

// Two documents of one process read in order in turn, one of them let go while its next page is
// decoded ahead: each page is the page read alone, and the helpers left are the process's one.
TEST(ImageReadAheadFiles, TwoDocumentsReadInOrderInTurn)
{
    QTemporaryDir dir;
    const QString a = writeDocument(dir, "a.tif");
    const QString b = dir.filePath("b.tif");
    {
        ImageDocument writer;
        for (int i = 0; i < kPages; ++i) {
            writer.setImage(samples::textPage(100, 50 + i, kInches), 100, 100);
            writer.setAppendImage(i > 0);
            ASSERT_TRUE(writer.saveAs(b).ok());
        }
    }
    Status status;
    auto ra = detail::TiffReader::open(a, &status);
    auto rb = detail::TiffReader::open(b, &status);
    ASSERT_TRUE(ra && rb);
    for (int page = 0; page < kPages; ++page) {
        Status sa, sb;
        const auto pa = ra->read(page, &sa);
        const auto pb = rb->read(page, &sb);
        ASSERT_TRUE(pa && pb) << page;
        EXPECT_TRUE(samples::samePixels(pa->image, samples::textPage(100, page + 1, kInches))) << page;
        EXPECT_TRUE(samples::samePixels(pb->image, samples::textPage(100, 50 + page, kInches))) << page;
        if (page == 2)
            rb.reset();   // page 3 of b being decoded ahead
        if (!rb)
            rb = detail::TiffReader::open(b, &status);
    }
    ra.reset();
    rb.reset();
    EXPECT_LE(samples::drawingHelpersOf(::getpid()).size(), 1);
}
