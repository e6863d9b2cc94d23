// A document that another workstation moves or deletes while a viewer shows it (or the print
// dialog prints it): every action on the document's file reads its row again, follows a move and
// says a deletion.

#include "tests/support/print_jobs.h"
#include "tests/support/scripted_prompter.h"
#include "tests/viewer/stale_document_fixture.h"
#include "tests/viewer/viewer_fixture.h"
#include "common/form_registry.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/site_folders.h"
#include "common/settings_file.h"
#include "platform/image/image_view.h"
#include "platform/image/replace_document.h"
#include "platform/ui/printer.h"
#include "database/images.h"
#include "database/records.h"
#include "output/frm_common.h"
#include "output/frm_print.h"
#include "viewer/frm_vrotate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

using mdlDataAccess::dtvImage;

namespace {

// What another workstation does when it moves a document: the folder is listed as the site's, the
// file goes there and the row follows it.
QString moveElsewhere(qint32 number, const QString& from, const QString& folder)
{
    QDir().mkpath(folder);
    EXPECT_TRUE(mdlCommon::AddSiteFolder(folder));
    const QString to = folder + "/" + QFileInfo(from).fileName();
    EXPECT_TRUE(QFile::rename(from, to));
    EXPECT_TRUE(mdlDataAccess::ReadImage(number, false));
    dtvImage.Path = folder;
    EXPECT_TRUE(mdlDataAccess::UpdateImage(number, false));
    return to;
}

// ... and when it deletes one: the rows, then the file.
void deleteElsewhere(qint32 number, const QString& path)
{
    EXPECT_TRUE(mdlDataAccess::DeleteImageAll(number, false));
    EXPECT_TRUE(QFile::remove(path));
}

QSize firstPageSize(const QString& path)
{
    img::ImageDocument doc;
    return doc.open(path).ok() ? doc.image().size() : QSize();
}

} // namespace

TEST_F(StaleDocumentTest, ADocumentMovedElsewhereIsFollowedByRotatePagingAndSaving)
{
    const QString path = makeDocument("TR000001.TIF", 3);
    frmView* v = openViewer(path);
    activate(v);
    const QString moved = moveElsewhere(1, path, m_inst.path("moved"));

    ScriptedPrompter boxes;   // no box at all
    QTest::keyClick(frame(), Qt::Key_C, Qt::ControlModifier);   // Rotate, 90 degrees clockwise
    EXPECT_EQ(v->DocFile, moved);
    EXPECT_EQ(v->ViewFile, moved);
    EXPECT_EQ(v->OrigFile, m_inst.path("moved/OR000001.TIF"));
    EXPECT_EQ(firstPageSize(moved), QSize(1100, 850));   // the stored page turned
    EXPECT_EQ(v->PageCount, 3);                          // and shown, not a blank viewer
    EXPECT_FALSE(v->imcMain->image().isNull());
    EXPECT_EQ(v->windowTitle(), "Image: " + moved + " - Page 1 out of 3");
    EXPECT_EQ(g.CurImagePath, moved);   // the other windows act on it there too
    EXPECT_FALSE(QFile::exists(path));

    // moved once more: the next page comes from where the document is now
    const QString again = moveElsewhere(1, moved, m_inst.path("again"));
    QTest::keyClick(frame(), Qt::Key_F3);
    EXPECT_EQ(v->CurPage, 2);
    EXPECT_EQ(v->ViewFile, again);
    EXPECT_EQ(pageNumberIn(v->imcMain->image()), 2);

    // marks saved after a move go into the moved document, with its original beside it
    const QString third = moveElsewhere(1, again, m_inst.path("third"));
    mark(v);
    v->mnuSave->trigger();
    EXPECT_FALSE(v->mnuSave->isEnabled());
    EXPECT_TRUE(QFile::exists(m_inst.path("third/OR000001.TIF")));
    EXPECT_EQ(v->DocFile, third);
    EXPECT_FALSE(QFile::exists(again));
    EXPECT_TRUE(boxes.seen().isEmpty()) << ui::describe(boxes.seen().value(0)).toStdString();
}

TEST_F(StaleDocumentTest, ADocumentDeletedElsewhereIsSaidOnceAndTheViewerCloses)
{
    struct Case {
        const char* what;
        std::function<void(frmView*)> act;
        int questionsBefore;   // boxes the action asks before it reaches the file
    };
    const Case cases[] = {
        {"rotate", [this](frmView*) { QTest::keyClick(frame(), Qt::Key_C, Qt::ControlModifier); }, 0},
        {"next page", [this](frmView*) { QTest::keyClick(frame(), Qt::Key_F3); }, 0},
        {"print", [this](frmView*) { QTest::keyClick(frame(), Qt::Key_P, Qt::ControlModifier); }, 0},
        {"delete page", [](frmView* v) { v->mnuDelete->trigger(); }, 1},
        {"save marks", [](frmView* v) { mark(v); v->mnuSave->trigger(); }, 0},
        {"save as", [](frmView* v) { v->mnuSaveAs->trigger(); }, 1},
    };
    qint32 n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makeDocument(QString("TR%1.TIF").arg(++n, 6, 10, QChar('0')), 2);
        QPointer<frmView> v = openViewer(path);
        activate(v);
        deleteElsewhere(n, path);

        PrinterOffered boxes;
        if (QString(c.what) == "save as")
            boxes.queueText(m_inst.path("rescued.pdf"));
        else if (c.questionsBefore)
            boxes.queue(ui::vbOK);
        boxes.queue(ui::vbOK);
        c.act(v);
        settle();
        const auto& seen = boxes.seen();
        ASSERT_EQ(seen.size(), c.questionsBefore + 1) << ui::describe(seen.value(seen.size() - 1)).toStdString();
        const ui::Box& told = seen.back();
        EXPECT_EQ(told.text, QString("Document TR%1.TIF (image number %2) was deleted by another workstation while it "
                                     "was open here. It is no longer stored.")
                                 .arg(n, 6, 10, QChar('0'))
                                 .arg(n));
        EXPECT_EQ(told.style, ui::vbExclamation | ui::vbOKOnly);
        EXPECT_TRUE(v.isNull());   // closed, without asking about its marks
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(QFile::exists(mdlCommon::GetNewName(path, "TV", true)));
        EXPECT_FALSE(QFile::exists(m_inst.path("rescued.pdf")));
    }
}

// Printing the current document (the print dialog's path) reads its row first: a moved document
// prints from where it is now, a deleted one is said once and nothing is printed.
TEST_F(StaleDocumentTest, PrintingTheCurrentDocumentFollowsItsRow)
{
    const QString path = makeDocument("TR000005.TIF", 1);
    storeRow(5, path);
    g.CurImageNum = 5;
    g.CurImageName = "TR000005.TIF";
    g.CurImagePath = path;
    const QString moved = moveElsewhere(5, path, m_inst.path("moved"));

    const QString queue = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    const QString out = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    if (!queue.isEmpty() && !out.isEmpty()) {
        g.ClientPrinter = queue;
        const PrintWatch watch(queue, out);
        ScriptedPrompter boxes;   // no box
        EXPECT_EQ(frmCommon::PrintDoc("All", g.CurImagePath, "N", nullptr, nullptr), "");
        EXPECT_EQ(g.CurImagePath, moved);
        EXPECT_EQ(watch.jobs({"TR000005.TIF"}, 1).size(), 1) << watch.why().toStdString();
    }

    deleteElsewhere(5, moved);
    g.CurImagePath = moved;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_EQ(frmCommon::PrintDoc("All", g.CurImagePath, "N", nullptr, nullptr),
              "The document " + moved + " is no longer stored");
    EXPECT_EQ(boxes.onlyText(), "Document TR000005.TIF (image number 5) was deleted by another workstation while it was "
                                "open here. It is no longer stored.");
}

// The print dialog is not shown for a document another workstation deleted: the box comes first,
// and nothing is asked about printing it.
TEST_F(StaleDocumentTest, ADeletedDocumentIsSaidBeforeThePrintDialogShows)
{
    const QString path = makeDocument("TR000006.TIF", 1);
    storeRow(6, path);
    g.CurImageNum = 6;
    g.CurImageName = "TR000006.TIF";
    g.CurImagePath = path;
    mdlCommon::PutIni(g.IniFile, "Info", "AskForCopies", "True");   // the dialog would ask
    deleteElsewhere(6, path);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    QPointer<quorva::frmPrint> f = new quorva::frmPrint;
    f->PrintOne(" ", nullptr);
    settle();
    EXPECT_EQ(boxes.onlyText(), "Document TR000006.TIF (image number 6) was deleted by another workstation while it was "
                                "open here. It is no longer stored.");
    EXPECT_TRUE(f.isNull() || !f->isVisible());
}

// The viewer's print dialog offers the pages the stored file has now (another workstation added
// one since it opened), and is not shown at all for a document another workstation deleted.
TEST_F(StaleDocumentTest, ThePrintDialogFollowsTheStoredFile)
{
    struct Recorder : ScriptedPrompter {
        std::optional<ui::PrinterChoice> printer(const ui::Box&, const ui::PrinterChoice& initial) override
        {
            offered << initial.maxPage;
            return std::nullopt;   // cancelled
        }
        QList<int> offered;
    };
    const QString path = makeDocument("TR000007.TIF", 2);
    QPointer<frmView> v = openViewer(path);
    activate(v);
    makeDocument("TR000007.TIF", 3);   // a page appended elsewhere
    {
        Recorder boxes;
        QTest::keyClick(frame(), Qt::Key_P, Qt::ControlModifier);
        settle();
        EXPECT_EQ(boxes.offered, QList<int>{3});
        EXPECT_TRUE(v->windowTitle().endsWith("Page 1 out of 3")) << v->windowTitle().toStdString();
    }
    deleteElsewhere(7, path);
    Recorder boxes;
    boxes.queue(ui::vbOK);
    QTest::keyClick(frame(), Qt::Key_P, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(boxes.offered.isEmpty());
    EXPECT_TRUE(boxes.onlyText().contains("was deleted by another workstation")) << boxes.onlyText().toStdString();
}
