#pragma once
// The workstation's regional date and time forms, as the desktop's locale gives them (QLocale(),
// the default locale: the system's unless a program sets another). Every layer that shows a date
// to the user takes its form from here, so a date reads the same in a box, a list and on paper.

#include <QDate>
#include <QString>

namespace sys {

// The regional short date as three numeric fields in the regional order, the year in four digits
// ("M/d/yyyy", "dd/MM/yyyy", "dd.MM.yyyy"); month/day/year under the C/POSIX locale.
QString shortDateFormat();
// The regional long time format without a time-zone field.
QString longTimeFormat();
// The day written in the short date form.
QString shortDateText(QDate day);

} // namespace sys
