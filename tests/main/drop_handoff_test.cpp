// Files and mail attachments dropped on the frame reach the batch window through the capture
// subsystem's reader, with the flag that says whether they are saved attachments.

#include "tests/main/main_window_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "capture/drop_intake.h"
#include "common/process_state.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QToolBar>
#include <QUrl>

// Sends synthetic drag and drop events to the frame and checks the strings that arrive at the test
// batch window. A local file comes through under its own path with the flag False, while a mail
// attachment is first saved below the temp folder and arrives with True. The Word document raises
// one box and adds nothing to the list.
TEST_F(MainWindowTest, DropsOnTheFrameReachTheBatchWindowWithTheirFlag)
{
    mdiMain* f = frame();
    mdiMain::SetDropReader(mdlViewScan::OLEDragDrop);
    g.TempDir = m_inst.path("work");
    QDir().mkpath(g.TempDir);
    const auto drop = [&](QMimeData& data) {
        const QPoint at = f->tlbMain->geometry().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f, &dropped);
        settle();
    };

    const QString own = m_inst.writeFile("in/a.tif", "x");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(own)});
    drop(files);

    QMimeData mail;
    // A four-byte count, set to 1, followed by one 592-byte file descriptor in the Windows layout.
    QByteArray descriptor(4 + 592, '\0');
    descriptor[0] = 1;
    const QString name = "report.pdf";
    // The name is UTF-16, so characters go to every second byte: 'r' at 76, 'e' at 78. The zero
    // fill supplies the high bytes and the terminator.
    for (int i = 0; i < name.size(); ++i)
        descriptor[4 + 72 + 2 * i] = name[i].toLatin1();
    mail.setData(mdlViewScan::MimeDropData::MimeType("FileGroupDescriptorW"), descriptor);
    mail.setData(mdlViewScan::MimeDropData::MimeType("FileContents"), "%PDF");
    drop(mail);

    QMimeData word;
    word.setUrls({QUrl::fromLocalFile(m_inst.writeFile("in/b.doc", "x"))});
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    drop(word);
    EXPECT_EQ(boxes.seen().size(), 1);

    ASSERT_EQ(TestBatch::received.size(), 2);
    EXPECT_EQ(TestBatch::received[0], own + "\t|False");
    EXPECT_TRUE(TestBatch::received[1].endsWith("/report.pdf\t|True")) << TestBatch::received[1].toStdString();
    EXPECT_TRUE(TestBatch::received[1].startsWith(QFileInfo(g.TempDir).absoluteFilePath() + "/"));
}
