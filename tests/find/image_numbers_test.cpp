// Image numbers of ten digits in the windows that act on the found set: each acts on the document
// it listed, never on the one whose number is its last nine digits.

#include "tests/find/found_set_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "find/frm_delete.h"
#include "find/frm_export.h"
#include "find/frm_select_all.h"
#include "common/criteria.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/document_lists.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTableWidget>

namespace {

constexpr qint32 kLong = 1234567890;
constexpr qint32 kTail = 234567890;   // its last nine digits

} // namespace

// Two documents whose numbers differ only by the leading 1 share a folder, each with one entry, a
// file and an original copy. A number cut to nine digits would thus hit a real document, and the
// checks would show it.
class TenDigitNumbers : public FoundSetTest {
protected:
    void prepare() override
    {
        FoundSetTest::prepare();
        m_folder = m_inst.path("data");
        QDir().mkpath(m_folder);
        addStoredDocument(kTail, m_folder, 1, true);
        addStoredDocument(kLong, m_folder, 1, true);
    }
    // The found set of a search for one image number.
    static void searchImage(qint32 image)
    {
        // Call this before the window is made: the lists are already filled when a case first
        // looks at them.
        mdlCommon::Criteria c;
        QString column = "Info.Image #", value = QString::number(image);
        mdlCommon::AddToQry(c, column, value, true);
        g.FindCriteria = c;
    }
    // Only the document of ten digits went, rows and files; the other is untouched.
    void expectOnlyTheLongOneDeleted()
    {
        EXPECT_EQ(imageRow(kLong), "-");
        EXPECT_EQ(entryCount(kLong), 0);
        EXPECT_NE(imageRow(kTail), "-");
        EXPECT_EQ(entryCount(kTail), 1);
        // The whole folder is compared, so a file of the long number left behind fails as much as
        // a missing one of the short number.
        EXPECT_EQ(filesIn(m_folder), QStringList({orName(kTail), trName(kTail)}));
    }

    QString m_folder;
};
QUORVA_BOTH_ENGINES(TenDigitNumbers);

// No search is set, so both documents are listed. As text, 1234567890 would sort before 234567890;
// the shorter number coming first shows that the order is by value.
TEST_P(TenDigitNumbers, TheListsShowEveryDigitInNumberOrder)
{
    frmDelete* w = open<frmDelete>("frmDelete");
    ASSERT_TRUE(w);
    ASSERT_EQ(w->lstImages->count(), 2);
    EXPECT_TRUE(w->lstImages->item(0)->text().startsWith("234567890 "));
    EXPECT_TRUE(w->lstImages->item(1)->text().startsWith("1234567890 "));
    EXPECT_EQ(mdlDataAccess::ListedImageNumber(w->lstImages->item(0)), kTail);
    EXPECT_EQ(mdlDataAccess::ListedImageNumber(w->lstImages->item(1)), kLong);

    auto* e = new frmExport();
    ASSERT_EQ(e->lstImages->count(), 2);
    EXPECT_EQ(mdlDataAccess::ListedImageNumber(e->lstImages->item(0)), kTail);
    EXPECT_EQ(mdlDataAccess::ListedImageNumber(e->lstImages->item(1)), kLong);
    delete e;
}

TEST_P(TenDigitNumbers, TheDeleteWindowDeletesTheDocumentItListed)
{
    searchImage(kLong);
    frmDelete* w = open<frmDelete>("frmDelete");
    ASSERT_TRUE(w);
    ScriptedPrompter boxes;
    w->cmdDelete_Click();
    settle();
    expectOnlyTheLongOneDeleted();
}

TEST_P(TenDigitNumbers, TheChooserDeletesTheDocumentItListed)
{
    searchImage(kLong);
    auto* w = open<frmSelectAll>("frmSelectAll");
    ASSERT_TRUE(w);
    ASSERT_EQ(w->grdImages->rowCount(), 1);
    EXPECT_EQ(w->grdImages->item(0, 5)->text(), "1234567890");
    ScriptedPrompter boxes;
    // The answer must be queued before the click, as the box comes up inside cmdDelete_Click.
    boxes.queue(ui::vbOK);
    w->cmdDelete_Click();
    settle();
    expectOnlyTheLongOneDeleted();
}

TEST_P(TenDigitNumbers, TheChooserQueuesTheDocumentItListed)
{
    searchImage(kLong);
    auto* w = open<frmSelectAll>("frmSelectAll");
    ASSERT_TRUE(w);
    ScriptedPrompter boxes;
    w->cmdEmail_Click();
    settle();
    const QString queued = mdlCommon::GetIni(g.IniFile, "Info", "EmailFiles");
    EXPECT_TRUE(queued.contains(trName(kLong))) << queued.toStdString();
    // The two names cannot be mistaken for each other: TR234567890.TIF is not part of
    // TR1234567890.TIF, because its TR stands right before the 2.
    EXPECT_FALSE(queued.contains(trName(kTail))) << queued.toStdString();
}

TEST_P(TenDigitNumbers, ExportWritesTheDocumentItListed)
{
    searchImage(kLong);
    const QString out = m_inst.path("export");
    QDir().mkpath(out);
    // If the window is deleted by the time settle() returns, the QPointer is null and the delete
    // at the end does nothing.
    QPointer<frmExport> w = new frmExport();
    w->txtExportDir->setText(out);
    ScriptedPrompter boxes;
    w->cmdExport_Click();
    settle();
    const QByteArray lines = Installation::readFile(out + "/QUORVA.EXP");
    EXPECT_TRUE(lines.startsWith("\"IMG\",1234567890,")) << lines.toStdString();
    // The leading comma matters: without it the search would also match the tail of 1234567890 and
    // fail a correct export.
    EXPECT_FALSE(lines.contains(",234567890,")) << lines.toStdString();
    // filesIn sorts by character, hence the OR copy, then QUORVA.EXP, then the TR file.
    EXPECT_EQ(filesIn(out), QStringList({orName(kLong), "QUORVA.EXP", trName(kLong)}));
    delete w;
}
