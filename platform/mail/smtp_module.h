#pragma once
// Between sendSmtp and the SMTP module (quorva-smtp.so, the only code that sees libcurl). Internal.

#include "platform/mail/smtp.h"

namespace mail {

// The message as the module reads it while it sends: `read` gives the next bytes of the message
// from `message` (see ComposedMessage::read: their count, 0 at the end, -1 on a failure).
struct MessageSource {
    qint64 size;
    void* message;
    qint64 (*read)(void* message, char* buffer, qint64 room);
};

struct SmtpModule {
    // sendSmtp as the module does it.
    QString (*send)(const SmtpServer& server, const QString& envelopeFrom, const QStringList& recipients,
                    const MessageSource& message, SmtpFailure* failure);
};

} // namespace mail
