// Sending through the SMTP module (quorva-smtp.so), loaded at the first message sent.
#include "platform/mail/smtp.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/smtp_module.h"
#include "platform/sys/modules.h"

namespace mail {

QString sendSmtp(const SmtpServer& server, const QString& envelopeFrom, const QStringList& recipients,
                 ComposedMessage& message, SmtpFailure* failure)
{
    // The static keeps the first load's result for the life of the process, so a failed load is
    // not tried again.
    static const sys::LoadedModule module = sys::loadModule("quorva-smtp.so");
    if (const auto* smtp = static_cast<const SmtpModule*>(module.entries)) {
        const MessageSource source{message.size(), &message, [](void* m, char* buffer, qint64 room) {
                                       return static_cast<ComposedMessage*>(m)->read(buffer, room);
                                   }};
        // A read error outranks the module's text: readMessage aborted the transfer because of it,
        // and kindOf would blame the connection or the server. Hence the attachment's own message
        // is returned and the kind goes back to None.
        const QString why = smtp->send(server, envelopeFrom, recipients, source, failure);
        if (message.error().isEmpty())
            return why;
        if (failure)
            *failure = SmtpFailure::None;
        return message.error();
    }
    if (failure)
        *failure = SmtpFailure::Connection;
    return "The mail library could not be started: " + module.error;
}

} // namespace mail
