// Appending pages where the document lies: a process killed at any moment of an append leaves the
// old document or the new one, and a document that was damaged before is never extended in place.
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace img;

namespace {

constexpr int kPages = 1000;

// Page k: small, and different from every other page in its bits.
QImage pageFor(int k)
{
    QImage page(64 + k % 7, 40, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    QRandomGenerator rng{quint32(k) * 7919u + 1};
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (y < 2 ? (k >> (x % 16)) & 1 : rng.bounded(5) == 0)
                page.setPixel(x, y, 1);
    return page;
}

ImageAttributes firstPageFields()
{
    ImageAttributes a;
    a.add("TIFF_TAG_8761", "H1 H2");
    a.add("TIFF_TAG_8765", "Mill");
    a.add("KEYWORDS", "H1 H2\tP\t\tV\tMill");
    return a;
}

// The pages of the document: 0 when there is no file, nothing when it cannot be read.
std::optional<int> pageCountOf(const QString& path)
{
    if (!QFile::exists(path))
        return 0;
    ImageDocument doc;
    if (!doc.open(path).ok())
        return std::nullopt;
    return doc.pageCount();
}

// How a child is to meet the document.
enum class ChildRead { AsItIs, FirstOpenFails };

// The child: appends pages until the document has `pages`, from the `count` pages its parent
// found, telling the parent through `out` how many pages the document holds after each append
// that returned. It first reads the document as it stands: one it cannot read, or that holds
// another count, ends it with status 4 before anything is written.
[[noreturn]] void appendUntil(const QString& path, int count, int pages, int out, ChildRead read)
{
    if (read == ChildRead::FirstOpenFails)
        ::setenv("QUORVA_RENDER_TEST_FAULT", "1", 1);   // its drawing helper dies on the first page
    if (pageCountOf(path) != count)
        ::_exit(4);
    if (read == ChildRead::FirstOpenFails)
        ::unsetenv("QUORVA_RENDER_TEST_FAULT");
    ImageDocument doc;
    const ImageAttributes fields = firstPageFields();
    while (count < pages) {
        doc.setImage(pageFor(count), 100, 100);
        doc.setAppendImage(count > 0);
        if (!doc.saveAs(path, count == 0 ? &fields : nullptr).ok())
            ::_exit(2);
        ++count;
        if (::write(out, &count, sizeof count) != sizeof count)
            ::_exit(3);
    }
    ::_exit(0);
}

// An appender started on its own process, on a document of `count` pages; `reports` is the end
// of its pipe to read.
pid_t startAppender(const QString& path, int count, int pages, int* reports, ChildRead read = ChildRead::AsItIs)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        appendUntil(path, count, pages, pipeFds[1], read);
    }
    ::close(pipeFds[1]);
    *reports = pipeFds[0];
    return child;
}

// Every page of the document, compared bit for bit with what was appended.
void expectIntactPages(const QString& path, int count)
{
    ImageDocument doc;
    const Status s = doc.open(path);
    ASSERT_TRUE(s.ok()) << s.text.toStdString();
    ASSERT_EQ(doc.pageCount(), count);
    for (int k = 0; k < count; ++k) {
        ASSERT_TRUE(doc.setPageNumber(k).ok()) << "page " << k;
        ASSERT_TRUE(samples::samePixels(doc.image(), pageFor(k))) << "page " << k;
    }
    ASSERT_TRUE(doc.setPageNumber(0).ok());
    if (path.endsWith(".pdf"))
        EXPECT_EQ(doc.attributes()->value("KEYWORDS"), "H1 H2\tP\t\tV\tMill");
    else
        EXPECT_EQ(doc.attributes()->value("TIFF_TAG_8765"), "Mill");
}

} // namespace

// A stretch of the document's growth, from `from` pages to `to`: the kill table runs in
// stretches, so that each case ends well within the suite's limit on a busy machine; together
// they kill appenders all the way from an empty document to one of kPages.
struct Stretch {
    const char* format;
    int from, to;
};
class ImageAppendKilled : public ::testing::TestWithParam<Stretch> {};

TEST_P(ImageAppendKilled, AnAppenderKilledAtAnyMomentLeavesTheOldOrTheNewDocument)
{
    const Stretch stretch = GetParam();
    QTemporaryDir dir;
    QRandomGenerator rng{20261214u + quint32(stretch.from)};
    const QString path = dir.filePath(QString("kill.") + stretch.format);
    int reports = -1, status = 0, value = 0;
    if (stretch.from > 0) {   // the pages before the stretch, by an appender left alone
        const pid_t child = startAppender(path, 0, stretch.from, &reports);
        ASSERT_GE(child, 0);
        while (::read(reports, &value, sizeof value) == sizeof value) {
        }
        ::close(reports);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ASSERT_EQ(pageCountOf(path), stretch.from);
    int count = stretch.from, kills = 0;
    const int killRounds = (stretch.to - stretch.from) * 3 / 5;
    for (int round = 0; round < 2 * killRounds + 100 && count < stretch.to; ++round) {
        const pid_t child = startAppender(path, count, stretch.to, &reports);
        ASSERT_GE(child, 0);
        // Once the child has appended its first page, it is killed a few appends later at
        // a moment anywhere within an append. The last rounds let it finish the stretch.
        int reported = count;
        if (::read(reports, &value, sizeof value) == sizeof value)
            reported = value;
        if (round < killRounds) {
            std::this_thread::sleep_for(std::chrono::microseconds(rng.bounded(0, 4000)));
            kills += ::kill(child, SIGKILL) == 0;
        }
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        while (::read(reports, &value, sizeof value) == sizeof value)
            reported = value;
        ::close(reports);

        // The append that was under way when the child died is there whole or not at all,
        // and the pages before it are as they were appended: the newest ones after each
        // round (damage would show there first), every one now and then and at the end.
        ImageDocument doc;
        const Status opened = doc.open(path);
        ASSERT_TRUE(opened.ok()) << opened.text.toStdString();
        const int now = doc.pageCount();
        EXPECT_TRUE(now == reported || now == reported + 1) << "reported " << reported << ", found " << now;
        ASSERT_GE(now, count);
        count = now;
        for (int k = std::max(0, count - 3); k < count; ++k) {
            ASSERT_TRUE(doc.setPageNumber(k).ok()) << "page " << k;
            ASSERT_TRUE(samples::samePixels(doc.image(), pageFor(k))) << "page " << k;
        }
        if (round % 50 == 49 || count == stretch.to)
            expectIntactPages(path, count);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_EQ(count, stretch.to);
    EXPECT_GE(kills, killRounds / 6);
    const samples::ToolRun check = path.endsWith("pdf") ? samples::runTool("qpdf", {"--check", path})
                                                        : samples::runTool("tiffinfo", {path});
    EXPECT_EQ(check.exitCode, 0) << check.output.left(2000).toStdString();
}

// A child whose first reading of the document fails (its drawing helper dies on the page) ends
// with status 4 before it writes: the document stays byte for byte, never replaced by a new
// document of one page.
TEST(ImageAppend, AnAppenderThatCannotReadTheDocumentEndsWithoutWriting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kill.tif");
    int reports = -1, status = 0, value = 0;
    pid_t child = startAppender(path, 0, 5, &reports);
    ASSERT_GE(child, 0);
    while (::read(reports, &value, sizeof value) == sizeof value) {
    }
    ::close(reports);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const QByteArray before = samples::readFile(path);

    child = startAppender(path, 5, 9, &reports, ChildRead::FirstOpenFails);
    ASSERT_GE(child, 0);
    EXPECT_NE(::read(reports, &value, sizeof value), ssize_t(sizeof value)) << "it appended";
    ::close(reports);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
    EXPECT_EQ(samples::readFile(path), before);
    expectIntactPages(path, 5);
}

std::string stretchName(const ::testing::TestParamInfo<Stretch>& info)
{
    return std::string(info.param.format) + "_" + std::to_string(info.param.from) + "_to_"
         + std::to_string(info.param.to);
}

INSTANTIATE_TEST_SUITE_P(ImageAppend, ImageAppendKilled,
                         ::testing::Values(Stretch{"tif", 0, 500}, Stretch{"tif", 500, kPages},
                                           Stretch{"pdf", 0, 400}, Stretch{"pdf", 400, 650},
                                           Stretch{"pdf", 650, 850}, Stretch{"pdf", 850, kPages}),
                         stretchName);

namespace {

// A page with the five fields, saved alone.
QByteArray onePageWithFields(const QString& path)
{
    ImageDocument doc;
    doc.setImage(pageFor(1), 100, 100);
    ImageAttributes a;
    a.add("SOFTWARE", "Quorva from Tavenor");
    a.add("TIFF_TAG_8761", "HEAT-1 HEAT-2");
    a.add("TIFF_TAG_8762", "PART-3");
    a.add("TIFF_TAG_8763", "PO-4");
    a.add("TIFF_TAG_8764", "Vendor Five");
    a.add("TIFF_TAG_8765", "Maker Six");
    a.add("KEYWORDS", "HEAT-1 HEAT-2\tPART-3\tPO-4\tVendor Five\tMaker Six");
    EXPECT_TRUE(doc.saveAs(path, &a).ok());
    return samples::readFile(path);
}

// The same file with an incremental update that gives object `number` a new body.
QByteArray withUpdate(const QByteArray& pdf, int number, const QByteArray& body)
{
    const qsizetype mark = pdf.lastIndexOf("startxref");
    const QByteArray previous = pdf.mid(mark + 10).split('\n').value(0).trimmed();
    QByteArray out = pdf;
    const qsizetype at = out.size();
    out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    const qsizetype table = out.size();
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const QByteArray trailer = pdf.mid(trailerAt + 8, pdf.indexOf(">>", trailerAt) - trailerAt - 8);
    out += "xref\n" + QByteArray::number(number) + " 1\n" + QByteArray::number(at).rightJustified(10, '0')
        + " 00000 n \ntrailer\n" + trailer + " /Prev " + previous + " >>\nstartxref\n" + QByteArray::number(table)
        + "\n%%EOF\n";
    return out;
}

// How many cross-reference sections a reader follows from the end of the PDF `bytes`.
int sectionsFollowed(const QByteArray& bytes)
{
    int sections = 0;
    qint64 at = bytes.mid(bytes.lastIndexOf("startxref") + 10).split('\n').value(0).trimmed().toLongLong();
    while (at > 0 && at < bytes.size() && sections <= 10'000) {
        ++sections;
        const qsizetype trailer = bytes.indexOf("trailer", at);
        const qsizetype prev = bytes.indexOf("/Prev", trailer), end = bytes.indexOf(">>", trailer);
        at = trailer < 0 || prev < 0 || prev > end ? 0 : bytes.mid(prev + 5, end - prev - 5).trimmed().toLongLong();
    }
    return sections;
}

} // namespace

TEST(ImageAppend, APdfBuiltByAppendsKeepsWhatAFirstAppendReadsShortAndEveryPage)
{
    // A scan appends page after page in one process; appends of programs started once per page
    // find the file as another process left it (here: its times changed between appends).
    QTemporaryDir dir;
    constexpr int kAppended = 150;
    for (const bool eachFresh : {false, true}) {
        SCOPED_TRACE(eachFresh ? "each append reading the file" : "one process");
        const QString path = dir.filePath(eachFresh ? "fresh.pdf" : "scan.pdf");
        ImageDocument doc;
        const ImageAttributes fields = firstPageFields();
        for (int k = 0; k < kAppended; ++k) {
            doc.setImage(pageFor(k), 100, 100);
            doc.setAppendImage(k > 0);
            ASSERT_TRUE(doc.saveAs(path, k == 0 ? &fields : nullptr).ok()) << "page " << k;
            if (eachFresh) {
                const timespec times[2] = {{0, UTIME_NOW}, {k, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
            }
        }
        // Each append wrote in place (a page's worth, not the whole file again), and a reader
        // finds every object within a few dozen sections, not one for every page.
        const QByteArray bytes = samples::readFile(path);
        EXPECT_LE(sectionsFollowed(bytes), 40);
        EXPECT_GE(bytes.count("\nxref\n"), kAppended - 1);
        EXPECT_EQ(samples::runTool("qpdf", {"--check", path}).exitCode, 0);
        EXPECT_EQ(samples::runTool("qpdf", {"--show-npages", path}).output.trimmed(), QString::number(kAppended));
        expectIntactPages(path, kAppended);
    }
}

TEST(ImageAppend, ADamagedDocumentIsRefusedAsItIsAndASoundOneOfAnotherFormRewrittenWhole)
{
    QTemporaryDir dir;
    const QString tif = dir.filePath("fields.tif"), pdf = dir.filePath("fields.pdf");
    const QByteArray goodTif = onePageWithFields(tif);
    const QByteArray goodPdf = onePageWithFields(pdf);
    // The first page's directory, and where its text values lie: at the end of the file.
    const quint32 ifd = qFromLittleEndian<quint32>(goodTif.constData() + 4);
    QByteArray loop = goodTif;   // its chain comes back to itself
    qToLittleEndian<quint32>(ifd, loop.data() + ifd + 2 + 12 * qFromLittleEndian<quint16>(goodTif.constData() + ifd));

    // The same PDF as another program might write it: cross-reference streams, objects in streams.
    const QString packed = dir.filePath("packed.pdf");
    ASSERT_EQ(samples::runTool("qpdf", {"--object-streams=generate", pdf, packed}).exitCode, 0);

    const struct {
        const char* name;
        QString path;
        QByteArray bytes;
        bool rewritten;   // else refused
    } cases[] = {
        {"TIFF cut inside the values of its fields", tif, goodTif.left(goodTif.size() - 12), false},
        {"TIFF cut inside its page", tif, goodTif.left(60), false},
        {"TIFF whose chain of directories does not end", tif, loop, false},
        {"PDF cut before its end", pdf, goodPdf.left(goodPdf.size() - 30), false},
        {"PDF whose page tree claims the largest integer of pages", pdf,
         withUpdate(goodPdf, 3, "<< /Type /Pages /Count 2147483647 /Kids [4 0 R] >>"), false},
        {"PDF whose page tree lists itself", pdf, withUpdate(goodPdf, 3, "<< /Type /Pages /Count 2 /Kids [4 0 R 3 0 R] >>"),
         false},
        {"PDF whose page tree lists one page twice", pdf,
         withUpdate(goodPdf, 3, "<< /Type /Pages /Count 2 /Kids [4 0 R 4 0 R] >>"), false},
        {"PDF whose page tree lists its page's image", pdf,
         withUpdate(goodPdf, 3, "<< /Type /Pages /Count 2 /Kids [4 0 R 6 0 R] >>"), false},
        {"PDF whose page tree lists itself and miscounts", pdf,
         withUpdate(goodPdf, 3, "<< /Type /Pages /Count 3 /Kids [4 0 R 3 0 R] >>"), false},
        {"sound PDF of another form", pdf, samples::readFile(packed), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        samples::writeFile(c.path, c.bytes);
        ImageDocument doc;
        doc.setImage(pageFor(2), 100, 100);
        doc.setAppendImage(true);
        const Status s = doc.saveAs(c.path);
        if (!c.rewritten) {
            // Refused: the file is as it was, and the reason is given.
            EXPECT_EQ(s.failure, Failure::BadFormat) << s.text.toStdString();
            EXPECT_TRUE(s.text.contains("damaged")) << s.text.toStdString();
            EXPECT_EQ(samples::readFile(c.path), c.bytes);
            continue;
        }
        // Rewritten whole: the page that was there, the new one, and the fields as they were.
        ASSERT_TRUE(s.ok()) << s.text.toStdString();
        ImageDocument back;
        ASSERT_TRUE(back.open(c.path).ok());
        ASSERT_EQ(back.pageCount(), 2);
        EXPECT_TRUE(samples::samePixels(back.image(), pageFor(1)));
        EXPECT_EQ(back.attributes()->value("KEYWORDS"), "HEAT-1 HEAT-2\tPART-3\tPO-4\tVendor Five\tMaker Six");
        ASSERT_TRUE(back.setPageNumber(1).ok());
        EXPECT_TRUE(samples::samePixels(back.image(), pageFor(2)));
        EXPECT_EQ(samples::runTool("qpdf", {"--check", c.path}).exitCode, 0);
    }

    // The page count is named; a page whose image is wider than any integer is damage too.
    samples::writeFile(pdf, cases[4].bytes);   // the largest integer of pages
    ImageDocument doc;
    doc.setImage(pageFor(2), 100, 100);
    doc.setAppendImage(true);
    EXPECT_TRUE(doc.saveAs(pdf).text.contains("2147483647"));
    samples::writeFile(pdf, withUpdate(goodPdf, 6,
                                       "<< /Type /XObject /Subtype /Image /Width 1e40 /Height 40 /ColorSpace /DeviceGray "
                                       "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 1e40 "
                                       "/Rows 40 >> /Length 0 >>\nstream\n\nendstream"));
    const Status width = doc.open(pdf);
    EXPECT_EQ(width.failure, Failure::BadFormat);
    EXPECT_TRUE(width.text.contains("damaged")) << width.text.toStdString();
    EXPECT_EQ(copyDocument(pdf, dir.filePath("copy.tif")).failure, Failure::BadFormat);
}

TEST(ImageAppend, ARefusedTiffNamesTheCauseNotAnEarlierMessage)
{
    // Two pages; the second one's strip points past the end of the file, and its link to a next
    // directory points nowhere (libtiff complains of that first, when it counts the pages). The
    // readers and the append refuse it alike, naming the strip.
    QTemporaryDir dir;
    const QString path = dir.filePath("two.tif");
    ImageDocument doc;
    for (int k = 0; k < 2; ++k) {
        doc.setImage(pageFor(k), 100, 100);
        doc.setAppendImage(k > 0);
        ASSERT_TRUE(doc.saveAs(path).ok());
    }
    QByteArray bytes = samples::readFile(path);
    const auto u16 = [&](qint64 at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const quint32 first = qFromLittleEndian<quint32>(bytes.constData() + 4);
    const quint32 second = qFromLittleEndian<quint32>(bytes.constData() + first + 2 + 12 * u16(first));
    for (int i = 0; i < u16(second); ++i)
        if (u16(second + 2 + 12 * i) == 273)
            qToLittleEndian<quint32>(quint32(bytes.size() + 5000), bytes.data() + second + 2 + 12 * i + 8);
    qToLittleEndian<quint32>(0x7ffffff0, bytes.data() + second + 2 + 12 * u16(second));
    samples::writeFile(path, bytes);

    const Status opened = doc.open(path);
    EXPECT_EQ(opened.failure, Failure::BadFormat);
    EXPECT_TRUE(opened.text.contains("strip of page 2 lies outside the file")) << opened.text.toStdString();
    const Status copy = copyDocument(path, dir.filePath("copy.pdf"));
    EXPECT_TRUE(copy.text.contains("strip of page 2 lies outside the file")) << copy.text.toStdString();

    doc.setImage(pageFor(2), 100, 100);
    doc.setAppendImage(true);
    const Status append = doc.saveAs(path);
    EXPECT_EQ(append.failure, Failure::BadFormat);
    EXPECT_TRUE(append.text.contains("strip of page 2 lies outside the file")) << append.text.toStdString();
    EXPECT_EQ(samples::readFile(path), bytes);
}

namespace {

// The file with an incremental update that gives each of `objects` (number, body) its body, and
// whose trailer is the newest one's (its /Size too) leading back to it.
QByteArray withObjects(const QByteArray& pdf, const QList<std::pair<int, QByteArray>>& objects)
{
    const qsizetype mark = pdf.lastIndexOf("startxref");
    const QByteArray previous = pdf.mid(mark + 10).split('\n').value(0).trimmed();
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    QByteArray trailer = pdf.mid(trailerAt + 7, mark - trailerAt - 7).trimmed();
    trailer.chop(2);   // its ">>"
    if (const qsizetype prev = trailer.indexOf("/Prev"); prev >= 0) {
        qsizetype end = prev + 5;
        while (end < trailer.size() && (trailer[end] == ' ' || std::isdigit(uchar(trailer[end]))))
            ++end;
        trailer.remove(prev, end - prev);
    }
    QByteArray out = pdf, xref;
    for (const auto& [number, body] : objects) {
        xref += QByteArray::number(number) + " 1\n" + QByteArray::number(out.size()).rightJustified(10, '0') + " 00000 n \n";
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype table = out.size();
    out += "xref\n" + xref + "trailer\n" + trailer + " /Prev " + previous + " >>\nstartxref\n" + QByteArray::number(table)
        + "\n%%EOF\n";
    return out;
}

// The body of object `number` as its last copy in the file stands.
QByteArray bodyOf(const QByteArray& pdf, int number)
{
    const QByteArray head = "\n" + QByteArray::number(number) + " 0 obj\n";
    const qsizetype at = pdf.lastIndexOf(head) + head.size();
    return pdf.mid(at, pdf.indexOf("\nendobj", at) - at);
}

// A document of `pages` built by appends of programs started once per page.
void buildByFreshAppends(const QString& path, int pages)
{
    ImageDocument doc;
    const ImageAttributes fields = firstPageFields();
    for (int k = 0; k < pages; ++k) {
        doc.setImage(pageFor(k), 100, 100);
        doc.setAppendImage(k > 0);
        ASSERT_TRUE(doc.saveAs(path, k == 0 ? &fields : nullptr).ok()) << "page " << k;
        const timespec times[2] = {{0, UTIME_NOW}, {k, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
}

} // namespace

TEST(ImageAppend, AnObjectNumberedBeyondTheClaimedSizeIsNeverLostNorShadowed)
{
    // The first page's image moved to an object the trailer's /Size does not count: numbered as
    // the append's new page would be, or past the new objects in a document whose next append
    // would list every object anew. An append keeps that page as it was, or refuses.
    QTemporaryDir dir;
    const struct {
        const char* name;
        int pages;
        int beyond;   // the image's new number, past /Size
    } cases[] = {{"numbered as the new page", 1, 0}, {"past the new objects, in a document to be gathered", 32, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("beyond%1.pdf").arg(c.pages));
        buildByFreshAppends(path, c.pages);
        const QByteArray built = samples::readFile(path);
        const qsizetype sizeAt = built.lastIndexOf("/Size ") + 6;
        const int size = built.mid(sizeAt, built.indexOf(' ', sizeAt) - sizeAt).toInt();
        const int hidden = size + c.beyond;
        QByteArray page = bodyOf(built, 4);
        ASSERT_TRUE(page.contains(" 6 0 R"));
        page.replace(" 6 0 R", " " + QByteArray::number(hidden) + " 0 R");
        const QByteArray hostile = withObjects(built, {{hidden, bodyOf(built, 6)}, {4, page}});
        samples::writeFile(path, hostile);
        expectIntactPages(path, c.pages);

        ImageDocument doc;
        doc.setImage(pageFor(c.pages), 100, 100);
        doc.setAppendImage(true);
        const Status s = doc.saveAs(path);
        if (!s.ok()) {
            EXPECT_TRUE(s.text.contains("damaged")) << s.text.toStdString();
            EXPECT_EQ(samples::readFile(path), hostile);
            continue;
        }
        expectIntactPages(path, c.pages + 1);
    }
}
