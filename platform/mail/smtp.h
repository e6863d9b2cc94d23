#pragma once
// Sending a composed message to an SMTP server. Certificates and host names are always verified;
// a password is only ever sent inside TLS.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mail {

enum class Security {
    None,          // plain SMTP, no login
    StartTls,      // STARTTLS is required before anything else is sent
    ImplicitTls,   // TLS from the first byte (SMTPS)
};

struct SmtpServer {
    QString host;
    int port = 25;
    Security security = Security::None;
    QString user;       // sent only with StartTls or ImplicitTls
    QString password;   // never logged
    QString caFile;     // extra trusted certificates (PEM) for a private server; "" for the system's
};

// Sends the message to every recipient (addresses only). "" on success, else the failure text:
// what went wrong and the server's last answer code when there was one.
QString sendSmtp(const SmtpServer& server, const QString& envelopeFrom, const QStringList& recipients,
                 const QByteArray& message);

} // namespace mail
