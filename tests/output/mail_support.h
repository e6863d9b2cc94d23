#pragma once
// Reading what the SMTP sinks of tools/services received (Maildir files).

#include "tests/output/output_fixture.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

struct Received {
    QMap<QString, QString> headers;   // names in lower case, folded lines joined
    QMap<QString, QByteArray> attachments;
    QStringList attachmentOrder;      // the attachments' file names in the order they came
    QByteArray raw;
};

Received parseMessage(const QByteArray& raw);
// The messages in a Maildir that `match` accepts, and those whose subject is `subject`.
QList<Received> receivedWhere(const QString& maildir, const std::function<bool(const Received&)>& match);
QList<Received> receivedWith(const QString& maildir, const QString& subject);
// A subject no other message has: the text and a random tail.
QString uniqueSubject(const char* what);
// A loopback port that nothing listens on.
int closedPort();

// Cases against the plain SMTP sink (skipped when there is none): the server settings point at
// it and the account's address is "scanner@example.test".
class MailSinkTest : public OutputTest {
protected:
    void SetUp() override;
    // Points the [Email] server settings at host:port with that authentication.
    void useServer(const QString& hostPort, const QString& authentication);
    QString smtp, maildir;
};
