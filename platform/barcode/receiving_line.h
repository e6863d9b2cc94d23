#pragma once
// The receiving-line client of the order system: looks up the receiving line a separator sheet
// names (P/O, receipt, line and tag numbers) and links a stored image number to it. There is no
// built-in client; [Data] KZRClient chooses one:
//   ""      a client that looks nothing up: Lookup gives the keys back with the other fields
//           empty, LinkImage links nothing (and says so);
//   a name  a program of that name in the program folder or on the path, started with an
//           argument list (never through a shell) once per lookup or link:
//             <program> lookup <PO> <Rcp> <Ln> <Tag>
//             <program> link <PO> <Rcp> <Ln> <Tag> <ImageNumber>
//           On success it prints the line's fields as "Name=value" lines in Windows-1252 (names
//           PO, Rcp, Ln, Tag, Heat, Part, Vendor, Mfg, in any case; others are ignored; a link
//           may print nothing) and exits 0; on failure it prints a message and exits non-zero.

#include <QString>
#include <memory>

namespace barcode {

class ReceivingLineClient {
public:
    virtual ~ReceivingLineClient() = default;

    QString ClientName;
    // The line to look up or link; after a Lookup, the line's own values.
    QString PO;
    qint16 Rcp = 0;
    qint16 Ln = 0;
    qint16 Tag = 0;
    // After a Lookup: the line's heat and part number(s), vendor and manufacturer.
    QString Heat;
    QString Part;
    QString Vendor;
    QString Mfg;
    // The image number LinkImage records.
    qint32 ImageNumber = 0;

    // Called once after every page of a stack has been read. Always succeeds.
    virtual bool EndLookup() { return true; }
    // Looks up the line given by PO, Rcp, Ln and Tag and fills the fields. False with LastError
    // when the lookup failed; the fields are then as they were.
    virtual bool Lookup() = 0;
    // Records ImageNumber against the line. False with LastError when no line was linked.
    virtual bool LinkImage() = 0;

    QString LastError;
};

// The client [Data] KZRClient names; `programFolder` is searched before the path.
std::unique_ptr<ReceivingLineClient> makeReceivingLineClient(const QString& name, const QString& programFolder);

} // namespace barcode
