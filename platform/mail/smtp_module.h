#pragma once
// Between sendSmtp and the SMTP module (quorva-smtp.so, the only code that sees libcurl). Internal.

#include "platform/mail/smtp.h"

namespace mail {

struct SmtpModule {
    // sendSmtp as the module does it.
    QString (*send)(const SmtpServer& server, const QString& envelopeFrom, const QStringList& recipients,
                    const QByteArray& message, SmtpFailure* failure);
};

} // namespace mail
