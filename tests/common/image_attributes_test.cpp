/*
 * Stores small scanned pages as TIFF and PDF and checks that the five data fields come back.
 * SetDataAttributes puts the fields into the document's collection, SaveImage writes the page with
 * it, SetPicture loads a page and GetDataAttributes reads the fields. A TIFF holds them as
 * separate tags, whereas a PDF holds them as one tab-separated KEYWORDS text that is searched for
 * in the file's bytes. This is why blank, missing and damaged fields behave differently in the two
 * formats. GetDataAttributes works on the path of the loaded picture, so SetPicture has to come
 * first.
 */
#include "common/image_attributes.h"
#include "common/process_state.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

using namespace mdlCommon;

namespace {

// A bi-level page with a block whose place tells the pages apart.
QImage page(int n, QSize size = {170, 220})
{
    QImage p(size, QImage::Format_Mono);
    // Index 0 is white and 1 is black, so the fill below gives a white page and setPixel draws in
    // black.
    p.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    p.fill(0);
    // Page 0 has its block in rows 10 to 29, page 1 in 30 to 49, and so on. At the default height
    // of 220, n may go up to 9, whose block ends at row 209.
    for (int y = 10 + 20 * n; y < 30 + 20 * n; ++y)
        for (int x = 10; x < 60; ++x)
            p.setPixel(x, y, 1);
    return p;
}

struct Fields {
    QString heat, part, po, vendor, mfg;
    bool operator==(const Fields&) const = default;
};

// Lets a failed comparison print the fields, joined by "|", instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Fields& f)
{
    return os << QStringList{f.heat, f.part, f.po, f.vendor, f.mfg}.join('|').toStdString();
}

// GetDataAttributes fills its arguments by reference and may leave some alone. Giving it known
// start values shows which were written, which were cleared and which were not touched.
Fields read(img::ImageDocument& imc, Fields start = {})
{
    GetDataAttributes(imc, start.heat, start.part, start.po, start.vendor, start.mfg);
    return start;
}

// A document of `pages` pages stored as the windows store one: fields with the first page.
void store(const QString& path, int pages, const Fields& f)
{
    img::ImageDocument imc;
    img::AttributesRef attributes;
    for (int i = 0; i < pages; ++i) {
        imc.setImage(page(i), 100, 100);
        // Off for the first page, which starts the file, and on for the rest, which are added to
        // it.
        imc.setAppendImage(i > 0);
        if (i == 0) {
            SetDataAttributes(imc, attributes, f.heat, f.part, f.po, f.vendor, f.mfg);
            // ASSERT_TRUE needs a function returning void, and on failure it leaves only this
            // function, not the calling test.
            ASSERT_TRUE(SaveImage(imc, path, attributes));
        } else {
            ASSERT_TRUE(SaveImage(imc, path));
        }
    }
}

} // namespace

TEST(ImageAttributes, FieldsTravelWithTheFirstPageAndComeBackPerFormat)
{
    Installation inst;
    g.HighDPI = "300";
    ScriptedPrompter boxes;
    const Fields written{"H1 H2", "P1 P2", "", "", ""};
    // The same blank fields differ by format: a TIFF gives back a single blank, a PDF an empty
    // text.
    const struct {
        const char* name;
        Fields back;
    } cases[] = {
        {"TR000001.TIF", {"H1 H2", "P1 P2", " ", " ", " "}},   // blank fields as one blank
        {"TR000002.pdf", {"H1 H2", "P1 P2", "", "", ""}},      // exactly as stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = inst.path(c.name);
        store(path, 3, written);
        img::ImageDocument imc;
        SetPicture(imc, path, 1);
        EXPECT_EQ(imc.pageCount(), 3);
        EXPECT_EQ(read(imc), c.back);
    }
    // The file's format follows its name, whatever the case of the letters.
    EXPECT_TRUE(Installation::readFile(inst.path("TR000001.TIF")).startsWith("II*"));
    EXPECT_TRUE(Installation::readFile(inst.path("TR000002.pdf")).startsWith("%PDF-"));
    EXPECT_TRUE(boxes.seen().isEmpty());
}

TEST(ImageAttributes, SetDataAttributesAddsTheSevenAttributesToTheDocument)
{
    Installation inst;
    ScriptedPrompter boxes;
    img::ImageDocument imc;
    img::AttributesRef attributes;
    SetDataAttributes(imc, attributes, "H1 H2", "P1 P2", "", "", "");
    // The reference was null before the call and now points at the document's own collection, not
    // at a copy.
    ASSERT_EQ(attributes, imc.attributes());
    QStringList names, values;
    for (const img::ImageAttribute& a : attributes->items()) {
        names << a.name;
        values << a.value;
        EXPECT_EQ(a.flags, 256);
    }
    EXPECT_EQ(names, (QStringList{"SOFTWARE", "TIFF_TAG_8761", "TIFF_TAG_8762", "TIFF_TAG_8763", "TIFF_TAG_8764",
                                  "TIFF_TAG_8765", "KEYWORDS"}));
    // KEYWORDS joins the five fields with four tabs, so the empty ones at the end still leave
    // their tabs and the positions stay fixed.
    EXPECT_EQ(values, (QStringList{"Quorva from Tavenor", "H1 H2", "P1 P2", "", "", "", "H1 H2\tP1 P2\t\t\t"}));

    // Nothing is trimmed; a second call replaces the values.
    SetDataAttributes(imc, attributes, " H ", "P", "O", "V", "M");
    EXPECT_EQ(attributes->count(), 7);
    EXPECT_EQ(attributes->value("TIFF_TAG_8761"), " H ");
    EXPECT_EQ(attributes->value("KEYWORDS"), " H \tP\tO\tV\tM");

    SetAttribute(attributes, "FLAG", true);
    // A truth value is stored as the text "True".
    EXPECT_EQ(attributes->value("FLAG"), "True");
    EXPECT_TRUE(boxes.seen().isEmpty());

    boxes.queue(ui::vbOK);
    // Without a collection the call shows its box with error 91 and returns.
    SetAttribute(nullptr, "X", "y");
    EXPECT_TRUE(boxes.onlyText().contains("Procedure: SetAttribute\r\n"));
    EXPECT_TRUE(boxes.onlyText().contains("Error Number: 91\r\n"));
}

TEST(ImageAttributes, SetPictureSelectsThePageAndAlwaysHoldsTwoColours)
{
    Installation inst;
    g.HighDPI = "300";
    ScriptedPrompter boxes;
    const QString path = inst.path("TR000010.tif");
    store(path, 3, {"H", "P", "O", "V", "M"});
    // Pages are asked for from 1 but reported from 0. Numbers out of range go to the nearest page:
    // 0 and -4 show the first, 99 the last of the three.
    const struct {
        qint16 page;
        int shown;
    } cases[] = {{0, 0}, {-4, 0}, {1, 0}, {2, 1}, {3, 2}, {99, 2}};
    for (const auto& c : cases) {
        img::ImageDocument imc;
        SetPicture(imc, path, c.page);
        EXPECT_EQ(imc.pageNumber(), c.shown) << c.page;
        EXPECT_EQ(imc.path(), path);
    }

    // A grey and a colour page come out with two colours.
    QImage grey(200, 100, QImage::Format_Grayscale8);
    grey.fill(200);
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 80; ++x)
            grey.setPixel(x, y, qRgb(70, 70, 70));
    for (const QImage& image : {grey, grey.convertToFormat(QImage::Format_RGB32)}) {
        const QString other = inst.path(image.format() == QImage::Format_RGB32 ? "colour.tif" : "grey.tif");
        // Written by Qt directly, because SaveImage would already have reduced the picture to two
        // colours.
        ASSERT_TRUE(image.save(other, "TIFF"));
        img::ImageDocument imc;
        SetPicture(imc, other, 1);
        EXPECT_EQ(imc.imageColors(), 2);
        // The block of value 70 must turn dark and the background of 200 light, which rules out an
        // inverted result as well as a page of one colour.
        EXPECT_LT(qGray(imc.image().pixel(30, 30)), 128);
        EXPECT_GT(qGray(imc.image().pixel(5, 5)), 128);
    }
    EXPECT_TRUE(boxes.seen().isEmpty());

    boxes.queue(ui::vbOK);
    img::ImageDocument imc;
    SetPicture(imc, inst.path("missing.tif"), 1);
    EXPECT_TRUE(boxes.onlyText().startsWith("An error has occured.\r\n\tProcedure: SetPicture\r\n\tExtra Info: \r\n"
                                            "\tError Number: 53\r\n"));
    // A load that fails leaves a new document without an image.
    EXPECT_FALSE(imc.hasImage());
}

TEST(ImageAttributes, PdfPagesOfOtherProgramsAreRenderedAtHighDPI)
{
    Installation inst;
    ScriptedPrompter boxes;
    const QString path = inst.path("letter.pdf");
    {
        // The painter and then the writer are destroyed at the end of this block, which completes
        // the file before it is read.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        QPainter p(&writer);
        p.fillRect(QRect(0, 0, 500, 500), QColor(200, 40, 40));
    }
    // Not configured yet (""): the engine keeps the resolution it has.
    const struct {
        const char* highDpi;
        int width;
    } cases[] = {{"300", 2550}, {"150", 1275}, {"", 1700}};
    for (const auto& c : cases) {
        g.HighDPI = c.highDpi;
        img::ImageDocument imc;
        SetPicture(imc, path, 1);
        EXPECT_EQ(imc.width(), c.width) << c.highDpi;
        EXPECT_EQ(imc.imageColors(), 2);
    }
    EXPECT_TRUE(boxes.seen().isEmpty());
}

TEST(ImageAttributes, SaveImageReducesChoosesTheFormatAndReportsAFailure)
{
    Installation inst;
    ScriptedPrompter boxes;
    img::ImageDocument imc;
    img::AttributesRef fields;
    SetDataAttributes(imc, fields, "H", "P", "O", "V", "M");

    // A grey page is reduced first; a TIFF saved without a collection has no fields.
    QImage grey(120, 80, QImage::Format_Grayscale8);
    grey.fill(30);
    imc.setImage(grey, 100, 100);
    img::AttributesRef none;
    ASSERT_TRUE(SaveImage(imc, inst.path("a.Tif"), none));
    // The null reference now points at the document's collection, which does hold the fields. They
    // are still not in the file, as the next reads show.
    EXPECT_EQ(none, imc.attributes());
    // The reduction changes the page held in the document, not just what is written.
    EXPECT_EQ(imc.imageColors(), 2);
    EXPECT_FALSE(none->contains("PDF_COMPRESS"));
    img::ImageDocument back;
    SetPicture(back, inst.path("a.Tif"), 1);
    EXPECT_FALSE(back.attributes()->contains("TIFF_TAG_8761"));
    // With no tags in the file, the start values come back unchanged.
    EXPECT_EQ(read(back, {"h", "p", "o", "v", "m"}), (Fields{"h", "p", "o", "v", "m"}));

    // A PDF gets PDF_COMPRESS in the document's own collection and is saved with it.
    img::AttributesRef forPdf;
    ASSERT_TRUE(SaveImage(imc, inst.path("a.PDF"), forPdf));
    EXPECT_EQ(forPdf, imc.attributes());
    EXPECT_EQ(forPdf->value("PDF_COMPRESS"), "CCITTFax4Decode");
    SetPicture(back, inst.path("a.PDF"), 1);
    // The reference passed in was null here too, yet the PDF has the fields, unlike the TIFF
    // above.
    EXPECT_EQ(read(back), (Fields{"H", "P", "O", "V", "M"}));
    EXPECT_TRUE(boxes.seen().isEmpty());

    // A page that cannot be appended leaves the file as it was, shows the box and says so.
    const QByteArray damaged = QByteArray("%PDF-1.4\n") + QByteArray(300, 'x');
    QFile::remove(inst.path("b.pdf"));
    inst.writeFile("b.pdf", damaged);
    imc.setAppendImage(true);
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(SaveImage(imc, inst.path("b.pdf")));
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: SaveImage\r\n"));
    EXPECT_TRUE(boxes.onlyText().contains("\tError Number: 321\r\n"));
    EXPECT_EQ(Installation::readFile(inst.path("b.pdf")), damaged);
}

TEST(ImageAttributes, TiffFieldsThatAreBlankOrMissing)
{
    Installation inst;
    ScriptedPrompter boxes;
    img::ImageDocument imc;
    imc.setImage(page(0), 100, 100);
    // A collection built by hand can leave out tags, which SetDataAttributes does not do: 8762 and
    // 8765 are missing here.
    img::ImageAttributes tags;
    tags.add("TIFF_TAG_8761", "HEAT");
    tags.add("TIFF_TAG_8763", "");
    tags.add("TIFF_TAG_8764", "   ");
    ASSERT_TRUE(imc.saveAs(inst.path("t.tif"), &tags).ok());
    SetPicture(imc, inst.path("t.tif"), 1);
    // Present and blank: one blank. Absent: the caller's value stays.
    EXPECT_EQ(read(imc, {"", "keepP", "", "", "keepM"}), (Fields{"HEAT", "keepP", " ", " ", "keepM"}));
    EXPECT_TRUE(boxes.seen().isEmpty());
}

TEST(ImageAttributes, PdfKeywordsAreFoundByTheirBytes)
{
    Installation inst;
    ScriptedPrompter boxes;
    // Each case writes KEYWORDS, then may change bytes of the file (keeping its length).
    const struct {
        const char* name;
        QString keywords;
        QByteArray from, to;
        QString producer;
        Fields back;
    } cases[] = {
        {"plain", "A\tB\tC\tD\tE", {}, {}, {}, {"A", "B", "C", "D", "E"}},
        {"escaped", "(x)\\\t)\t(\t\\\tE", {}, {}, {}, {"(x)\\", ")", "(", "\\", "E"}},
        {"fewer pieces", "A\tB", {}, {}, {}, {"A", "B", "", "", ""}},
        {"more pieces", "A\tB\tC\tD\tE\tF\tG", {}, {}, {}, {"A", "B", "C", "D", "E"}},
        {"unescaped parentheses of older files", "A[1]\tB", "A[1]", "A(1)", {}, {"A(1)", "B", "", "", ""}},
        {"empty", "", {}, {}, {}, {}},
        {"no carriage return before it", "A\tB", "\r/Keywords", " /Keywords", {}, {}},
        {"no NUL after it", "A\tB", QByteArray("B)\0", 3), "B) ", {}, {}},
        {"beyond the first 10240 bytes", "A\tB", {}, {}, QString(11000, 'p'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = inst.path("k.pdf");
        img::ImageDocument imc;
        imc.setImage(page(0), 100, 100);
        img::ImageAttributes a;
        a.add("KEYWORDS", c.keywords);
        if (!c.producer.isEmpty())
            a.add("SOFTWARE", c.producer);
        ASSERT_TRUE(imc.saveAs(path, &a).ok());
        if (!c.from.isEmpty()) {
            QByteArray bytes = Installation::readFile(path);
            // Makes sure there is something to replace; otherwise the case would run on an
            // unchanged file.
            ASSERT_TRUE(bytes.contains(c.from));
            bytes.replace(c.from, c.to);
            QFile::remove(path);
            inst.writeFile("k.pdf", bytes);
        }
        SetPicture(imc, path, 1);
        ASSERT_TRUE(imc.hasImage());
        // Starting from "x" shows that a PDF without a match clears the fields, where a TIFF
        // without tags would keep them.
        EXPECT_EQ(read(imc, {"x", "x", "x", "x", "x"}), c.back);
    }
    EXPECT_TRUE(boxes.seen().isEmpty());
}

TEST(ImageAttributes, TheNameDecidesHowTheFieldsAreRead)
{
    Installation inst;
    g.HighDPI = "300";
    ScriptedPrompter boxes;
    store(inst.path("real.tif"), 1, {"H", "P", "O", "V", "M"});
    store(inst.path("real.pdf"), 1, {"H", "P", "O", "V", "M"});
    // The content keeps its format and only the name changes. Both files still load without a box,
    // so loading goes by content while reading the fields goes by the extension.
    QFile::copy(inst.path("real.tif"), inst.path("tiff-inside.PDF"));
    QFile::copy(inst.path("real.pdf"), inst.path("pdf-inside.tif"));

    img::ImageDocument imc;
    SetPicture(imc, inst.path("tiff-inside.PDF"), 1);
    EXPECT_EQ(read(imc, {"x", "x", "x", "x", "x"}), Fields{});   // searched as a PDF: no Keywords bytes
    SetPicture(imc, inst.path("pdf-inside.tif"), 1);
    EXPECT_EQ(read(imc, {"x", "x", "x", "x", "x"}), (Fields{"x", "x", "x", "x", "x"}));   // no tags
    EXPECT_TRUE(boxes.seen().isEmpty());

    // A PDF that is gone by the time its fields are read.
    SetPicture(imc, inst.path("real.pdf"), 1);
    // The picture is already loaded, but the fields are read from the file again by its path, so
    // its removal matters here.
    QFile::remove(inst.path("real.pdf"));
    boxes.queue(ui::vbOK);
    // The fields come back empty, not as "x", so a failed read of a PDF also clears them.
    EXPECT_EQ(read(imc, {"x", "x", "x", "x", "x"}), Fields{});
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: GetDataAttributes\r\n"));
    EXPECT_TRUE(boxes.onlyText().contains("\tError Number: 53\r\n"));
}
