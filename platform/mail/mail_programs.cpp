#include "platform/mail/mail_programs.h"
#include "platform/mail/mail_message.h"

#include <QProcess>
#include <QStandardPaths>

namespace mail {
namespace {

// How long a mail program may take before it is given up on: the mail client only takes the
// message over; sendmail only queues it.
constexpr int kClientWait = 120'000;
constexpr int kSendmailWait = 120'000;

QString firstLine(const QByteArray& text)
{
    return QString::fromLocal8Bit(text).trimmed().section('\n', 0, 0);
}

// Bytes of the message handed to sendmail at a time.
constexpr qint64 kFeedBytes = 64 * 1024;

// Writes the message to the program's input a piece at a time, with LF line ends (the form the
// local mail programs take). false when the program stopped reading (its exit tells why), when
// it took nothing for `wait` ms or when the message could not be read (`why` says so).
bool feed(QProcess& p, const QString& name, ComposedMessage& message, int wait, QString& why)
{
    QByteArray buffer(kFeedBytes, Qt::Uninitialized);
    bool heldCr = false;   // a CR ending the last piece, whose LF may begin the next
    for (;;) {
        const qint64 n = message.read(buffer.data(), buffer.size());
        if (n < 0) {
            why = message.error();
            return false;
        }
        QByteArray text(n + 1, Qt::Uninitialized);
        char* out = text.data();
        for (const char* c = buffer.constData(); c != buffer.constData() + n; ++c) {
            if (heldCr && *c != '\n')
                *out++ = '\r';
            heldCr = *c == '\r';
            if (!heldCr)
                *out++ = *c;
        }
        if (n == 0 && heldCr)
            *out++ = '\r';
        if (out != text.constData())
            p.write(text.constData(), out - text.constData());
        while (p.bytesToWrite() > 0 && (n == 0 || p.bytesToWrite() >= kFeedBytes)) {
            if (!p.waitForBytesWritten(wait)) {
                if (p.state() == QProcess::Running)
                    why = QString("The mail program %1 did not finish.").arg(name);
                return false;
            }
        }
        if (n == 0)
            return true;
    }
}

QString run(const QString& name, const QString& program, const QStringList& args, ComposedMessage* input, int wait)
{
    if (program.isEmpty())
        return QString("The mail program %1 was not found.").arg(name);
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(30'000))
        return QString("The mail program %1 could not be started: %2").arg(name, p.errorString());
    QString why;
    if (input && !feed(p, name, *input, wait, why) && !why.isEmpty()) {
        // The program must not take a part of the message for the whole of it.
        p.kill();
        p.waitForFinished(5'000);
        return why;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(wait)) {
        p.kill();
        p.waitForFinished(5'000);
        return QString("The mail program %1 did not finish.").arg(name);
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return QString("The mail program %1 stopped unexpectedly.").arg(name);
    if (p.exitCode() != 0) {
        QString text = QString("The mail program %1 failed (exit code %2)").arg(name).arg(p.exitCode());
        const QString why = firstLine(p.readAllStandardError());
        return why.isEmpty() ? text + "." : text + ": " + why;
    }
    return {};
}

} // namespace

QString openInMailClient(const QStringList& addresses, const QString& subject, const QString& body,
                         const QStringList& attachments)
{
    // xdg-email reads every argument that begins with "-" as an option (it knows no "--"): such an
    // address would become one ("--attach" and a path attaches a file of the user's).
    for (const QString& address : addresses)
        if (address.startsWith('-'))
            return QString("The address '%1' is not a valid e-mail address: it begins with \"-\".").arg(address);
    QStringList args{"--utf8"};
    if (!subject.isEmpty())
        args << "--subject" << subject;
    if (!body.isEmpty())
        args << "--body" << body;
    for (const QString& file : attachments)
        args << "--attach" << file;
    args << addresses;
    return run("xdg-email", QStandardPaths::findExecutable("xdg-email"), args, nullptr, kClientWait);
}

QString sendWithSendmail(ComposedMessage& message)
{
    QString program = QStandardPaths::findExecutable("sendmail");
    if (program.isEmpty())
        program = QStandardPaths::findExecutable("sendmail", {"/usr/sbin", "/usr/lib"});
    return run("sendmail", program, {"-t", "-i"}, &message, kSendmailWait);
}

} // namespace mail
