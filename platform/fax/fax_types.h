#pragma once
// The values of the fax layer: the four queues, what a fax is sent with, and one listed job.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace fax {

// The queues, numbered as the fax control window numbers them.
enum class Queue { Pending = 0, Sending = 1, Sent = 2, Failed = 3 };
constexpr int kQueueCount = 4;
// The register's name of a queue ("pending", "sending", "sent", "failed").
QString queueName(Queue q);

// What one fax is sent with.
struct SendValues {
    QString toName;
    QString toCompany;
    QString toFaxNumber;
    QString fromName;
    QString fromCompany;
    QString fromVoiceNumber;
    QString fromFaxNumber;
    QString message;
    QString stationId;
    qint16 retries = 0;
    qint16 retryInterval = 0;   // minutes between tries
    QString initString;         // of device 0; "" leaves the device's own
    QString coverPage;          // the cover page template file
    QString subject;
};

// One job of a queue, with the fields the list and a re-send read.
struct FaxItem {
    QString id;                 // the backend's name of the job
    Queue queue = Queue::Pending;
    SendValues values;
    QString remoteId;           // the station identifier the remote machine gave
    QDateTime submitted;
    QString status;
    int tries = 0;
    int pages = 0;
    int pagesSent = 0;
    QString jobFile;            // "" when the job has none the layer can copy
    QString speed, resolution, duration, hangupCode, port, userData, priority, comments;

    // The day submitted as the regional short date, as every date is shown.
    QString date() const;
    QString time() const { return submitted.isValid() ? submitted.toString("HH:mm") : QString(); }
};

// The 22 columns of the fax list, in order; the text a column shows for an item.
constexpr int kColumnCount = 22;
QString columnText(const FaxItem& item, int column);

// True for a dial string: not empty, only digits, "+", "-", blanks, parentheses and ",", and not
// beginning with "-" (which a fax program would take for an option).
bool isDialString(const QString& number);

} // namespace fax
