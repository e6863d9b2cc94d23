// The e-mail settings test window against the SMTP sinks.

#include "tests/output/mail_support.h"
#include "common/process_state.h"
#include "common/scrambler.h"
#include "common/settings_file.h"
#include "common/trace.h"
#include "common/trace_switch.h"
#include "output/frm_etest.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the test mail window by filling its boxes and clicking Send, then checks its status text,
// the mail the sink received and the settings it leaves in the ini file. Server and login come
// from the ini, so each test sets them before the click. A ScriptedPrompter has to be in scope
// around a send, with an answer queued where a failure will show a box.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

using EmailTest = MailSinkTest;

// Sends the test mail to an address of its own; what the sink received for that address.
QList<Received> sendToNewAddress(frmEtest& f, const QString& maildir)
{
    // The address is made anew for each call, so the mail can be told from others in the same
    // maildir. Spaces are removed because an unquoted address cannot contain them.
    const QString to = uniqueSubject("ann").remove(' ') + "@example.test";
    f.txtTAddress->setText(to);
    {
        ScriptedPrompter boxes;
        f.cmdSend->click();
    }
    return receivedWhere(maildir, [&](const Received& r) { return r.headers.value("x-rcptto") == to; });
}

} // namespace

TEST_F(OutputTest, TheTestWindowRemembersItsOwnAddresses)
{
    setIni("Email", "TestFromName", "Pat");
    setIni("Email", "TestFromAddress", "pat@example.test");
    setIni("Email", "TestToName", "Ann");
    setIni("Email", "TestToAddress", "ann@example.test");
    // This key belongs to the dialog and differs from TestFromName, so the checks after closing
    // can show that the window leaves it alone.
    setIni("Email", "From Name", "Dialog sender");
    QPointer<frmEtest> f = new frmEtest;
    EXPECT_EQ(f->windowTitle(), "Test Email Settings");
    EXPECT_EQ(f->lblFName->text(), "From Name:");
    EXPECT_EQ(f->lblFAddress->text(), "From Email Address:");
    EXPECT_EQ(f->lblTName->text(), "To Name:");
    EXPECT_EQ(f->lblTAddress->text(), "To Email Address:");
    EXPECT_EQ(f->cmdSend->text(), "&Send");
    EXPECT_EQ(f->txtFName->text(), "Pat");
    EXPECT_EQ(f->txtFAddress->text(), "pat@example.test");
    EXPECT_EQ(f->txtTName->text(), "Ann");
    EXPECT_EQ(f->txtTAddress->text(), "ann@example.test");
    // Only the To boxes change, so the ini must end up with Bob beside the untouched Pat.
    f->txtTName->setText("Bob");
    f->txtTAddress->setText("bob@example.test");
    f->show();
    f->close();
    // Closing only schedules the deletion, and no event loop runs here to carry it out. Without
    // this call the pointer would not be null yet.
    flushDeletes();
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Email", "TestToName"), "Bob");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Email", "TestToAddress"), "bob@example.test");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Email", "TestFromName"), "Pat");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Email", "From Name"), "Dialog sender");   // the dialog's own
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Email", "To Name"), "");
}

TEST_F(EmailTest, AGoodServerEmptiesTheStatusAFailingOneExplainsItself)
{
    frmEtest f;
    f.txtFName->setText("Pat");
    f.txtFAddress->setText("scanner@example.test");
    f.txtTName->setText("Ann");
    // Old text is put in first, so an empty status after the send proves that success clears it.
    f.txtStatus->setPlainText("from the last test");
    const QList<Received> got = sendToNewAddress(f, maildir);
    EXPECT_EQ(f.txtStatus->toPlainText(), "");
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].headers.value("subject").startsWith("Test Message from Quorva - "));
    EXPECT_TRUE(got[0].raw.contains("This is a test message from Quorva to determine if the Email settings are correct."));
    EXPECT_TRUE(got[0].attachments.isEmpty());

    const QString tls = qEnvironmentVariable("QUORVA_TEST_SMTP_TLS");
    // Each row breaks one thing. The plain sink that has just accepted a mail without a login
    // fails once authentication is SMTP, with a text that names STARTTLS.
    struct {
        const char* what;
        QString hostPort, authentication, user, password;
        const char* expected;   // a piece of the failure text
    } cases[] = {
        {"refused connection", "127.0.0.1:" + QString::number(closedPort()), "None", "", "", "connect"},
        {"no recipient", smtp, "None", "", "", "Error, no recipient"},
        {"TLS refused", smtp, "SMTP", "quorva", "pw", "STARTTLS"},
        {"bad credentials", tls, "SMTP", qEnvironmentVariable("QUORVA_TEST_SMTP_TLS_USER"), "wrong-password",
         "Login denied"},
    };
    setIni("Email", "CAFile", qEnvironmentVariable("QUORVA_TEST_SMTP_TLS_CA"));
    for (const auto& c : cases) {
        // Only the bad credentials row uses the TLS address, so the other three still run when
        // that variable is unset.
        if (c.hostPort.isEmpty())
            continue;   // no TLS sink
        useServer(c.hostPort, c.authentication);
        setIni("Email", "User", c.user);
        setIni("Email", "Password", mdlCommon::Encrypt(c.password));
        // An empty To box is the fault under test in one row; the others need a recipient so that
        // the connection or the login is what fails.
        f.txtTAddress->setText(QString(c.what) == "no recipient" ? "" : "ann@example.test");
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f.cmdSend->click();
        EXPECT_TRUE(f.txtStatus->toPlainText().contains(c.expected, Qt::CaseInsensitive))
            << c.what << ": " << f.txtStatus->toPlainText().toStdString();
        // The box text may use CRLF while a QPlainTextEdit returns bare line feeds, so the line
        // ends are made equal before comparing.
        EXPECT_EQ(QString(boxes.onlyText()).replace("\r\n", "\n"), f.txtStatus->toPlainText()) << c.what;
    }
}

// The settings dialog's check box decides, applied or not; the password never shows in the trace.
TEST_F(EmailTest, TheOwnersCheckBoxChoosesTheWayAndThePasswordStaysOutOfTheTrace)
{
    QWidget owner;
    owner.setObjectName("frmInfo");
    // The form is handed only the owner, so the check box is made its child and both carry object
    // names to be found by.
    auto* chkEmailClient = new QCheckBox(&owner);
    chkEmailClient->setObjectName("chkEmailClient");
    const QByteArray path = qgetenv("PATH");
    // With no programs on the path, the mail client way ends in a message naming xdg-email, which
    // shows that this way was taken without opening anything.
    qputenv("PATH", inst.path("no-programs").toLocal8Bit());

    // The stored setting says the opposite of the check box here, and again in the SMTP half, so
    // each result shows which of the two decides.
    setIni("Email", "EmailClient", "False");
    chkEmailClient->setChecked(true);
    // The owner on the stack deletes the form as its child, also when the test skips halfway.
    auto* f = new frmEtest(&owner);
    f->txtTAddress->setText("ann@example.test");
    {
        ScriptedPrompter boxes;
        f->cmdSend->click();
    }
    EXPECT_EQ(f->txtStatus->toPlainText(), "The mail program xdg-email was not found.");
    qputenv("PATH", path);

    // Unchecked: over SMTP, logging in over TLS, with tracing on.
    const QString tls = qEnvironmentVariable("QUORVA_TEST_SMTP_TLS");
    // The mail client half has been checked by now; only the login over TLS is skipped.
    if (tls.isEmpty())
        GTEST_SKIP() << "no TLS SMTP sink: start it with tools/services (QUORVA_TEST_SMTP_TLS)";
    const QString password = qEnvironmentVariable("QUORVA_TEST_SMTP_TLS_PASSWORD");
    setIni("Email", "EmailClient", "True");
    chkEmailClient->setChecked(false);
    useServer(tls, "SMTP");
    setIni("Email", "CAFile", qEnvironmentVariable("QUORVA_TEST_SMTP_TLS_CA"));
    setIni("Email", "User", qEnvironmentVariable("QUORVA_TEST_SMTP_TLS_USER"));
    setIni("Email", "Password", mdlCommon::Encrypt(password));
    const QString trace = inst.path("trace.log");
    ASSERT_TRUE(mdlCommon::OpenTrace(trace));
    g.TraceOn = true;
    {
        ScriptedPrompter boxes;
        f->cmdSend->click();
    }
    g.TraceOn = false;
    // The trace is closed before it is read back, so that nothing is still waiting to be written.
    mdlCommon::CloseTrace();
    EXPECT_EQ(f->txtStatus->toPlainText(), "");
    const QByteArray traced = Installation::readFile(trace);
    // These two names prove that the send was traced. Without them the password checks below would
    // also pass on an empty file.
    EXPECT_TRUE(traced.contains("cmdSend_Click"));
    EXPECT_TRUE(traced.contains("UseServer"));
    EXPECT_FALSE(traced.contains(password.toUtf8()));
    // The encrypted form is searched for too, since that is what the ini holds and the form reads.
    EXPECT_FALSE(traced.contains(mdlCommon::Encrypt(password).toUtf8()));
    ScriptedPrompter boxes;
    f->close();
}

// Server, port and no login, as the e-mail tab offers them: the test window's From address sends.
TEST_F(EmailTest, WithoutALoginTheTestWindowsFromAddressSends)
{
    // With both the sender address and the user empty, the window's own From box is the one source
    // of a sender left, for the envelope and the header alike.
    setIni("Email", "SenderAddress", "");
    setIni("Email", "User", "");
    frmEtest f;
    f.txtFName->setText("Pat");
    f.txtFAddress->setText("pat@works.example");
    const QList<Received> got = sendToNewAddress(f, maildir);
    EXPECT_EQ(f.txtStatus->toPlainText(), "");
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].headers.value("x-mailfrom"), "pat@works.example");
    EXPECT_EQ(got[0].headers.value("from"), "\"Pat\" <pat@works.example>");
}

// The box a refusal names takes the cursor, whichever control sent the test: the To address when
// none is given, the From address when there is no sender at all.
TEST_F(EmailTest, TheCursorGoesToTheBoxTheRefusalNames)
{
    setIni("Email", "SenderAddress", "");
    setIni("Email", "User", "");
    struct Case {
        const char* from;
        const char* to;
        const char* named;
    };
    // Each row leaves one address empty and expects the focus in that very box.
    for (const Case& c : {Case{"pat@works.example", "", "txtTAddress"}, Case{"", "ann@example.test", "txtFAddress"}}) {
        SCOPED_TRACE(c.named);
        frmEtest f;
        f.show();
        QApplication::setActiveWindow(&f);
        f.txtFAddress->setText(c.from);
        f.txtTAddress->setText(c.to);
        // The focus starts in a box that neither row names, so the check passes only if the
        // refusal moved it.
        f.txtFName->setFocus();
        {
            ScriptedPrompter boxes;
            boxes.queue(ui::vbOK);
            f.cmdSend->click();
            ASSERT_EQ(boxes.seen().size(), 1);
        }
        EXPECT_NE(f.txtStatus->toPlainText(), "");
        const QWidget* focus = QApplication::focusWidget();
        // No widget may have the focus at all; the substitute text then fails the comparison
        // instead of a null pointer being read.
        EXPECT_EQ(focus ? focus->objectName().toStdString() : "no focus", c.named);
        ScriptedPrompter boxes;
        f.close();
    }
}
