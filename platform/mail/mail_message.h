#pragma once
// An e-mail message as it goes over the wire: RFC 5322 headers and a MIME body with the files
// attached in base64. Header texts are checked before anything is composed: a line break in a
// subject, name or address is refused, every address is checked, and names and subjects that are
// not plain ASCII are encoded for mail headers.

#include "platform/door/no_foreign_links.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QFile;

namespace mail {

struct Mailbox {
    QString name;       // display name; may be empty
    QString address;    // local@domain
};

// A file a message attaches.
struct Attachment {
    // Opened through the door by its path when the message is composed.
    Attachment(const QString& path) : path(path) {}   // NOLINT: a path is an attachment
    // Read from `content` (an open descriptor of its bytes, read from its start) and never by the path.
    Attachment(const QString& path, std::shared_ptr<const sys::Fd> content) : path(path), content(std::move(content)) {}
    QString path;                                // recipients see its file name; failures name it
    std::shared_ptr<const sys::Fd> content;      // none: opened by the path
};

struct Message {
    Mailbox from;                 // the From header (empty address: none, sendmail fills it)
    Mailbox replyTo;              // the Reply-To header (empty address: none)
    QList<Mailbox> to;            // To header
    QString subject;
    QString body;                 // plain text
    QList<Attachment> attachments;
};

// "" when the address may be used, else the failure text. An address is local@domain with no
// blank, control character, angle bracket, comma, semicolon or quote, and does not start with "-".
QString checkAddress(const QString& address);
// "" when the text holds no CR, LF or NUL, else "<what> must not hold a line break: <text>".
QString checkHeaderText(const QString& what, const QString& text);

// The header form of a mailbox: the name (quoted, or encoded when not plain ASCII) and the address
// in angle brackets; the address alone when there is no name.
QByteArray headerMailbox(const Mailbox& box);
// A header text: as it stands when plain printable ASCII, else RFC 2047 encoded words (UTF-8, base64).
QByteArray headerText(const QString& text);

// A composed message, read from its start to its end a piece at a time. It holds its headers and
// text; each attachment is read from its file and encoded only as the message is read, so the
// message takes little memory whatever it attaches. The files must stay as they are until the
// message has been read.
class ComposedMessage {
public:
    ComposedMessage();
    ~ComposedMessage();
    ComposedMessage(ComposedMessage&&) noexcept;
    ComposedMessage& operator=(ComposedMessage&&) noexcept;

    // The length of the whole message in bytes.
    qint64 size() const { return m_size; }
    // The next bytes of the message, up to `room`, into `buffer`: their count, 0 once the message
    // has been read, -1 when an attachment can no longer be read as it was composed (error() then
    // says which and why, and every later read fails too).
    qint64 read(char* buffer, qint64 room);
    QString error() const { return m_error; }

private:
    friend std::optional<ComposedMessage> compose(const Message& message, QString* error);
    struct Piece {
        QByteArray text;   // sent as it stands, or
        QString file;      // a file sent in base64 lines
        qint64 fileSize = 0;
        std::shared_ptr<QFile> opened;   // the file, open since it was composed
    };
    void add(const QByteArray& text);
    void addFile(const QString& path, std::shared_ptr<QFile> opened);
    bool fill();   // the next bytes into m_ready; false at the end or on a failure
    bool fail(const QString& text);

    QList<Piece> m_pieces;
    qint64 m_size = 0;
    qsizetype m_next = 0;            // the piece to read next
    std::shared_ptr<QFile> m_file;   // the attachment being read
    QString m_fileName;
    qint64 m_fileLeft = 0;
    QByteArray m_ready;              // bytes composed and not read yet, from m_readyAt on
    qsizetype m_readyAt = 0;
    QString m_error;
};

// Checks every header value and the attachments, then composes the message with CR LF line ends.
// std::nullopt with the failure text in `error` when a check fails or a file cannot be read.
std::optional<ComposedMessage> compose(const Message& message, QString* error);

// The checks of compose() alone: "" when the message may be composed.
QString checkMessage(const Message& message);

} // namespace mail
