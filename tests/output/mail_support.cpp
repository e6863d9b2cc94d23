// Reading what the SMTP sinks received.

#include "tests/output/mail_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QMap<QString, QString> parseHeaders(const QByteArray& block)
{
    QMap<QString, QString> headers;
    QString last;
    for (const QByteArray& rawLine : block.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).remove('\r');
        // A line that begins with a blank or tab continues the header before it and is joined on
        // with one space. Without this a long To or Content-Type would be cut at its first line.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !last.isEmpty()) {
            headers[last] += " " + line.trimmed();
        } else if (line.contains(':')) {
            // Only the first colon separates name and value: "Subject: Re: x" gives "subject" and
            // "Re: x". When a header comes twice, the later value replaces the earlier one.
            last = line.section(':', 0, 0).toLower();
            headers[last] = line.section(':', 1).trimmed();
        }
    }
    return headers;
}

std::pair<QByteArray, QByteArray> splitAtBlankLine(const QByteArray& text)
{
    QByteArray t = text;
    // With the line ends made equal, one search finds the blank line in CRLF and LF messages
    // alike. A text without a blank line counts as headers only, with an empty body.
    t.replace("\r\n", "\n");
    const qsizetype at = t.indexOf("\n\n");
    return at < 0 ? std::pair{t, QByteArray()} : std::pair{t.left(at), t.mid(at + 2)};
}

} // namespace

Received parseMessage(const QByteArray& raw)
{
    Received r;
    r.raw = raw;
    const auto [head, body] = splitAtBlankLine(raw);
    r.headers = parseHeaders(head);
    const QRegularExpressionMatch m =
        QRegularExpression("boundary=\"([^\"]+)\"").match(r.headers.value("content-type"));
    if (!m.hasMatch())
        return r;
    const QByteArray boundary = ("--" + m.captured(1)).toUtf8();
    QList<QByteArray> parts;
    // A part is the text from one boundary to the next, and the last one runs to the end of the
    // body. Text before the first boundary is dropped; the "--" after the closing boundary becomes
    // a part without a file name, which the next loop passes over.
    for (qsizetype at = body.indexOf(boundary); at >= 0;) {
        const qsizetype next = body.indexOf(boundary, at + boundary.size());
        parts << body.mid(at + boundary.size(), next < 0 ? -1 : next - at - boundary.size());
        at = next;
    }
    for (const QByteArray& part : parts) {
        const auto [partHead, partBody] = splitAtBlankLine(part.trimmed());
        const QMap<QString, QString> h = parseHeaders(partHead);
        const QRegularExpressionMatch name =
            QRegularExpression("filename=\"([^\"]+)\"").match(h.value("content-disposition"));
        if (name.hasMatch()) {
            // fromBase64 skips the line breaks of the wrapped data. Two attachments of the same
            // name leave only the later one in the map, while attachmentOrder lists both.
            r.attachments[name.captured(1)] = QByteArray::fromBase64(partBody);
            r.attachmentOrder << name.captured(1);
        }
    }
    return r;
}

QList<Received> receivedWith(const QString& maildir, const QString& subject)
{
    // Subjects are compared as they were transmitted, since parseMessage decodes no encoded words.
    // A subject with other than ASCII characters has to be passed in its encoded form.
    return receivedWhere(maildir, [&](const Received& r) { return r.headers.value("subject") == subject; });
}

QList<Received> receivedWhere(const QString& maildir, const std::function<bool(const Received&)>& match)
{
    QList<Received> found;
    QDir dir(maildir + "/new");
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        Received r = parseMessage(f.readAll());
        if (match(r))
            found << r;
    }
    return found;
}

QString uniqueSubject(const char* what)
{
    return QString("%1 %2").arg(what, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

int closedPort()
{
    // Binding to port 0 lets the system pick a free port, and getsockname reads back which one it
    // was. If either call fails the result is 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);   // bound but never listening: connections are refused
    return port;
}

void MailSinkTest::SetUp()
{
    OutputTest::SetUp();
    smtp = qEnvironmentVariable("QUORVA_TEST_SMTP");
    maildir = qEnvironmentVariable("QUORVA_TEST_MAILDIR");
    if (smtp.isEmpty())
        GTEST_SKIP() << "no SMTP sink: start it with tools/services (QUORVA_TEST_SMTP)";
    useServer(smtp, "None");
    setIni("Email", "SenderAddress", "scanner@example.test");
}

void MailSinkTest::useServer(const QString& hostPort, const QString& authentication)
{
    // "localhost:2525" is split into host "localhost" and port "2525"; without a colon the port
    // setting becomes empty.
    setIni("Email", "EmailServer", hostPort.section(':', 0, 0));
    setIni("Email", "ServerPort", hostPort.section(':', 1));
    setIni("Email", "Authentication", authentication);
}
