#include "output/frm_common.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/scrambler.h"
#include "common/settings_file.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/mail_programs.h"
#include "platform/mail/sender.h"
#include "platform/mail/smtp.h"
#include "platform/sys/paths.h"

#include <QLineEdit>
#include <QRegularExpression>

using namespace mdlCommon;

namespace frmCommon {
namespace {

// The refusals of a mail that lacks what it needs, as UseServer's failure text begins
constexpr const char* kNoSender = "Error, no sender address";
constexpr const char* kNoSubject = "Error, no subject";
constexpr const char* kNoRecipient = "Error, no recipient";

// The entries of a list of addresses or names: "," and ";" separate them, blanks around an entry
// do not count, and empty entries are passed over.
QStringList splitEntries(const QString& list)
{
    QString text = list;
    text.replace(',', ';');
    QStringList entries;
    for (const QString& entry : text.split(';')) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            entries << trimmed;
    }
    return entries;
}

// One recipient per address, each with the name in the same place; when the names run out the
// last one serves the remaining addresses, and with no names the addresses stand for them.
QList<mail::Mailbox> recipients(const QString& toAddress, const QString& toName)
{
    const QStringList addresses = splitEntries(toAddress);
    QStringList names = splitEntries(toName);
    if (names.isEmpty())
        names = addresses;
    QList<mail::Mailbox> result;
    qsizetype j = 0;
    for (const QString& address : addresses) {
        result.append({names.value(j), address});
        if (j + 1 < names.size())
            ++j;
    }
    return result;
}

QStringList addressesOf(const QList<mail::Mailbox>& boxes)
{
    QStringList list;
    for (const mail::Mailbox& box : boxes)
        list << box.address;
    return list;
}

// The subject, names and addresses may go into a message: "" or the failure text.
QString checkHeaders(const QString& subject, const QList<mail::Mailbox>& to)
{
    QString why = mail::checkHeaderText("The subject", subject);
    for (const mail::Mailbox& box : to) {
        if (why.isEmpty())
            why = mail::checkHeaderText("The recipient's name", box.name);
        if (why.isEmpty())
            why = mail::checkAddress(box.address);
    }
    return why;
}

// A host name, IPv4 address or IPv6 address (in brackets or not); nothing that could change the
// server address curl is given.
bool validHost(const QString& host)
{
    static const QRegularExpression form("^[A-Za-z0-9._:\\[\\]-]+$");
    return form.match(host).hasMatch() && !host.startsWith('-');
}

std::optional<int> validPort(const QString& text)
{
    static const QRegularExpression digits("^[0-9]{1,5}$");
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

QString SenderAccount()
{
    const QString configured = GetIni(g.IniFile, "Email", "SenderAddress").trimmed();
    if (!configured.isEmpty())
        return mail::checkAddress(configured).isEmpty() ? configured : QString();
    const QString user = GetIni(g.IniFile, "Email", "User").trimmed();
    return mail::checkAddress(user).isEmpty() ? user : QString();
}

QString UseClient(const QString& Subject, const QString& Message, bool& Silent, const QString& ToAddress,
                  const QString& ToName, const QStringList& FileList, QString& EmailStatus)
{
    QString result;
    Procedure p("UseClient", {Subject, ToAddress, ToName, FileList.join(';')});
    p.run([&] {
        const QList<mail::Mailbox> to = recipients(ToAddress, ToName);
        if (ToAddress.isEmpty())
            Silent = false;   // the user fills in the recipients
        const QStringList& files = FileList;
        // The note text keeps one blank for each attachment and one more after the message.
        const QString note = files.isEmpty() ? Message : Message + QString(files.size() + 1, ' ');
        QString why = checkHeaders(Subject, to);
        std::optional<HeldAttachments> held;
        if (why.isEmpty()) {
            held.emplace(files, Silent ? HeldAttachments::Copies::InMemory : HeldAttachments::Copies::Named);
            why = held->refusal();
        }
        if (why.isEmpty()) {
            if (!Silent) {
                why = mail::openInMailClient(addressesOf(to), Subject, note, held->paths());
                // The client reads the files once it has the message, after this returns.
                if (why.isEmpty())
                    held->keep();
            } else {
                mail::Message m;
                m.to = to;
                m.subject = Subject;
                m.body = note;
                m.attachments = held->attachments();
                std::optional<mail::ComposedMessage> message = mail::compose(m, &why);
                if (message)
                    why = mail::sendWithSendmail(*message);
            }
        }
        EmailStatus = why;
        result = why;
    });
    return result;
}

namespace {

// The way a server is spoken to: "SSL" is TLS from the start on the SMTPS port 465 and STARTTLS
// on any other port (587 and 25 offer STARTTLS), "SMTP" always STARTTLS; both log in. Anything
// else sends in the clear without logging in.
mail::Security SecurityFor(const QString& authentication, int port)
{
    if (authentication == "SSL")
        return port == 465 ? mail::Security::ImplicitTls : mail::Security::StartTls;
    if (authentication == "SMTP")
        return mail::Security::StartTls;
    return mail::Security::None;
}

// What to look at after a failed send, beside what the server said.
QString hintFor(mail::SmtpFailure failure)
{
    switch (failure) {
    case mail::SmtpFailure::Certificate:
        return "The server's certificate was not accepted: check the CA File in the e-mail settings (empty: the "
               "system's trusted authorities) and the Email Server Name, which must be the name in the certificate.";
    case mail::SmtpFailure::Tls:
        return "Check the Email Server Port and the Authentication Type in the e-mail settings: port 465 speaks TLS "
               "from the start, other ports need STARTTLS.";
    case mail::SmtpFailure::Login:
        return "Check the Email User Name and Email Password in the e-mail settings.";
    case mail::SmtpFailure::Refused:
        return "Check the addresses, and the Sender Address in the e-mail settings where the server only accepts "
               "its account's address.";
    case mail::SmtpFailure::Connection:
        return "Check the Email Server Name and Email Server Port in the e-mail settings.";
    case mail::SmtpFailure::None:
        break;
    }
    return {};
}

} // namespace

QString UseServer(const QString& Subject, const QString& Message, const QString& ToAddress, const QString& ToName,
                  const QStringList& FileList, const QString& FromAddress, const QString& FromName,
                  QString& EmailStatus)
{
    QString result;
    Procedure p("UseServer", {Subject, ToAddress, ToName, FileList.join(';'), FromAddress, FromName});
    p.run([&] {
        auto fail = [&](const QString& text) {
            mdlCommon::MsgBox(text, ui::vbOKOnly);
            EmailStatus = text;
            result = text;
        };
        const QString host = GetIni(g.IniFile, "Email", "EmailServer");
        const QString portText = GetIni(g.IniFile, "Email", "ServerPort");
        const QString authentication = GetIni(g.IniFile, "Email", "Authentication");
        const QString user = GetIni(g.IniFile, "Email", "User");
        const QString password = Decrypt(GetIni(g.IniFile, "Email", "Password"));
        const bool bcc = IsTrue(GetIni(g.IniFile, "Email", "BCC"));
        const QString caFile = GetIni(g.IniFile, "Email", "CAFile");
        // Without a configured account the typed sender sends, as a server without login expects.
        QString account = SenderAccount();
        if (account.isEmpty())
            account = FromAddress.trimmed();

        QString check;
        if (account.isEmpty())
            check = QString(kNoSender) + ": fill in the From Address, or the Sender Address of the e-mail settings";
        if (Subject.isEmpty())
            check = kNoSubject;
        if (ToAddress.isEmpty())
            check = kNoRecipient;
        if (host.isEmpty())
            check = "Error, mail host has not been configured";
        if (!check.isEmpty())
            return fail(check);

        p.step("Setting CDO Schema");
        const std::optional<int> port = validPort(portText.isEmpty() ? QString("25") : portText);
        QStringList problems;
        if (!validHost(host))
            problems << "Bad Host";
        if (!port)
            problems << "Bad Port";
        if (!mail::checkHeaderText("User", user).isEmpty())
            problems << "User Name";
        if (!mail::checkHeaderText("Password", password).isEmpty())
            problems << "Password";
        if (!problems.isEmpty())
            return fail("Problen with configuration:\r\n" + problems.join("\r\n"));

        const mail::Sender sender = mail::checkedSender({FromName, FromAddress}, account,
                                                        IsTrue(GetIni(g.IniFile, "Email", "AllowSenderDomain")));
        mail::Message m;
        m.from = sender.from;
        m.replyTo = sender.replyTo;
        m.to = recipients(ToAddress, ToName);
        m.subject = Subject;
        m.body = Message;
        QString why = checkHeaders(Subject, m.to);
        std::optional<HeldAttachments> held;
        if (why.isEmpty()) {
            held.emplace(FileList, HeldAttachments::Copies::InMemory);
            why = held->refusal();
        }
        std::optional<mail::ComposedMessage> message;
        if (why.isEmpty()) {
            m.attachments = held->attachments();
            message = mail::compose(m, &why);
        }
        if (!message)
            return fail(why);

        mail::SmtpServer server;
        server.host = host;
        server.port = *port;
        server.security = SecurityFor(authentication, *port);
        if (server.security != mail::Security::None) {
            server.user = user;
            server.password = password;
        }
        server.caFile = caFile.isEmpty() ? QString() : sys::nativePath(caFile);
        QStringList rcpt = addressesOf(m.to);
        if (bcc)
            rcpt << sender.from.address;
        mail::SmtpFailure failure = mail::SmtpFailure::None;
        why = mail::sendSmtp(server, sender.envelope, rcpt, *message, &failure);
        if (!why.isEmpty()) {
            const QString hint = hintFor(failure);
            // one line: the job programs keep the text as a job's status
            return fail(hint.isEmpty() ? why : why + " " + hint);
        }
        EmailStatus = QString();
    });
    return result;
}

void FocusRefusedBox(const QString& status, QLineEdit* toAddress, QLineEdit* subject, QLineEdit* fromAddress)
{
    const std::pair<const char*, QLineEdit*> named[] = {
        {kNoSubject, subject}, {kNoRecipient, toAddress}, {kNoSender, fromAddress}};
    for (const auto& [text, box] : named)
        if (box && status.startsWith(QLatin1String(text)) && box->isEnabled())
            box->setFocus(Qt::OtherFocusReason);
}

} // namespace frmCommon
