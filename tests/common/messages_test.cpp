/*
 * Covers the tagged strings that carry message header values: a field is a double quote, one
 * letter and the value up to the next quote. GetArg and PutArg are tried on single fields, then
 * BuildMessageString and ReadMessageString carry the eleven header values of the shared g out and
 * back in. The last tests fill those values from named text boxes on a window and write default
 * entries to a settings file. Two helpers fix one order for the eleven values, which the expected
 * lists follow.
 */
#include "common/messages.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

using namespace mdlCommon;

namespace {

QStringList headerValues()
{
    return {g.MsgToCompany, g.MsgOrder, g.MsgInvoice, g.MsgLineNum, g.MsgCustPO, g.MsgPart,
            g.MsgPartDesc,  g.MsgQuantity, g.MsgHeat, g.MsgTag, g.MsgUserMessage};
}

// The counterpart of headerValues(), index for index: a value moved in one must move in the other.
// v needs eleven entries, since v[10] is read without a check.
void setHeaderValues(const QStringList& v)
{
    g.MsgToCompany = v[0]; g.MsgOrder = v[1]; g.MsgInvoice = v[2]; g.MsgLineNum = v[3];
    g.MsgCustPO = v[4]; g.MsgPart = v[5]; g.MsgPartDesc = v[6]; g.MsgQuantity = v[7];
    g.MsgHeat = v[8]; g.MsgTag = v[9]; g.MsgUserMessage = v[10];
}

} // namespace

TEST(Messages, GetArgFindsTheFirstFieldOfALetter)
{
    // A letter counts only right after a quote, its case does not matter, and the first match
    // wins. Blanks in the value are kept; an empty field and a missing one both give "".
    const struct { const char* tagged; const char* letter; const char* value; } cases[] = {
        {"\"Cabc\"Ddef", "D", "def"},
        {"\"Cabc\"Ddef", "d", "def"},
        {"\"Cabc\"Ddef", "X", ""},
        {"\"C\"Ddef", "C", ""},
        {"C is ignored here\"Cval", "C", "val"},
        {"\"Cfirst\"Csecond", "C", "first"},
        {"\"clower case\"D1", "C", "lower case"},
        {"\"H 12 34 \"K", "H", " 12 34 "},
        {"", "C", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetArg(c.tagged, c.letter), c.value) << c.tagged << " " << c.letter;
    // no 16-bit limit on where a field lies
    EXPECT_EQ(GetArg(QString(40000, 'x') + "\"Cfar", "C"), "far");
}

TEST(Messages, PutArgCleansTheCallersValue)
{
    // A semicolon becomes a comma and a double quote two single ones, because ";" separates queued
    // messages and a quote starts a field. A value of blanks alone adds no field.
    const struct { const char* value; const char* cleaned; const char* tagged; } cases[] = {
        {"a;b\"c", "a,b''c", "\"Da,b''c"},
        {"   ", "   ", ""},
        {"", "", ""},
        {" lead", " lead", "\"D lead"},
        {";", ",", "\"D,"},
    };
    for (const auto& c : cases) {
        QString tagged;
        // A variable, because PutArg writes the cleaned value back into it.
        QString value = c.value;
        PutArg(tagged, "D", value);
        EXPECT_EQ(value, c.cleaned) << c.value;
        EXPECT_EQ(tagged, c.tagged) << c.value;
    }
}

TEST(Messages, MessageStrings)
{
    // Holds only while all eleven values are still empty.
    EXPECT_EQ(BuildMessageString(), "");
    g.MsgToCompany = "Acme";
    g.MsgHeat = "123";
    EXPECT_EQ(BuildMessageString(), "\"CAcme\"H123");
    // Six characters for "CAcme with its quote and five for "H123; the nine empty values add
    // nothing.
    EXPECT_EQ(BuildMessageString().size(), 11);

    setHeaderValues({"To; Co", "SO \"7\"", "   ", "L1", " U2", "P3", "E4", "Q5", "H6", "G7", "K8"});
    const QString built = BuildMessageString();
    EXPECT_EQ(built, "\"CTo, Co\"DSO ''7''\"LL1\"U U2\"PP3\"EE4\"QQ5\"HH6\"GG7\"KK8");
    EXPECT_EQ(g.MsgToCompany, "To, Co");   // the header values themselves are cleaned
    EXPECT_EQ(g.MsgOrder, "SO ''7''");

    // Filled with "old" to show that a field missing from the string is emptied, not left: the
    // blank invoice was never written, so it comes back as "".
    setHeaderValues(QStringList(11, "old"));
    ReadMessageString(built);
    EXPECT_EQ(headerValues(), (QStringList{"To, Co", "SO ''7''", "", "L1", " U2", "P3", "E4", "Q5", "H6", "G7", "K8"}));

    // a command string of the interface programs: only the eleven header values are taken
    setHeaderValues(QStringList(11, "old"));
    ReadMessageString("\"JPrint\"SAll\"RYes\"CAcme\"Q12");
    EXPECT_EQ(headerValues(), (QStringList{"Acme", "", "", "", "", "", "", "12", "", "", ""}));
}

TEST(Messages, SetMessageFieldsReadsTheBoxesByName)
{
    QWidget window;
    window.setObjectName("frmFax");
    const char* names[] = {"txtOrder", "txtCustPO", "txtInvoice", "txtLineNum", "txtPartDesc",
                           "txtQuantity", "txtComp", "txtHeat", "txtTag"};
    for (const char* name : names) {
        // The window owns the box as its parent and deletes it.
        auto* box = new QLineEdit(&window);
        box->setObjectName(name);
        // The text is the name without "txt", so a value shows which box it came from.
        box->setText(QString(name).mid(3));
    }
    setHeaderValues(QStringList(11, "old"));
    SetMessageFields(&window);
    // The part and the user message have no box here and stay "old".
    EXPECT_EQ(headerValues(), (QStringList{"Comp", "Order", "Invoice", "LineNum", "CustPO", "old", "PartDesc",
                                           "Quantity", "Heat", "Tag", "old"}));

    // a window without txtInvoice: the boxes before it are read, the rest keep their values
    delete window.findChild<QLineEdit*>("txtInvoice");
    setHeaderValues(QStringList(11, "old"));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    SetMessageFields(&window);
    EXPECT_TRUE(boxes.onlyText().startsWith("An error has occured.\r\n\tProcedure: SetMessageFields\r\n\tExtra Info: "
                                            "\r\n\tError Number: 438\r\n"));
    // Only Order and CustPO are new, so the boxes are read in an order of their own, not that of
    // the header values.
    EXPECT_EQ(headerValues(), (QStringList{"old", "Order", "old", "old", "CustPO", "old", "old", "old", "old", "old", "old"}));
}

TEST(Messages, InitMessagesWritesTheFourteenDefaults)
{
    Installation inst;
    // Message3 is there to be overwritten, and Message15 lies past the fourteen and must survive.
    g.IniFile = inst.writeFile("Quorva.ini", "[Custom]\r\nMessage3=Mine|Mine|False|M:\r\nMessage15=Extra|X|True|X:\r\n");
    InitMessages();
    const char* expected[] = {
        "CompanyName|From Company|True|From:", "Date|Date|True|Date:", "ToCompany|To Company|True|To:",
        "Order|SO #|True|SO#:", "Invoice|Invoice #|True|Inv#:", "LineNum|Line #|True|Ln#:",
        "CustPO|Customer PO #|True|PO#:", "Part|Part|True|Part:", "PartDesc|Part Desc|True|Desc:",
        "Quantity|Quantity|True|Qty:", "Heat|Heat #|True|Heat#:", "Tag|Tag #|True|Tag:",
        "UserMessage|User Defined|True|", "Page|Page|True|Page:",
    };
    // Keys count from 1 and the array from 0: Message3 is expected[2].
    for (int n = 1; n <= 14; ++n)
        EXPECT_EQ(GetIni(g.IniFile, "Custom", "Message" + QString::number(n)), expected[n - 1]) << n;
    EXPECT_EQ(GetIni(g.IniFile, "Custom", "Message15"), "Extra|X|True|X:");
}
