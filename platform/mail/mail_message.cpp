/*
 * Checks a mail message and turns it into the bytes to send, without holding its attachments in
 * memory. compose() runs checkMessage() first, then builds a list of pieces: text that is ready,
 * and files opened at once but read later. The sender calls read() until it gives 0; read() copies
 * from a small store that fill() renews piece by piece, encoding files as it goes. The size is
 * added up while composing, so a file whose length has changed by the time it is sent ends the
 * message with an error.
 */
#include "platform/mail/mail_message.h"
#include "platform/door/no_foreign_links.h"

#include <fcntl.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

#include <cstring>
#include <utility>

namespace mail {
namespace {

const QByteArray kCrLf = "\r\n";
// Bytes of an attachment encoded at a time: whole lines of base64 (57 bytes each).
constexpr qint64 kLineBytes = 57;
// 58368 bytes, which become 1024 lines or 79872 bytes with their line ends. Chunks are encoded
// separately, so only the last one of a file may end inside a line; otherwise padding would appear
// in the middle of the data.
constexpr qint64 kChunkBytes = kLineBytes * 1024;

// Tabs and line breaks do not count as plain; an empty text does.
bool plainAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Encoded words of at most 75 characters, split between whole characters.
QByteArray encodedWords(const QString& text)
{
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Words are separated by a folded line; readers drop the white space between neighbouring
        // encoded words, so the text joins up again.
        if (!out.isEmpty())
            out += kCrLf + " ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, as half of it has no valid UTF-8 form.
        qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray piece = text.mid(i, n).toUtf8();
        // 45 bytes become 60 base64 characters, and the 12 of the frame make 72, within the 75
        // allowed.
        if ((chunk.size() + piece.size()) > 45)
            flush();
        chunk += piece;
        i += n - 1;
    }
    flush();
    return out;
}

// The length of base64Lines() for `n` bytes.
qint64 base64LinesSize(qint64 n)
{
    // For 100 bytes: one full line of 78, then 43 bytes left, which take 60 characters and a line
    // end, 140 in all. This must agree with base64Lines(), or the size added up for the message is
    // wrong.
    const qint64 rest = n % kLineBytes;
    return n / kLineBytes * (76 + 2) + (rest ? (rest + 2) / 3 * 4 + 2 : 0);
}

// Each line, the last one too, ends with a line break, so a boundary can follow directly. No data
// gives no line.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + kCrLf;
    return out;
}

QByteArray contentType(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == "pdf")
        return "application/pdf";
    if (ext == "tif" || ext == "tiff")
        return "image/tiff";
    if (ext == "txt")
        return "text/plain";
    return "application/octet-stream";
}

// The filename parameter: quoted when plain ASCII, RFC 2231 form otherwise.
QByteArray fileNameParameter(const QString& name)
{
    if (plainAscii(name)) {
        // Backslashes are doubled first; done second, that would also double the ones put before
        // the quotes.
        QByteArray q = name.toLatin1();
        q.replace("\\", "\\\\").replace("\"", "\\\"");
        return "filename=\"" + q + "\"";
    }
    return "filename*=UTF-8''" + name.toUtf8().toPercentEncoding();
}

// The body as 7bit text when it can go so, else base64.
QByteArray bodyPart(const QString& body)
{
    QString text = body;
    // All line ends become a single newline first, so that the 7bit branch can turn each into
    // exactly one CRLF.
    text.replace("\r\n", "\n").replace('\r', '\n');
    bool sevenBit = true;
    // 900 stays below the 998 characters a mail line may have. One line that is too long or not
    // ASCII sends the whole body as base64.
    for (const QString& line : text.split('\n'))
        if (line.size() > 900 || !plainAscii(QString(line).remove('\t')))
            sevenBit = false;
    QByteArray part = "Content-Type: text/plain; charset=utf-8" + kCrLf;
    if (sevenBit) {
        part += "Content-Transfer-Encoding: 7bit" + kCrLf + kCrLf;
        QByteArray b = text.toLatin1();
        b.replace("\n", kCrLf);
        part += b + kCrLf;
    } else {
        part += "Content-Transfer-Encoding: base64" + kCrLf + kCrLf;
        part += base64Lines(text.toUtf8());
    }
    return part;
}

QByteArray messageId()
{
    QString host = QSysInfo::machineHostName();
    // A host name that would not fit in the header is replaced; the UUID alone keeps the
    // identifier unique.
    if (host.isEmpty() || !plainAscii(host) || host.contains(' '))
        host = "localhost";
    return "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" + host.toLatin1() + ">";
}

} // namespace

QString checkAddress(const QString& address)
{
    // Line breaks are refused first, so the address can be quoted in the messages below.
    if (const QString why = checkHeaderText("The address", address); !why.isEmpty())
        return why;
    const QString bad = QString("The address '%1' is not a valid e-mail address.").arg(address);
    const qsizetype at = address.lastIndexOf('@');
    // An at of -1 means there is no @ and 0 that nothing stands before it; the last position means
    // there is no domain.
    if (address.isEmpty() || at <= 0 || at == address.size() - 1 || address.startsWith('-'))
        return bad;
    for (QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return bad;
        if (QString("<>,;\"()[]\\").contains(c))
            return bad;
    }
    const QString domain = address.mid(at + 1);
    if (domain.startsWith('.') || domain.endsWith('.') || domain.contains("..") || domain.contains('@'))
        return bad;
    return {};
}

// A line break inside a value would end the header and let the rest pass as a header of its own.
// In the error the breaks become spaces, so it stays on one line.
QString checkHeaderText(const QString& what, const QString& text)
{
    if (text.contains('\r') || text.contains('\n') || text.contains(QChar(0)))
        return QString("%1 must not hold a line break: %2").arg(what, QString(text).replace('\r', ' ').replace('\n', ' '));
    return {};
}

QByteArray headerText(const QString& text)
{
    if (plainAscii(text))
        return text.toLatin1();
    return encodedWords(text);
}

QByteArray headerMailbox(const Mailbox& box)
{
    const QByteArray address = "<" + box.address.toLatin1() + ">";
    // A name of blanks alone counts as none.
    if (box.name.trimmed().isEmpty())
        return address;
    if (!plainAscii(box.name))
        return encodedWords(box.name) + " " + address;
    QByteArray q = box.name.toLatin1();
    q.replace("\\", "\\\\").replace("\"", "\\\"");
    return "\"" + q + "\" " + address;
}

// Gives the first problem found, or an empty text; later checks are skipped once there is one. The
// sender and reply addresses may be empty, in which case compose() leaves their headers out.
QString checkMessage(const Message& m)
{
    QString why = checkHeaderText("The subject", m.subject);
    if (why.isEmpty())
        why = checkHeaderText("The sender's name", m.from.name);
    if (why.isEmpty() && !m.from.address.isEmpty())
        why = checkAddress(m.from.address);
    if (why.isEmpty())
        why = checkHeaderText("The reply name", m.replyTo.name);
    if (why.isEmpty() && !m.replyTo.address.isEmpty())
        why = checkAddress(m.replyTo.address);
    if (why.isEmpty() && m.to.isEmpty())
        why = "The message has no recipient.";
    for (const Mailbox& box : m.to) {
        if (why.isEmpty())
            why = checkHeaderText("The recipient's name", box.name);
        if (why.isEmpty())
            why = checkAddress(box.address);
    }
    // Only attachments without an open descriptor are looked up by path; compose() opens them
    // later and can still fail.
    for (const Attachment& file : m.attachments)
        if (why.isEmpty() && !file.content && !QFileInfo(file.path).isFile())
            why = QString("The attachment '%1' was not found.").arg(file.path);
    return why;
}

ComposedMessage::ComposedMessage() = default;
ComposedMessage::~ComposedMessage() = default;
ComposedMessage::ComposedMessage(ComposedMessage&&) noexcept = default;
ComposedMessage& ComposedMessage::operator=(ComposedMessage&&) noexcept = default;

// Joins text to the last piece unless that is a file. fill() tells the two kinds apart by whether
// the file field is set.
void ComposedMessage::add(const QByteArray& text)
{
    if (m_pieces.isEmpty() || !m_pieces.last().file.isEmpty())
        m_pieces.append(Piece{});
    m_pieces.last().text += text;
    m_size += text.size();
}

void ComposedMessage::addFile(const QString& path, std::shared_ptr<QFile> opened)
{
    // The size is fixed here, and fill() holds the file to it when it is read.
    const qint64 size = opened->size();
    m_pieces.append(Piece{{}, path, size, std::move(opened)});
    m_size += base64LinesSize(size);
}

// Keeps the first error, which then makes each later fill() and read() fail. The false it returns
// lets fill() pass it straight on.
bool ComposedMessage::fail(const QString& text)
{
    if (m_error.isEmpty())
        m_error = text;
    m_file.reset();
    m_ready.clear();
    m_readyAt = 0;
    return false;
}

// Readies the next stretch of bytes. False means the end or an error, which read() tells apart by
// m_error. True may come with nothing ready yet, as when a file has just been started, so read()
// calls it in a loop.
bool ComposedMessage::fill()
{
    if (!m_error.isEmpty())
        return false;
    m_ready.clear();
    m_readyAt = 0;
    if (m_file) {
        const QString& path = m_fileName;
        if (m_fileLeft > 0) {
            // A file of 100000 bytes is read as 58368 and then 41632. Getting fewer than asked
            // means it has shrunk or cannot be read.
            const qint64 n = std::min(m_fileLeft, kChunkBytes);
            const QByteArray data = m_file->read(n);
            if (data.size() != n)
                return fail(data.isEmpty() && m_file->error() != QFileDevice::NoError
                                ? QString("The attachment '%1' could not be read: %2").arg(path, m_file->errorString())
                                : QString("The attachment '%1' changed while the message was sent.").arg(path));
            m_fileLeft -= n;
            m_ready = base64Lines(data);
            return true;
        }
        // Reading one byte beyond the noted size must give nothing; a byte here means the file has
        // grown.
        char more = 0;
        if (m_file->read(&more, 1) != 0)
            return fail(QString("The attachment '%1' changed while the message was sent.").arg(path));
        m_file.reset();
    }
    if (m_next == m_pieces.size())
        return false;
    const Piece& piece = m_pieces.at(m_next++);
    if (piece.file.isEmpty()) {
        m_ready = piece.text;
        return true;
    }
    // The file opened when the message was composed, read from its start.
    m_file = piece.opened;
    m_fileName = piece.file;
    // A descriptor duplicated from the caller's shares its file position, which may be anywhere by
    // now. The caller must not move it while the message is being read.
    if (!m_file->seek(0))
        return fail(QString("The attachment '%1' could not be read: %2").arg(piece.file, m_file->errorString()));
    m_fileLeft = piece.fileSize;
    return true;
}

qint64 ComposedMessage::read(char* buffer, qint64 room)
{
    qint64 done = 0;
    while (done < room) {
        if (m_readyAt == m_ready.size()) {
            if (!fill())
                break;
            continue;
        }
        const qint64 n = std::min(room - done, qint64(m_ready.size() - m_readyAt));
        std::memcpy(buffer + done, m_ready.constData() + m_readyAt, size_t(n));
        m_readyAt += qsizetype(n);
        done += n;
    }
    // An error gives -1 even when this call has already copied some bytes; 0 with room to spare is
    // the end of the message.
    return m_error.isEmpty() ? done : -1;
}

std::optional<ComposedMessage> compose(const Message& m, QString* error)
{
    const QString why = checkMessage(m);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    QByteArray out;
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + kCrLf;
    out += "Message-ID: " + messageId() + kCrLf;
    if (!m.from.address.isEmpty())
        out += "From: " + headerMailbox(m.from) + kCrLf;
    if (!m.replyTo.address.isEmpty())
        out += "Reply-To: " + headerMailbox(m.replyTo) + kCrLf;
    // Each further recipient goes on a folded line, which keeps a long list from making one
    // overlong line.
    QByteArray to;
    for (const Mailbox& box : m.to)
        to += (to.isEmpty() ? QByteArray() : "," + kCrLf + " ") + headerMailbox(box);
    out += "To: " + to + kCrLf;
    out += "Subject: " + headerText(m.subject) + kCrLf;
    out += "MIME-Version: 1.0" + kCrLf;
    ComposedMessage message;
    if (m.attachments.isEmpty()) {
        // bodyPart() starts with its own Content-Type header, so it completes the headers and no
        // blank line is put before it.
        message.add(out + bodyPart(m.body));
        return message;
    }
    // The random part keeps the boundary from turning up in the body, and base64 has no
    // underscore, so it cannot occur in an encoded part.
    const QByteArray boundary = "=_quorva_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kCrLf + kCrLf;
    out += "This is a multi-part message in MIME format." + kCrLf;
    out += "--" + boundary + kCrLf + bodyPart(m.body);
    for (const Attachment& file : m.attachments) {
        const QString& path = file.path;
        // Opened through the door now and read through this descriptor when sent: a link of
        // another user planted in the shared folder is refused, and nothing of it goes out. A
        // file held open by the caller is read through its own descriptor.
        sys::OpenedFile opened;
        // A duplicate gives the message a descriptor of its own, so the caller may close theirs
        // before sending.
        if (file.content)
            opened.fd = sys::Fd(::fcntl(file.content->get(), F_DUPFD_CLOEXEC, 0));
        else
            opened = sys::openNoForeignLinks(path, O_RDONLY);
        // errno is still the one from fcntl here; it must be read before other calls can change
        // it.
        if (file.content && !opened.ok())
            opened.error = QString::fromLocal8Bit(std::strerror(errno));
        auto f = std::make_shared<QFile>();
        if (!opened.ok() || !f->open(opened.fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            if (error)
                *error = QString("The attachment '%1' could not be read: %2").arg(path, opened.ok() ? f->errorString() : opened.error);
            return std::nullopt;
        }
        // The QFile closes the descriptor from here on, and keeping it here too would close it
        // twice. When the open fails, this line is not reached and opened still closes it.
        opened.fd.release();
        const QString name = QFileInfo(path).fileName();
        out += "--" + boundary + kCrLf;
        out += "Content-Type: " + contentType(name) + kCrLf;
        out += "Content-Transfer-Encoding: base64" + kCrLf;
        out += "Content-Disposition: attachment; " + fileNameParameter(name) + kCrLf + kCrLf;
        // Hands over the text gathered so far, for the first attachment the message headers and
        // body too, and leaves out empty for the next part. It must come before addFile(), as
        // pieces are sent in the order they are added.
        message.add(std::exchange(out, {}));
        message.addFile(path, std::move(f));
    }
    // The two dashes after the boundary mark the end of the last part.
    message.add("--" + boundary + "--" + kCrLf);
    return message;
}

} // namespace mail
