// The barcode reader on generated separator sheets, and what the values read from one sheet are.

#include "capture/frm_barcode.h"
#include "common/run_error.h"
#include "platform/barcode/barcode_reader.h"
#include "tests/capture/barcode_sheets.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

TEST(BarcodeReader, GeneratedSheetsReadBackTopToBottom)
{
    // The sheets carry one to four of these values, and the reader must return them as one text
    // joined with tabs, in the order they stand on the page.
    const QStringList values = {"PO-4711", "12", "3", "45"};
    for (Symbology symbology : {Symbology::Code128, Symbology::Code39})
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(testing::Message() << (symbology == Symbology::Code128 ? "Code 128 " : "Code 39 ") << n);
            barcode::BarcodeReader reader;
            EXPECT_EQ(reader.ReadBarcodes(separatorSheet(values.mid(0, n), symbology)),
                      values.mid(0, n).join('\t'));
        }
    // Two to a line: each line left to right, the lines top to bottom.
    EXPECT_EQ(barcode::readPage(separatorSheet({"A1", "B2", "C3", "D4"}, Symbology::Code128, true)),
              QStringList({"A1", "B2", "C3", "D4"}));
    // A page with black bars but no barcode, and a null image, both give an empty text and no
    // error.
    EXPECT_EQ(barcode::BarcodeReader().ReadBarcodes(contentPage(0)), "");
    EXPECT_EQ(barcode::BarcodeReader().ReadBarcodes(QImage()), "");
}

TEST(BarcodeValues, TheNumberOfValuesDecidesWhatEachOneIs)
{
    // The last two rows hold the edge cases: a fifth value is ignored, "abc" counts as 0, and
    // halves go to the even number, so 2.5 becomes 2 and 3.5 becomes 4.
    const struct {
        const char* text;
        const char* po;
        int rcp, ln, tag;
    } cases[] = {
        {"P1", "P1", 0, 0, 0},
        {"P1\t7", "P1", 7, 0, 0},
        {"P1\t7\t9", "P1", 0, 7, 0},
        {"P1\t7\t9\t11", "P1", 7, 9, 11},
        {"P1\t7\t9\t11\t13", "P1", 7, 9, 11},
        {"P1\tabc\t2.5\t3.5", "P1", 0, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const capture::BarcodeKeys keys = capture::BarcodeValues(c.text);
        EXPECT_EQ(keys.PO, c.po);
        EXPECT_EQ((QList<int>{keys.Rcp, keys.Ln, keys.Tag}), (QList<int>{c.rcp, c.ln, c.tag}));
    }
    // 40000 is above 32767, the largest signed 16-bit number. ADD_FAILURE is needed because a call
    // that returns normally would otherwise pass unnoticed.
    try {
        capture::BarcodeValues("P1\t40000");
        ADD_FAILURE() << "a receipt number beyond 16 bits was taken";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number, rt::Overflow);
    }
}
