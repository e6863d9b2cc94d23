#pragma once
// The desktop's mail programs: xdg-email opens the user's mail client with a new message to
// finish and send; sendmail sends a composed message without showing anything. Both are found on
// PATH (sendmail also in /usr/sbin and /usr/lib) and started with argument lists.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mail {

class ComposedMessage;

// Opens a new message in the mail client: the addresses as recipients, subject, body and the
// files attached. "" when the client took it, else the failure text. An address that begins with
// "-" is refused before the client is started.
QString openInMailClient(const QStringList& addresses, const QString& subject, const QString& body,
                         const QStringList& attachments);

// Hands a composed message to `sendmail -t -i`, which takes the recipients from its headers, as
// it is read. "" on success, else the failure text; when an attachment cannot be read sendmail
// is stopped before it has the whole message.
QString sendWithSendmail(ComposedMessage& message);

} // namespace mail
