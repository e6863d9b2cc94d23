// The main window shows before the scanner has answered whether there is one (a search for network
// scanners takes seconds); Scan comes when it answers.
#include "tests/main/main_window_fixture.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/transaction.h"
#include "database/users.h"
#include "platform/scan/scripted_source.h"

#include <QAction>
#include <QApplication>
#include <QSemaphore>
#include <QTest>

#include <atomic>

namespace {

// A scanner that lists its source only once it is let; `answered` says that it has.
class HeldScanner : public scan::ScriptedSource {
public:
    HeldScanner(QSemaphore* go, std::atomic<bool>* answered) : m_go(go), m_answered(answered) {}
    QStringList Sources() override
    {
        m_go->tryAcquire(1, 30000);
        *m_answered = true;
        return ScriptedSource::Sources();
    }

private:
    QSemaphore* m_go;
    std::atomic<bool>* m_answered;
};

} // namespace

TEST_F(MainWindowTest, TheWindowShowsBeforeTheScannerAnswersAndScanComesWithTheAnswer)
{
    QSemaphore go;
    std::atomic<bool> answered{false};
    const scan::ScannerFactory previous =
        scan::setScannerFactory([&] { return std::make_unique<HeldScanner>(&go, &answered); });
    m_frame = mdiMain::instance();
    m_frame->show();
    QApplication::setActiveWindow(m_frame);
    settle();
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_FALSE(answered) << "the window waited for the scanner";
    EXPECT_FALSE(m_frame->mnuScan->isEnabled());
    EXPECT_FALSE(m_frame->Button("Scan")->isVisible());

    go.release();
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_frame->ScannerProbed(); }, 60000));
    EXPECT_TRUE(m_frame->mnuScan->isEnabled());
    EXPECT_TRUE(m_frame->Button("Scan")->isVisible());
    // the workstation's flag, which its users row keeps
    EXPECT_TRUE(mdlDataAccess::dtvUser.Scanner);
    delete m_frame.data();
    scan::setScannerFactory(previous);
}

// The scanner's answer may come while another command waits in its own event loop with a change
// open on the database connection (a store with its progress): the answer leaves that change and
// the connection as it found them.
TEST_F(MainWindowTest, TheScannersAnswerLeavesAChangeInProgressAsItFoundIt)
{
    QSemaphore go;
    std::atomic<bool> answered{false};
    const scan::ScannerFactory previous =
        scan::setScannerFactory([&] { return std::make_unique<HeldScanner>(&go, &answered); });
    m_frame = mdiMain::instance();
    m_frame->show();
    QApplication::setActiveWindow(m_frame);
    settle();
    mdlDataAccess::dtvUser.Scanner = false;
    bool committed = false;
    {
        mdlDataAccess::OpenConnection();
        mdlDataAccess::detail::WriteTransaction change;
        change.change("INSERT INTO [QuorvaUsers] ([MachineName], [UserName], [Scanner]) VALUES (?, ?, ?)",
                      {QString("OTHER-PC"), QString("Bo"), false});
        go.release();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_frame->ScannerProbed(); }, 60000));
        EXPECT_TRUE(mdlDataAccess::ConnectionOpen());
        try {
            change.commit();
            committed = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        mdlDataAccess::CloseConnection();
    }
    EXPECT_TRUE(committed);
    EXPECT_TRUE(mdlDataAccess::ReadUser("WHERE [MachineName] = 'OTHER-PC'", false)) << "the change was rolled back";
    delete m_frame.data();
    scan::setScannerFactory(previous);
}
