// Every date box of the find windows typed into as a user types, under the locales a workstation
// runs with: the box keeps the date in the desktop's form whether it is left by Tab or by a click,
// the search or listing finds the entries of the days meant, and a text in another order is
// refused, never read as another day. Each locale runs in a child process with LANG set, since
// the program reads the system's locale.

#include "find_fixture.h"
#include "find/frm_ascii.h"
#include "find/frm_find.h"
#include "find/frm_list.h"
#include "find/frm_select.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/fax/fax_types.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

// What the parent hands the child: the texts typed for 5 and 14 December 2026 (with leading
// zeros where the desktop writes them), what the boxes show for them, a text in another order,
// and the desktop's short date form the shown dates follow.
struct Typed {
    QString day5, shown5, day14, shown14, otherOrder, format;
};

Typed typedCase()
{
    const QStringList f = qEnvironmentVariable("QUORVA_DATE_CASE").split('|');
    if (f.size() != 6)
        return {};
    return {f[0], f[1], f[2], f[3], f[4], f[5]};
}

class DateBoxes : public FindTest {
protected:
    void prepare() override
    {
        FindTest::prepare();
        QLocale::setDefault(QLocale::system());   // the workstation's own, as the program runs
        g.AppPath = m_inst.root();
        for (const QString& name : QDir(QUORVA_REPORT_DEFINITIONS).entryList(QDir::Files))
            QFile::copy(QString(QUORVA_REPORT_DEFINITIONS) + "/" + name, g.AppPath + name);
        m_folder = m_inst.path("data");
        // Around the days typed; 12 May and 12 April are what 5/12 and 4/12 would be misread as.
        addDocument(1, {"D04|P| |V|M|2026-12-04 23:59:59", "D05|P| |V|M|2026-12-05 00:00:00",
                        "D05|Q| |V|M|2026-12-05 15:30:00", "D06|P| |V|M|2026-12-06 00:00:00",
                        "D14|P| |V|M|2026-12-14 09:00:00", "D16|P| |V|M|2026-12-16 00:00:00",
                        "M12|P| |V|M|2026-05-12 00:00:00", "A12|P| |V|M|2026-04-12 00:00:00"},
                    m_folder);
        MakeTiff(m_folder + "/TR000001.TIF", 1);
    }
    void TearDown() override
    {
        CloseListingWindows();
        FindTest::TearDown();
    }

    static void activate(QWidget* w)
    {
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Clicks into the box unless Tab brought the focus there (either way its whole text is then
    // selected) and types over it.
    static void typeInto(QLineEdit* box, const QString& text)
    {
        if (QApplication::focusWidget() != box)
            QTest::mouseClick(box, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(box->selectedText(), box->text());
        if (QWidget* focused = QApplication::focusWidget())
            QTest::keyClicks(focused, text);
    }
    // Leaves the focused box by Tab, or by a click on `other`.
    static void leave(bool byTab, QWidget* other)
    {
        if (byTab)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            QTest::mouseClick(other, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QString m_folder;
};
QUORVA_BOTH_ENGINES(DateBoxes);

TEST_P(DateBoxes, DISABLED_UnderTheSystemLocale)
{
    const Typed t = typedCase();
    ASSERT_FALSE(t.format.isEmpty()) << "run by DateBoxesInFiveLocales";
    const QString today = QDate::currentDate().toString(t.format);
    ScriptedPrompter boxes;   // any box not scripted fails
    auto lastBox = [&boxes] { return boxes.seen().isEmpty() ? QString() : boxes.seen().last().text; };

    // Find: From and To, each left by Tab and by a click, then searched twice.
    frmFind* f = openFind();
    activate(f);
    for (bool byTab : {true, false}) {
        typeInto(f->txtFrom, t.day5);
        leave(byTab, f->txtHeat);
        EXPECT_EQ(f->txtFrom->text(), t.shown5) << (byTab ? "Tab" : "click");
        typeInto(f->txtTo, t.day14);
        leave(byTab, f->txtHeat);
        EXPECT_EQ(f->txtTo->text(), t.shown14) << (byTab ? "Tab" : "click");
        for (int again = 0; again < 2; ++again) {
            QTest::mouseClick(f->cmdFind, Qt::LeftButton);
            EXPECT_EQ(f->lblResults->text(), "4 found 4 shown") << again;
            EXPECT_EQ(f->txtFrom->text(), t.shown5);
            EXPECT_EQ(f->txtTo->text(), t.shown14);
        }
    }
    // The shown entry's date (the newest, at nine o'clock) is written in the same form.
    EXPECT_TRUE(f->txtCurDate->text().startsWith(QDate(2026, 12, 14).toString(t.format))) << f->txtCurDate->text().toStdString();
    // Typed and searched with Return, without leaving the box.
    f->txtTo->clear();
    typeInto(f->txtFrom, t.day5);
    QTest::keyClick(f->txtFrom, Qt::Key_Return);
    EXPECT_EQ(f->txtFrom->text(), t.shown5);
    EXPECT_EQ(f->lblResults->text(), "5 found 5 shown");   // 5, 6, 14 and 16 December
    // Another order is refused and kept, by Tab and by a click, and the focus comes back.
    for (bool byTab : {true, false}) {
        boxes.queue(ui::vbOK);
        typeInto(f->txtTo, t.otherOrder);
        leave(byTab, f->txtHeat);
        EXPECT_EQ(lastBox(), "Invalid Date");
        EXPECT_EQ(f->txtTo->text(), t.otherOrder);
        EXPECT_EQ(QApplication::focusWidget(), f->txtTo);
    }
    boxes.queue(ui::vbOK);
    QTest::keyClick(f->txtTo, Qt::Key_Return);
    EXPECT_EQ(lastBox(), "Invalid Date");
    EXPECT_EQ(f->lblResults->text(), "None found!");
    EXPECT_EQ(f->txtTo->text(), t.otherOrder);

    // The chooser opened on the found document shows its stored date (1 May 2014) in that form.
    f->txtTo->clear();
    QTest::mouseClick(f->cmdFind, Qt::LeftButton);
    QTest::mouseClick(f->cmdSelect, Qt::LeftButton);
    ASSERT_TRUE(frmSelect::loaded());
    EXPECT_EQ(frmSelect::loaded()->txtDate->text(), QDate(2014, 5, 1).toString(t.format));
    delete frmSelect::loaded();

    // The range listing: today filled in, the dates typed over it, printed with the header date.
    auto* list = new frmList();
    EXPECT_EQ(list->txtFromDate->text(), today);
    EXPECT_EQ(list->txtToDate->text(), today);
    list->ckbWindow->setChecked(true);
    activate(list);
    typeInto(list->txtFromDate, t.day5);
    leave(true, nullptr);
    typeInto(list->txtToDate, t.day14);
    leave(false, list->txtFromHeat);
    EXPECT_EQ(list->txtFromDate->text(), t.day5);   // kept as typed
    EXPECT_EQ(list->txtToDate->text(), t.day14);
    QTest::mouseClick(list->cmdPrint, Qt::LeftButton);
    const QString listed = ListingPdfText(list->rptList, m_inst.path("list.pdf"));
    EXPECT_TRUE(listed.contains("Count: 4")) << listed.toStdString();
    EXPECT_TRUE(listed.contains(today)) << listed.toStdString();   // the header's print date
    for (QWidget* w : QApplication::topLevelWidgets())   // the preview closed, back to the listing
        if (w->inherits("QPrintPreviewDialog"))
            w->close();
    activate(list);
    boxes.queue(ui::vbOK);
    typeInto(list->txtToDate, t.otherOrder);
    leave(true, nullptr);
    EXPECT_EQ(lastBox(), "Invalid Date");
    EXPECT_EQ(list->txtToDate->text(), t.otherOrder);
    EXPECT_EQ(QApplication::focusWidget(), list->txtToDate);
    delete list;

    // The text listing: the two dates typed, one line per entry under the header.
    mdlCommon::PutIni(g.IniFile, "Info", "AsciiName", m_inst.path("list.txt"));
    QPointer<frmAscii> ascii = new frmAscii();
    activate(ascii);
    typeInto(ascii->txtFrom, t.day5);
    leave(false, ascii->txtName);
    typeInto(ascii->txtTo, t.day5);
    leave(true, nullptr);
    EXPECT_EQ(ascii->txtFrom->text(), t.day5);
    EXPECT_EQ(ascii->txtTo->text(), t.day5);
    QTest::mouseClick(ascii->cmdPrint, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ascii.isNull());
    EXPECT_EQ(Installation::readFile(m_inst.path("list.txt")).count('\n'), 3);   // header and two entries

    // The fax control's list shows a job's day in the same form.
    fax::FaxItem sent;
    sent.submitted = QDateTime(QDate(2026, 12, 5), QTime(15, 30));
    EXPECT_EQ(sent.date(), QDate(2026, 12, 5).toString(t.format));
    std::printf("short date %s\n", qPrintable(today));
}

} // namespace

TEST(DateBoxesInFiveLocales, TypedShownAndFound)
{
    const struct {
        const char* lang;
        const char* typed;   // Typed's six fields
    } cases[] = {
        {nullptr, "12/05/2026|12/5/2026|12/14/2026|12/14/2026|14.12.2026|M/d/yyyy"},
        {"C.UTF-8", "12/05/2026|12/5/2026|12/14/2026|12/14/2026|14.12.2026|M/d/yyyy"},
        {"en_US.UTF-8", "12/05/2026|12/5/2026|12/14/2026|12/14/2026|14/12/2026|M/d/yyyy"},
        {"en_GB.UTF-8", "05/12/2026|05/12/2026|14/12/2026|14/12/2026|12/16/2026|dd/MM/yyyy"},
        {"de_DE.UTF-8", "05.12.2026|05.12.2026|14.12.2026|14.12.2026|12/16/2026|dd.MM.yyyy"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANG", "LC_ALL", "LC_TIME", "LANGUAGE"})
            env.remove(name);
        if (c.lang)
            env.insert("LANG", c.lang);
        env.insert("QUORVA_DATE_CASE", c.typed);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests",
                     "--gtest_filter=Engines/DateBoxes.DISABLED_UnderTheSystemLocale/SQLite"});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        const QString lang = c.lang ? c.lang : "unset";
        EXPECT_EQ(child.exitCode(), 0) << lang.toStdString() << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << lang.toStdString() << "\n" << out.toStdString();
    }
}
