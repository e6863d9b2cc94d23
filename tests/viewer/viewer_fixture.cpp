/*
 * Gives each viewer test its own settings, a main window and small documents made on the spot. A
 * test usually calls makeDocument to write a file and passes its path to openViewer, which adds
 * the database row, fills the current-image fields of g and waits for the viewer's first painting.
 * Pages carry their number as the shape of a black block, drawn by blockOf and read back by
 * pageNumberIn. The main window is built on the first call of frame(), which SetUp makes once the
 * settings are read, and TearDown destroys it.
 */
#include "tests/viewer/viewer_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/form_registry.h"
#include "common/image_attributes.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/records.h"
#include "platform/image/page_canvas.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

void ViewerTest::SetUp()
{
    // The frames are held by QPointer because deleting one may take another with it; that entry
    // then turns null and its delete does nothing.
    QList<QPointer<QWidget>> frames;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<mdiMain*>(w))
            frames << w;
    for (const QPointer<QWidget>& w : frames)
        delete w.data();
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // the settings of the first run
        ASSERT_TRUE(mdlCommon::GetIniInfo(true));
        mdlDataAccess::CloseConnection();
    }
    g.FrameHeightAllowance = 600;
    g.FrameWidthAllowance = 55;
    QDir().mkpath(m_inst.path("data"));
    // The documents lie in a folder the site lists beside its data folder.
    mdlCommon::PutIni(g.ServerIniFile, "Document Folders", "Documents", m_inst.path("data"));
    viewer::RegisterForms(*frame());
}

void ViewerTest::TearDown()
{
    // m_frame is still null if SetUp stopped at its assertion, hence the empty list.
    for (QMdiSubWindow* sub : m_frame ? m_frame->workspace()->subWindowList() : QList<QMdiSubWindow*>())
        if (auto* v = qobject_cast<frmView*>(sub->widget()))
            v->mnuSave->setEnabled(false);   // nothing left to ask about
    delete m_frame.data();
    settle();
    mdlCommon::UnregisterForm("frmView");
}

mdiMain* ViewerTest::frame()
{
    if (!m_frame) {
        m_frame = mdiMain::instance();
        m_frame->show();
        QApplication::setActiveWindow(m_frame);
        settle();
    }
    return m_frame;
}

void ViewerTest::settle()
{
    // processEvents() does not deliver deferred deletions when called outside an event loop, so
    // they are sent explicitly. The second pass handles whatever the deletions posted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool ViewerTest::waitFor(const std::function<bool()>& done, int ms)
{
    return QTest::qWaitFor(done, ms);
}

// The block is n times as wide as it is high, whatever the page size.
QRect ViewerTest::blockOf(int n, QSize) { return QRect(100, 100, 20 * n, 20); }

int ViewerTest::pageNumberIn(const QImage& page)
{
    // Finds the box around all pixels darker than 128 and rounds the ratio of its sides. Page 3
    // has a block of 60 by 20 and gives 3; after a quarter turn it is 20 by 60 and gives -3. Page
    // 1 is a square and gives 1 either way, and a blank page gives 0.
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (line[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        return 0;
    const double w = right - left + 1, h = bottom - top + 1;
    return int(std::lround(std::max(w, h) / std::min(w, h))) * (w >= h ? 1 : -1);
}

QString ViewerTest::makeDocument(const QString& name, int pages, QList<int> landscape)
{
    const QString path = m_inst.path("data/" + name);
    img::ImageDocument doc;
    for (int n = 1; n <= pages; ++n) {
        const QSize size = landscape.contains(n) ? QSize(1100, 850) : QSize(850, 1100);
        QImage page(size, QImage::Format_Grayscale8);
        page.fill(Qt::white);
        // The temporary painter ends with this statement, so the page is finished before the
        // document takes it.
        QPainter(&page).fillRect(blockOf(n, size), Qt::black);
        doc.setImage(page, 100, 100);
        // The first page starts the file and the later ones are appended, so every page needs its
        // own SaveImage. The attributes go in with the first page only.
        doc.setAppendImage(n > 1);
        if (n == 1) {
            img::AttributesRef fields;
            mdlCommon::SetDataAttributes(doc, fields, "H1", "P1", "PO1", "V1", "M1");
            EXPECT_TRUE(mdlCommon::SaveImage(doc, path, fields));
        } else {
            EXPECT_TRUE(mdlCommon::SaveImage(doc, path));
        }
    }
    return path;
}

void ViewerTest::storeRow(qint32 imageNumber, const QString& path)
{
    using mdlDataAccess::dtvImage;
    // An existing row is left alone, so a test can open the same document twice.
    if (mdlDataAccess::ReadImage(imageNumber, false))
        return;
    dtvImage = {};
    dtvImage.ImageNo = imageNumber;
    dtvImage.Path = path.left(path.lastIndexOf('/'));
    dtvImage.EntryDate = QDateTime::currentDateTime();
    dtvImage.Size = " ";
    dtvImage.Type = path.endsWith(".PDF", Qt::CaseInsensitive) ? "P" : "4";
    EXPECT_TRUE(mdlDataAccess::AddImage(false, false));
}

frmView* ViewerTest::openViewer(const QString& path, qint32 imageNumber)
{
    // A stored document has its Images row, which names its file by its number.
    static const QRegularExpression stored(R"(/TR(\d+)\.(TIF|PDF)$)");
    // For "TR000001.TIF" the captured digits give 1, which replaces the imageNumber passed in. Any
    // other name keeps the caller's number and gets no row.
    if (const auto m = stored.match(path); m.hasMatch()) {
        imageNumber = m.captured(1).toInt();
        storeRow(imageNumber, path);
    }
    // ShowInstance is given only the form's name, so the image to show must be in g beforehand.
    g.CurImagePath = path;
    g.CurImageNum = imageNumber;
    g.CurImageName = path.mid(path.lastIndexOf('/') + 1);
    auto* v = qobject_cast<frmView*>(mdlQuorva::ShowInstance("frmView"));
    EXPECT_TRUE(v);
    if (v)
        EXPECT_TRUE(waitFor([v] { return !v->FirstPaint; }));
    settle();
    return v;
}

void ViewerTest::mark(frmView* v)
{
    {
        // The inner block destroys the canvas, and ends its painting, before SaveOn. The mark
        // widens the dark area pageNumberIn measures: an upright page 1 would then span 500 by 900
        // and read as -2. On a landscape page, 850 high, the mark falls below the edge.
        img::PageCanvas canvas(v->imcPage);
        canvas.painter()->fillRect(QRect(500, 900, 100, 100), Qt::black);
    }
    v->SaveOn();
}
