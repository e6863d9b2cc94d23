#pragma once
// The record types through which the rest of the system exchanges rows with the database, and
// the one current record of each type. A window fills a current record, calls a table
// procedure, and reads the record and its error fields afterwards. The records are never
// cleared as a whole; a field keeps its value until something writes it.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace mdlDataAccess {

// One index entry (a row of Info). Before an insert, Heat, Part and PO may hold several values
// separated by blanks. Path is filled only by the listing of index entries, from Images.
struct InfoRec {
    QString Heat;
    QString Part;
    QString PO;
    QString Vend;
    QString Mfg;
    QDateTime EntryDate;
    qint32 ImageNo = 0;
    QString Path;
    qint32 ErrNumber = 0;
    QString ErrDescription;
};

// One document file (a row of Images).
struct ImageRec {
    qint32 ImageNo = 0;
    QString Path;
    QString VolumeID;
    QDateTime EntryDate;
    QString Size;   // page-size code: " " letter, "G" legal, "A" A4
    QString Type;   // file-type code: "4" TIF, "P" PDF
    qint32 ErrNumber = 0;
    QString ErrDescription;
};

// One contact (a row of Contacts); Fax is the column [Fax #].
struct ContactRec {
    QString LastName;
    QString FirstName;
    QString CompanyName;
    QString Fax;
    QString Email;
    qint32 ErrNumber = 0;
    QString ErrDescription;
};

// One workstation (a row of QuorvaUsers). An empty (invalid) date stands for a Null column.
struct UserRec {
    QDateTime CreateDate;
    QDateTime LastLogin;
    QDateTime LastInterface;
    QString MachineName;
    bool Scanner = false;
    QString UserName;
    qint32 ErrNumber = 0;
    QString ErrDescription;
};

// The one Options row.
struct OptionsRec {
    qint32 NextName = 0;
    QString Version;
    qint32 ErrNumber = 0;
    QString ErrDescription;
};

// The current records of this process.
extern InfoRec dtvInfo;
extern ImageRec dtvImage;
extern ContactRec dtvContact;
extern UserRec dtvUser;
extern OptionsRec dtvOptions;

// Closes every connection of the database layer and puts its state (current records, connection
// settings in force, LastSql, InfoFieldLengths) back to its program-start value. Runs from
// resetProcessState() as well.
void ResetDataAccess();

} // namespace mdlDataAccess
