#include "batch/import_store.h"
#include "database/import_rows.h"
#include "platform/image/replace_document.h"

#include <QFile>
#include <QFileInfo>

namespace importstore {

bool SamePlace(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

Result StoreDocument(const Files& files, const mdlDataAccess::ImageRec& image,
                     const QList<mdlDataAccess::InfoRec>& entries)
{
    const std::optional<bool> taken = mdlDataAccess::ImageNumberTaken(image.ImageNo, true);
    if (!taken)
        return {Outcome::Taken, QString("Image number %1 could not be looked up in the database.").arg(image.ImageNo)};
    if (*taken)
        return {Outcome::Taken, QString("Image number %1 is already on file.").arg(image.ImageNo)};

    const bool copy = !SamePlace(files.source, files.target);
    const bool withOriginal = copy && QFile::exists(files.sourceOriginal);
    if (copy) {
        for (const QString& stored : {files.target, files.targetOriginal})
            if (QFileInfo::exists(stored) && (stored == files.target || withOriginal))
                return {Outcome::Taken, "The file " + stored + " already exists."};
        const img::ReplaceResult r = img::replaceDocument(files.source, files.target);
        if (!r.ok())
            return {Outcome::CopyFailed, r.busy ? QString("The document is being saved elsewhere.") : r.status.text};
    }
    bool originalIn = false;
    if (withOriginal)
        originalIn = img::replaceDocument(files.sourceOriginal, files.targetOriginal).ok();

    mdlDataAccess::ImageRec row = image;
    qint32 errNumber = 0;
    QString errDescription;
    bool imageWritten = false;
    if (mdlDataAccess::AddImportedDocument(row, entries, true, true, errNumber, errDescription, &imageWritten))
        return {};
    // Nothing of the document stays: the files put in just now are taken out again.
    if (copy)
        QFile::remove(files.target);
    if (originalIn)
        QFile::remove(files.targetOriginal);
    return {Outcome::RowsFailed, errDescription, imageWritten};
}

} // namespace importstore
