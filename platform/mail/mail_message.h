#pragma once
// An e-mail message as it goes over the wire: RFC 5322 headers and a MIME body with the files
// attached in base64. Header texts are checked before anything is composed: a line break in a
// subject, name or address is refused, every address is checked, and names and subjects that are
// not plain ASCII are encoded for mail headers.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mail {

struct Mailbox {
    QString name;       // display name; may be empty
    QString address;    // local@domain
};

struct Message {
    Mailbox from;                 // the From header (empty address: none, sendmail fills it)
    Mailbox replyTo;              // the Reply-To header (empty address: none)
    QList<Mailbox> to;            // To header
    QString subject;
    QString body;                 // plain text
    QStringList attachments;      // paths; recipients see each file's own name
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

// Checks every header value and the attachments, then composes the message with CR LF line ends.
// std::nullopt with the failure text in `error` when a check fails or a file cannot be read.
std::optional<QByteArray> compose(const Message& message, QString* error);

// The checks of compose() alone: "" when the message may be composed.
QString checkMessage(const Message& message);

} // namespace mail
