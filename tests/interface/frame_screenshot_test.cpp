// A picture of the interface program's frame with a document in its viewer, for a person to look
// at. Run under an X server with QUORVA_IFRAME_SHOT naming the PNG to write:
//   QT_QPA_PLATFORM=xcb DISPLAY=:99 QUORVA_IFRAME_SHOT=/tmp/iframe.png interface_ui_tests --gtest_filter=*Picture*
#include "common/process_state.h"
#include "tests/interface/ui_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "viewer/frm_view.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

TEST_F(InterfaceUiTest, PictureOfTheFrameWithADocument)
{
    const QString shot = qEnvironmentVariable("QUORVA_IFRAME_SHOT");
    if (shot.isEmpty() || QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "set QUORVA_IFRAME_SHOT and run under an X server to take the picture";
    const QString path = storeDocument(3);
    const qint32 number = g.CurImageNum;
    iface::mdiMain* f = frame();
    f->move(0, 0);
    ASSERT_TRUE(iface::RunViewJob(*f, 1, [&] {
        g.CurImageNum = number;
        g.CurImagePath = path;
    }));
    frmView* v = f->Viewer();
    ASSERT_TRUE(QTest::qWaitFor([v] { return !v->FirstPaint; }, 20000));
    f->resize(700, 860);
    f->tlbMain_ButtonClick(f->Button("Next"));
    QTest::qWait(1500);   // let the window system draw
    const QPixmap picture = f->screen()->grabWindow(0, 0, 0, f->frameGeometry().width() + 10, f->frameGeometry().height() + 10);
    ASSERT_TRUE(picture.save(shot));
}

// The record scan window in read mode with a three-page file, beside the frame's picture: the
// file named by QUORVA_IFRAME_SHOT with "-scan" before its extension.
TEST_F(InterfaceUiTest, PictureOfTheScanWindowReadingAFile)
{
    const QString shot = qEnvironmentVariable("QUORVA_IFRAME_SHOT");
    if (shot.isEmpty() || QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "set QUORVA_IFRAME_SHOT and run under an X server to take the picture";
    const QString source = readableFile("report.tif", 3);
    iface::frmScan* f = openScan();
    f->move(0, 0);
    {
        ScriptedPrompter boxes;
        boxes.queueText(source);
        f->cmdRead->click();
    }
    f->cmdNext->click();
    QTest::qWait(1000);
    QString file = shot;
    file.insert(file.lastIndexOf('.'), "-scan");
    ASSERT_TRUE(f->grab().save(file));
}
