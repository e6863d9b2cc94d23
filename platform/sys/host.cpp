/*
 * Gives the machine's short name and fixes the process's time zone setting.
 */
#include "platform/sys/host.h"

#include <QFileInfo>
#include <QSysInfo>

#include <cstdlib>
#include <ctime>

namespace sys {

QString computerName()
{
    QString name = QSysInfo::machineHostName();
    const qsizetype dot = name.indexOf('.');
    // "ws12.example.org" becomes "WS12"; a name starting with a dot stays whole.
    if (dot > 0)
        name.truncate(dot);
    return name.toUpper();
}

void settleTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists("/etc/localtime"))
        return;
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

} // namespace sys
