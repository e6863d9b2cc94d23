#pragma once
// Lines of the export file QUORVA.EXP: one record a line, CR LF, fields separated by commas,
// texts between double quotes, numbers bare, dates between number signs (yyyy-mm-dd, and
// " hh:mm:ss" when the time of day is not midnight). Windows-1252.
//   "IMG",42,#2014-05-01 10:32:15#," ","4"
//   "INF",42,"H1","P1","PO1","Vend","Mfg",#2014-05-01#
// A double quote inside a text is written doubled (the import reads "" as one "), and a CR or
// LF inside a text is written as a blank, so that a value never ends its line. A date that is no
// date (none) has no form here: the line is refused with RunError 13 and nothing is added.

#include "database/records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <array>
#include <span>

namespace exportfile {

QByteArray ImgLine(const mdlDataAccess::ImageRec& image);
QByteArray InfLine(qint32 imageNumber, const mdlDataAccess::InfoRec& entry);
// The same lines added at the end of `out`.
void AppendImgLine(QByteArray& out, const mdlDataAccess::ImageRec& image);
void AppendInfLine(QByteArray& out, qint32 imageNumber, const mdlDataAccess::InfoRec& entry);
// The INF line of an entry whose texts (heat, part, P/O, vendor, manufacturer) are given in UTF-8.
void AppendInfLine(QByteArray& out, qint32 imageNumber, const std::array<QByteArrayView, 5>& texts,
                   const QDateTime& entryDate);

// An export file's content without the records of the documents `numbers` (in ascending order):
// a line whose first field is a quoted kind and whose second is one of those numbers goes; every
// other line stays as it is.
QByteArray WithoutDocuments(const QByteArray& content, std::span<const qint32> numbers);

} // namespace exportfile
