#pragma once
// Lines of the export file QUORVA.EXP: one record a line, CR LF, fields separated by commas,
// texts between double quotes, numbers bare, dates between number signs (yyyy-mm-dd, and
// " hh:mm:ss" when the time of day is not midnight). Windows-1252.
//   "IMG",42,#2014-05-01 10:32:15#," ","4"
//   "INF",42,"H1","P1","PO1","Vend","Mfg",#2014-05-01#
// A double quote inside a text is written doubled (the import reads "" as one "), and a CR or
// LF inside a text is written as a blank, so that a value never ends its line.

#include "database/records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <array>

namespace exportfile {

QByteArray ImgLine(const mdlDataAccess::ImageRec& image);
QByteArray InfLine(qint32 imageNumber, const mdlDataAccess::InfoRec& entry);
// The same lines added at the end of `out`.
void AppendImgLine(QByteArray& out, const mdlDataAccess::ImageRec& image);
void AppendInfLine(QByteArray& out, qint32 imageNumber, const mdlDataAccess::InfoRec& entry);
// The INF line of an entry whose texts (heat, part, P/O, vendor, manufacturer) are given in UTF-8.
void AppendInfLine(QByteArray& out, qint32 imageNumber, const std::array<QByteArrayView, 5>& texts,
                   const QDateTime& entryDate);

} // namespace exportfile
