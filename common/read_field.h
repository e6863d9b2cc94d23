#pragma once
// One field of a comma-separated line of a text file (the export file, the mass-update value-pair
// file): fields separated by commas, lines ended by CR LF, texts between double quotes (a doubled
// quote inside gives one), dates between number signs. The file is Windows-1252 text opened for
// reading; the field is consumed, and after the last field of a line the file stands at the
// start of the next line.

#include <QDateTime>
#include <QIODevice>
#include <QString>

namespace mdlQuorva {

// The field's text. Throws RunError 62 when the file ends inside the field (a last line without
// its CR LF ends this way). Characters already read stay consumed.
QString ReadFieldText(QIODevice& file);

// The field into a text, unchanged.
void ReadField(QString& target, QIODevice& file);
// The field's leading number (0 when it has none). Throws RunError 6 when it does not fit.
void ReadField(qint32& target, QIODevice& file);
// The field as a date. Throws RunError 13 when it is empty or no date.
void ReadField(QDateTime& target, QIODevice& file);

} // namespace mdlQuorva
