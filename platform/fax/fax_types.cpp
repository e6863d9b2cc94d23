/*
 * Gives the texts the fax list shows for a job, and the check a number must pass before it is
 * sent.
 */
#include "platform/fax/fax_types.h"
#include "platform/sys/regional_dates.h"

namespace fax {

QString queueName(Queue q)
{
    switch (q) {
    case Queue::Pending: return "pending";
    case Queue::Sending: return "sending";
    case Queue::Sent: return "sent";
    case Queue::Failed: return "failed";
    }
    // Reached only by a value cast from outside the four queues.
    return {};
}

QString FaxItem::date() const { return submitted.isValid() ? sys::shortDateText(submitted.date()) : QString(); }

QString columnText(const FaxItem& item, int column)
{
    const SendValues& v = item.values;
    // The case numbers are the list's column positions: a new column needs a case here and a
    // higher kColumnCount, or its cells stay empty.
    switch (column) {
    case 0: return v.toCompany;
    case 1: return v.toFaxNumber;
    case 2: return v.fromName;
    case 3: return item.date();
    case 4: return item.time();
    case 5: return item.status;
    case 6: return QString::number(item.tries);
    case 7: return QString::number(item.pages);
    case 8: return QString::number(item.pagesSent);
    case 9: return v.stationId;
    case 10: return item.speed;
    case 11: return item.resolution;
    case 12: return item.duration;
    case 13: return item.hangupCode;
    case 14: return v.subject;
    case 15: return v.toName;
    case 16: return item.remoteId;
    case 17: return item.port;
    case 18: return item.userData;
    case 19: return item.priority;
    case 20: return queueName(item.queue);
    case 21: return item.comments;
    default: return {};
    }
}

bool isDialString(const QString& number)
{
    if (number.isEmpty() || number.startsWith('-'))
        return false;
    for (QChar c : number)
        if (!(c >= '0' && c <= '9') && !QString("+- (),").contains(c))
            return false;
    return true;
}

} // namespace fax
