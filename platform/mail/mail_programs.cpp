#include "platform/mail/mail_programs.h"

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

QString run(const QString& name, const QString& program, const QStringList& args, const QByteArray& input, int wait)
{
    if (program.isEmpty())
        return QString("The mail program %1 was not found.").arg(name);
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(30'000))
        return QString("The mail program %1 could not be started: %2").arg(name, p.errorString());
    if (!input.isEmpty())
        p.write(input);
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
    QStringList args{"--utf8"};
    if (!subject.isEmpty())
        args << "--subject" << subject;
    if (!body.isEmpty())
        args << "--body" << body;
    for (const QString& file : attachments)
        args << "--attach" << file;
    args << addresses;
    return run("xdg-email", QStandardPaths::findExecutable("xdg-email"), args, {}, kClientWait);
}

QString sendWithSendmail(const QByteArray& message)
{
    QString program = QStandardPaths::findExecutable("sendmail");
    if (program.isEmpty())
        program = QStandardPaths::findExecutable("sendmail", {"/usr/sbin", "/usr/lib"});
    QByteArray unixText = message;
    unixText.replace("\r\n", "\n");
    return run("sendmail", program, {"-t", "-i"}, unixText, kSendmailWait);
}

} // namespace mail
