#pragma once
// One field of a comma-separated line of a text file (the export file, the mass-update value-pair
// file): fields separated by commas, lines ended by CR LF, texts between double quotes (a doubled
// quote inside gives one), dates between number signs. The file is Windows-1252 text opened for
// reading; the field is consumed, and after the last field of a line the file stands at the
// start of the next line. A file read whole into memory is read alike through a FieldLine over
// its bytes (a line, or more), which ends where its bytes do.

#include <QByteArrayView>
#include <QDateTime>
#include <QIODevice>
#include <QString>

namespace mdlQuorva {

struct FieldLine {
    QByteArrayView bytes;
    qsizetype at = 0;   // the next byte to read
    bool atEnd() const { return at >= bytes.size(); }
};

// The field's text. Throws RunError 62 when the file ends inside the field (a last line without
// its CR LF ends this way). Characters already read stay consumed.
QString ReadFieldText(QIODevice& file);
QString ReadFieldText(FieldLine& line);

// The field into a text, unchanged.
void ReadField(QString& target, QIODevice& file);
void ReadField(QString& target, FieldLine& line);
// The field's leading number (0 when it has none). Throws RunError 6 when it does not fit.
void ReadField(qint32& target, QIODevice& file);
void ReadField(qint32& target, FieldLine& line);
// The field as a date. Throws RunError 13 when it is empty or no date.
void ReadField(QDateTime& target, QIODevice& file);
void ReadField(QDateTime& target, FieldLine& line);

} // namespace mdlQuorva
