#include "tests/interface/ui_fixture.h"
#include "capture/frm_rescn.h"
#include "common/form_registry.h"
#include "common/image_attributes.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/images.h"
#include "database/records.h"
#include "viewer/frm_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>

// Writes whatever g.StatusMessage holds at the moment of closing, so the message must be set
// before the close.
void StartupStandIn::closeEvent(QCloseEvent* e)
{
    unloaded = true;
    mdlCommon::PutIni(g.IniFile, "Interface", "Job", g.StatusMessage);
    e->accept();
}

void InterfaceUiTest::SetUp()
{
    ScanEntryTest::SetUp();
    g.FrameWidthAllowance = 55;
    g.StatusMessage = "Error";
}

// Windows go first, then the deletions still queued, then the form names, and the base fixture
// last.
void InterfaceUiTest::TearDown()
{
    if (frmRescn* r = frmRescn::instance())
        delete r;
    delete m_scan.data();
    if (m_frame) {
        for (QMdiSubWindow* sub : m_frame->workspace()->subWindowList())
            if (auto* v = qobject_cast<frmView*>(sub->widget()))
                v->mnuSave->setEnabled(false);   // nothing left to ask about
        delete m_frame.data();
    }
    settle();
    for (const char* name : {"frmView", "frmVTRec", "frmVTStm", "frmVTLin", "frmRescn"})
        mdlCommon::UnregisterForm(name);
    ScanEntryTest::TearDown();
}

// Made on first use, so a test that needs no frame never builds one.
iface::mdiMain* InterfaceUiTest::frame()
{
    if (!m_frame) {
        m_frame = new iface::mdiMain;
        m_frame->setAttribute(Qt::WA_DeleteOnClose);
        iface::RegisterFrameWindows(*m_frame);
        m_frame->setUnloadStartup([this] { startup.close(); });
    }
    return m_frame;
}

namespace {

QImage reportPage(int n, int height)
{
    QImage page(1000, height, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    QFont font("DejaVu Sans", 1);
    font.setPixelSize(40);
    p.setFont(font);
    p.drawText(QRect(0, 60, 1000, 60), Qt::AlignCenter, "MILL TEST CERTIFICATE - PAGE " + QString::number(n));
    // The bars differ in length: y = 200 gives 600 pixels, y = 260 gives 620, y = 320 gives 640.
    for (int y = 200; y < height - 100; y += 60)
        p.fillRect(100, y, 600 + (y * 7 % 200), 12, Qt::black);
    p.setPen(QPen(Qt::black, 4));
    p.drawRect(60, 160, 880, height - 240);
    p.end();
    // A threshold instead of a dither pattern keeps the edges plain in the one-bit page.
    return page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

// Page n is 1200 + 10 * n high: 1210, 1220, 1230. A failed save ends only this helper; the caller
// goes on.
void writePages(const QString& path, int pages, bool fields)
{
    img::ImageDocument doc;
    for (int n = 1; n <= pages; ++n) {
        doc.setImage(reportPage(n, 1200 + 10 * n), 200, 200);
        // Page 1 starts the file and later pages are added to it.
        doc.setAppendImage(n > 1);
        img::AttributesRef attributes;
        if (n == 1 && fields)
            mdlCommon::SetDataAttributes(doc, attributes, "H-40711", "A516", "PO-88213", "Northern Steel", "Mill 7");
        ASSERT_TRUE(n == 1 && fields ? mdlCommon::SaveImage(doc, path, attributes) : mdlCommon::SaveImage(doc, path));
    }
}

} // namespace

QString InterfaceUiTest::storeDocument(int pages)
{
    QDir().mkpath(g.DataDir);
    // Must come first: the path and number used below are read from g after it.
    EXPECT_TRUE(mdlDataAccess::GetNextImage(false));
    writePages(g.CurImagePath, pages, true);
    mdlDataAccess::dtvImage.ImageNo = g.CurImageNum;
    mdlDataAccess::dtvImage.Path = g.DataDir;
    mdlDataAccess::dtvImage.EntryDate = QDateTime::currentDateTime();
    mdlDataAccess::dtvImage.Size = " ";
    mdlDataAccess::dtvImage.Type = "4";
    EXPECT_TRUE(mdlDataAccess::AddImage(false, false));
    return g.CurImagePath;
}

void InterfaceUiTest::expectTryUndone()
{
    // Stops here without a window, as the checks below dereference it.
    ASSERT_TRUE(m_scan) << "the window stays for another try";
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
    EXPECT_TRUE(rows("SELECT * FROM Info").isEmpty());
    EXPECT_TRUE(dataFiles().isEmpty());
    EXPECT_EQ(m_scan->ImgNum(), "0");
    EXPECT_EQ(g.StatusMessage, "Image not created");
    // The reply and the Job entry are checked only after this close, which ends the job.
    m_scan->close();
    settle();
    EXPECT_EQ(m_reply, "0");
    EXPECT_EQ(job(), "Image not created");
}

QString InterfaceUiTest::readableFile(const QString& name, int pages)
{
    const QString path = m_inst.path(name);
    writePages(path, pages, false);
    return path;
}

// A file that cannot be opened gives an empty list.
QList<int> InterfaceUiTest::pageHeights(const QString& path)
{
    img::ImageDocument doc;
    QList<int> heights;
    if (!doc.open(path))
        return heights;
    for (int i = 0; i < doc.pageCount(); ++i) {
        doc.setPageNumber(i);
        heights << doc.height();
    }
    return heights;
}

iface::frmScan* InterfaceUiTest::openScan()
{
    iface::frmScan* window = nullptr;
    iface::RunScanJob({"H1 H2", "P1 P2", "PO1", "V", "M"}, [this](const QString& imgNum) {
        m_reply = imgNum;
        startup.close();
    }, &window);
    m_scan = window;
    return window;
}

QString InterfaceUiTest::job() const { return mdlCommon::GetIni(g.IniFile, "Interface", "Job"); }

void InterfaceUiTest::settle()
{
    QCoreApplication::processEvents();
    // processEvents alone does not carry out deleteLater here, so those deletions are sent
    // explicitly; the last call handles events they cause.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
