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
    ~PasswordCatcher();
    PasswordCatcher(const PasswordCatcher&) = delete;
    PasswordCatcher& operator=(const PasswordCatcher&) = delete;

    // "127.0.0.1:port", as a server settings file names a server.
    QString server() const;
    int connections() const;
    QStringList passwords() const;

private:
    struct Listener;
    std::unique_ptr<Listener> m;
};
