// Documents as files: TIFF and PDF round trips, the index fields inside them, appending pages,
// copying between formats, and saves that fail.
#include "platform/image/image_document.h"
#include "platform/image/pdf_reader.h"
#include "platform/image/stored_document.h"
#include "platform/image/tiff_io.h"
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QPdfWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <poppler-qt6.h>

using namespace img;
using samples::runTool;

namespace {

// Three pages of two sizes and resolutions, as the scanner delivers them.
struct ThreePages {
    QList<QImage> pages{samples::textPage(200, 1), samples::textPage(200, 2), samples::textPage(150, 3, {8.5, 14})};
    QList<double> dpi{200, 200, 150};
};

ImageAttributes fields(const QString& heat, const QString& part, const QString& po, const QString& vendor,
                       const QString& mfg)
{
    ImageAttributes a;
    a.add("SOFTWARE", "Quorva from Tavenor");
    a.add("TIFF_TAG_8761", heat);
    a.add("TIFF_TAG_8762", part);
    a.add("TIFF_TAG_8763", po);
    a.add("TIFF_TAG_8764", vendor);
    a.add("TIFF_TAG_8765", mfg);
    a.add("KEYWORDS", QStringList{heat, part, po, vendor, mfg}.join('\t'));
    return a;
}

// Saves the pages one by one, the first with the attributes and the rest appended.
void savePages(const QString& path, const ThreePages& in, const ImageAttributes& attributes)
{
    ImageDocument doc;
    for (int i = 0; i < in.pages.size(); ++i) {
        doc.setImage(in.pages[i], in.dpi[i], in.dpi[i]);
        doc.setAppendImage(i > 0);
        const Status s = doc.saveAs(path, i == 0 ? &attributes : nullptr);
        ASSERT_TRUE(s.ok()) << s.text.toStdString();
    }
}

// A field of pdfinfo's listing ("Keywords:   text").
QString pdfinfoField(const QString& listing, const QString& name)
{
    for (const QString& line : listing.split('\n'))
        if (line.startsWith(name + ":"))
            return line.mid(name.size() + 1).remove(QRegularExpression("^ +"));
    return "(missing)";
}

void expectSamePages(const QString& path, const ThreePages& in, int pdfResolution)
{
    ImageDocument doc;
    doc.setPdfResolution(pdfResolution);
    const Status s = doc.open(path);
    ASSERT_TRUE(s.ok()) << s.text.toStdString();
    ASSERT_EQ(doc.pageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(doc.setPageNumber(i).ok());
        EXPECT_EQ(doc.imageColors(), 2);
        EXPECT_TRUE(samples::samePixels(doc.image(), in.pages[i])) << "page " << i;
        EXPECT_DOUBLE_EQ(doc.xResolution(), in.dpi[i]);
        EXPECT_DOUBLE_EQ(doc.yResolution(), in.dpi[i]);
    }
}

} // namespace

TEST(ImageFiles, TiffPagesSavedWithTheAppendSwitchComeBackInOrderWithTheirTags)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000123.TIF");
    const ThreePages in;
    savePages(path, in, fields("H1 H2", "P-7", "", "Acme Steel", "Mill & Co"));
    expectSamePages(path, in, 300);

    ImageDocument doc;
    ASSERT_TRUE(doc.open(path).ok());
    const ImageAttributes& a = *doc.attributes();
    EXPECT_EQ(a.value("TIFF_TAG_8761"), "H1 H2");
    EXPECT_EQ(a.value("TIFF_TAG_8762"), "P-7");
    EXPECT_EQ(a.value("TIFF_TAG_8763"), "");
    EXPECT_EQ(a.value("TIFF_TAG_8764"), "Acme Steel");
    EXPECT_EQ(a.value("TIFF_TAG_8765"), "Mill & Co");
    EXPECT_EQ(a.value("SOFTWARE"), "Quorva from Tavenor");
    EXPECT_FALSE(a.contains("KEYWORDS"));

    // What another TIFF reader sees: G4, min-is-white, one strip per page, the tags on page 1.
    const samples::ToolRun info = runTool("tiffinfo", {path});
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    EXPECT_EQ(info.output.count("Compression Scheme: CCITT Group 4"), 3);
    EXPECT_EQ(info.output.count("Photometric Interpretation: min-is-white"), 3);
    EXPECT_TRUE(info.output.contains("Rows/Strip: 2200")) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains("Rows/Strip: 2100"));
    // An append leaves the pages before it alone, so no page states the total: every page of a
    // document carries the same form of page number however it was stored.
    const auto pageNumbers = [](const QString& output) {
        QStringList numbers;
        for (const QString& line : output.split('\n'))
            if (line.trimmed().startsWith("Page Number:"))
                numbers << line.section(':', 1).trimmed();
        return numbers;
    };
    EXPECT_EQ(pageNumbers(info.output), (QStringList{"0-0", "1-0", "2-0"}));
    EXPECT_TRUE(info.output.contains("Software: Quorva from Tavenor"));
    EXPECT_TRUE(info.output.contains("Tag 8761: H1 H2"));
    EXPECT_TRUE(info.output.contains("Tag 8765: Mill & Co"));
    EXPECT_EQ(info.output.count("Tag 8761"), 1);

    const QString copy = dir.filePath("copy.tif");
    ASSERT_TRUE(copyDocument(path, copy).ok());
    const samples::ToolRun copied = runTool("tiffinfo", {copy});
    EXPECT_EQ(pageNumbers(copied.output), (QStringList{"0-0", "1-0", "2-0"}));
    EXPECT_TRUE(copied.output.contains("Tag 8761: H1 H2"));
}

TEST(ImageFiles, PdfPagesSavedWithTheAppendSwitchComeBackInOrderWithTheirKeywords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000124.pdf");
    const ThreePages in;
    const QString keywords = QString("H1 H2\tP (7)\t\tA\\B Gr%1%2e\tM)").arg(QChar(0xFC)).arg(QChar(0xDF));
    const QStringList f = keywords.split('\t');
    savePages(path, in, fields(f[0], f[1], f[2], f[3], f[4]));
    // Pages stored as G4 come back with their own pixels, whatever the rendering resolution.
    expectSamePages(path, in, 300);

    const QByteArray bytes = samples::readFile(path);
    const qsizetype start = bytes.indexOf("\r/Keywords (");
    ASSERT_GE(start, 0);
    EXPECT_LT(start, 10240);
    EXPECT_EQ(bytes.mid(start + 12, bytes.indexOf(QByteArray(")\0", 2), start) - start - 12),
              QByteArray("H1 H2\tP \\(7\\)\t\tA\\\\B Gr\xFC\xDF" "e\tM\\)"));
    EXPECT_EQ(bytes.count("/CCITTFaxDecode"), 3);

    ImageDocument doc;
    ASSERT_TRUE(doc.open(path).ok());
    EXPECT_EQ(doc.attributes()->value("KEYWORDS"), keywords);

    const samples::ToolRun check = runTool("qpdf", {"--check", path});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_TRUE(check.output.contains("No syntax or stream encoding errors found")) << check.output.toStdString();
    const samples::ToolRun info = runTool("pdfinfo", {path});
    EXPECT_EQ(info.exitCode, 0) << info.output.toStdString();
    EXPECT_EQ(pdfinfoField(info.output, "Pages"), "3");
    EXPECT_EQ(pdfinfoField(info.output, "Keywords"), keywords) << info.output.toStdString();
    EXPECT_EQ(pdfinfoField(info.output, "Producer"), "Quorva from Tavenor");

    // poppler reads the same keywords and renders the pages black on white at their own size.
    std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(path);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->info("Keywords"), keywords);
    ASSERT_EQ(pdf->numPages(), 3);
    const QImage rendered = pdf->page(2)->renderToImage(150, 150);
    ASSERT_EQ(rendered.size(), in.pages[2].size());
    const qint64 dark = samples::darkPixels(in.pages[2]);
    EXPECT_NEAR(double(samples::darkPixels(rendered)), double(dark), dark * 0.02);
}

TEST(ImageFiles, AppendingCarriesTheEarlierPagesOverWithoutEncodingThemAgain)
{
    QTemporaryDir dir;
    for (const QString name : {"doc.tif", "doc.pdf"}) {
        const QString path = dir.filePath(name);
        const ThreePages in;
        savePages(path, in, fields("H", "P", "O", "V", "M"));
        auto storedPages = [&] {
            Status s;
            QList<QByteArray> out;
            if (name.endsWith("tif")) {
                auto r = detail::TiffReader::open(path, &s);
                for (int i = 0; r && i < r->pageCount(); ++i)
                    out.append(r->storedG4(i).value_or(detail::G4Page{}).data);
            } else {
                auto r = detail::PdfReader::open(path, &s);
                for (int i = 0; r && i < r->pageCount(); ++i)
                    out.append(r->storedG4(i).value_or(detail::G4Page{}).data);
            }
            return out;
        };
        const QList<QByteArray> before = storedPages();
        ASSERT_EQ(before.size(), 3);
        for (const QByteArray& b : before)
            EXPECT_FALSE(b.isEmpty());

        // A page loaded from the file and saved unchanged keeps its G4 data too.
        ImageDocument doc;
        ASSERT_TRUE(doc.open(path).ok());
        ASSERT_TRUE(doc.setPageNumber(1).ok());
        doc.setAppendImage(true);
        ASSERT_TRUE(doc.saveAs(path).ok());
        const QList<QByteArray> after = storedPages();
        ASSERT_EQ(after.size(), 4);
        EXPECT_EQ(after.mid(0, 3), before);
        EXPECT_EQ(after[3], before[1]);
        // The Keywords written with the first page stay when pages without attributes follow.
        ImageDocument again;
        ASSERT_TRUE(again.open(path).ok());
        if (name.endsWith("pdf"))
            EXPECT_EQ(again.attributes()->value("KEYWORDS"), "H\tP\tO\tV\tM");
        else
            EXPECT_EQ(again.attributes()->value("TIFF_TAG_8765"), "M");

        // A page bringing other fields makes the whole file be written anew: still no page is
        // encoded again, and the new Keywords stand at the start of the file.
        ImageAttributes other;
        other.add("KEYWORDS", "H2\tP2\tO2\tV2\tM2");
        ASSERT_TRUE(doc.saveAs(path, &other).ok());
        const QList<QByteArray> rewritten = storedPages();
        ASSERT_EQ(rewritten.size(), 5);
        EXPECT_EQ(rewritten.mid(0, 4), after);
        if (name.endsWith("pdf")) {
            EXPECT_GE(samples::readFile(path).indexOf("\r/Keywords (H2\tP2\tO2\tV2\tM2)"), 0);
            EXPECT_LT(samples::readFile(path).indexOf("\r/Keywords (H2\tP2\tO2\tV2\tM2)"), 10240);
            EXPECT_EQ(runTool("qpdf", {"--check", path}).exitCode, 0);
        }
    }
}

TEST(ImageFiles, TagsWrittenWithAnotherFieldTypeComeBackUnderTheirNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("other.tif");
    ImageDocument doc;
    doc.setImage(samples::textPage(100, 4), 100, 100);
    const ImageAttributes a = fields("HEAT-1", "PART-2", "PO-3", "VEND", "MFG");
    ASSERT_TRUE(doc.saveAs(path, &a).ok());

    // Another program wrote 8761 as BYTE and 8762 as UNDEFINED: patch the types in the directory.
    QByteArray bytes = samples::readFile(path);
    ASSERT_TRUE(bytes.startsWith("II*"));
    const quint32 ifd = qFromLittleEndian<quint32>(bytes.constData() + 4);
    const quint16 entries = qFromLittleEndian<quint16>(bytes.constData() + ifd);
    int patched = 0;
    for (int i = 0; i < entries; ++i) {
        char* entry = bytes.data() + ifd + 2 + 12 * i;
        const quint16 tag = qFromLittleEndian<quint16>(entry);
        if (tag == 8761 || tag == 8762) {
            qToLittleEndian<quint16>(tag == 8761 ? 1 : 7, entry + 2);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2);
    samples::writeFile(path, bytes);

    ASSERT_TRUE(doc.open(path).ok());
    EXPECT_EQ(doc.attributes()->value("TIFF_TAG_8761"), "HEAT-1");
    EXPECT_EQ(doc.attributes()->value("TIFF_TAG_8762"), "PART-2");
    EXPECT_EQ(doc.attributes()->value("TIFF_TAG_8763"), "PO-3");
}

TEST(ImageFiles, CopyingBetweenFormatsKeepsThePagesAndTheFields)
{
    QTemporaryDir dir;
    const ThreePages in;
    const QString tif = dir.filePath("a.tif");
    savePages(tif, in, fields("H9", "P9", "", "V9", "M9"));

    const QString pdf = dir.filePath("a.pdf");
    ASSERT_TRUE(copyDocument(tif, pdf).ok());
    expectSamePages(pdf, in, 72);
    ImageDocument doc;
    ASSERT_TRUE(doc.open(pdf).ok());
    EXPECT_EQ(doc.attributes()->value("KEYWORDS"), "H9\tP9\t\tV9\tM9");
    EXPECT_EQ(runTool("qpdf", {"--check", pdf}).exitCode, 0);

    const QString back = dir.filePath("b.TIFF");
    ASSERT_TRUE(copyDocument(pdf, back, {2, 0}).ok());
    ASSERT_TRUE(doc.open(back).ok());
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_TRUE(samples::samePixels(doc.image(), in.pages[2]));
    EXPECT_EQ(doc.attributes()->value("TIFF_TAG_8761"), "H9");
    EXPECT_EQ(doc.attributes()->value("TIFF_TAG_8763"), "");
    EXPECT_EQ(doc.attributes()->value("SOFTWARE"), "Quorva from Tavenor");
    ASSERT_TRUE(doc.setPageNumber(1).ok());
    EXPECT_TRUE(samples::samePixels(doc.image(), in.pages[0]));

    EXPECT_EQ(copyDocument(pdf, dir.filePath("c.pdf"), {3}).failure, Failure::InvalidValue);
    EXPECT_FALSE(QFile::exists(dir.filePath("c.pdf")));
}

// A page saved unchanged is the page that was read, also when the file it came from was written
// over in place since (another program's copy over it keeps the file): its stored data is the
// data the page was read from, not what stands at the same place in the file by the time of the save.
TEST(ImageFiles, APageSavedUnchangedIsThePageReadThoughItsFileWasWrittenOverSince)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.tif"), other = dir.filePath("other.tif"), saved = dir.filePath("saved.tif");
    const QList<QImage> read{samples::textPage(100, 1), samples::textPage(100, 2)};
    for (const auto& [file, seed] : {std::pair{path, 0}, std::pair{other, 5}}) {
        ImageDocument writer;
        for (int i = 0; i < 2; ++i) {
            writer.setImage(seed ? samples::textPage(100, seed + i) : read[i], 100, 100);
            writer.setAppendImage(i > 0);
            ASSERT_TRUE(writer.saveAs(file).ok());
        }
    }
    for (const int page : {0, 1}) {
        SCOPED_TRACE(page);
        ImageDocument doc;
        ASSERT_TRUE(doc.open(path).ok());
        ASSERT_TRUE(doc.setPageNumber(page).ok());
        ASSERT_TRUE(samples::samePixels(doc.image(), read[page]));
        const QByteArray was = samples::readFile(path);
        samples::writeFile(path, samples::readFile(other));   // in place: the same file, truncated and written
        ASSERT_TRUE(doc.saveAs(saved).ok());
        ImageDocument back;
        const Status opened = back.open(saved);
        ASSERT_TRUE(opened.ok()) << opened.text.toStdString();
        EXPECT_TRUE(samples::samePixels(back.image(), read[page]));
        samples::writeFile(path, was);
    }
}

// A copy whose process decodes no page (no recoder) carries stored G4 pages over byte for byte as
// the engine's copy does, and refuses a page it would have to decode, leaving the target as it was.
TEST(ImageFiles, ACopyWithoutDecodingCarriesG4PagesAndRefusesOthers)
{
    QTemporaryDir dir;
    const ThreePages in;
    const QString tif = dir.filePath("a.tif");
    savePages(tif, in, fields("H9", "P9", "", "V9", "M9"));
    for (const QString kind : {"pdf", "tif"}) {
        const QString engine = dir.filePath("engine." + kind), bare = dir.filePath("bare." + kind);
        ASSERT_TRUE(copyDocument(tif, engine).ok());
        ASSERT_TRUE(detail::copyDocument(tif, bare, {}, 200, nullptr).ok());
        EXPECT_EQ(samples::readFile(bare), samples::readFile(engine)) << qPrintable(kind);
    }

    const QString raw = dir.filePath("raw.tif");
    ASSERT_EQ(runTool("tiffcp", {"-c", "none", tif, raw}).exitCode, 0);
    const QString target = dir.filePath("bare.pdf");
    const QByteArray before = samples::readFile(target);
    const Status refused = detail::copyDocument(raw, target, {}, 200, nullptr);
    EXPECT_EQ(refused.failure, Failure::BadFormat);
    EXPECT_TRUE(refused.text.contains("Page 1")) << qPrintable(refused.text);
    EXPECT_EQ(samples::readFile(target), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 6);   // no sibling left behind
    ASSERT_TRUE(copyDocument(raw, dir.filePath("decoded.pdf")).ok());
    expectSamePages(dir.filePath("decoded.pdf"), in, 72);
}

TEST(ImageFiles, PagesOfOtherProgramsAreRenderedAndStoredAsTwoColours)
{
    QTemporaryDir dir;
    // A PDF with text and shapes from Qt's own writer: nothing in it is a G4 image.
    const QString foreign = dir.filePath("letter.pdf");
    {
        QPdfWriter writer(foreign);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        p.fillRect(QRect(300, 300, 900, 600), QColor(30, 60, 200));
        p.setFont(QFont("DejaVu Sans", 24));
        p.drawText(QPoint(300, 1500), "Certificate of test");
        writer.newPage();
        p.fillRect(QRect(0, 0, 2550, 300), Qt::black);
    }
    ImageDocument doc;
    doc.setPdfResolution(100);
    ASSERT_TRUE(doc.open(foreign).ok());
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.image().size(), QSize(850, 1100));
    EXPECT_GT(doc.imageColors(), 2);
    ASSERT_TRUE(doc.reduceToBiLevel().ok());
    EXPECT_EQ(doc.imageColors(), 2);
    EXPECT_GT(samples::darkPixels(doc.image(), QRect(100, 100, 300, 200)), 50000);   // the blue block is black now

    // A page appended to it comes after its own pages, which stay as they were.
    ASSERT_TRUE(doc.setPageNumber(1).ok());
    doc.setAppendImage(true);
    ASSERT_TRUE(doc.saveAs(foreign).ok());
    EXPECT_EQ(samples::runTool("qpdf", {"--check", foreign}).exitCode, 0);
    ASSERT_TRUE(doc.open(foreign).ok());
    EXPECT_EQ(doc.pageCount(), 3);
    EXPECT_GT(doc.imageColors(), 2);
    ASSERT_TRUE(doc.setPageNumber(2).ok());
    EXPECT_EQ(doc.imageColors(), 2);
    EXPECT_EQ(samples::darkPixels(doc.image(), QRect(0, 0, 850, 100)), 85000);   // the black band of page 2
    EXPECT_EQ(samples::readFile(foreign).count("/CCITTFaxDecode"), 1);

    // A grey TIFF and a bi-level TIFF in which a set bit is white, both from Qt's writer.
    const QString grey = dir.filePath("grey.tif");
    ASSERT_TRUE(samples::greyTextPage(100, 5).save(grey, "TIFF"));
    ASSERT_TRUE(doc.open(grey).ok());
    EXPECT_EQ(doc.imageColors(), 16777216);
    ASSERT_TRUE(doc.reduceToBiLevel().ok());
    EXPECT_TRUE(samples::samePixels(doc.image(), samples::textPage(100, 5)));

    QImage mono(200, 100, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 60; ++x)
            mono.setPixel(x, y, 0);
    const QString blackIsZero = dir.filePath("minisblack.tif");
    ASSERT_TRUE(mono.save(blackIsZero, "TIFF"));
    ASSERT_TRUE(doc.open(blackIsZero).ok());
    EXPECT_EQ(doc.imageColors(), 2);
    EXPECT_TRUE(samples::samePixels(doc.image(), mono));
}

TEST(ImageFiles, PageSelectionStaysWithinTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.tif");
    const ThreePages in;
    savePages(path, in, {});
    ImageDocument doc;
    ASSERT_TRUE(doc.open(path).ok());
    EXPECT_EQ(doc.pageNumber(), 0);
    ASSERT_TRUE(doc.setPageNumber(2).ok());
    EXPECT_EQ(doc.setPageNumber(3).failure, Failure::InvalidValue);
    EXPECT_EQ(doc.setPageNumber(-1).failure, Failure::InvalidValue);
    EXPECT_EQ(doc.pageNumber(), 2);
    EXPECT_TRUE(samples::samePixels(doc.image(), in.pages[2]));
    EXPECT_FALSE(doc.attributes()->contains("TIFF_TAG_8761"));

    doc.close();
    EXPECT_EQ(doc.path(), "");
    EXPECT_EQ(doc.pageCount(), 0);
    EXPECT_FALSE(doc.hasImage());
    EXPECT_EQ(doc.setPageNumber(0).failure, Failure::NoImage);
    EXPECT_EQ(doc.open(dir.filePath("missing.tif")).failure, Failure::NotFound);
}

TEST(ImageFiles, AFailedSaveLeavesTheOldFileWholeAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.pdf");
    const ThreePages in;
    savePages(path, in, fields("H", "P", "O", "V", "M"));
    const QByteArray before = samples::readFile(path);

    ImageDocument doc;
    EXPECT_EQ(doc.saveAs(path).failure, Failure::NoImage);

    // Appending to a damaged file fails before anything is written.
    const QString damaged = dir.filePath("damaged.tif");
    samples::writeFile(damaged, QByteArray("II*\0", 4) + QByteArray(500, '\x7f'));
    doc.setImage(in.pages[0], 200, 200);
    doc.setAppendImage(true);
    const Status appended = doc.saveAs(damaged);
    EXPECT_EQ(appended.failure, Failure::BadFormat);
    EXPECT_FALSE(appended.text.isEmpty());
    EXPECT_EQ(samples::readFile(damaged), QByteArray("II*\0", 4) + QByteArray(500, '\x7f'));

    // A target that cannot be replaced (a folder of that name), and one in a folder that is not there.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.pdf"));
    doc.setAppendImage(false);
    EXPECT_EQ(doc.saveAs(dir.filePath("taken.pdf")).failure, Failure::WriteFailed);
    EXPECT_EQ(doc.saveAs(dir.filePath("nowhere/x.tif")).failure, Failure::NotFound);

    EXPECT_EQ(samples::readFile(path), before);
    // No temporary file is left behind (a lock file of an append stays for the next writer).
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    left.removeIf([](const QString& name) { return name.startsWith(".quorva~") && name.endsWith("~lock"); });
    EXPECT_EQ(left.size(), 3) << left.join(", ").toStdString();
}

// Pages decoded one after another, some held while the next is read and some let go first (whose
// rows the next page of their size may take over), each of them kept as it was read, in both
// colour orders of an uncompressed file.
TEST(ImageFiles, DecodedPagesStayWholeWhilePagesAfterThemAreRead)
{
    QTemporaryDir dir;
    const QList<QImage> pages{samples::textPage(100, 1), samples::textPage(100, 2), samples::textPage(100, 3),
                              samples::textPage(100, 4, {8.5, 14})};
    const QString g4 = dir.filePath("g4.tif");
    ImageDocument doc;
    for (int i = 0; i < pages.size(); ++i) {
        doc.setImage(pages[i], 100, 100);
        doc.setAppendImage(i > 0);
        ASSERT_TRUE(doc.saveAs(g4).ok());
    }
    for (const bool zeroIsBlack : {false, true}) {
        SCOPED_TRACE(zeroIsBlack ? "black is zero" : "white is zero");
        // With black as zero, the same bits are read as the pages' negatives.
        const auto same = [zeroIsBlack](const QImage& a, const QImage& b) {
            QImage want = b.convertToFormat(QImage::Format_RGB32);
            if (zeroIsBlack)
                want.invertPixels();
            return a.convertToFormat(QImage::Format_RGB32) == want;
        };
        const QString readable = dir.filePath(zeroIsBlack ? "black.tif" : "white.tif");
        ASSERT_EQ(runTool("tiffcp", {"-c", "none", g4, readable}).exitCode, 0);
        for (int page = 0; zeroIsBlack && page < pages.size(); ++page)
            ASSERT_EQ(runTool("tiffset", {"-d", QString::number(page), "-s", "262", "1", readable}).exitCode, 0);
        Status status;
        auto reader = detail::TiffReader::open(readable, &status);
        ASSERT_TRUE(reader) << status.text.toStdString();
        const auto read = [&](int page) {
            const auto decoded = reader->read(page, &status);
            return decoded ? decoded->image : QImage();
        };
        const QImage first = read(0);
        QImage second = read(1);
        EXPECT_TRUE(same(second, pages[1]));
        second = QImage();   // let go: the third page may be decoded into its rows
        const QImage third = read(2), fourth = read(3);
        EXPECT_TRUE(same(first, pages[0]));
        EXPECT_TRUE(same(third, pages[2]));
        EXPECT_TRUE(same(fourth, pages[3]));
        EXPECT_TRUE(same(read(2), pages[2]));
    }
}
