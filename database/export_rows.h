#pragma once
// The rows the export writes, read for many documents at once.

#include "database/records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QtGlobal>
#include <array>
#include <optional>
#include <span>

namespace mdlDataAccess {

// An Info row as the export writes it: its texts as UTF-8 in its document's `texts` (a Null as
// "", a value that is not text as TextOf writes it) and its entry date.
struct ExportEntry {
    QDateTime EntryDate;
    qsizetype at = 0;             // where its texts start
    std::array<int, 5> sizes{};   // heat, part, P/O, vendor, manufacturer, one after the other
};

struct ExportDocument {
    ImageRec image;                // the Images row (Volume ID, Size, Type as NullToBlank)
    QByteArray texts;              // the entries' texts
    QList<ExportEntry> entries;    // every Info row of the document, newest entry date first (none last)
    // The first entry date of the document (its Images row's, then its entries') that is no date:
    // the text stored (a null text for a Null). Absent when every date reads.
    std::optional<QString> unreadDate;
    // Another job's delete holds the document: its files are set aside until the delete ends.
    bool beingDeleted = false;
    // Its row names a folder the site keeps no documents in (mdlCommon::IsSiteFolder): no file of
    // it is read.
    bool foreignFolder = false;

    // The entry's texts: heat, part, P/O, vendor and manufacturer.
    std::array<QByteArrayView, 5> textsOf(const ExportEntry& entry) const;
};

// The Images rows of `images` and all their Info rows, in two statements over the range of the
// numbers, in ascending image number. A number without an Images row is absent from the result.
// A date that is no date does not end the reading: it is kept in its document's unreadDate.
// A document that a running delete holds is read with beingDeleted set, one whose row names a
// folder the site keeps no documents in with foreignFolder.
// On failure the database box, and what was read before it. The connection is closed afterwards.
QList<ExportDocument> ReadExportDocuments(std::span<const qint32> images);

} // namespace mdlDataAccess
