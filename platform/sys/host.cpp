#include "platform/sys/host.h"

#include <QSysInfo>

namespace sys {

QString computerName()
{
    QString name = QSysInfo::machineHostName();
    const qsizetype dot = name.indexOf('.');
    if (dot > 0)
        name.truncate(dot);
    return name.toUpper();
}

} // namespace sys
