#include "tests/main/main_window_fixture.h"
#include "common/settings_file.h"
#include "tests/support/scripted_prompter.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "database/catalog.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/search_indexes.h"
#include "tests/common/sample_document.h"

#include <QApplication>
#include <QDir>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QTest>

int TestChild::created = 0;
QStringList TestViewer::allCalls;
QStringList TestBatch::received;

const QStringList kFormNames{"frmScan", "frmBatch", "frmBarcode", "frmFind", "frmList", "frmAscii",
                             "frmImport", "frmImportTif", "frmUpdate", "frmInfo", "frmSecure", "frmAbout",
                             "frmFaxct", "frmView", "frmVTRec", "frmVTStm", "frmVTLin"};

void StoreOneDocument(const Installation& inst)
{
    const QString folder = inst.path("docs");
    QDir().mkpath(folder);
    inst.writeFile("docs/TR000001.TIF", sampleDocument(2));
    mdlDataAccess::Catalog db;
    db.run("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
           "VALUES (1, ?, ' ', '2014-05-01 00:00:00', 'G', '4')",
           {folder});
    db.run("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
           "VALUES ('H1', 'P1', 'PO1', 'V1', 'M1', '2014-05-01 10:00:00', 1)");
    // Comes after both inserts, so that the new rows are there when it runs.
    mdlDataAccess::FillFoldedColumns(db);
    // The site keeps its documents there.
    mdlCommon::PutIni(g.ServerIniFile, "Document Folders", "Documents", folder);
    g.CurImageNum = 1;
}

TestChild::TestChild(const QString& name, const QRect& bounds)
{
    ++created;
    // TearDown finds top-level windows left open by this name, so a name outside kFormNames is not
    // cleaned up there.
    setObjectName(name);
    setWindowTitle(name);
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(bounds);
    // For TestViewer and TestBatch this runs inside the base constructor: during the call the
    // object is still only a TestChild, and its derived members do not exist yet.
    mdiMain::instance()->ChildLoad(this);
}

void TestChild::closeEvent(QCloseEvent* e)
{
    mdiMain::instance()->ChildUnload(this);
    e->accept();
}

TestViewer::TestViewer() : TestChild("frmView", QRect(10, 10, 300, 200)) {}

// Kept twice: calls goes with the viewer, while allCalls can still be read after it closes. A
// stamp command on a viewer with its first title adds "frmView:StampCommand".
void TestViewer::note(const QString& command)
{
    calls << command;
    allCalls << windowTitle() + ":" + command;
}

TestBatch::TestBatch() : TestChild("frmBatch", QRect(0, 0, 300, 200)) {}

void TestBatch::LoadFilesFromOLE(const QString& sFiles, bool bRemoveFiles)
{
    received << sFiles + "|" + (bRemoveFiles ? "True" : "False");
    show();
}

void MainWindowTest::SetUp()
{
    // a frame left over from an earlier test belongs to another installation
    QList<QPointer<QWidget>> frames;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<mdiMain*>(w))
            frames << w;
    // Deleting one widget may destroy another in the list; its QPointer is then null, and deleting
    // null does nothing.
    for (const QPointer<QWidget>& w : frames)
        delete w.data();
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // initialise the settings of the first run
        // A failure here leaves SetUp before the forms are registered; googletest then skips the
        // test body but still runs TearDown.
        ASSERT_TRUE(mdlCommon::GetIniInfo(true));
        mdlDataAccess::CloseConnection();
    }
    g.FrameHeightAllowance = 600;
    g.FrameWidthAllowance = 55;
    TestChild::created = 0;
    TestViewer::allCalls.clear();
    TestBatch::received.clear();
    registerAll();
}

void MainWindowTest::TearDown()
{
    // Goes first, taking the child windows it owns along, so the search below meets only those
    // still standing alone. Null if the test never called frame().
    delete m_frame.data();
    QList<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (kFormNames.contains(w->objectName()))
            left << w;
    for (const QPointer<QWidget>& w : left)
        delete w.data();
    unregisterAll();
    mdiMain::SetDropReader({});
}

void MainWindowTest::registerAll()
{
    // The factories run long after this loop, so those that need the name capture a copy of it.
    for (const QString& name : kFormNames) {
        if (name == "frmView")
            mdlCommon::RegisterForm(name, [] { return new TestViewer; });
        else if (name == "frmBatch")
            mdlCommon::RegisterForm(name, [] { return new TestBatch; });
        else if (name == "frmScan" || name == "frmBarcode" || name == "frmFind" || name == "frmFaxct")
            mdlCommon::RegisterForm(name, [name] { return new TestChild(name, QRect(0, 0, 300, 200)); });
        else
            mdlCommon::RegisterForm(name, [name] {
                // A plain QWidget does not pass through TestChild's constructor, so the count is
                // raised by hand.
                auto* w = new QWidget;
                w->setObjectName(name);
                w->setAttribute(Qt::WA_DeleteOnClose);
                ++TestChild::created;
                return w;
            });
    }
}

void MainWindowTest::unregisterAll()
{
    for (const QString& name : kFormNames)
        mdlCommon::UnregisterForm(name);
}

// Creates the frame on the first call and returns the same one later, or a new one if it was
// destroyed meanwhile. The wait's result is ignored: after 60 seconds without a scanner answer the
// test goes on.
mdiMain* MainWindowTest::frame()
{
    if (!m_frame) {
        m_frame = mdiMain::instance();
        m_frame->show();
        QApplication::setActiveWindow(m_frame);
        // the scanner's answer comes after the window shows; the cases start from it
        QTest::qWaitFor([this] { return m_frame->ScannerProbed(); }, 60000);
        settle();
    }
    return m_frame;
}

TestChild* MainWindowTest::openChild(const QString& name, const QRect& bounds)
{
    auto* child = new TestChild(name, bounds);
    child->show();
    settle();
    return child;
}

void MainWindowTest::settle()
{
    QCoreApplication::processEvents();
    // processEvents does not deliver deferred deletes, so a closed window with WA_DeleteOnClose
    // would live on without this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The child is normally destroyed on return, so the caller's pointer must not be used again.
void MainWindowTest::closeChild(QWidget* child)
{
    child->close();
    settle();
}
