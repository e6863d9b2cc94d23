// The support report of the server and database settings dialog: this workstation's
// configuration and the workstations list on the clipboard, as plain text and as RTF with two
// bordered tables. Passwords appear as "******".

#include "settings/frm_secure.h"
#include "common/cp1252.h"
#include "common/dates.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTableWidget>

#include <algorithm>
#include <array>

using mdlCommon::GetIni;
using mdlCommon::Procedure;

namespace {

// Line ends of both the RTF source and the plain text. RTF readers skip raw line ends, so in the
// RTF they only break up the source.
const QString kCrLf = QStringLiteral("\r\n");
const QString kBorder = QStringLiteral("\\brdrs\\brdrw16\\brdrcf2");
// The \intbl makes the paragraph part of a table cell; every cell's text needs it, so both
// rowStart and RtfCell use it.
const QString kParagraph = QStringLiteral("\\pard \\fs24\\intbl \\ql\\fi0\\li0\\ri0\\sb100\\sa56\\sl240\\slmult1 ");

// Right edges of the cells of the two tables, in twips.
constexpr std::array<int, 2> kSettingsEdges{3150, 9360};
// Each edge is measured from the left of the row, not from the previous cell: the second column is
// 4230 - 1040 = 3190 twips wide. Both tables end at 9360 twips (6.5 inches), which gives them the
// same width.
constexpr std::array<int, 6> kStationEdges{1040, 4230, 5310, 6660, 8010, 9360};

// The start of a table row: one cell line per right edge, with a bottom border in the last row.
template <size_t N>
QString rowStart(const std::array<int, N>& edges, bool last)
{
    // The returned text ends inside an open group, "{\plain \fs24 ", so the caller appends the
    // first cell's text directly. RtfCell or RtfRowEnd then closes that group.
    QString row = "\\trowd \\trql\\trgaph100\\trkeep" + kCrLf;
    for (size_t i = 0; i < N; ++i) {
        row += "\\clbrdrt" + kBorder + "\\clbrdrl" + kBorder;
        // Other rows get no bottom line of their own, because the top border of the row below
        // draws it.
        if (last)
            row += "\\clbrdrb" + kBorder;
        // Only the last cell has a right border; between cells the left border of the next one
        // serves.
        if (i + 1 == N)
            row += "\\clbrdrr" + kBorder;
        row += "\\cellx" + QString::number(edges[i]) + kCrLf;
    }
    return row + kCrLf + kParagraph + kCrLf + "{\\plain \\fs24 ";
}

// A password in the report: "******" when one is set.
QString masked(const QString& password) { return password.isEmpty() ? QString() : QStringLiteral("******"); }

// A value filled with blanks to the column's width.
QString column(const QString& value, int width) { return value.leftJustified(width, ' '); }

} // namespace

QString frmSecure::FixString(const QString& text)
{
    QString result;
    Procedure p("FixString", {text});
    p.run([&] {
        result.reserve(text.size() + 8);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == '\\' || c == '{' || c == '}') {
                result += '\\';
                result += c;
            } else if (c.unicode() < 0x80) {
                result += c;
            } else if (const QByteArray b = cp1252::encode(QString(c)); b != "?") {
                // a character of the document's code page by its code
                result += "\\'" + QString::number(uchar(b[0]), 16).rightJustified(2, '0');
            } else {
                // RTF's Unicode form: a signed 16-bit number, then one fallback character
                result += "\\u" + QString::number(qint16(c.unicode())) + '?';
            }
        }
    });
    return result;
}

void frmSecure::DefineRTF()
{
    // The outer group "{\rtf1" stays open through the whole report; the last brace of RtfEnd
    // closes it.
    RtfHeader = "{\\rtf1\\ansi \\deflang1033\\deff0{\\fonttbl" + kCrLf
                + "{\\f0\\froman \\fcharset0 \\fprq2 Times New Roman;}}{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue0;}"
                + kCrLf + "{\\stylesheet{\\fs20 \\snext0 Normal;}" + kCrLf
                + "}\\notabind\\margl1440\\margr1440\\hyphhotz936\\ftnbj\\fet2\\ftnrstpg\\aftnnar\\viewkind1\\subfontbysize "
                  "\\sectd \\sbknone\\headery1440\\footery1440\\endnhere\\endnhere "
                + kCrLf + "{\\*\\pnseclvl1\\pndec\\pnstart1{\\pntxta .}}" + kCrLf
                + "{\\*\\pnseclvl2\\pnlcltr\\pnstart1{\\pntxta .}}" + kCrLf
                + "{\\*\\pnseclvl3\\pnlcrm\\pnstart1{\\pntxta .}}" + kCrLf
                + "{\\*\\pnseclvl4\\pndec\\pnstart1{\\pntxtb (}{\\pntxta )}}" + kCrLf
                + "{\\*\\pnseclvl5\\pnlcltr\\pnstart1{\\pntxtb (}{\\pntxta )}}" + kCrLf
                + "{\\*\\pnseclvl6\\pnlcrm\\pnstart1{\\pntxtb (}{\\pntxta )}}" + kCrLf
                + "{\\*\\pnseclvl7\\pndec\\pnstart1{\\pntxta .}}" + kCrLf
                + "{\\*\\pnseclvl8\\pnlcltr\\pnstart1{\\pntxta .}}" + kCrLf + "{\\*\\pnseclvl9\\pnlcrm\\pnstart1}" + kCrLf
                + kCrLf + "{\\field{\\*\\fldinst {\\lang4105  SEQ CHAPTER \\\\h \\\\r 1}}{\\fldrslt }}\\pard \\fs24" + kCrLf;
    RtfRow = rowStart(kSettingsEdges, false);
    RtfLastRow = rowStart(kSettingsEdges, true);
    RtfUserRow = rowStart(kStationEdges, false);
    RtfUserLastRow = rowStart(kStationEdges, true);
    // Stands between two cells: it closes the text group of one, ends that cell and opens the
    // group of the next. A row of n cells therefore needs it n - 1 times, which is what joining
    // the cells with it gives.
    RtfCell = "}" + kCrLf + "\\cell \\pard \\intbl " + kParagraph + kCrLf + "{\\plain \\fs24 ";
    RtfRowEnd = "}" + kCrLf + "\\cell \\pard \\intbl \\row" + kCrLf;
    RtfTableBreak = "\\pard \\pard \\fs24" + kCrLf + "{\\plain \\fs24 \\ul0 \\tab \\par" + kCrLf + "}\\pard \\fs24" + kCrLf;
    // The first closing brace ends the final paragraph's group, the second the document opened by
    // RtfHeader.
    RtfEnd = "\\pard \\pard \\fs24" + kCrLf + "{\\plain \\fs24 \\par" + kCrLf + "}}";
}

void frmSecure::AddToClipboard(const QString& description, const QString& value, bool last)
{
    // Needs the fragments from DefineRTF and a ClipRTF that already starts with the header. Only
    // the RTF side is escaped; the plain text takes the value as it is.
    ClipRTF += (last ? RtfLastRow : RtfRow) + FixString(description) + RtfCell + FixString(value) + RtfRowEnd;
    ClipText += description + ": \t" + value + kCrLf;
}

void frmSecure::CopyToClipboard()
{
    Procedure p("CopyToClipboard");
    p.run([&] {
        // Has to come before the first row, since the header and every row are put together from
        // these fragments.
        DefineRTF();
        ClipText.clear();
        ClipRTF = RtfHeader;

        p.step("Settings");
        AddToClipboard("Info Update Date", mdlCommon::DateToText(QDate::currentDate().startOfDay()), false);
        AddToClipboard("Quorva Version", g.ProgramVersion, false);
        // This box and the connection boxes below are reported as they stand, so entries not yet
        // saved appear in the report. The email and fax values come from the workstation's
        // settings file.
        AddToClipboard("Server Ini", txtServerIni->text(), false);
        const bool emailClient = mdlCommon::IsTrue(GetIni(g.IniFile, "Email", "EmailClient"));
        AddToClipboard("Use Email Client", emailClient ? "True" : "False", false);
        if (!emailClient) {
            AddToClipboard("Email Server", GetIni(g.IniFile, "Email", "EmailServer"), false);
            AddToClipboard("Email Server Port", GetIni(g.IniFile, "Email", "ServerPort"), false);
            AddToClipboard("Email Authentication", GetIni(g.IniFile, "Email", "Authentication"), false);
            AddToClipboard("Email User", GetIni(g.IniFile, "Email", "User"), false);
            AddToClipboard("Email Password", masked(GetIni(g.IniFile, "Email", "Password")), false);
            AddToClipboard("Email POPServer", GetIni(g.IniFile, "Email", "POPServer"), false);
            AddToClipboard("Email Sender Address", GetIni(g.IniFile, "Email", "SenderAddress"), false);
            AddToClipboard("Email Sender Domain", GetIni(g.IniFile, "Email", "AllowSenderDomain"), false);
            AddToClipboard("Email CA File", GetIni(g.IniFile, "Email", "CAFile"), false);
        }
        AddToClipboard("Fax Server", GetIni(g.IniFile, "Fax", "FaxServer"), false);
        // Decides which rows close the table: each branch must end with exactly one row marked as
        // last, or the bottom border is missing or misplaced.
        const bool sql = optSQL->isChecked();
        AddToClipboard("Database Type", sql ? "SQL" : "Access", false);
        AddToClipboard("Connection Timeout", txtConnectionTimeout->text(), false);
        if (sql) {
            AddToClipboard("SQL Server", txtServer->text(), false);
            // Taken from the settings in force, unlike the neighbouring rows, which show the
            // boxes.
            AddToClipboard("SQL Database", mdlDataAccess::PostgresDatabaseName(g.OverrideConnection), false);
            AddToClipboard("SQL User ID", txtUserID->text(), false);
            AddToClipboard("SQL Password", masked(txtPassword->text()), true);
        } else {
            AddToClipboard("Database Password", masked(txtDatabasePassword->text()), false);
            AddToClipboard("Data Base File", txtDatabase->text(), true);
        }
        ClipRTF += RtfTableBreak + kCrLf;

        p.step("Stations");
        struct Station {
            QStringList values;   // user, machine, scanner, create, login, interface
        };
        QList<Station> stations;
        // The starting widths are the lengths of the titles "User" and "Machine".
        qsizetype userWidth = 4, machineWidth = 7;
        const auto cellText = [this](int row, int col) {
            // A grid cell that was never filled has no item and counts as empty text.
            const QTableWidgetItem* item = grdUsers->item(row, col);
            return item ? item->text() : QString();
        };
        for (int row = 0; row < grdUsers->rowCount(); ++row) {
            Station s;
            // The grid holds the machine in column 0 and the user in column 1; the report puts the
            // user first.
            s.values = {cellText(row, 1), cellText(row, 0), cellText(row, 2),
                        cellText(row, 3), cellText(row, 4), cellText(row, 5)};
            userWidth = std::max(userWidth, s.values[0].size());
            machineWidth = std::max(machineWidth, s.values[1].size());
            stations << s;
        }
        // Every column is at least one blank wider than its widest value, so that no two run together.
        const QStringList titles{"User", "Machine", "Scanner", "Create", "Login", "Interface"};
        // Minimum widths, which the loop below raises where needed: a longest user name of 8
        // characters gives 9, and a 10-character value in the Create column still fits its 11.
        std::array<int, 6> widths{int(userWidth) + 1, int(machineWidth) + 1, 8, 11, 11, 11};
        for (int c = 0; c < 6; ++c) {
            widths[c] = std::max<int>(widths[c], int(titles[c].size()) + 1);
            for (const Station& s : stations)
                widths[c] = std::max<int>(widths[c], int(s.values[c].size()) + 1);
        }
        for (int c = 0; c < 5; ++c)
            ClipText += column(titles[c], widths[c]);
        ClipText += titles[5] + kCrLf;
        ClipRTF += RtfUserRow + titles.join(RtfCell) + RtfRowEnd;
        for (qsizetype i = 0; i < stations.size(); ++i) {
            QStringList cells;
            for (int c = 0; c < 6; ++c) {
                const QString& value = stations[i].values[c];
                ClipText += column(value, widths[c]);
                // Escaped before the join, because the separator is RTF code that must stay
                // unescaped.
                cells << FixString(value);
            }
            ClipText += kCrLf;
            ClipRTF += (i + 1 == stations.size() ? RtfUserLastRow : RtfUserRow) + cells.join(RtfCell) + RtfRowEnd;
        }
        ClipRTF += RtfEnd;

        p.step("Clipboard");
        // The clipboard takes ownership of this object, so it is not deleted here.
        auto* data = new QMimeData;
        data->setText(ClipText);
        // Loses nothing, as FixString has already turned everything outside ASCII into codes.
        data->setData("text/rtf", ClipRTF.toLatin1());
        QApplication::clipboard()->setMimeData(data);
    });
}

void frmSecure::cmdClip_Click() { CopyToClipboard(); }
