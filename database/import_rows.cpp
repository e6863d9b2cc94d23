// The rows of one imported document.

#include "database/import_rows.h"
#include "database/connection.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/text_routines.h"

namespace mdlDataAccess {

namespace {

const char* const kImage = "INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type], "
                           "[Path Folded]) VALUES (?, ?, ?, ?, ?, ?, ?)";
const char* const kInfo =
    "INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #], "
    "[Heat # Folded], [Part # Folded], [P/O # Folded], [Vend Name Folded], [Mfg Name Folded]) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

QVariantList imageValues(const ImageRec& image)
{
    return {image.ImageNo,
            TextValue(image.Path),
            TextValue(mdlCommon::NullToBlank(image.VolumeID)),
            DateValue(image.EntryDate),
            TextValue(mdlCommon::NullToBlank(image.Size)),
            TextValue(mdlCommon::NullToBlank(image.Type)),
            TextValue(SearchFold(image.Path))};
}

QVariantList infoValues(const InfoRec& entry, qint32 imageNumber, const QVariant& date)
{
    QString texts[5] = {entry.Heat, entry.Part, mdlCommon::NullToBlank(entry.PO), mdlCommon::NullToBlank(entry.Vend),
                        mdlCommon::NullToBlank(entry.Mfg)};
    QVariantList values;
    values.reserve(12);
    const std::array<qint16, 5>& sizes = InfoFieldLengths();
    for (int i = 0; i < 5; ++i) {
        // Cut to the column's size as FixField cuts, without a procedure frame for each value.
        if (sizes[i] > 0 && texts[i].size() > sizes[i])
            texts[i].truncate(sizes[i]);
        values << TextValue(texts[i]);
    }
    values << date << imageNumber;
    for (int i = 0; i < 5; ++i)
        values << TextValue(SearchFold(texts[i]));
    return values;
}

} // namespace

const char* const detail::kImportedImageSql = kImage;
const char* const detail::kImportedInfoSql = kInfo;

QVariantList detail::ImportedImageValues(const ImageRec& image) { return imageValues(image); }

QList<QVariantList> detail::ImportedInfoValues(const QList<InfoRec>& entries, qint32 imageNumber)
{
    QList<QVariantList> rows;
    rows.reserve(entries.size());
    // The entries of a document mostly share their date.
    QDateTime last;
    QVariant date;
    for (const InfoRec& entry : entries) {
        if (date.isNull() || entry.EntryDate.date() != last.date() || entry.EntryDate.time() != last.time()) {
            last = entry.EntryDate;
            date = DateValue(last);
        }
        rows << infoValues(entry, imageNumber, date);
    }
    return rows;
}

namespace {

void writeImportedRows(detail::WriteTransaction& t, const ImageRec& image, const QList<InfoRec>& entries,
                       bool* imageWritten)
{
    const QList<QVariantList> rows = detail::ImportedInfoValues(entries, image.ImageNo);
    if (imageWritten)
        *imageWritten = false;
    t.change(kImage, imageValues(image));
    if (imageWritten)
        *imageWritten = true;
    for (const QVariantList& values : rows)
        t.change(kInfo, values);
}

} // namespace

std::optional<bool> ImageNumberTaken(qint32 imageNumber, bool keepOpen)
{
    std::optional<bool> result;
    DbProcedure p("ImageNumberTaken", {imageNumber});
    p.run([&] {
        OpenConnection();
        QSqlQuery q = RunQuery("SELECT [Image #] FROM [Images] WHERE [Image #] = ?", {imageNumber});
        result = q.next();
    });
    CloseConnectionUnless(keepOpen);
    return result;
}

bool AddImportedDocument(const ImageRec& image, const QList<InfoRec>& entries, bool retryOnLock, bool keepOpen,
                         qint32& errNumber, QString& errDescription, bool* imageWritten)
{
    bool result = false;
    DbProcedure p("AddImportedDocument", {image.ImageNo});
    p.run([&] {
        OpenConnection();
        auto all = [&](detail::WriteTransaction& t) { writeImportedRows(t, image, entries, imageWritten); };
        if (retryOnLock) {
            result = detail::RunTransactionWithLockRetry(all, errNumber, errDescription);
        } else {
            detail::WriteTransaction t;
            all(t);
            t.commit();
            result = true;
        }
        if (result) {
            errNumber = 0;
            errDescription.clear();
        }
    });
    CloseConnectionUnless(keepOpen);
    return result;
}

} // namespace mdlDataAccess
