#include "batch/import_export_file.h"
#include "common/read_field.h"
#include "common/run_error.h"

#include <limits>
#include <optional>

namespace importfile {

namespace {

constexpr qint64 kNoNumber = std::numeric_limits<qint64>::min();

bool blank(QByteArrayView line)
{
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

struct Record {
    QString kind;
    qint32 number = 0;
    QDateTime date;
    QString size, type;
    mdlDataAccess::InfoRec entry;
};

// One line as one record; throws the RunError of the field that does not read, or a RunError 62
// when the record ends before the line does.
Record readRecord(QByteArrayView line, QString& kindRead, std::optional<qint32>& numberRead)
{
    mdlQuorva::FieldLine in{line};
    Record r;
    mdlQuorva::ReadField(r.kind, in);
    kindRead = r.kind;
    mdlQuorva::ReadField(r.number, in);
    numberRead = r.number;
    if (r.kind == "IMG") {
        mdlQuorva::ReadField(r.date, in);
        mdlQuorva::ReadField(r.size, in);
        mdlQuorva::ReadField(r.type, in);
    } else {
        // Any other record type is an index entry, as the import has always read it.
        for (QString* f : {&r.entry.Heat, &r.entry.Part, &r.entry.PO, &r.entry.Vend, &r.entry.Mfg})
            mdlQuorva::ReadField(*f, in);
        mdlQuorva::ReadField(r.entry.EntryDate, in);
        r.entry.ImageNo = r.number;
    }
    if (!in.atEnd() || !line.endsWith("\r\n"))
        throw RunError(0, "The record does not end with its line.");
    return r;
}

} // namespace

std::vector<Item> ReadExportFile(const QByteArray& content)
{
    std::vector<Item> items;
    std::optional<Document> open;          // the document whose INF records are being read
    qint64 dropped = kNoNumber;   // the number of a document left out
    auto close = [&] {
        if (open)
            items.push_back({false, std::move(*open), {}});
        open.reset();
    };
    auto bad = [&](int line, const QString& reason) {
        items.push_back({true, {}, {line, reason}});
    };

    int lineNo = 0;
    qsizetype from = 0;
    while (from < content.size()) {
        qsizetype end = content.indexOf('\n', from);
        end = end < 0 ? content.size() : end + 1;
        const QByteArrayView line = QByteArrayView(content).sliced(from, end - from);
        from = end;
        ++lineNo;
        if (blank(line))
            continue;
        QString kind;
        std::optional<qint32> number;
        try {
            Record r = readRecord(line, kind, number);
            if (r.kind == "IMG" && r.number < 0)
                throw RunError(0, QString("The image number %1 is not a valid image number.").arg(r.number));
            if (r.kind == "IMG") {
                close();
                dropped = kNoNumber;
                open = Document{lineNo, r.number, r.date, r.size, r.type, {}};
            } else if (open && open->number == r.number) {
                open->entries << r.entry;
            } else if (dropped != r.number) {
                close();
                bad(lineNo, QString("The INF record of image number %1 does not follow its IMG record.").arg(r.number));
            }
        } catch (const RunError& e) {
            // The document of the line is left out with all its records.
            if (open && (kind == "IMG" || (number && *number != open->number)))
                close();   // a line of another document: the one before it is whole
            if (open) {
                dropped = open->number;
                open.reset();
            } else {
                dropped = number ? qint64(*number) : kNoNumber;
            }
            bad(lineNo, e.description.isEmpty() ? RunError(e.number).description : e.description);
        }
    }
    close();
    return items;
}

} // namespace importfile
