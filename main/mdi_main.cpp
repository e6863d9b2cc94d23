// The main window: its construction, load, activation and unload steps.

#include "main/mdi_main.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/users.h"
#include "main/mdi_main_devices.h"
#include "main/mdi_main_internal.h"
#include "main/left_deletes_thread.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDeadlineTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

QPointer<mdiMain> s_frame;

} // namespace

mdiMain* mdiMain::instance()
{
    if (!s_frame)
        new mdiMain;   // the constructor takes its place in s_frame before its load step runs
    return s_frame;
}

mdiMain::mdiMain(QWidget* parent) : WorkspaceFrame(parent)
{
    s_frame = this;
    setObjectName("mdiMain");
    setWindowTitle("Quorva");
    setWindowIcon(mdiMainParts::ProgramIcon());
    setAcceptDrops(true);

    m_area->setObjectName("mdiClient");
    // The frame shrinks to a bar of menu and toolbar: the workspace may take no room at all.
    m_area->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_area->setMinimumSize(0, 0);
    connect(m_area, &QMdiArea::subWindowActivated, this, &mdiMain::showMenusOf);

    buildMenus();
    buildToolBar();
    gateByRegistry();
    MDIForm_Load();
}

mdiMain::~mdiMain()
{
    waitForScanner();
    stopLeftDeletes();
    // the children that go with the frame no longer change its menu bar
    m_ending = true;
    disconnect(m_area, nullptr, this, nullptr);
    // the children go while the frame's own members are still there
    delete m_area;
}

void mdiMain::MDIForm_Load()
{
    mdlCommon::Procedure p("MDIForm_Load", {objectName()});
    p.run([&] {
        using mdlDataAccess::dtvUser;
        CheckFaxDevices(p);

        p.step("Set help file");
        m_helpFolder = QCoreApplication::applicationDirPath() + "/help";

        p.step("Call ChildUnload");
        ChildUnload(this);

        p.step("Set User LastLogin");
        dtvUser.LastLogin = QDate::currentDate().startOfDay();

        // The users row keeps the scanner flag it has until the scanner answers.
        p.step("Call UpdateUser");
        mdlDataAccess::UpdateUser(false);

        p.step("Ask for the scanner");
        auto* probe = new mdlQuorva::ScannerProbe;
        connect(probe, &mdlQuorva::ScannerProbe::answered, this, &mdiMain::ScannerAnswered);
        connect(probe, &QThread::finished, probe, &QObject::deleteLater);
        connect(qApp, &QCoreApplication::aboutToQuit, this, &mdiMain::waitForScanner);
        m_scannerProbe = probe;
        probe->start();
    });
}

void mdiMain::ScannerAnswered(bool present)
{
    mdlCommon::Procedure p("ScannerAnswered", {present});
    p.run([&] {
        using mdlDataAccess::dtvUser;
        m_scannerProbed = true;
        if (dtvUser.Scanner != present) {
            p.step("Set User Scanner");
            dtvUser.Scanner = present;
            // The answer may come while a command waits with its change open on the connection:
            // the connection is left as it was found.
            mdlDataAccess::UpdateUser(mdlDataAccess::ConnectionOpen());
        }
        EnableOption(mnuScan, present);
    });
}

void mdiMain::waitForScanner()
{
    // A scanner server that never answers does not keep the program from ending.
    if (m_scannerProbe)
        m_scannerProbe->wait(QDeadlineTimer(10000));
}

void mdiMain::MDIForm_Activate()
{
    mdlCommon::Procedure p("MDIForm_Activate", {objectName()});
    p.run([&] {
        mdlCommon::SetToolButtonImages(tlbMain, mdiMainParts::ToolbarImage);
        EnableOption(mnuScan, m_scannerProbed && mdlDataAccess::dtvUser.Scanner);
        EnableOption(mnuBatch, true);
        EnableOption(mnuBarcode, true);
        for (QAction* item : {mnuSrvSetup, mnuImport, mnuImportTif, mnuUpdate}) {
            item->setVisible(true);
            item->setEnabled(true);
        }
        EnableOption(mnuFax, g.FaxDeviceFound);
        mnuFax->setVisible(g.FaxDeviceFound);
    });
    gateByRegistry();
}

void mdiMain::MDIForm_Unload()
{
    // the hidden output window goes with the frame
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->objectName() == "frmCommon")
            w->close();
}

void mdiMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        MDIForm_Activate();
}

void mdiMain::closeEvent(QCloseEvent* e)
{
    // The child windows close first, each through its own unload; one that refuses keeps the
    // frame open.
    m_area->closeAllSubWindows();
    const auto children = m_area->subWindowList();
    for (QMdiSubWindow* sub : children) {
        if (!sub->isHidden()) {
            e->ignore();
            return;
        }
    }
    MDIForm_Unload();
    stopLeftDeletes();
    e->accept();
}

void mdiMain::SettleLeftDeletes()
{
    // A pass of an earlier configuration is asked to stop, and this one starts after it.
    auto* earlier = qobject_cast<mdlQuorva::LeftDeletesThread*>(m_leftDeletes.data());
    if (earlier)
        earlier->stop();
    auto* pass = new mdlQuorva::LeftDeletesThread(earlier);
    connect(pass, &mdlQuorva::LeftDeletesThread::progress, this, &mdiMain::LeftDeletesProgress);
    connect(pass, &QThread::finished, this, &mdiMain::LeftDeletesEnded);
    connect(pass, &QThread::finished, pass, &QObject::deleteLater);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &mdiMain::stopLeftDeletes, Qt::UniqueConnection);
    m_leftDeletes = pass;
    m_leftDeletesText.clear();
    m_leftDeletesDue = false;
    // It starts once the window has gone to the screen, so that the two do not share the start.
    QTimer::singleShot(0, pass, [pass] { pass->startAfterEarlier(); });
    // A pass over a few records ends before anybody could read a status bar; a longer one shows
    // it from then on, or from its first progress when that comes later.
    QTimer::singleShot(500, this, [this, pass = QPointer<QThread>(pass)] {
        if (pass && pass == m_leftDeletes) {
            m_leftDeletesDue = true;
            showLeftDeletesStatus();
        }
    });
}

bool mdiMain::LeftDeletesSettling() const { return m_leftDeletes && !m_leftDeletes->isFinished(); }

void mdiMain::LeftDeletesProgress(qint64 done, qint64 total)
{
    if (total <= 0 || !m_leftDeletes || sender() != m_leftDeletes)
        return;
    m_leftDeletesText = QString("Finishing interrupted deletes: %1%").arg(done * 100 / total);
    if (m_leftDeletesDue)
        showLeftDeletesStatus();
    if (QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        bar->showMessage(m_leftDeletesText);
}

void mdiMain::showLeftDeletesStatus()
{
    if (!m_leftDeletes || m_leftDeletesText.isEmpty() || findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    statusBar()->setSizeGripEnabled(false);
    statusBar()->showMessage(m_leftDeletesText);
    fitBar();
}

void mdiMain::LeftDeletesEnded()
{
    if (sender() != m_leftDeletes)
        return;   // a pass stopped for a later one
    m_leftDeletesText.clear();
    m_leftDeletesDue = false;
    if (findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        setStatusBar(nullptr);
        fitBar();
    }
}

void mdiMain::stopLeftDeletes()
{
    // The pass ends after the delete it is settling, or within moments from a folder it waits
    // for, having forgotten what it settled: the window waits that long, not for a pass stuck in
    // a call that does not come back.
    if (auto* pass = qobject_cast<mdlQuorva::LeftDeletesThread*>(m_leftDeletes.data())) {
        pass->stop();
        pass->finish(3000);
        if (!pass->isRunning() && !pass->isFinished())
            delete pass;   // not started
    }
}
