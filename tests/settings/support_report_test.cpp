// The support report: the plain text and the RTF on the clipboard.

#include "tests/settings/secure_fixture.h"
#include "common/cp1252.h"
#include "common/dates.h"
#include "common/process_state.h"
#include "common/scrambler.h"
#include "common/settings_file.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryFile>

namespace {

// Top and left edges only. Neighbouring cells and rows supply the rest, so the right edge is added
// just for the last column and the bottom edge just for the last row of a table.
const QString kBorders = "\\clbrdrt\\brdrs\\brdrw16\\brdrcf2\\clbrdrl\\brdrs\\brdrw16\\brdrcf2";
const QString kBottom = "\\clbrdrb\\brdrs\\brdrw16\\brdrcf2";
const QString kRight = "\\clbrdrr\\brdrs\\brdrw16\\brdrcf2";

// Replaces whatever the dialog loaded with the given rows. Cells come in grid order, machine
// before user, and the grid takes ownership of the items.
void setStations(QTableWidget* grid, const QList<QStringList>& rows)
{
    grid->setRowCount(0);
    for (const QStringList& cells : rows) {
        const int row = grid->rowCount();
        grid->insertRow(row);
        for (int c = 0; c < cells.size(); ++c)
            grid->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
}

// The plain text of an RTF document as a real reader takes it.
QString readerText(const QByteArray& rtf)
{
    QTemporaryFile file(QDir::tempPath() + "/reportXXXXXX.rtf");
    if (!file.open())
        return {};
    file.write(rtf);
    // The bytes must have left the buffer before another process opens the file by name.
    file.flush();
    QProcess unrtf;
    unrtf.start("unrtf", {"--text", file.fileName()});
    // A reader that cannot start, runs past 30 seconds or reports an error yields an empty text,
    // so the searches in the caller fail instead of passing unnoticed.
    if (!unrtf.waitForFinished(30000) || unrtf.exitCode() != 0)
        return {};
    // unrtf writes the document's own code page
    return cp1252::decode(unrtf.readAllStandardOutput());
}

} // namespace

// Settings are written first, the dialog is opened and its entries changed, and one click builds
// both forms of the report. The checks then go from the text to the RTF building blocks, the whole
// document, the clipboard and last an outside reader.
TEST_F(SecureTest, TheReportPutsThePlainTextAndTheRtfOnTheClipboardWithPasswordsMasked)
{
    mdlCommon::PutIni(g.IniFile, "Email", "EmailClient", "False");
    mdlCommon::PutIni(g.IniFile, "Email", "EmailServer", "smtp.example");
    mdlCommon::PutIni(g.IniFile, "Email", "ServerPort", "25");
    mdlCommon::PutIni(g.IniFile, "Email", "Authentication", "1");
    mdlCommon::PutIni(g.IniFile, "Email", "User", "mailer");
    // Stored encrypted, so the plain "mailpw" searched for further down could turn up only if the
    // report had decrypted it.
    mdlCommon::PutIni(g.IniFile, "Email", "Password", mdlCommon::Encrypt("mailpw"));
    mdlCommon::PutIni(g.IniFile, "Email", "SenderAddress", "scans@example.test");
    mdlCommon::PutIni(g.IniFile, "Email", "AllowSenderDomain", "True");
    mdlCommon::PutIni(g.IniFile, "Email", "CAFile", "/etc/quorva/site-ca.pem");
    mdlCommon::PutIni(g.IniFile, "Fax", "FaxServer", "fax.example:4559");
    frmSecure* f = open();
    // One path that needs every kind of escape: backslashes, braces, two letters within code page
    // 1252 (ü and €) and one outside it (Ω).
    const QString serverIni = R"(\\srv\share\Q{1}ü€Ω.ini)";
    f->txtServerIni->setText(serverIni);
    f->txtDatabasePassword->setText("dbpw");
    // The widest values are spread over both rows: the first has the longest user and login, the
    // second the longest machine, scanner and create date. A width taken from a single row would
    // cut something. The report also swaps the first two columns, printing the user before the
    // machine.
    setStations(f->grdUsers, {{"PC-0001", "Annabelle Q", "True", "14 Dec 2026", "14 Dec 2026", "1/1/1900"},
                              {"WORKSTATION-12", "Bo", "TrueTrueTrue", "12/14/2026 10:11:12 AM", "", ""}});
    f->cmdClip->click();

    const QString today = mdlCommon::DateToText(QDate::currentDate().startOfDay());
    const QString expectedText =
        "Info Update Date: \t" + today + "\r\n"
        "Quorva Version: \t" + g.ProgramVersion + "\r\n"
        "Server Ini: \t" + serverIni + "\r\n"
        "Use Email Client: \tFalse\r\n"
        "Email Server: \tsmtp.example\r\n"
        "Email Server Port: \t25\r\n"
        "Email Authentication: \t1\r\n"
        "Email User: \tmailer\r\n"
        "Email Password: \t******\r\n"
        "Email POPServer: \t\r\n"
        "Email Sender Address: \tscans@example.test\r\n"
        "Email Sender Domain: \tTrue\r\n"
        "Email CA File: \t/etc/quorva/site-ca.pem\r\n"
        "Fax Server: \tfax.example:4559\r\n"
        "Database Type: \tAccess\r\n"
        "Connection Timeout: \t0\r\n"
        "Database Password: \t******\r\n"
        "Data Base File: \t" + g.DatabasePath + "\r\n"
        // every column one blank wider than its widest value: User 11 + 1, Machine 14 + 1,
        // Scanner 12 + 1, Create 22 + 1, Login 11 + 1; no value is cut
        "User        Machine        Scanner      Create                 Login       Interface\r\n"
        "Annabelle Q PC-0001        True         14 Dec 2026            14 Dec 2026 1/1/1900   \r\n"
        "Bo          WORKSTATION-12 TrueTrueTrue 12/14/2026 10:11:12 AM                        \r\n";
    EXPECT_EQ(f->ClipText, expectedText);
    // The mask is six asterisks whatever the length: "mailpw" has six letters and "dbpw" four, and
    // both come out alike.
    EXPECT_FALSE(f->ClipText.contains("mailpw"));
    EXPECT_FALSE(f->ClipText.contains("dbpw"));

    const QString rtf = f->ClipRTF;
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi \\deflang1033\\deff0{\\fonttbl\r\n"
                               "{\\f0\\froman \\fcharset0 \\fprq2 Times New Roman;}}"));
    // The numbers after cellx are right edges measured from the left, not widths: the label column
    // ends at 3150 and the value column runs from there to 9360.
    EXPECT_EQ(f->RtfRow, "\\trowd \\trql\\trgaph100\\trkeep\r\n" + kBorders + "\\cellx3150\r\n" + kBorders + kRight
                             + "\\cellx9360\r\n\r\n\\pard \\fs24\\intbl \\ql\\fi0\\li0\\ri0\\sb100\\sa56\\sl240\\slmult1 \r\n"
                               "{\\plain \\fs24 ");
    // Closes the group of one cell and opens that of the next. A row is therefore RtfRow, first
    // text, RtfCell, second text, RtfRowEnd, and leaving one out would unbalance the braces.
    EXPECT_EQ(f->RtfCell, "}\r\n\\cell \\pard \\intbl \\pard \\fs24\\intbl \\ql\\fi0\\li0\\ri0\\sb100\\sa56\\sl240\\slmult1 \r\n"
                          "{\\plain \\fs24 ");
    EXPECT_EQ(f->RtfRowEnd, "}\r\n\\cell \\pard \\intbl \\row\r\n");
    // backslashes, braces and letters outside ASCII escaped
    EXPECT_TRUE(rtf.contains(f->RtfRow + "Server Ini" + f->RtfCell + R"(\\\\srv\\share\\Q\{1\}\'fc\'80\u937?.ini)" + f->RtfRowEnd));
    // The last settings row uses the form with bottom borders, and the table break must come
    // before the stations' title row, because that table has other column edges.
    EXPECT_TRUE(rtf.contains(f->RtfLastRow + "Data Base File" + f->RtfCell + g.DatabasePath + f->RtfRowEnd
                             + f->RtfTableBreak + "\r\n" + f->RtfUserRow + "User" + f->RtfCell + "Machine"));
    EXPECT_TRUE(f->RtfLastRow.contains(kBorders + kBottom + "\\cellx3150\r\n" + kBorders + kBottom + kRight + "\\cellx9360"));
    // Six columns share the same total width, 9360, as the two of the settings table, and only the
    // sixth has a right border.
    EXPECT_TRUE(f->RtfUserRow.contains(kBorders + "\\cellx1040\r\n" + kBorders + "\\cellx4230\r\n" + kBorders
                                       + "\\cellx5310\r\n" + kBorders + "\\cellx6660\r\n" + kBorders + "\\cellx8010\r\n"
                                       + kBorders + kRight + "\\cellx9360\r\n"));
    EXPECT_EQ(f->RtfUserLastRow.count(kBottom), 6);
    // The empty login and interface still get their cells: nothing stands between the two RtfCell
    // pieces and the row end, so the columns stay in step.
    EXPECT_TRUE(rtf.contains(f->RtfUserLastRow + "Bo" + f->RtfCell + "WORKSTATION-12" + f->RtfCell + "TrueTrueTrue"
                             + f->RtfCell + "12/14/2026 10:11:12 AM" + f->RtfCell + f->RtfCell + f->RtfRowEnd + f->RtfEnd));
    // Of the two closing braces the first ends the last text group and the second the document.
    EXPECT_TRUE(rtf.endsWith("\\pard \\pard \\fs24\r\n{\\plain \\fs24 \\par\r\n}}"));
    // 18 settings rows, one title row and two stations.
    EXPECT_EQ(rtf.count("\\row\r\n"), 18 + 1 + 2);
    EXPECT_FALSE(rtf.contains("mailpw"));

    const QMimeData* clip = QApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->text(), expectedText);
    EXPECT_EQ(clip->data("text/rtf"), rtf.toLatin1());

    // a real reader takes the document and finds the values in it
    ASSERT_FALSE(QStandardPaths::findExecutable("unrtf").isEmpty()) << "unrtf is missing: run tools/install-deps";
    const QString read = readerText(clip->data("text/rtf"));
    // The path is looked for only up to the ü: the Ω further on has no place in the code page the
    // reader's output is decoded from.
    for (const QString& value : {QString("Server Ini"), QString(R"(\\srv\share\Q{1}ü)"), QString("Data Base File"),
                                 g.DatabasePath, QString("Annabelle Q"), QString("WORKSTATION-12")})
        EXPECT_TRUE(read.contains(value)) << value.toStdString() << "\n" << read.toStdString();
}

// The mail server name is filled in as well, which shows that the switch alone leaves the mail
// rows out, not an empty value.
TEST_F(SecureTest, WithTheMailClientTheMailRowsAreLeftOutAndTheServerRowsEndTheTable)
{
    mdlCommon::PutIni(g.IniFile, "Email", "EmailClient", "True");
    mdlCommon::PutIni(g.IniFile, "Email", "EmailServer", "smtp.example");
    frmSecure* f = open();
    f->optSQL->setChecked(true);
    f->txtServer->setText("db1:5433");
    f->txtUserID->setText("qv");
    // An empty password is reported as empty, not as asterisks, so the report still tells whether
    // one was entered.
    f->txtPassword->setText("");
    setStations(f->grdUsers, {});
    f->CopyToClipboard();
    const QString today = mdlCommon::DateToText(QDate::currentDate().startOfDay());
    // With no stations the title row shows the smallest widths: Create and Login still take 11
    // places, while User, Machine and Scanner take their title and one blank. The fax row is
    // written although its value is empty.
    EXPECT_EQ(f->ClipText, "Info Update Date: \t" + today + "\r\nQuorva Version: \t" + g.ProgramVersion
                               + "\r\nServer Ini: \t" + m_serverIni + "\r\nUse Email Client: \tTrue\r\n"
                                 "Fax Server: \t\r\n"
                                 "Database Type: \tSQL\r\nConnection Timeout: \t0\r\nSQL Server: \tdb1:5433\r\n"
                                 "SQL Database: \tQuorva\r\nSQL User ID: \tqv\r\nSQL Password: \t\r\n"
                                 "User Machine Scanner Create     Login      Interface\r\n");
    // the last settings row has the bottom borders; the stations table is its title row alone
    EXPECT_TRUE(f->ClipRTF.contains(f->RtfLastRow + "SQL Password" + f->RtfCell + f->RtfRowEnd));
    // The closing row form belongs to a last station, and here there is none.
    EXPECT_FALSE(f->ClipRTF.contains(f->RtfUserLastRow));
    EXPECT_TRUE(f->ClipRTF.endsWith(f->RtfUserRow + "User" + f->RtfCell + "Machine" + f->RtfCell + "Scanner" + f->RtfCell
                                    + "Create" + f->RtfCell + "Login" + f->RtfCell + "Interface" + f->RtfRowEnd
                                    + f->RtfEnd));
}
