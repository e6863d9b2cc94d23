/*
 * Runs the whole program inside the test process and drives it as a user would. The environment is
 * fixed before main; each test then starts the program through its own Main, with the first-run
 * box answered by script, and keeps its main window. Tests open windows from the menu, click,
 * type, and let the event loop turn until what they wait for has happened, while a timer answers
 * modal windows that would otherwise block them. At the end the windows are deleted before the
 * process-wide state is reset, so that the next start finds nothing of the last one.
 */
#include "tests/e2e/e2e_fixture.h"
#include "common/process_state.h"
#include "main/mdl_quorva.h"
#include "platform/image/image_document.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/sqlite_rows.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Before the application object exists: the X display of tools/services when there is one (the
// offscreen platform otherwise), whatever platform the environment names (a developer's shell
// often has QT_QPA_PLATFORM=offscreen), and the C locale as a server or container has it.
struct ProgramEnvironment {
    // Runs while the namespace-scope object below is initialised, thus before main. Qt chooses its
    // platform when the application object is made, so setting these variables later would change
    // nothing.
    ProgramEnvironment()
    {
        if (!qEnvironmentVariableIsEmpty("QUORVA_TEST_DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "xcb");
            qputenv("DISPLAY", qgetenv("QUORVA_TEST_DISPLAY"));
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // LC_ALL and the single LC_ variables take precedence over LANG, so they have to go before
        // LANG can decide.
        for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LC_COLLATE", "LANGUAGE"})
            qunsetenv(name);
        qputenv("LANG", "C.UTF-8");
    }
} programEnvironment;

} // namespace

// The timer goes on firing in the nested event loop of a modal window, which is how such a window
// gets its answer while the call that opened it has not yet returned.
ModalAnswerer::ModalAnswerer()
{
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

// An answer left over means an expected window did not appear, and that fails the test even if all
// its other checks passed.
ModalAnswerer::~ModalAnswerer()
{
    for (const auto& a : m_actions)
        ADD_FAILURE() << "the window " << a.first.toStdString() << " never came";
}

void ModalAnswerer::queue(const QString& name, Action action) { m_actions.emplace_back(name, std::move(action)); }

// Only the front of the queue is compared with the active modal window. With answers queued for A
// and then B, a B that comes first stays unanswered until A has come.
void ModalAnswerer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || m_actions.empty() || modal->property("e2e-answered").toBool())
        return;
    if (modal->objectName() != m_actions.front().first)
        return;
    // The window may still be open at the next tick, 20 ms later. The mark keeps it from also
    // using up the next answer queued under the same name.
    modal->setProperty("e2e-answered", true);
    Action a = std::move(m_actions.front().second);
    // The action was moved out first, as this destroys the queue's entry. The call below holds its
    // own copy and is dropped if the window is destroyed before it runs.
    m_actions.pop_front();
    // Run outside the timer's slot, as a user's action comes from the event loop.
    QTimer::singleShot(0, modal, [a, modal] { a(modal); });
}

// After a skip the test body does not run but TearDown does, so ending the program has to work
// with no main window.
void EndToEndTest::SetUp()
{
    if (!useSaneTestDevice())
        GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
    startProgram(true);
}

void EndToEndTest::startProgram(bool firstRun)
{
    g.App.EXEName = "quorva";
    g.App.Title = "Quorva";
    img::registerTiffTags();
    // Lives until this function returns, so it covers only the boxes raised while starting.
    ScriptedPrompter boxes;
    if (firstRun)
        boxes.queue(ui::vbOK);   // "Select 'OK' to initialize your Quorva setings"
    ASSERT_TRUE(mdlQuorva::Main(""));
    m_frame = mdiMain::instance();
    ASSERT_TRUE(m_frame && m_frame->isVisible());
    if (firstRun) {
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].title, "Initialize Quorva Settings");
    }
    settle(100);
}

void EndToEndTest::switchInstallation(const QString& root, bool firstRun)
{
    // The old program ends while the environment still names its own installation; only then is
    // the new root set.
    endProgram();
    qputenv("QUORVA", root.toLocal8Bit());
    startProgram(firstRun);
}

void EndToEndTest::TearDown() { endProgram(); }

void EndToEndTest::endProgram()
{
    // Deleting one window can delete others in the list, such as dialogs it owns. The guarded
    // pointers turn null then, so nothing is deleted twice.
    QList<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets())
        left << w;
    for (const QPointer<QWidget>& w : left)
        if (w && w != m_frame.data())
            delete w.data();
    // The main window goes last, after the windows that were opened over it. Deletions still
    // pending are then carried out before the state they may use is reset.
    delete m_frame.data();
    settle();
    resetProcessState();
}

QWidget* EndToEndTest::findWindow(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

QWidget* EndToEndTest::openFromMenu(QAction* item, const QString& windowName)
{
    // An item that waits for the program's look at the machine (the Scan menu, for the scanner's
    // answer) comes on once it has answered.
    EXPECT_TRUE(waitFor([&] { return item->isEnabled(); }, 30'000)) << item->objectName().toStdString();
    item->trigger();
    QWidget* w = nullptr;
    waitFor([&] { return (w = findWindow(windowName)) != nullptr; });
    EXPECT_TRUE(w) << windowName.toStdString() << " did not open";
    settle(50);
    return w;
}

namespace {

// Which of a control's windows took it off, and how many windows of its form's name stand open:
// a disabled button says where it was looked for.
std::string whyDisabled(const QWidget* control)
{
    QStringList off;
    QString form;
    // Disabling a widget marks its children too, so the walk lists the control and each disabled
    // parent outwards: the last name is the outermost one that is off.
    for (const QWidget* w = control; w; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_Disabled))
            off << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        if (form.isEmpty() && w->objectName().startsWith("frm"))
            form = w->objectName();
    }
    int open = 0;
    for (const QWidget* w : QApplication::allWidgets())
        open += w->objectName() == form && w->isVisible();
    const QWidget* active = QApplication::activeWindow();
    return QString(" (off: %1; %2 open: %3; active window: %4)")
        .arg(off.join(", "), form)
        .arg(open)
        .arg(active ? active->objectName() : "none")
        .toStdString();
}

} // namespace

// A failed check here ends only this function; the calling test goes on unless it looks for the
// failure.
void EndToEndTest::click(QWidget* button)
{
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " is disabled" << whyDisabled(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Selecting the old contents makes the first key replace them. An empty text sends no keys and so
// leaves the field as it was.
void EndToEndTest::type(QWidget* field, const QString& text)
{
    ASSERT_TRUE(field);
    field->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->selectAll();
    QTest::keyClicks(field, text);
}

void EndToEndTest::settle(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents does not carry out deleteLater, so those deletions are sent explicitly.
        // The loop makes at least one pass, even for 0 ms.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (t.elapsed() < ms);
}

// The condition is tested before the clock, so one that already holds succeeds at once. Running
// out of time only returns false; reporting it is left to the caller.
bool EndToEndTest::waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

QList<QVariantList> EndToEndTest::rows(const QString& sql, const QString& database)
{
    return sqliteRows(database.isEmpty() ? g.DatabasePath : database, sql);
}

// The first column of the first row. No row gives an invalid QVariant, which toInt() turns into 0
// just like a real zero.
QVariant EndToEndTest::value(const QString& sql, const QString& database)
{
    const auto r = rows(sql, database);
    return r.isEmpty() || r[0].isEmpty() ? QVariant() : r[0][0];
}

// Bare names without their folder, sorted so that they can be compared with a fixed list;
// subfolders are left out.
QStringList EndToEndTest::files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
