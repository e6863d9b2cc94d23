// Mail: SMTP against the sinks of tools/services, the mail client through stand-in programs.

#include "tests/output/mail_support.h"
#include "common/process_state.h"
#include "common/scrambler.h"
#include "output/frm_common.h"
#include "platform/mail/mail_programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

using namespace frmCommon;

namespace {

// Sends through UseServer with a fixed body and sender, so a test varies only the subject, the
// recipients and the files.
class MailServer : public MailSinkTest {
protected:
    QString send(const QString& subject, const QString& to, const QStringList& files = {})
    {
        // UseServer has to overwrite this on success too: a test that then finds "" knows the
        // status was really written.
        status = "unchanged";
        return UseServer(subject, "Body text", to, "Buyer", files, "scanner@example.test", "Quorva Scanner", status);
    }
    QString status;
};

} // namespace

TEST_F(MailServer, EveryRecipientGetsTheMessageWithItsAttachments)
{
    // Documents are attached only when they are read whole: real ones, of binary bytes.
    const QString pdf = makeDocument("TM000123_ 1.pdf", 1);
    const QString tiff = makeDocument("TM000456_ 2.TIF", 2);
    const QByteArray tif = Installation::readFile(tiff);
    // With BCC on, the sender is added to the addresses the server is given but not to the
    // headers. That is why x-rcptto below holds three addresses while To holds two.
    setIni("Email", "BCC", "True");
    const QString subject = uniqueSubject("Test reports");
    ScriptedPrompter boxes;
    EXPECT_EQ(send(subject, "ann@example.test, bob@example.test", {pdf, tiff}), "");
    EXPECT_EQ(status, "");
    const QList<Received> got = receivedWith(maildir, subject);
    ASSERT_EQ(got.size(), 1);
    const Received& m = got[0];
    EXPECT_EQ(m.headers.value("x-rcptto"), "ann@example.test, bob@example.test, scanner@example.test");
    // A single recipient name is used for both addresses of the list.
    EXPECT_EQ(m.headers.value("to"), "\"Buyer\" <ann@example.test>, \"Buyer\" <bob@example.test>");
    EXPECT_EQ(m.headers.value("from"), "\"Quorva Scanner\" <scanner@example.test>");
    EXPECT_FALSE(m.headers.contains("bcc"));   // the blind copy shows nowhere
    EXPECT_TRUE(m.headers.contains("date"));
    EXPECT_TRUE(m.headers.contains("message-id"));
    ASSERT_EQ(m.attachments.size(), 2);
    // The bytes are compared with the file on disk, so damage in the base64 coding or a cut file
    // would show. The names hold a blank and must come through unchanged.
    EXPECT_EQ(m.attachments.value("TM000123_ 1.pdf"), Installation::readFile(pdf));
    EXPECT_EQ(m.attachments.value("TM000456_ 2.TIF"), tif);
    EXPECT_TRUE(m.raw.contains("Body text"));

    // Without BCC the sender gets nothing; names that are not plain ASCII are encoded.
    setIni("Email", "BCC", "False");
    const QString second = uniqueSubject("Prüfbericht");
    EXPECT_EQ(UseServer(second, "x", "ann@example.test", "Jürgen", QStringList(), "scanner@example.test", "", status), "");
    // The search uses the encoded word because the received headers are not decoded. The subject
    // is 25 bytes in UTF-8, which makes 36 base64 characters and 48 with the frame around them, so
    // it fits in one encoded word of at most 75.
    const QList<Received> got2 = receivedWith(maildir, "=?UTF-8?B?" + second.toUtf8().toBase64() + "?=");
    ASSERT_EQ(got2.size(), 1);
    EXPECT_EQ(got2[0].headers.value("x-rcptto"), "ann@example.test");
    // Only the name is encoded; the address stays readable outside the encoded word.
    EXPECT_EQ(got2[0].headers.value("to"), "=?UTF-8?B?" + QString("Jürgen").toUtf8().toBase64() + "?= <ann@example.test>");
}

// These cases need no SMTP sink, since a check stops each one before a connection is made. That is
// why they run on the plain OutputTest fixture.
TEST_F(OutputTest, UseServerChecksInTheirOrder)
{
    setIni("Email", "EmailServer", "mail.example.test");
    struct {
        QString subject, to, host, expected;
    } cases[] = {
        {"", "a@example.test", "mail.example.test", "Error, no subject"},
        {"S", "", "mail.example.test", "Error, no recipient"},
        {"", "", "mail.example.test", "Error, no recipient"},   // the last check that fails decides
        {"", "", "", "Error, mail host has not been configured"},
        {"S", "a@example.test", "", "Error, mail host has not been configured"},
        // no sender account configured and no From address typed: the least of the checks
        {"S", "a@example.test", "mail.example.test",
         "Error, no sender address: fill in the From Address, or the Sender Address of the e-mail settings"},
    };
    for (const auto& c : cases) {
        // The host is read from the settings and not passed as an argument, so each row has to
        // write its own, the empty one included.
        setIni("Email", "EmailServer", c.host);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        QString status = "unchanged";
        EXPECT_EQ(UseServer(c.subject, "m", c.to, "", QStringList(), "", "Me", status), c.expected);
        // One text reaches the caller three ways: as the result, in the status and in the message
        // box. The starting value "unchanged" proves that the status was set.
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(boxes.onlyText(), c.expected);
        EXPECT_EQ(boxes.seen()[0].style, ui::vbOKOnly);
    }
}

// The account sends: a typed sender that is not the account's address answers through Reply-To.
TEST_F(MailServer, TheAccountIsTheSenderAndATypedAddressGoesIntoReplyTo)
{
    // The base fixture filled in a sender address, which has to go so that the login decides the
    // account. In the second row the typed address differs from the account only in letter case:
    // it counts as the account, keeps its typed spelling in From and needs no Reply-To.
    setIni("Email", "SenderAddress", "");
    setIni("Email", "User", "Scans@Works.example");   // a login that is an address serves as the account
    setIni("Email", "BCC", "True");
    struct {
        QString typedName, typedAddress, allowDomain;
        QString from, replyTo, rcpt;
    } cases[] = {
        {"Pat", "boss@elsewhere.example", "", "\"Pat\" <Scans@Works.example>", "\"Pat\" <boss@elsewhere.example>",
         "a@example.test, Scans@Works.example"},
        {"Pat", "scans@works.EXAMPLE", "", "\"Pat\" <scans@works.EXAMPLE>", "", "a@example.test, scans@works.EXAMPLE"},
        {"Pat", "pat@works.example", "", "\"Pat\" <Scans@Works.example>", "\"Pat\" <pat@works.example>",
         "a@example.test, Scans@Works.example"},
        {"Pat", "pat@WORKS.example", "True", "\"Pat\" <pat@WORKS.example>", "", "a@example.test, pat@WORKS.example"},
        {"Pat", "pat@evil.example@works.example", "True", "\"Pat\" <Scans@Works.example>",
         "\"Pat\" <pat@evil.example@works.example>", "a@example.test, Scans@Works.example"},
        {"Pat", "", "", "\"Pat\" <Scans@Works.example>", "", "a@example.test, Scans@Works.example"},
    };
    for (const auto& c : cases) {
        // The third and fourth rows type an address of the account's own domain. Without the
        // setting it goes to Reply-To; with "True" it may stand in From. The fifth row has the
        // setting too, but an address with two @ signs does not count as one of the domain,
        // although it ends like one.
        setIni("Email", "AllowSenderDomain", c.allowDomain);
        ScriptedPrompter boxes;
        const QString subject = uniqueSubject("Sender");
        EXPECT_EQ(UseServer(subject, "m", "a@example.test", "A", QStringList(), c.typedAddress, c.typedName, status), "");
        const QList<Received> got = receivedWith(maildir, subject);
        ASSERT_EQ(got.size(), 1) << c.typedAddress.toStdString();
        // The envelope sender stays the account in all rows, even where From shows the typed
        // address. The blind copy, in contrast, goes to the address shown in From.
        EXPECT_EQ(got[0].headers.value("x-mailfrom"), "Scans@Works.example");
        EXPECT_EQ(got[0].headers.value("from"), c.from) << c.typedAddress.toStdString();
        // A missing header reads as an empty string, so the rows with "" expect that there is no
        // Reply-To at all.
        EXPECT_EQ(got[0].headers.value("reply-to"), c.replyTo) << c.typedAddress.toStdString();
        EXPECT_EQ(got[0].headers.value("x-rcptto"), c.rcpt);
    }
    // A typed sender that could change the headers is refused, wherever it would go.
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    const QString subject = uniqueSubject("Sender");
    // Copied into a header as it stands, this address would end its line and start a Bcc header of
    // its own.
    EXPECT_NE(UseServer(subject, "m", "a@example.test", "A", QStringList(), "x@example.test\r\nBcc: y@example.test", "P", status), "");
    EXPECT_TRUE(receivedWith(maildir, subject).isEmpty());
}

// What the e-mail settings offer is enough: server, port, no login, and the From address typed
// for the mail, which then is the sender.
TEST_F(MailServer, WithoutALoginTheTypedFromAddressSends)
{
    // Both sources of an account are emptied. If one were left, the typed address would end up in
    // Reply-To, as in the test before.
    setIni("Email", "SenderAddress", "");
    setIni("Email", "User", "");
    setIni("Email", "BCC", "True");
    ScriptedPrompter boxes;
    const QString subject = uniqueSubject("No login");
    EXPECT_EQ(UseServer(subject, "m", "a@example.test", "A", QStringList(), "pat@works.example", "Pat", status), "");
    EXPECT_EQ(status, "");
    const QList<Received> got = receivedWith(maildir, subject);
    ASSERT_EQ(got.size(), 1);
    // The typed address now fills all three places: the envelope sender, From and the blind copy.
    EXPECT_EQ(got[0].headers.value("x-mailfrom"), "pat@works.example");
    EXPECT_EQ(got[0].headers.value("from"), "\"Pat\" <pat@works.example>");
    EXPECT_EQ(got[0].headers.value("reply-to"), "");
    EXPECT_EQ(got[0].headers.value("x-rcptto"), "a@example.test, pat@works.example");

    // A typed sender that is no address is refused as such, and nothing is sent.
    boxes.queue(ui::vbOK);
    // A fresh subject keeps the message sent above from being counted here.
    const QString bad = uniqueSubject("No login");
    EXPECT_EQ(UseServer(bad, "m", "a@example.test", "A", QStringList(), "pat", "Pat", status),
              "The address 'pat' is not a valid e-mail address.");
    EXPECT_TRUE(receivedWith(maildir, bad).isEmpty());
}

TEST_F(OutputTest, UseServerNamesTheSettingsThatCannotBeUsed)
{
    // "abc" is no number and 70000 lies above 65535, the highest TCP port. The last row has a
    // blank in the host and port 0: both problems are listed, one a line, where the checks for
    // missing values report only one.
    struct {
        QString host, port, user, expected;
    } cases[] = {
        {"mail.example.test", "abc", "u", "Problen with configuration:\r\nBad Port"},
        {"mail.example.test", "70000", "u", "Problen with configuration:\r\nBad Port"},
        {"bad host", "0", "u", "Problen with configuration:\r\nBad Host\r\nBad Port"},
    };
    // The sender is valid here, so that only the host and port can be the reason for the refusal.
    setIni("Email", "SenderAddress", "me@example.test");
    for (const auto& c : cases) {
        setIni("Email", "EmailServer", c.host);
        setIni("Email", "ServerPort", c.port);
        setIni("Email", "User", c.user);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        QString status;
        EXPECT_EQ(UseServer("S", "m", "a@example.test", "", QStringList(), "me@example.test", "Me", status), c.expected);
        EXPECT_EQ(status, c.expected);
    }
}

TEST_F(MailServer, LineBreaksAndBadAddressesAreRefused)
{
    // The first two rows try to add a Bcc header through the subject and the name. The third
    // closes the address with ">" and a line break, which in SMTP would begin a second RCPT
    // command. The last two hold no line break and fail on the form of the address.
    struct {
        QString subject, to, name;
        const char* expected;
    } cases[] = {
        {"Reports\r\nBcc: evil@example.test", "a@example.test", "A", "The subject must not hold a line break"},
        {"S", "a@example.test", "A\nBcc: evil@example.test", "The recipient's name must not hold a line break"},
        {"S", "a@example.test>\r\nRCPT TO:<evil@example.test", "A", "The address must not hold a line break"},
        {"S", "no-at-sign", "A", "The address 'no-at-sign' is not a valid e-mail address."},
        {"S", "a b@example.test", "A", "is not a valid e-mail address"},
    };
    for (const auto& c : cases) {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        // This local variable hides the fixture's status, which send() uses further down.
        QString status;
        const QString result = UseServer(c.subject, "m", c.to, c.name, QStringList(), "me@example.test", "Me", status);
        // Only a piece of the text is compared, because the last row leaves out the address that
        // the message quotes.
        EXPECT_TRUE(result.contains(c.expected)) << result.toStdString();
        EXPECT_EQ(status, result);
    }
    // The address check happens before anything is sent: the bad address (and the good one before
    // it) received nothing.
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    const QString subject = uniqueSubject("Mixed");
    // A semicolon separates recipients just as a comma does. The good address comes first, so
    // checking one address at a time while sending would already have served it.
    EXPECT_NE(send(subject, "good@example.test; bad@@"), "");
    EXPECT_TRUE(receivedWith(maildir, subject).isEmpty());
}

TEST_F(MailServer, APasswordIsNeverSentWithoutTls)
{
    // A user and a password are both set, so that there is something to log in with. The password
    // is stored encrypted, the form in which the settings hold it.
    setIni("Email", "User", "quorva");
    setIni("Email", "Password", mdlCommon::Encrypt("s3cret-Pw"));
    useServer(smtp, "SMTP");   // login asked for, but this sink offers no STARTTLS
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    const QString subject = uniqueSubject("Plain");
    const QString result = send(subject, "a@example.test");
    EXPECT_TRUE(result.contains("STARTTLS")) << result.toStdString();
    EXPECT_EQ(status, result);
    // The failure text is shown to the user, so the password must not appear in it either.
    EXPECT_FALSE(boxes.onlyText().contains("s3cret"));
    EXPECT_TRUE(receivedWith(maildir, subject).isEmpty());
}

// "SMTP" and "SSL" both log in after STARTTLS on a port other than 465 (the sink's); a failure
// names the way of sending that failed and the setting to look at.
TEST_F(MailServer, StartTlsWithTheTestCertificate)
{
    const QString tls = qEnvironmentVariable("QUORVA_TEST_SMTP_TLS");
    const QString tlsMaildir = qEnvironmentVariable("QUORVA_TEST_SMTP_TLS_MAILDIR");
    if (tls.isEmpty())
        GTEST_SKIP() << "no TLS SMTP sink: start it with tools/services (QUORVA_TEST_SMTP_TLS)";
    const QString ca = qEnvironmentVariable("QUORVA_TEST_SMTP_TLS_CA");
    const QString password = qEnvironmentVariable("QUORVA_TEST_SMTP_TLS_PASSWORD");
    setIni("Email", "User", qEnvironmentVariable("QUORVA_TEST_SMTP_TLS_USER"));
    ScriptedPrompter boxes;
    for (const char* authentication : {"SMTP", "SSL"}) {
        // The failing cases below leave their last values in the settings, such as the password
        // "wrong". The second round therefore has to write the CA file, password and server again
        // before its good mail.
        setIni("Email", "CAFile", ca);
        setIni("Email", "Password", mdlCommon::Encrypt(password));
        useServer(tls, authentication);
        const QString ok = uniqueSubject("Over TLS");
        EXPECT_EQ(send(ok, "a@example.test"), "") << authentication;
        EXPECT_EQ(receivedWith(tlsMaildir, ok).size(), 1) << authentication;

        struct {
            const char* what;
            QString host, caFile, password;
            QStringList expected;   // pieces of the failure text
        } cases[] = {
            {"host name not in the certificate", "127.0.0.1", ca, password,
             {"Sending by STARTTLS to 127.0.0.1:", "certificate", "CA File", "Email Server Name"}},
            {"certificate not trusted", "localhost", "", password,
             {"Sending by STARTTLS to localhost:", "certificate", "CA File"}},
            {"wrong password", "localhost", ca, "wrong",
             {"Sending by STARTTLS to localhost:", "Login denied", "Email Password"}},
        };
        for (const auto& c : cases) {
            setIni("Email", "EmailServer", c.host);
            setIni("Email", "CAFile", c.caFile);
            setIni("Email", "Password", mdlCommon::Encrypt(c.password));
            boxes.queue(ui::vbOK);
            const QString subject = uniqueSubject(c.what);
            const QString result = send(subject, "a@example.test");
            // The pieces are looked for in any letter case and the rest of the wording is left
            // open. They name the way of sending, the cause and the settings to look at.
            for (const QString& piece : c.expected)
                EXPECT_TRUE(result.contains(piece, Qt::CaseInsensitive))
                    << authentication << ", " << c.what << ": " << result.toStdString();
            EXPECT_TRUE(receivedWith(tlsMaildir, subject).isEmpty()) << c.what;
        }
    }
}

namespace {

// Stand-ins for xdg-email and sendmail first on PATH: each writes its arguments (one a line) and
// its standard input to files beside it, and ends with STANDIN_EXIT (0 when unset).
class MailClient : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        bin = inst.path("bin");
        QDir().mkpath(bin);
        for (const char* name : {"xdg-email", "sendmail"}) {
            // Arguments are appended, so several calls in one test add up, while the standard
            // input of the last call replaces the earlier one. cat reads the input to its end, so
            // the sender can write all of it. arg() fills in %1 and %2 only; the %s belongs to
            // printf.
            const QString script = QString("#!/bin/sh\n"
                                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1/%2.args'; done\n"
                                           "/bin/cat > '%1/%2.stdin'\n"
                                           "[ -n \"$STANDIN_ERROR\" ] && printf '%s\\n' \"$STANDIN_ERROR\" >&2\n"
                                           "exit ${STANDIN_EXIT:-0}\n")
                                       .arg(bin, name);
            const QString path = inst.writeFile(QString("bin/%1").arg(name), script.toUtf8());
            // Without the execute permission the search along PATH would pass over the script.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit() + ":" + oldPath);
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath);
        qunsetenv("STANDIN_EXIT");
        qunsetenv("STANDIN_ERROR");
        OutputTest::TearDown();
    }
    QStringList args(const char* program) const
    {
        // "-t" and "-i" are stored as "-t\n-i\n"; without the last line end the split gives
        // exactly two. An empty text needs its own case, because split would turn it into a list
        // with one empty string.
        QString text = QString::fromUtf8(Installation::readFile(QString("%1/%2.args").arg(bin, program)));
        if (text.endsWith('\n'))
            text.chop(1);
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    QByteArray input(const char* program) const
    {
        return Installation::readFile(QString("%1/%2.stdin").arg(bin, program));
    }
    QString bin;
    QByteArray oldPath;
};

} // namespace

TEST_F(MailClient, TheMailClientGetsEveryRecipientAndFile)
{
    const QString f1 = makeDocument("a.pdf", 1);
    const QString f2 = makeDocument("b.TIF", 1);
    bool silent = false;
    QString status = "unchanged";
    ScriptedPrompter boxes;
    EXPECT_EQ(UseClient("Reports", "Hi", silent, "ann@example.test, bob@example.test", "Ann", QStringList{f1, f2}, status), "");
    EXPECT_EQ(status, "");
    // Two characters and two attachments: the note text ends in three blanks.
    QStringList given = args("xdg-email");
    // Five arguments for the option, subject and body, four for the two attachments and two
    // addresses make 11. The loop below uses fixed positions, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(given.size(), 11) << given.join(' ').toStdString();
    // The client attaches the private copies the check read, under the documents' names; they
    // stay for it after the call.
    for (const auto& [at, document] : {std::pair{6, f1}, std::pair{8, f2}}) {
        EXPECT_NE(given[at], document);
        EXPECT_EQ(QFileInfo(given[at]).fileName(), QFileInfo(document).fileName());
        EXPECT_EQ(Installation::readFile(given[at]), Installation::readFile(document));
        // Once checked, the copy's path is replaced by the document's, so that the whole argument
        // list can be compared in one step.
        given[at] = document;
    }
    EXPECT_EQ(given, (QStringList{"--utf8", "--subject", "Reports", "--body", "Hi   ", "--attach", f1, "--attach", f2,
                                  "ann@example.test", "bob@example.test"}));
    EXPECT_TRUE(args("sendmail").isEmpty());
}

TEST_F(MailClient, SilentSendingGoesThroughSendmail)
{
    const QString f1 = makeDocument("TM000123_ 1.pdf", 1);
    bool silent = true;
    QString status;
    ScriptedPrompter boxes;
    // Two names for two addresses are paired by position: "Ann" belongs to ann and "Bob" to bob.
    EXPECT_EQ(UseClient("Reports", "Body", silent, "ann@example.test;bob@example.test", "Ann;Bob", QStringList{f1}, status), "");
    EXPECT_TRUE(silent);
    EXPECT_EQ(args("sendmail"), (QStringList{"-t", "-i"}));   // recipients only in the headers
    const Received m = parseMessage(input("sendmail"));
    EXPECT_EQ(m.headers.value("to"), "\"Ann\" <ann@example.test>, \"Bob\" <bob@example.test>");
    EXPECT_EQ(m.headers.value("subject"), "Reports");
    EXPECT_EQ(m.attachments.value("TM000123_ 1.pdf"), Installation::readFile(f1));
    // The raw input is checked because parseMessage removes carriage returns itself. Through the
    // pipe the message has plain LF line ends, unlike the CRLF of SMTP.
    EXPECT_FALSE(input("sendmail").contains('\r'));

    // No address: the user has to fill them in, so the client's window opens.
    EXPECT_EQ(UseClient("Reports", "Body", silent, "", "", QStringList(), status), "");
    // UseClient takes silent by reference and clears it when it opens the window instead, so the
    // caller learns which way was taken.
    EXPECT_FALSE(silent);
    // Without attachments the body gets no added blanks.
    EXPECT_EQ(args("xdg-email"), (QStringList{"--utf8", "--subject", "Reports", "--body", "Body"}));
}

// The mail client takes every argument that begins with "-" as an option: an address of that form
// (from a command file, say) never reaches it, whatever its neighbours.
TEST_F(MailClient, AnAddressNeverBecomesAnOptionOfTheMailClient)
{
    // The file exists, so "--attach" with its path would be a working option if the two got
    // through as addresses.
    const QString privateFile = inst.writeFile("private.txt", "the user's own");
    const QStringList cases[] = {
        {"--attach", privateFile},
        {"ann@example.test", "-x@example.test"},
        {"--utf8"},
    };
    for (const QStringList& addresses : cases) {
        SCOPED_TRACE(addresses.join(' ').toStdString());
        const QString why = mail::openInMailClient(addresses, "S", "m", {});
        EXPECT_TRUE(why.contains("is not a valid e-mail address")) << why.toStdString();
        EXPECT_TRUE(args("xdg-email").isEmpty()) << args("xdg-email").join(' ').toStdString();
    }
}

TEST_F(MailClient, FailuresComeBackAsText)
{
    bool silent = true;
    QString status;
    ScriptedPrompter boxes;
    qputenv("STANDIN_EXIT", "75");
    qputenv("STANDIN_ERROR", "queue full");
    const QString result = UseClient("S", "m", silent, "ann@example.test", "", QStringList(), status);
    EXPECT_EQ(result, "The mail program sendmail failed (exit code 75): queue full");
    EXPECT_EQ(status, result);

    // From here on the mail client's window is asked for. The subject and the address are checked
    // before the program is started, as the missing arguments show.
    silent = false;
    EXPECT_TRUE(UseClient("S\nBcc: x@example.test", "m", silent, "ann@example.test", "", QStringList(), status)
                    .contains("must not hold a line break"));
    // This address has a name, an @ and a domain, and is refused because it begins with "-".
    EXPECT_TRUE(UseClient("S", "m", silent, "--help@example.test", "", QStringList(), status).contains("not a valid e-mail address"));
    EXPECT_TRUE(args("xdg-email").isEmpty());

    qputenv("PATH", "/nonexistent");
    EXPECT_EQ(UseClient("S", "m", silent, "ann@example.test", "", QStringList(), status), "The mail program xdg-email was not found.");
}
