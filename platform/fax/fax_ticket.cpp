/*
 * Stores a job's values and state as a JSON object and makes and checks the names jobs go by.
 * writeTicket and readTicket share their key names and the date format, so a change to one needs
 * the same change in the other. Tickets hold no id, queue or job file path; whoever reads one
 * fills these in, as the HylaFAX backend does.
 */
#include "platform/fax/fax_ticket.h"

#include "platform/door/no_foreign_links.h"
#include "platform/door/safe_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace fax::detail {

bool writeTicket(const QString& path, const FaxItem& item)
{
    const SendValues& v = item.values;
    // Left out as well are the init string, the cover page template and the fields from the
    // backend such as speed and port, so they come back empty.
    QJsonObject o{
        {"toName", v.toName},         {"toCompany", v.toCompany},       {"toFaxNumber", v.toFaxNumber},
        {"fromName", v.fromName},     {"fromCompany", v.fromCompany},   {"fromVoiceNumber", v.fromVoiceNumber},
        {"fromFaxNumber", v.fromFaxNumber}, {"message", v.message},     {"stationId", v.stationId},
        {"retries", v.retries},       {"retryInterval", v.retryInterval}, {"subject", v.subject},
        {"submitted", item.submitted.toString(Qt::ISODateWithMs)},
        {"status", item.status},      {"tries", item.tries},            {"pages", item.pages},
        {"pagesSent", item.pagesSent}, {"remoteId", item.remoteId},     {"comments", item.comments},
    };
    return sys::replaceFile(path, QJsonDocument(o).toJson());
}

std::optional<FaxItem> readTicket(const QString& path)
{
    const std::optional<QByteArray> bytes = sys::readNoForeignLinks(path, nullptr, 1 << 20);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    // Text that does not parse gives a null document, which fails here just as a JSON array does.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    FaxItem item;
    SendValues& v = item.values;
    // A missing key or one of another type reads as "" here and as 0 for the numbers, so a ticket
    // lacking some fields still loads.
    v.toName = o["toName"].toString();
    v.toCompany = o["toCompany"].toString();
    v.toFaxNumber = o["toFaxNumber"].toString();
    v.fromName = o["fromName"].toString();
    v.fromCompany = o["fromCompany"].toString();
    v.fromVoiceNumber = o["fromVoiceNumber"].toString();
    v.fromFaxNumber = o["fromFaxNumber"].toString();
    v.message = o["message"].toString();
    v.stationId = o["stationId"].toString();
    v.retries = qint16(o["retries"].toInt());
    v.retryInterval = qint16(o["retryInterval"].toInt());
    v.subject = o["subject"].toString();
    // An unreadable time gives an invalid QDateTime, which FaxItem shows as an empty date and
    // time.
    item.submitted = QDateTime::fromString(o["submitted"].toString(), Qt::ISODateWithMs);
    item.status = o["status"].toString();
    item.tries = o["tries"].toInt();
    item.pages = o["pages"].toInt();
    item.pagesSent = o["pagesSent"].toInt();
    item.remoteId = o["remoteId"].toString();
    item.comments = o["comments"].toString();
    return item;
}

bool isJobName(const QString& id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (QChar c : id)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '-')
            return false;
    return !id.startsWith('-');
}

QString newJobName()
{
    // Tells apart names made within the same millisecond; the process id does so between running
    // processes. The seventh name of process 4242 ends in "-4242-0007", and the zeros keep names
    // of one millisecond in text order up to 9999.
    static int counter = 0;
    return QString("%1-%2-%3")
        .arg(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmsszzz"))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter, 4, 10, QChar('0'));
}

} // namespace fax::detail
