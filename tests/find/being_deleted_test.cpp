// The windows that act on a stored document, while another process's delete of it is in progress:
// each says the document is being deleted and leaves it alone; once the delete is committed, each
// finds it gone as it finds any document without a row.

#include "tests/find/found_set_fixture.h"
#include "tests/database/held_delete.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/document_lists.h"
#include "find/frm_export.h"
#include "find/frm_find.h"
#include "find/frm_move.h"
#include "find/frm_select.h"
#include "find/frm_select_all.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace {

const QString kBusy = "image 8 is being deleted by another job; try again";

} // namespace

class BeingDeleted : public FoundSetTest {
protected:
    void prepare() override
    {
        FoundSetTest::prepare();
        m_old = m_inst.path("Old Place");
        m_new = m_inst.path("New Place");
        m_out = m_inst.path("Export");
        for (const QString& folder : {m_old, m_new, m_out})
            QDir().mkpath(folder);
    }

    // What the windows may have done to document 8: its row and entries, every file of it in the
    // folders (under its names or kept ones), and the queued e-mail files that name it.
    QString traceOfEight()
    {
        QStringList trace{imageRow(8), QString::number(entryCount(8))};
        for (const QString& folder : {m_old, m_new, m_out, g.DataDir})
            for (const QString& file : filesIn(folder))
                if (file.contains("000008"))
                    trace << folder + "/" + file;
        for (const QString& queued : mdlCommon::GetIni(g.IniFile, "Info", "EmailFiles").split(';'))
            if (queued.contains("000008"))
                trace << queued;
        return trace.join(" | ");
    }

    QString m_old, m_new, m_out;
};
QUORVA_BOTH_ENGINES(BeingDeleted);

// Each window with document 8's delete held before its commit (its files set aside, its rows not
// yet gone for anyone else), then after the commit. What a window says is every box it showed and
// its status line, joined.
TEST_P(BeingDeleted, EachWindowSaysSoAndLeavesTheDocumentAlone)
{
    struct Case {
        const char* window;
        std::function<void(ScriptedPrompter&)> run;
        // What it says of document 8 once the delete is committed ("" for nothing at all).
        QString gone;
    };
    const std::vector<Case> cases{
        {"Move",
         [this](ScriptedPrompter&) {
             frmMove* w = open<frmMove>("frmMove");
             w->txtTargetDir->setText(m_new);
             w->cmdMove->click();
         },
         ""},
        {"Convert",
         [this](ScriptedPrompter&) {
             frmMove* w = open<frmMove>("frmMove");
             w->txtTargetDir->clear();   // converted in its own folder, without a question
             w->cmdPDF->click();
         },
         ""},
        {"Export",
         [this](ScriptedPrompter&) {
             auto* w = new frmExport();
             w->txtExportDir->setText(m_out);
             QTest::mouseClick(w->cmdExport, Qt::LeftButton);
             delete QPointer<frmExport>(w).data();
         },
         ""},
        {"Select",
         [this](ScriptedPrompter&) {
             g.CurImageNum = 8;
             frmSelect* s = frmSelect::instance(m_frame);
             g.CallingForm = s;
             s->Present();
         },
         "Can't find image in data base!"},
        {"Select All, E-mail",
         [this](ScriptedPrompter&) {
             frmSelectAll* w = open<frmSelectAll>("frmSelectAll");
             w->cmdEmail->click();
         },
         ""},
        {"Find, an entry added to the number",
         [this](ScriptedPrompter& boxes) {
             frmFind* f = openFind();
             search(f, {{"txtImgNum", "9"}});
             f->cmdAddCur_Click();   // "Add reference only!", OK
             boxes.clear();
             f->txtCurHeat->setText("S8");
             f->txtCurPart->setText("P8");
             f->txtCurImgNum->setText("8");
             f->cmdAddCur_Click();
             f->close();
         },
         "Warning! This image number is not on file. Hit 'OK' to re-enter the Image Number or 'Cancel' to end "
         "without adding."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& folder : {m_old, m_new, m_out, g.DataDir})
            for (const QString& file : filesIn(folder))
                QFile::remove(folder + "/" + file);
        addStoredDocument(8, m_old, 1, true);
        addStoredDocument(9, m_old, 1);
        HeldDelete deletion(8);
        ASSERT_TRUE(deletion.held());
        const QString before = traceOfEight();
        // Each run starts with no export file and no queued e-mail (a run before left document 9's).
        const auto said = [&] {
            QFile::remove(m_out + "/QUORVA.EXP");
            mdlCommon::PutIni(g.IniFile, "Info", "EmailFiles", "");
            mdlCommon::PutIni(g.IniFile, "Info", "EmailMessages", "");
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            c.run(boxes);
            settle();
            QStringList texts;
            for (const ui::Box& box : boxes.seen())
                texts << box.text;
            if (!g.StatusMessage.isEmpty() && g.StatusMessage != "OK")
                texts << g.StatusMessage;
            g.StatusMessage.clear();
            mdlDataAccess::CloseConnection();
            return texts.join(" | ");
        };
        const QString busy = said();
        EXPECT_TRUE(busy.contains(kBusy)) << busy.toStdString();
        EXPECT_FALSE(busy.contains("exist")) << busy.toStdString();
        EXPECT_EQ(traceOfEight(), before);
        ASSERT_TRUE(deletion.commit());
        EXPECT_EQ(said(), c.gone);
    }
}

// Select All's delete of entries whose document another job is deleting: said once, the
// document's entries left to that delete, and the other selected entries deleted, without a
// wait for the other job's transaction. (SQLite writes one transaction at a time: there the held
// delete keeps every other entry too, so only document 8's entries are chosen.)
TEST_P(BeingDeleted, SelectAllDeletesTheOtherEntriesAndSaysWhichDocumentIsBeingDeleted)
{
    addStoredDocument(8, m_old, 2, true);
    addStoredDocument(9, m_old, 1);
    HeldDelete deletion(8);
    ASSERT_TRUE(deletion.held());
    const QString before = traceOfEight();
    frmSelectAll* w = open<frmSelectAll>("frmSelectAll");
    ASSERT_EQ(w->grdImages->rowCount(), 3);
    for (int row = 0; row < 3 && !postgres(); ++row)
        if (mdlDataAccess::GridEntry(w->grdImages, row).ImageNo == 9) {
            w->grdImages->setCurrentCell(row, 2);
            w->grdImages_Click();
            ASSERT_FALSE(w->RowSelected(row));
        }
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // the question
    boxes.queue(ui::vbOK);
    w->cmdDelete_Click();
    settle();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[1].text, kBusy + ".");
    EXPECT_EQ(boxes.seen()[1].style, ui::vbExclamation | ui::vbOKOnly);
    if (postgres())
        EXPECT_EQ(imageRow(9), "-");
    EXPECT_EQ(traceOfEight(), before);
    ASSERT_TRUE(deletion.commit());
    EXPECT_EQ(imageRow(8), "-");
    EXPECT_EQ(entryCount(8), 0);
}
