#pragma once
// Sending a composed message to an SMTP server. Certificates and host names are always verified;
// a password is only ever sent inside TLS.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mail {

class ComposedMessage;

enum class Security {
    None,          // plain SMTP, no login
    StartTls,      // STARTTLS is required before anything else is sent
    ImplicitTls,   // TLS from the first byte (SMTPS)
};

// What a failed send stumbled over, so that the caller can name the setting to look at.
enum class SmtpFailure {
    None,
    Connection,    // the server could not be reached or closed the connection
    Tls,           // the TLS handshake failed, or the server offers no STARTTLS
    Certificate,   // the server's certificate is not trusted or does not name the server
    Login,         // the server refused the user name or password
    Refused,       // the server refused the sender, a recipient or the message
};

struct SmtpServer {
    QString host;
    int port = 25;
    Security security = Security::None;
    QString user;       // sent only with StartTls or ImplicitTls
    QString password;   // never logged
    QString caFile;     // the trusted authorities (PEM) for a private server; "" for the system's store
};

// Sends the message to every recipient (addresses only). "" on success, else the failure text:
// which way of sending failed ("STARTTLS to host:port", "TLS from the start to host:port" or
// "plain SMTP to host:port"), what went wrong and the server's last answer code when there was
// one. `failure` (when given) tells the kind. The message is read as it is sent; when an
// attachment cannot be read the server gets no message, the text says why and the kind is None.
QString sendSmtp(const SmtpServer& server, const QString& envelopeFrom, const QStringList& recipients,
                 ComposedMessage& message, SmtpFailure* failure = nullptr);

} // namespace mail
