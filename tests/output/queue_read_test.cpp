// The fax and e-mail dialogs on a queue that cannot be read: no dialog takes it for an empty one.

#include "common/messages.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "output/frm_email.h"
#include "output/frm_fax.h"
#include "tests/output/fax_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>

#include <pwd.h>
#include <unistd.h>

namespace {

class QueueReadTest : public FaxTest {
protected:
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FaxTest::TearDown();
    }
};

// The settings file reached through a link of another user while the object lives: its opening
// for reading is refused, as a share may refuse it.
class RefusedLink {
public:
    explicit RefusedLink(const QString& file) : m_file(file), m_real(file + ".real")
    {
        const passwd* nobody = getpwnam("nobody");
        m_ok = nobody && QFile::rename(m_file, m_real) && QFile::link(m_real, m_file)
            && lchown(QFile::encodeName(m_file).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
    }
    ~RefusedLink()
    {
        if (QFileInfo(m_real).exists()) {
            QFile::remove(m_file);
            QFile::rename(m_real, m_file);
        }
    }
    bool ok() const { return m_ok; }

private:
    QString m_file, m_real;
    bool m_ok = false;
};

} // namespace

// A queue whose file cannot be read is told in a box and the status line, naming the file and
// why; the queue, send and clear buttons are off, and the stored queue stays as it was.
TEST_F(QueueReadTest, AQueueThatCannotBeReadIsToldAndNeitherQueuedSentNorCleared)
{
    const QString doc = makeDocument("TR000003.TIF", 1);
    const struct {
        const char* job;
        std::function<QDialog*(QPushButton*&, output::QueueControls*&)> open;
    } cases[] = {
        {"Email", [](QPushButton*& send, output::QueueControls*& q) {
             auto* f = new quorva::frmEmail;
             send = f->cmdEmail;
             q = f;
             return static_cast<QDialog*>(f);
         }},
        {"Fax", [](QPushButton*& send, output::QueueControls*& q) {
             auto* f = new output::frmFax;
             send = f->cmdFax;
             q = f;
             return static_cast<QDialog*>(f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        const QString job = c.job, stored = doc + ";All";
        setIni("Info", job + "Files", stored);
        setIni("Info", job + "Messages", "\"DSO-1\"");
        const QString messages = mdlCommon::GetIni(g.IniFile, "Info", job + "Messages");
        g.CurImagePath = doc;
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        QPointer<QDialog> f;
        QPushButton* send = nullptr;
        output::QueueControls* q = nullptr;
        {
            RefusedLink refused(g.IniFile);
            ASSERT_TRUE(refused.ok()) << "the settings file could not be put behind another user's link";
            f = c.open(send, q);
        }
        const QString named = "The " + job.toLower() + " queue of " + g.IniFile + " cannot be read: ";
        ASSERT_FALSE(boxes.seen().isEmpty());
        EXPECT_TRUE(boxes.seen()[0].text.startsWith(named)) << boxes.seen()[0].text.toStdString();
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbOKOnly);
        EXPECT_TRUE(q->txtStatus->text().startsWith(named)) << q->txtStatus->text().toStdString();
        EXPECT_FALSE(q->cmdQueue->isEnabled());
        EXPECT_FALSE(q->cmdClear->isEnabled());
        EXPECT_FALSE(send->isEnabled());
        EXPECT_TRUE(q->cmdCancel->isEnabled());
        // Even clicked, a button that is off writes nothing.
        for (QPushButton* b : {q->cmdQueue, q->cmdClear, send})
            b->click();
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", job + "Files"), stored);
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", job + "Messages"), messages);
        if (f)
            f->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g.CurImagePath.clear();
    }
}
