// The rows of one imported document.

#include "database/import_rows.h"
#include "database/connection.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "common/text_routines.h"

namespace mdlDataAccess {

namespace {

// Prepares the statements and bound values for the Images row and the Info rows of one imported
// document, and runs neither. The values are bound by position, so each value list must keep the
// column order of its statement. ImportedInfoValues walks the entries, converts their dates and
// has infoValues build one list for each entry. Folded copies of the texts fill the last columns
// of both statements.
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
    // The order here is that of the first five columns of kInfo and of the sizes in
    // InfoFieldLengths; all three must change together.
    QString texts[5] = {entry.Heat, entry.Part, mdlCommon::NullToBlank(entry.PO), mdlCommon::NullToBlank(entry.Vend),
                        mdlCommon::NullToBlank(entry.Mfg)};
    QVariantList values;
    values.reserve(12);
    const std::array<qint16, 5>& sizes = InfoFieldLengths();
    for (int i = 0; i < 5; ++i) {
        // Cut to the column's size as FixField cuts, without a procedure frame for each value.
        texts[i] = mdlCommon::CutToWidth(texts[i], sizes[i]);
        values << TextValue(texts[i]);
    }
    values << date << imageNumber;
    // Folding comes after the cut, so each twin matches the text really stored: with a size of 5,
    // "ABCDEFG" is stored as "ABCDE" and its twin is made from "ABCDE".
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
        // The null test forces a conversion for the first entry, when `last` holds no date yet.
        // With non-null dates A, A, B, DateValue runs twice and the second row reuses the first
        // result.
        if (date.isNull() || entry.EntryDate.date() != last.date() || entry.EntryDate.time() != last.time()) {
            last = entry.EntryDate;
            date = DateValue(last);
        }
        rows << infoValues(entry, imageNumber, date);
    }
    return rows;
}

} // namespace mdlDataAccess
