#pragma once
// The export file QUORVA.EXP as the import reads it, taken apart into documents before anything
// is stored: each IMG record with the INF records of the same number that follow it. Every
// record must fill exactly its own line (the fields read by ReadField, the last one ended by its
// CR LF); a line that does not is reported with its number, and the document it belongs to is
// left out whole, so that no document is ever stored with part of its entries. Blank lines are
// passed over.

#include "database/records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <vector>

namespace importfile {

struct Document {
    int line = 0;               // of its IMG record
    qint32 number = 0;          // the exported image number
    QDateTime entryDate;
    QString size;               // page-size code
    QString type;               // file-type code
    QList<mdlDataAccess::InfoRec> entries;   // heat, part, P/O, vendor, manufacturer, date as read
};

struct BadLine {
    int line = 0;
    QString reason;
};

// One item of the file in order: a document, or a line that could not be read.
struct Item {
    bool bad = false;
    Document document;
    BadLine badLine;
};

// Reads the whole file's content. An empty result: nothing to import.
std::vector<Item> ReadExportFile(const QByteArray& content);

} // namespace importfile
