// The e-mail dialog against the SMTP sink: its layout, the queue it keeps, and what it sends.

#include "tests/output/mail_support.h"
#include "tests/support/captions.h"
#include "common/form_registry.h"
#include "common/messages.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "output/frm_email.h"
#include "tests/support/second_press.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using quorva::frmEmail;

namespace {

// A closed dialog is deleted through a deferred-delete event, which Qt holds back until control
// returns to an event loop. The tests seldom get there, so this delivers the pending deletions at
// once. Pointers to a closed dialog are dangling afterwards, unless they are QPointers.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Points the dialog's settings at the SMTP sink named by two environment variables and looks up
// what arrived there. The subject member ties the two together: open() gives each dialog a subject
// of its own, and sent() counts only mail bearing the latest one, so loops and repeated sends
// don't see each other's mail.
class EmailDialog : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        smtp = qEnvironmentVariable("QUORVA_TEST_SMTP");
        maildir = qEnvironmentVariable("QUORVA_TEST_MAILDIR");
        // The variable has the form host:port, so "host:2525" gives the server "host" and the port
        // "2525". Unset, both become empty, and the tests that send are skipped.
        setIni("Email", "EmailServer", smtp.section(':', 0, 0));
        setIni("Email", "ServerPort", smtp.section(':', 1));
        setIni("Email", "SenderAddress", "scans@example.test");
        // Both choices start switched off, so a test that wants output copies has to ask for them.
        setIni("Info", "Annotate", "False");
        setIni("Info", "PDF", "False");
    }
    void TearDown() override
    {
        // Closes dialogs a test left open, for example after a failed ASSERT. Closing writes the
        // remembered fields to the settings, so it has to happen before the base class is torn
        // down.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmEmail")
                w->close();
        flushDeletes();
        OutputTest::TearDown();
    }
    bool haveSink() const { return !smtp.isEmpty(); }
    // Reads the settings file itself, so the tests see what was stored and not what a dialog holds
    // in memory.
    QString ini(const QString& section, const QString& key) const { return mdlCommon::GetIni(g.IniFile, section, key); }
    // The files string alternates path and pages; the messages string holds one entry per
    // document, in the same order. Call it before a dialog is built, as the dialog loads the queue
    // in its constructor.
    void queue(const QString& files, const QString& messages)
    {
        setIni("Info", "EmailFiles", files);
        setIni("Info", "EmailMessages", messages);
    }
    // A dialog, shown, with a recipient and a subject no other mail has.
    frmEmail* open()
    {
        // Not owned by the caller: the dialog deletes itself once closed. Tests that look at it
        // after a send or a close keep it in a QPointer.
        auto* f = new frmEmail;
        f->show();
        f->txtTo->setText("Buyer");
        f->txtToAddress->setText("buyer@example.test");
        subject = uniqueSubject("Reports");
        f->txtSubject->setText(subject);
        return f;
    }
    QList<Received> sent() const { return receivedWith(maildir, subject); }

    QString smtp, maildir, subject;
};

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would run on. The caller's semicolon ends the statement.
#define NEED_SINK()                                                                                    \
    if (!haveSink())                                                                                   \
    GTEST_SKIP() << "no SMTP sink: start it with tools/services (QUORVA_TEST_SMTP)"

} // namespace

// The three cases cover an empty queue, one document and several, with and without header lines,
// and with and without a current document.
TEST_F(EmailDialog, LoadsItsFieldsTheQueueAndItsWidth)
{
    const QString doc = makeDocument("TR000001.TIF", 1);
    struct {
        bool addMessage;
        QString files, current, defaultPages;
        int width, statusWidth;
        QString status, pages;
    } cases[] = {
        {true, "", doc, "", 11400, 11400, "", "All"},
        {false, doc + ";All", doc, "1", 6825, 6735, "There is 1 file queued to email", "1"},
        {false, doc + ";All;" + doc + ";1;" + doc + ";2", "", "All", 6825, 6735, "There are 3 files queued to email", ""},
    };
    setIni("Email", "To Name", "Ann");
    setIni("Email", "To Address", "ann@example.test");
    setIni("Email", "To Company", "Acme");
    setIni("Email", "From Name", "Pat");
    setIni("Email", "From Address", "pat@example.test");
    setIni("Email", "Subject", "Your reports");
    for (const auto& c : cases) {
        g.AddMessageOn = c.addMessage;
        g.CurImagePath = c.current;
        g.DefaultPages = c.defaultPages;
        // The two choices are always set to opposite values, so mixed-up check boxes would show.
        // The settings file says False for both, so a ticked box can only come from g.
        g.AnnotateOn = c.addMessage;
        g.PDF = !c.addMessage;
        queue(c.files, "");
        frmEmail f;
        // The expected sizes are in fifteenths of a pixel: 11400 is 760 pixels, 6825 is 455 and
        // 5205 is 347.
        EXPECT_EQ(f.width() * 15, c.width);
        EXPECT_EQ(f.height() * 15, 5205);
        EXPECT_EQ(f.txtStatus->width() * 15, c.statusWidth);
        // The status counts documents, not fields: the third queue has six fields, which make
        // three files. An empty queue shows no text at all.
        EXPECT_EQ(f.txtStatus->text(), c.status);
        // An empty default becomes "All". Without a current document the box stays blank, even
        // when a default is set, and both it and the Queue button are disabled.
        EXPECT_EQ(f.txtPages->text(), c.pages);
        EXPECT_EQ(f.txtPages->isEnabled(), !c.current.isEmpty());
        EXPECT_EQ(f.cmdQueue->isEnabled(), !c.current.isEmpty());
        EXPECT_EQ(f.chkAnnotate->isChecked(), c.addMessage);
        EXPECT_EQ(f.chkPDF->isChecked(), !c.addMessage);
        // Without header lines the header column lies outside the window.
        EXPECT_EQ(f.txtOrder->geometry().left() < f.width(), c.addMessage);
        // The dialog is never shown here, so isVisible() would be false for every control.
        // isVisibleTo() asks whether the control would appear if the dialog did.
        EXPECT_EQ(f.lblTag->isVisibleTo(&f), c.addMessage);
        EXPECT_TRUE(ControlsOutside(&f).isEmpty()) << ControlsOutside(&f).join('\n').toStdString();
        // Tab goes down the recipient rows, then down the header column
        EXPECT_EQ(TabStops(&f), QStringList({"txtTo", "txtToAddress", "txtComp", "txtFrom", "txtFromAddress", "txtSubject",
                                             "txtMessage", "txtPages", "chkAnnotate", "chkPDF", "txtOrder", "txtCustPO",
                                             "txtInvoice", "txtLineNum", "txtPartDesc", "txtQuantity", "txtHeat", "txtTag",
                                             "cmdEmail", "cmdFind", "cmdQueue", "cmdClear", "cmdCancel"}));
        // Opening the dialog does not add the current document to the queue.
        EXPECT_EQ(f.WorkingFiles(), c.files);
        EXPECT_EQ(f.txtTo->text(), "Ann");
        EXPECT_EQ(f.txtToAddress->text(), "ann@example.test");
        EXPECT_EQ(f.txtComp->text(), "Acme");
        EXPECT_EQ(f.txtFrom->text(), "Pat");
        EXPECT_EQ(f.txtFromAddress->text(), "pat@example.test");
        EXPECT_EQ(f.txtSubject->text(), "Your reports");
    }
}

TEST_F(EmailDialog, EveryCloseWritesTheRememberedFields)
{
    // Queue is enabled only with a current document, and a click on a disabled button would do
    // nothing.
    g.CurImagePath = makeDocument("TR000002.TIF", 1);
    const std::pair<const char*, std::function<void(frmEmail*)>> ways[] = {
        {"Cancel", [](frmEmail* f) { f->cmdCancel->click(); }},
        {"close button", [](frmEmail* f) { f->close(); }},
        {"Escape", [](frmEmail* f) { QTest::keyClick(f, Qt::Key_Escape); }},
        {"Queue", [](frmEmail* f) { f->cmdQueue->click(); }},
        {"Clear", [](frmEmail* f) { f->cmdClear->click(); }},
    };
    int n = 0;
    for (const auto& [what, way] : ways) {
        QPointer<frmEmail> f = new frmEmail;
        f->show();
        // Each pass types values of its own, so what an earlier way of closing stored cannot
        // satisfy the checks of a later one.
        const QString tag = QString::number(++n);
        f->txtTo->setText("To " + tag);
        f->txtToAddress->setText("to" + tag + "@example.test");
        f->txtComp->setText("Company " + tag);
        f->txtFrom->setText("From " + tag);
        f->txtFromAddress->setText("from" + tag + "@example.test");
        f->txtSubject->setText("Subject " + tag);
        way(f);
        flushDeletes();
        // Every way, Queue and Clear included, ends in the dialog being closed and deleted.
        EXPECT_TRUE(f.isNull()) << what;
        EXPECT_EQ(ini("Email", "To Name"), "To " + tag) << what;
        EXPECT_EQ(ini("Email", "To Address"), "to" + tag + "@example.test") << what;
        EXPECT_EQ(ini("Email", "To Company"), "Company " + tag) << what;
        EXPECT_EQ(ini("Email", "From Name"), "From " + tag) << what;
        EXPECT_EQ(ini("Email", "From Address"), "from" + tag + "@example.test") << what;
        EXPECT_EQ(ini("Email", "Subject"), "Subject " + tag) << what;
    }
}

TEST_F(EmailDialog, QueueAddsTheDocumentWithItsHeaderValuesAndClearEmptiesIt)
{
    const QString doc = makeDocument("TR000003.TIF", 2);
    g.CurImagePath = doc;
    g.AddMessageOn = true;
    setIni("Info", "Annotate", "False");
    for (const char* pages : {"1,2", "all"}) {
        // A new dialog per pass: the second one has to load what the first stored and append to
        // it, not start afresh.
        frmEmail* f = open();
        f->txtPages->setText(pages);
        f->txtOrder->setText("SO-1;A");   // a semicolon reaches the queue as a comma
        f->txtHeat->setText("H\"7");
        f->chkPDF->setChecked(true);
        f->cmdQueue->click();
        flushDeletes();
    }
    // Pages are tidied before they are stored: "all" is queued as "All".
    EXPECT_EQ(ini("Info", "EmailFiles"), doc + ";1,2;" + doc + ";All");
    // Semicolons part the documents and a double quote opens a field, so neither may survive
    // inside a value. "SO-1;A" is stored as "SO-1,A", and the quote in the heat becomes two
    // apostrophes.
    EXPECT_EQ(ini("Info", "EmailMessages"), "\"DSO-1,A\"HH''7;\"DSO-1,A\"HH''7");
    // Queue leaves the job's choices in force for the next dialog.
    EXPECT_TRUE(g.PDF);
    frmEmail* again = open();
    EXPECT_EQ(again->txtStatus->text(), "There are 2 files queued to email");
    EXPECT_TRUE(again->chkPDF->isChecked());
    ScriptedPrompter boxes;   // no question
    again->cmdClear->click();
    flushDeletes();
    EXPECT_EQ(ini("Info", "EmailFiles"), "");
    EXPECT_EQ(ini("Info", "EmailMessages"), "");
}

TEST_F(EmailDialog, PagesAreAllOrNumbersAndCommas)
{
    g.CurImagePath = makeDocument("TR000004.TIF", 1);
    struct {
        QString typed, after;
        bool warned;
    } cases[] = {{"all", "All", false}, {"", "All", false}, {"1,3", "1,3", false}, {"1;2", "All", true},
                 {"2-3", "All", true}};
    frmEmail f;
    for (const auto& c : cases) {
        ScriptedPrompter boxes;
        if (c.warned)
            boxes.queue(ui::vbOK);
        // Setting the text from code doesn't run the check, so the validation is called directly
        // on the next line.
        f.txtPages->setText(c.typed);
        f.txtPages_Validate();
        // Anything refused falls back to "All". An empty box does too, but without a warning.
        // Ranges such as "2-3" are not understood, and a semicolon would break the queue's own
        // format.
        EXPECT_EQ(f.txtPages->text(), c.after) << c.typed.toStdString();
        ASSERT_EQ(boxes.seen().size(), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_EQ(boxes.seen()[0].title, "Invalid Pages");
            EXPECT_EQ(boxes.seen()[0].text, "Pages must be 'All' or in the form 'n,m,l'");
            EXPECT_EQ(boxes.seen()[0].style, ui::vbExclamation);
        }
    }
}

// The stored files go as they are unless something asks for output copies; copies are deleted
// after the send.
TEST_F(EmailDialog, CopiesAreMadeOnlyWhenAskedFor)
{
    NEED_SINK();
    const QString doc = makeDocument("TR000010.TIF", 2);
    // Set for every row, to show that the text alone asks for no copy; the mark in Authorization
    // decides.
    g.AuthorizationText = "Approved";
    struct {
        const char* what;
        QString pages, authorization;
        bool pdf, addMessage;
        // The prefix tells which file went out: TR is the stored document itself, TM an output
        // copy.
        QString attachment;
    } cases[] = {
        {"nothing asked", "All", "", false, false, "TR000010.TIF"},
        {"a mark that is neither S nor T", "All", "-", false, false, "TR000010.TIF"},
        {"some pages", "1", "", false, false, "TM000010_ 1.TIF"},
        {"PDF", "All", "", true, false, "TM000010_ 1.pdf"},
        {"authorization text", "All", "T", false, false, "TM000010_ 1.TIF"},
        // Only "S" and "T", as written, are burned in: anything else needs no copy.
        {"a mark in lower case", "All", "t", false, false, "TR000010.TIF"},
        {"two marks", "All", "ST", false, false, "TR000010.TIF"},
        {"header lines", "All", "", false, true, "TM000010_ 1.TIF"},
    };
    for (const auto& c : cases) {
        g.CurImagePath = doc;
        g.Authorization = c.authorization;
        g.AddMessageOn = c.addMessage;
        frmEmail* f = open();
        f->txtPages->setText(c.pages);
        // The choice is made on the dialog, not in g, as a user would make it.
        f->chkPDF->setChecked(c.pdf);
        ScriptedPrompter boxes;
        f->cmdEmail->click();
        flushDeletes();
        const QList<Received> got = sent();
        ASSERT_EQ(got.size(), 1) << c.what;
        EXPECT_EQ(got[0].attachmentOrder, QStringList{c.attachment}) << c.what;
        // A stored document has to arrive byte for byte. A copy is checked by its name only.
        if (c.attachment.startsWith("TR"))
            EXPECT_EQ(got[0].attachments.value(c.attachment), Installation::readFile(doc)) << c.what;
        EXPECT_EQ(outputFiles(), QStringList{}) << c.what;
        EXPECT_FALSE(g.PDF) << c.what;   // the job's choice is over
    }
}

// With a current document and a queue, the answer decides what goes and what the queue keeps.
TEST_F(EmailDialog, TheQuestionAboutTheQueue)
{
    NEED_SINK();
    const QString one = makeDocument("TR000021.TIF", 1);
    const QString two = makeDocument("TR000022.TIF", 1);
    const QString current = makeDocument("TR000023.TIF", 1);
    const QString files = one + ";All;" + two + ";All";
    struct {
        int answer;
        QStringList attachments;
        // "No" sends the current document alone and still empties the queue. Only "Cancel" keeps
        // it, header values included.
        QString filesAfter;
        bool sent;
    } cases[] = {
        {ui::vbYes, {"TM000021_ 1.TIF", "TM000022_ 2.TIF", "TM000023_ 3.TIF"}, "", true},
        {ui::vbNo, {"TM000023_ 1.TIF"}, "", true},
        {ui::vbCancel, {}, files, false},
    };
    for (const auto& c : cases) {
        // Filled again on every pass, because the answers that send leave the queue empty.
        queue(files, "\"HH1;\"HH2");
        g.CurImagePath = current;
        QPointer<frmEmail> f = open();
        f->chkAnnotate->setChecked(true);   // asks for copies; restored from the settings after every way out
        ScriptedPrompter boxes;
        boxes.queue(c.answer);
        f->cmdEmail->click();
        flushDeletes();
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].title, "Email Queued Images?");
        EXPECT_EQ(boxes.seen()[0].text,
                  "There are other images queued up to email. Hit 'Yes' to email these images along with the "
                  "current one, 'No' to only email the current image, or 'Cancel' to end without emailing");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbYesNoCancel | ui::vbQuestion);
        const QList<Received> got = sent();
        ASSERT_EQ(got.size(), c.sent ? 1 : 0);
        // The current document goes last and is numbered after the queued ones: it is "_ 3" behind
        // two queued files and "_ 1" when it goes alone.
        if (c.sent)
            EXPECT_EQ(got[0].attachmentOrder, c.attachments);
        EXPECT_EQ(ini("Info", "EmailFiles"), c.filesAfter);
        EXPECT_EQ(ini("Info", "EmailMessages"), c.sent ? QString() : QString("\"HH1;\"HH2"));
        // Cancelling the question closes the dialog too; it does not return the user to it.
        EXPECT_TRUE(f.isNull());
        // The box was ticked, yet g ends at the stored setting, which SetUp made False.
        EXPECT_FALSE(g.AnnotateOn);
    }
}

// Opened for the queue alone: no question, exactly the queued documents, each with the header
// values stored for it.
TEST_F(EmailDialog, WithoutACurrentDocumentTheQueueGoesAlone)
{
    NEED_SINK();
    const QString one = makeDocument("TR000031.TIF", 1);
    const QString two = makeDocument("TR000032.TIF", 1);
    // Header lines force output copies, hence the TM names below.
    g.AddMessageOn = true;
    queue(one + ";All;" + two + ";All", "\"HHeat-1;\"HHeat-2");
    frmEmail* f = open();
    // No answer is scripted, as no question is expected.
    ScriptedPrompter boxes;
    f->cmdEmail->click();
    flushDeletes();
    const QList<Received> got = sent();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].attachmentOrder, (QStringList{"TM000031_ 1.TIF", "TM000032_ 2.TIF"}));
    EXPECT_EQ(ini("Info", "EmailFiles"), "");

    // Nothing queued: the mail goes with no attachment.
    frmEmail* empty = open();
    empty->cmdEmail->click();
    flushDeletes();
    // open() has set a new subject, so only the second mail is counted here, not the first.
    ASSERT_EQ(sent().size(), 1);
    EXPECT_TRUE(sent()[0].attachmentOrder.isEmpty());
}

// The attachments stay a list on their way to the server: a ";" in the temporary folder's name
// breaks no mail.
TEST_F(EmailDialog, ASemicolonInTheTemporaryFolderBreaksNoMail)
{
    NEED_SINK();
    const QString one = makeDocument("TR000061.TIF", 1);
    // Changed after SetUp, so the new folder has to be created before any copy can be written to
    // it.
    g.TempDir = inst.path("temp;1");
    QDir().mkpath(g.TempDir);
    // Without header lines the stored file itself would be attached, and the temporary folder's
    // path would never come into play.
    g.AddMessageOn = true;
    queue(one + ";All", "\"HHeat-1");
    frmEmail* f = open();
    ScriptedPrompter boxes;
    f->cmdEmail->click();
    flushDeletes();
    const QList<Received> got = sent();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].attachmentOrder, QStringList{"TM000061_ 1.TIF"});
    EXPECT_EQ(ini("Info", "EmailFiles"), "");
}

// The queue is cleared only by a mail that went out.
// After a failed send the dialog stays as the user left it, with the queue as it was; sent again
// once the setting is mended, it carries every document once.
TEST_F(EmailDialog, AFailedSendKeepsTheDialogAndTheQueue)
{
    NEED_SINK();
    const QString queued = makeDocument("TR000041.TIF", 1);
    const QString current = makeDocument("TR000042.TIF", 1);
    const QString files = queued + ";All";
    g.PDF = false;

    // The server refuses the connection: its own box, no second one.
    setIni("Email", "ServerPort", QString::number(closedPort()));
    queue(files, "\"HH1");
    g.CurImagePath = current;
    QPointer<frmEmail> f = open();
    f->chkPDF->setChecked(true);   // copies are made, and deleted again
    f->txtMessage->setPlainText("First line\nSecond line");
    f->txtPages->setText("1");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);   // the queued one too
        boxes.queue(ui::vbOK);
        f->cmdEmail->click();
        flushDeletes();
        // Exactly two boxes: the question about the queue and the connection failure. A third
        // would mean that the dialog reported the same failure again.
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_TRUE(boxes.seen()[1].text.contains("connect", Qt::CaseInsensitive)) << boxes.seen()[1].text.toStdString();
    }
    ASSERT_FALSE(f.isNull());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->txtTo->text(), "Buyer");
    EXPECT_EQ(f->txtToAddress->text(), "buyer@example.test");
    EXPECT_EQ(f->txtSubject->text(), subject);
    EXPECT_EQ(f->txtMessage->toPlainText(), "First line\nSecond line");
    EXPECT_EQ(f->txtPages->text(), "1");
    EXPECT_TRUE(f->chkPDF->isChecked());
    // Only the beginning is compared, since the port differs from run to run.
    EXPECT_TRUE(f->txtStatus->text().startsWith("The mail was not sent: Sending by plain SMTP to 127.0.0.1:"))
        << f->txtStatus->text().toStdString();
    // The current document must not have slipped into the queue during the failed attempt, or the
    // next send would attach it twice.
    EXPECT_EQ(f->WorkingFiles(), files);
    EXPECT_EQ(ini("Info", "EmailFiles"), files);
    EXPECT_EQ(ini("Info", "EmailMessages"), "\"HH1");
    EXPECT_EQ(outputFiles(), QStringList{});
    // The job-wide choice is reset even after a failure, while the check box stays ticked. The
    // next send therefore has to take the choice from the box again.
    EXPECT_FALSE(g.PDF);

    // The mail client cannot be started: the dialog's own box; the dialog and the queue stay.
    setIni("Email", "EmailClient", "True");
    const QByteArray path = qgetenv("PATH");
    // The search path is replaced by a folder without programs, so that xdg-email cannot be found
    // even where it is installed.
    qputenv("PATH", inst.path("no-programs").toLocal8Bit());
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbYes);
        boxes.queue(ui::vbOK);
        f->cmdEmail->click();
        flushDeletes();
        // Restored before the first ASSERT, which could leave the test and let the changed path
        // reach later tests.
        qputenv("PATH", path);
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_EQ(boxes.seen()[1].text, "Your attempt to send mail failed for the following reason: \r\n"
                                        "The mail program xdg-email was not found.");
        EXPECT_EQ(boxes.seen()[1].style, ui::vbOKOnly);
    }
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f->txtMessage->toPlainText(), "First line\nSecond line");
    EXPECT_EQ(f->WorkingFiles(), files);
    EXPECT_EQ(ini("Info", "EmailFiles"), files);

    // Mended, the same dialog sends the queued document and the current one, once each, and
    // clears the queue.
    setIni("Email", "EmailClient", "");
    setIni("Email", "ServerPort", smtp.section(':', 1));
    ScriptedPrompter boxes;
    // Only the question needs an answer; a successful send shows no box of its own.
    boxes.queue(ui::vbYes);
    f->cmdEmail->click();
    flushDeletes();
    EXPECT_TRUE(f.isNull());
    const QList<Received> got = sent();
    ASSERT_EQ(got.size(), 1);
    // The .pdf names show that the box ticked before the two failures still counts.
    EXPECT_EQ(got[0].attachmentOrder, (QStringList{"TM000041_ 1.pdf", "TM000042_ 2.pdf"}));
    // Mail travels with CRLF line ends, so they are brought back to plain newlines before the body
    // is compared.
    EXPECT_TRUE(QByteArray(got[0].raw).replace("\r\n", "\n").contains("First line\nSecond line"));
    EXPECT_EQ(ini("Info", "EmailFiles"), "");
    EXPECT_EQ(ini("Info", "EmailMessages"), "");
}

// A queued document that cannot be copied is left out after its box, and the rest goes; when no
// copy at all can be made, nothing goes out and the queue stays.
TEST_F(EmailDialog, ACopyThatCannotBeMadeIsLeftOutAndTheRestIsSent)
{
    NEED_SINK();
    const QString good = makeDocument("TR000051.TIF", 1);
    const QString broken = inst.writeFile("docs/TR000052.TIF", "not an image");
    // A lone semicolon makes two empty header entries, one for each document.
    queue(good + ";All;" + broken + ";All", ";");
    QPointer<frmEmail> f = open();
    // PDF forces copies. Without it both stored files would be attached unread, and the broken one
    // would go unnoticed.
    f->chkPDF->setChecked(true);
    ScriptedPrompter boxes;
    boxes.allowDefaults();   // the copy's own failure box
    f->cmdEmail->click();
    flushDeletes();
    ASSERT_FALSE(boxes.seen().isEmpty());
    EXPECT_TRUE(boxes.seen()[0].text.contains("TR000052.TIF")) << boxes.seen()[0].text.toStdString();
    // the last word names what was left out of the mail that went
    EXPECT_EQ(boxes.seen().back().text, "The mail was sent without these documents, whose copies could not be made:\r" + broken);
    EXPECT_EQ(boxes.seen().back().title, "Email Test Report");
    const QList<Received> got = sent();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].attachmentOrder, QStringList{"TM000051_ 1.pdf"});
    // Once a mail has gone out the whole queue is cleared, including the document that was left
    // out; the closing box is what tells the user about it.
    EXPECT_EQ(ini("Info", "EmailFiles"), "");
    EXPECT_EQ(outputFiles(), QStringList{});
    EXPECT_FALSE(g.PDF);

    const QString files = broken + ";All";
    queue(files, ";");
    f = open();
    f->chkPDF->setChecked(true);
    boxes.clear();
    f->cmdEmail->click();
    flushDeletes();
    // Unlike the partial failure above, where the mail still went, nothing was sent here, so
    // dialog and queue both stay.
    ASSERT_FALSE(f.isNull());   // the dialog stays open
    EXPECT_EQ(f->txtStatus->text(), "Nothing was sent: the files to attach could not be made.");
    EXPECT_EQ(f->WorkingFiles(), files);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(ini("Info", "EmailFiles"), files);
    EXPECT_EQ(outputFiles(), QStringList{});
    EXPECT_FALSE(g.PDF);
}

TEST_F(EmailDialog, FindNameHandsOverToTheContactList)
{
    QPointer<QWidget> shown;
    // Registers a plain widget under the name the Find button opens, so the handover can be
    // watched without the real contact list. The factory writes to a local variable, so it must be
    // unregistered before the test ends.
    mdlCommon::RegisterForm("frmContactFM", [&shown] {
        auto* w = new QWidget;
        w->setObjectName("frmContactFM");
        shown = w;
        return w;
    });
    frmEmail* f = open();
    f->txtFrom->setText("Pat");
    QPointer<frmEmail> guard = f;
    f->cmdFind->click();
    flushDeletes();
    mdlCommon::UnregisterForm("frmContactFM");
    // Records which dialog asked for the contact list.
    EXPECT_EQ(g.ContactCaller, "Email");
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(shown->isVisible());
    // The widget has no parent, so the test deletes it itself.
    delete shown;
    EXPECT_TRUE(guard.isNull());
    // Find is one more way out of the dialog, and it too writes the remembered fields.
    EXPECT_EQ(ini("Email", "From Name"), "Pat");
}

// Reopened, the dialog shows the remembered recipient; a click into the box selects it, so that
// what the user types replaces it.
TEST_F(EmailDialog, TypingIntoARememberedFieldReplacesIt)
{
    setIni("Email", "To Address", "buyer@example.com");
    setIni("Email", "To Name", "Buyer");
    QPointer<frmEmail> f = new frmEmail;
    f->show();
    f->activateWindow();
    // Keyboard focus needs an active window; without one the hasFocus() check below would fail for
    // reasons unrelated to the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    EXPECT_EQ(f->txtToAddress->text(), "buyer@example.com");
    for (QLineEdit* box : {f->txtToAddress, f->txtTo}) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
        // Lets pending events run, so that any selection made after the click itself is in place
        // before the typing starts.
        QTest::qWait(20);
        ASSERT_TRUE(box->hasFocus());
        QTest::keyClicks(box, box == f->txtTo ? "Seller" : "seller@example.com");
    }
    EXPECT_EQ(f->txtToAddress->text(), "seller@example.com");
    EXPECT_EQ(f->txtTo->text(), "Seller");
    f->close();
    flushDeletes();
    EXPECT_EQ(ini("Email", "To Address"), "seller@example.com");
}

// Sending waits while the copies are made (events run between pages): a double click on Send,
// or a second click meanwhile, sends one mail.
TEST_F(EmailDialog, ASecondPressOnSendWhileItSendsSendsNothingMore)
{
    NEED_SINK();
    const QString doc = makeDocument("TR000012.TIF", 2);
    for (SecondPress second : {SecondPress::DoubleClick, SecondPress::Click}) {
        SCOPED_TRACE(describe(second));
        g.CurImagePath = doc;
        QPointer<frmEmail> f = open();
        f->txtPages->setText("1");   // some pages: a copy is made
        // Nothing is scripted: neither the first press nor the second may bring up a box.
        ScriptedPrompter boxes;
        clickWithSecondPress(f->cmdEmail, second);
        // Gives a second mail, if one were started, time to go out before the count is taken.
        QTest::qWait(50);
        flushDeletes();
        EXPECT_TRUE(f.isNull());
        EXPECT_TRUE(boxes.seen().isEmpty());
        // Both presses would send under the same subject, so a duplicate would be counted here.
        EXPECT_EQ(sent().size(), 1);
    }
}
