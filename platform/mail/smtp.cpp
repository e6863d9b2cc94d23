// Sending through the SMTP module (quorva-smtp.so), loaded at the first message sent.
#include "platform/mail/smtp.h"
#include "platform/mail/smtp_module.h"
#include "platform/sys/modules.h"

namespace mail {

QString sendSmtp(const SmtpServer& server, const QString& envelopeFrom, const QStringList& recipients,
                 const QByteArray& message, SmtpFailure* failure)
{
    static const sys::LoadedModule module = sys::loadModule("quorva-smtp.so");
    if (const auto* smtp = static_cast<const SmtpModule*>(module.entries))
        return smtp->send(server, envelopeFrom, recipients, message, failure);
    if (failure)
        *failure = SmtpFailure::Connection;
    return "The mail library could not be started: " + module.error;
}

} // namespace mail
