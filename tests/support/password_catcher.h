#pragma once
// A stand-in database server on a loopback port: it speaks enough of the PostgreSQL protocol to
// ask each client for its password in clear text, keeps what arrives and closes the connection.
// It tells whether a program connected there and what password it sent.

#include <QString>
#include <QStringList>

#include <memory>

class PasswordCatcher {
public:
    PasswordCatcher();
    // One on the local socket of the default port in `socketFolder`, which names the server then.
    explicit PasswordCatcher(const QString& socketFolder);
    ~PasswordCatcher();
    PasswordCatcher(const PasswordCatcher&) = delete;
    PasswordCatcher& operator=(const PasswordCatcher&) = delete;

    // "127.0.0.1:port" (or the socket's folder), as a server settings file names a server.
    QString server() const;
    int connections() const;
    QStringList passwords() const;

private:
    void listen(bool bound);
    struct Listener;
    std::unique_ptr<Listener> m;
    QString m_server;
};
