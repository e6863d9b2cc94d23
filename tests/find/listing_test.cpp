// The range listing and the text listing on the report engine: selection formulas, the chosen
// definition, the login, the title formulas, the PDF and text output read back, failures.

#include "find_fixture.h"
#include "find/frm_ascii.h"
#include "find/frm_list.h"
#include "find/listing_forms.h"
#include "find/listing_report.h"
#include "common/dates.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/trace.h"
#include "database/connection.h"
#include "platform/report/selection_formula.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QAction>
#include <QPrinter>
#include <QToolButton>
#include "common/printers.h"
#include "platform/ui/printer.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

class ListingTest : public FindTest {
protected:
    void prepare() override
    {
        FindTest::prepare();
        g.AppPath = m_inst.root();
        g.ServerIniFile = m_inst.path("Server.ini");
        for (const QString& name : QDir(QUORVA_REPORT_DEFINITIONS).entryList(QDir::Files))
            QFile::copy(QString(QUORVA_REPORT_DEFINITIONS) + "/" + name, g.AppPath + name);
        addDocument(1, {"A12|P1|PO1|V1|M1|2014-05-01 10:00:00", "b7|P2|PO2|V2|M2|2014-05-01 23:59:59",
                        "B71|P3|PO3|V3|M3|2014-05-01 00:00:00", "A1|P4|PO4|V4|M4|2014-05-02 00:00:00"});
    }
    void TearDown() override
    {
        CloseListingWindows();
        FindTest::TearDown();
    }
    // A listing window with the dates cleared and the preview chosen.
    frmList* listing()
    {
        auto* w = new frmList();
        w->txtFromDate->clear();
        w->txtToDate->clear();
        w->ckbWindow->setChecked(true);
        return w;
    }
    // The rows of the definition the window chose, with its formula, as pdftotext reads the PDF.
    QString pdfText(frmList* w) { return ListingPdfText(w->rptList, m_inst.path("list.pdf")); }
};

TEST_P(ListingTest, SelectionFormulas)
{
    const struct {
        QString fromHeat, toHeat, fromDate, toDate, fromPart;
        QString formula;
    } cases[] = {
        {"a12", "b7", "5/1/2014", "5/1/2014", "",
         "{Info.Entry Date} >= Date (2014,5,1) and {Info.Entry Date} <= Date (2014,5,1) and "
         "UpperCase({Info.Heat #})>=\"A12\" and UpperCase({Info.Heat #})<=\"B7\""},
        {"", "", "", "", "", ""},
        {"", "b7", "", "", "", "UpperCase({Info.Heat #})<=\"B7\""},
        {"", "", "", "5/1/2014", "", "{Info.Entry Date} <= Date (2014,5,1)"},
        {"", "", "", "", "p\"1", "UpperCase({Info.Part #})>=\"P\"\"1\""},
    };
    ScriptedPrompter boxes;
    for (const auto& c : cases) {
        frmList* w = listing();
        w->txtFromHeat->setText(c.fromHeat);
        w->txtToHeat->setText(c.toHeat);
        w->txtFromDate->setText(c.fromDate);
        w->txtToDate->setText(c.toDate);
        w->txtFromPart->setText(c.fromPart);
        QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
        EXPECT_EQ(w->rptList.SelectionFormula, c.formula);
        delete w;
    }
    // The example lists the entries of that day from A12 to B7 (B71 and A1 are outside).
    frmList* w = listing();
    w->txtFromHeat->setText("a12");
    w->txtToHeat->setText("b7");
    w->txtFromDate->setText("5/1/2014");
    w->txtToDate->setText("5/1/2014");
    w->optHeat->setChecked(true);
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    const QString text = pdfText(w);
    EXPECT_TRUE(text.contains("Test Reports by Heat Number")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page 1"));
    EXPECT_TRUE(text.contains("Heat #") && text.contains("Manufacturer") && text.contains("Entry Date"));
    EXPECT_TRUE(text.contains("A12") && text.contains("b7"));
    EXPECT_FALSE(text.contains("B71") || text.contains("P4"));
    EXPECT_TRUE(text.contains("Count: 2"));
    // A quote in a value is data, not formula text.
    w->txtFromHeat->setText("b\"");
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    EXPECT_TRUE(pdfText(w).contains("Count: 1"));
    // The definition is found whatever the letter case of its name.
    const QString name = postgres() ? "QVAHEATSQL.RPT" : "QVAHEAT.RPT";
    ASSERT_TRUE(QFile::rename(g.AppPath + name, g.AppPath + name.toLower()));
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    EXPECT_TRUE(pdfText(w).contains("Count: 1"));
}

// A heat typed longer than its column (the whole heat of an order) bounds the range as the entry
// stored it, cut: From and To both that heat list the one entry.
TEST_P(ListingTest, BoundsTypedLongerThanTheColumnListTheEntryStoredCut)
{
    const QString heat = "HEAT-" + QString(50, '7') + "-B";
    addDocument(2, {heat.left(50) + "|P9|PO9|V9|M9|2014-05-03 00:00:00"});
    mdlDataAccess::InfoFieldLengths() = {};   // the window reads the sizes itself
    ScriptedPrompter boxes;
    frmList* w = listing();
    w->show();
    QApplication::setActiveWindow(w);
    for (QLineEdit* box : {w->txtFromHeat, w->txtToHeat}) {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, heat);
    }
    QTest::mouseClick(w->optHeat, Qt::LeftButton);
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    const QString text = pdfText(w);
    EXPECT_TRUE(text.contains("Count: 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("P9")) << text.toStdString();
    EXPECT_TRUE(boxes.seen().isEmpty());
    delete w;
}

TEST_P(ListingTest, DefinitionLoginAndTitles)
{
    mdlCommon::PutIni(g.ServerIniFile, "Data", "UserID", "lister");
    mdlCommon::PutIni(g.ServerIniFile, "Data", "Password", "Secr3t!pw");
    mdlCommon::PutIni(g.ServerIniFile, "Data", "Server", "dbhost");
    mdlCommon::PutIni(g.IniFile, "Custom", "POLong", "Order");
    g.POShort = "Ord";
    const QString trace = m_inst.path("trace.log");
    ASSERT_TRUE(mdlCommon::OpenTrace(trace));
    g.TraceOn = true;
    ScriptedPrompter boxes;
    frmList* w = listing();
    EXPECT_EQ(w->lblPO->text(), "Ord:");
    const QString suffix = postgres() ? "SQL.RPT" : ".RPT";
    for (auto [opt, word] : {std::pair{w->optHeat, "HEAT"}, std::pair{w->optPart, "PART"}, std::pair{w->optPO, "PO"},
                             std::pair{w->optVend, "VEND"}, std::pair{w->optMfg, "MFG"}, std::pair{w->optDate, "DATE"}}) {
        opt->setChecked(true);
        QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
        EXPECT_EQ(w->rptList.ReportFileName, g.AppPath + "QVA" + word + suffix);
    }
    g.TraceOn = false;
    mdlCommon::CloseTrace();
    EXPECT_EQ(w->rptList.UserName, "lister");
    EXPECT_EQ(w->rptList.Password, "Secr3t!pw");
    if (postgres())
        EXPECT_EQ(w->rptList.Connect, "DSN = dbhost;UID = lister;DSQ = Quorva");
    else
        EXPECT_EQ(w->rptList.DataFiles0, g.DatabasePath);
    EXPECT_EQ(w->rptList.Formulas(0), "POTitle = 'Order'");
    EXPECT_EQ(w->rptList.Formulas(1), "");
    const QByteArray traced = Installation::readFile(trace);
    EXPECT_TRUE(traced.contains("cmdPrint_Click"));
    EXPECT_TRUE(traced.contains("AddToCRPQ"));
    EXPECT_FALSE(traced.contains("Secr3t"));
    EXPECT_TRUE(pdfText(w).contains("Order"));   // the title formula names the P/O column
}

TEST_P(ListingTest, FailuresShowTheBoxAndTheWindowStays)
{
    m_inst.writeFile("QVADATE.RPT", "not a definition\r\n");
    m_inst.writeFile("QVADATESQL.RPT", "not a definition\r\n");
    QPointer<frmList> w = listing();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: cmdPrint_Click"));
    EXPECT_TRUE(boxes.seen()[0].text.contains("Unrecognised report definition"));
    EXPECT_FALSE(w.isNull());

    // A date that is none: "Invalid Date" when the box of the shown window is left.
    w->show();
    boxes.queue(ui::vbOK);
    w->txtFromDate->setText("13/45/2014");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(w->txtFromDate, &out);
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[1].text, "Invalid Date");
    EXPECT_EQ(w->txtFromDate->text(), "13/45/2014");
}

TEST_P(ListingTest, TextListing)
{
    mdlCommon::PutIni(g.IniFile, "Info", "AsciiName", m_inst.path("list.txt"));
    ScriptedPrompter boxes;
    QPointer<frmAscii> w = new frmAscii();
    EXPECT_EQ(w->txtName->text(), m_inst.path("list.txt"));
    w->txtFrom->setText("5/1/2014");
    w->txtTo->setText("5/1/2014");
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    const QByteArray text = Installation::readFile(m_inst.path("list.txt"));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 5);   // header, three entries of that day, and nothing after the last CR LF
    EXPECT_TRUE(lines[0].startsWith("Heat #           Part #           P/O #"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(lines[i].endsWith('\r'));
    EXPECT_EQ(lines[1].size(), lines[0].size());
    EXPECT_TRUE(lines[1].startsWith("B71"));   // oldest first
    EXPECT_TRUE(lines[4].isEmpty());

    // A failed listing keeps the old list, remembers the name, and the window stays.
    m_inst.writeFile("qvaascii.rpt", "not a definition\r\n");
    m_inst.writeFile("qvaasciisql.rpt", "not a definition\r\n");
    w = new frmAscii();
    w->txtName->setText(m_inst.path("other.txt"));
    m_inst.writeFile("other.txt", "OLD\r\n");
    boxes.queue(ui::vbOK);
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(w.isNull());
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: cmdPrint_Click"));
    EXPECT_EQ(Installation::readFile(m_inst.path("other.txt")), "OLD\r\n");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "AsciiName"), m_inst.path("other.txt"));
    EXPECT_EQ(QDir(m_inst.root()).entryList({"*other*"}, QDir::Files | QDir::Hidden), QStringList{"other.txt"});
}

// No image number is cut, whatever width the installation's definition gives its column (one
// placed by an earlier version has 9), and letters beyond ASCII reach the desktop's encoding.
TEST_P(ListingTest, TextListingKeepsEveryDigitAndEveryLetter)
{
    addDocument(1234567890, {"H10|P|PO|D\u00fcsseldorf|M|2014-05-03 10:00:00"});
    addDocument(123456789, {"H9|P|PO|V|M|2014-05-03 11:00:00"});
    for (const int width : {10, 9}) {
        SCOPED_TRACE(width);
        for (const char* name : {"qvaascii.rpt", "qvaasciisql.rpt"}) {
            QByteArray definition = Installation::readFile(QString(QUORVA_REPORT_DEFINITIONS) + "/" + name);
            ASSERT_TRUE(definition.contains("Column=Image #|Image #|10"));
            definition.replace("Column=Image #|Image #|10", "Column=Image #|Image #|" + QByteArray::number(width));
            m_inst.writeFile(name, definition);
        }
        mdlCommon::PutIni(g.IniFile, "Info", "AsciiName", m_inst.path("list.txt"));
        ScriptedPrompter boxes;
        QPointer<frmAscii> w = new frmAscii();
        w->txtFrom->setText("5/3/2014");
        QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        const QList<QByteArray> lines = Installation::readFile(m_inst.path("list.txt")).split('\n');
        ASSERT_EQ(lines.size(), 4);
        EXPECT_TRUE(lines[0].trimmed().endsWith("Image #"));
        EXPECT_TRUE(lines[1].startsWith("H10 "));
        EXPECT_TRUE(lines[1].contains(" D\xc3\xbcsseldorf "));   // UTF-8
        EXPECT_TRUE(lines[1].trimmed().endsWith(" 1234567890"));
        EXPECT_TRUE(lines[2].trimmed().endsWith(" 123456789"));
        // The columns stay lined up under their titles.
        EXPECT_EQ(QString::fromUtf8(lines[1]).size(), QString::fromUtf8(lines[0]).size());
        EXPECT_EQ(QString::fromUtf8(lines[2]).size(), QString::fromUtf8(lines[0]).size());
    }
}

// A new installation keeps no definitions in its folder: the ones beside the program serve
// both listings, with nothing copied by hand.
TEST_P(ListingTest, NewInstallationFindsTheDefinitionsBesideTheProgram)
{
    for (const QString& name : QDir(g.AppPath).entryList({"*.rpt"}, QDir::Files))
        ASSERT_TRUE(QFile::remove(g.AppPath + name));
    ScriptedPrompter boxes;
    frmList* w = listing();
    w->optHeat->setChecked(true);
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    EXPECT_TRUE(boxes.seen().isEmpty());
    EXPECT_TRUE(pdfText(w).contains("Count: 4"));
    delete w;

    mdlCommon::PutIni(g.IniFile, "Info", "AsciiName", m_inst.path("list.txt"));
    QPointer<frmAscii> a = new frmAscii();
    QTest::mouseClick(a->cmdPrint, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(boxes.seen().isEmpty());
    EXPECT_EQ(Installation::readFile(m_inst.path("list.txt")).count('\n'), 5);   // header and four entries
}

// Cancel, End and Escape end a listing window whatever its date boxes hold; Return prints.
TEST_P(ListingTest, EndingIsAlwaysPossible)
{
    ScriptedPrompter boxes;   // no "Invalid Date" on the way out
    // A wrong date typed into the box, then Escape in it (how 0) or a click on the end button.
    const auto endsWith = [](QWidget* window, QLineEdit* date, QPushButton* end, int how) {
        QPointer<QWidget> w = window;
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        date->setFocus();
        QTest::keyClicks(date, "13/45/2014");
        if (how == 0)
            QTest::keyClick(date, Qt::Key_Escape);
        else
            QTest::mouseClick(end, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull()) << w->objectName().toStdString() << " " << how;
    };
    for (int how = 0; how < 2; ++how) {
        auto* a = new frmAscii();
        endsWith(a, a->txtFrom, a->cmdCancel, how);
        frmList* l = listing();
        endsWith(l, l->txtToDate, l->cmdEnd, how);
    }
    EXPECT_TRUE(boxes.seen().isEmpty());

    // Leaving a wrong date for another box still tells the user; Return prints.
    QPointer<frmList> w = listing();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->txtFromDate->setFocus();
    QTest::keyClicks(w->txtFromDate, "13/45/2014");
    boxes.queue(ui::vbOK);
    w->txtToHeat->setFocus();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, "Invalid Date");
    w->txtFromDate->clear();
    w->txtToHeat->setText("b7");
    QTest::keyClick(w->txtToHeat, Qt::Key_Return);
    EXPECT_EQ(w->rptList.SelectionFormula, "UpperCase({Info.Heat #})<=\"B7\"");
    EXPECT_EQ(boxes.seen().size(), 1);
}

TEST_P(ListingTest, WindowsOpenByName)
{
    find::RegisterListingForms(m_frame);
    for (const char* name : {"frmExport", "frmUpdate", "frmList", "frmAscii"}) {
        QWidget* first = mdlCommon::CreateForm(name);
        ASSERT_NE(first, nullptr) << name;
        EXPECT_EQ(first->objectName(), name);
        first->show();
        EXPECT_EQ(mdlCommon::CreateForm(name), first) << name;   // one at a time
        delete first;
        mdlCommon::UnregisterForm(name);
    }
}

QUORVA_BOTH_ENGINES(ListingTest);

// The dates the Listing window fills in pass its own check and go into the formula, under the
// locale the workstation runs with. Run by the test below in a child with LANG set.
TEST(ListingDates, DISABLED_UnderTheSystemLocale)
{
    ScriptedPrompter boxes;   // fails on "Invalid Date"
    frmList w;
    const QDate today = QDate::currentDate();
    EXPECT_EQ(w.txtFromDate->text(), mdlCommon::DateToText(today.startOfDay()));
    for (QLineEdit* box : {w.txtFromDate, w.txtToDate}) {
        QString copy = box->text();
        EXPECT_TRUE(mdlQuorva::CheckDate(copy)) << box->text().toStdString();
        EXPECT_EQ(copy, box->text());
        EXPECT_EQ(listing::DateFormula(">=", box->text()),
                  "{Info.Entry Date} >= Date (" + today.toString("yyyy,M,d") + ")");
    }
    // A date typed in the regional order of this workstation.
    const bool monthFirst = mdlCommon::ShortDateFormat().startsWith('M');
    EXPECT_EQ(listing::DateFormula("<=", monthFirst ? "12/14/2026" : "14.12.2026"), "{Info.Entry Date} <= Date (2026,12,14)");
    EXPECT_TRUE(boxes.seen().isEmpty());
    std::printf("short date %s\n", qPrintable(w.txtFromDate->text()));
}

TEST(ListingDates, InFiveLocales)
{
    const struct { const char* lang; const char* today; } cases[] = {
        {nullptr, "M/d/yyyy"}, {"C.UTF-8", "M/d/yyyy"}, {"en_US.UTF-8", "M/d/yyyy"},
        {"en_GB.UTF-8", "dd/MM/yyyy"}, {"de_DE.UTF-8", "dd.MM.yyyy"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANG", "LC_ALL", "LC_TIME", "LANGUAGE"})
            env.remove(name);
        if (c.lang)
            env.insert("LANG", c.lang);
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=ListingDates.DISABLED_UnderTheSystemLocale"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << (c.lang ? c.lang : "unset") << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains("short date " + QDate::currentDate().toString(c.today))) << out.toStdString();
    }
}

TEST(SelectionFormula, ParsedAndBound)
{
    const struct {
        QString formula;
        QString sql;
        QVariantList values;
    } cases[] = {
        {"", "", {}},
        {"{Info.Entry Date} >= Date (2014,5,1) and {Info.Entry Date} <= Date (2014,5,1)",
         "\"Entry Date\" >= ? AND \"Entry Date\" < ?", {"2014-05-01 00:00:00", "2014-05-02 00:00:00"}},
        {"UpperCase({Info.Heat #})>=\"A\"\"'; DROP TABLE Info\"", "UPPER(\"Heat #\") >= ?", {"A\"'; DROP TABLE Info"}},
        {"{Info.Mfg Name} = \"x\"", "\"Mfg Name\" = ?", {"x"}},
    };
    for (const auto& c : cases) {
        QVariantList values;
        const auto tree = report::ParseFormula(c.formula);
        EXPECT_EQ(report::ConditionSql(tree.get(), values), c.sql) << c.formula.toStdString();
        QStringList got, want;
        for (const QVariant& v : values)
            got << v.toString();
        for (const QVariant& v : c.values)
            want << v.toString();
        EXPECT_EQ(got, want);
    }
    for (const char* bad : {"{Info.Secret} = \"x\"", "{Info.Heat #} >= \"A", "{Info.Heat #} >= \"A\" or 1",
                            "{Info.Entry Date} >= Date (2014,2,30)", "{Info.Heat #} \"A\""})
        EXPECT_THROW(report::ParseFormula(QString::fromLatin1(bad)), std::invalid_argument) << bad;
}

} // namespace

namespace {

// Tab walks the listing from its boxes, row by row, to its Sort By choice (the checked one only)
// and on to its check box and buttons; a choice clicked later is where Tab then goes.
TEST_P(ListingTest, TabWalksTheBoxesThenTheCheckedSortChoiceThenTheButtons)
{
    QPointer<frmList> w = listing();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const auto walk = [&] {
        QStringList visited;
        w->txtFromHeat->setFocus(Qt::MouseFocusReason);
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
            if (QApplication::focusWidget() == w->txtFromHeat)
                break;
        }
        return visited.join(' ').toStdString();
    };
    const QString boxes = "txtToHeat txtFromPart txtToPart txtFromPO txtToPO txtFromVend txtToVend txtFromMfg txtToMfg "
                          "txtFromDate txtToDate ";
    const QString rest = " ckbWindow cmdPrint cmdEnd txtFromHeat";
    ASSERT_TRUE(w->optDate->isChecked());
    EXPECT_EQ(walk(), (boxes + "optDate" + rest).toStdString());
    QTest::mouseClick(w->optPart, Qt::LeftButton);
    EXPECT_EQ(walk(), (boxes + "optPart" + rest).toStdString());
    delete w.data();
}

} // namespace

namespace {

// The preview of a listing is drawn on the chosen printer's paper, but what the user turns in it
// (Landscape on its tool bar) stays with the preview: the documents printed after it are not turned.
TEST_P(ListingTest, APreviewLeavesThePrinterAsItFoundIt)
{
    ScriptedPrompter boxes;
    QPointer<frmList> w = listing();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QString none;   // the preview draws whether a printer is chosen or not
    mdlCommon::ChosenPrinter(none);
    const QPageLayout before = ui::currentPrinter().pageLayout();
    QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
    QPointer<QWidget> preview;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QPrintPreviewDialog") && top->isVisible())
            preview = top;
    ASSERT_TRUE(preview);
    QToolButton* landscape = nullptr;
    for (QToolButton* b : preview->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->text() == "Landscape")
            landscape = b;
    ASSERT_TRUE(landscape);
    QTest::mouseClick(landscape, Qt::LeftButton);
    preview->close();
    QCoreApplication::processEvents();
    const QPageLayout after = ui::currentPrinter().pageLayout();
    ui::currentPrinter().setPageLayout(before);   // the next test's printer as it was
    EXPECT_EQ(after.orientation(), before.orientation());
    EXPECT_TRUE(after.pageSize().isEquivalentTo(before.pageSize()));
    delete w.data();
}

} // namespace
