// Checked row changes of the found-set runs.

#include "database/image_moves.h"
#include "database/connection.h"
#include "database/document_changes.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/process_state.h"

namespace mdlDataAccess {

bool RelinkImage(qint32 imageNumber, const QString& path, const QString& volumeId, const QString& type,
                 bool keepOpen)
{
    bool result = false;
    DbProcedure p("RelinkImage", {imageNumber, path});
    p.run([&] {
        OpenConnection();
        if (!ConnectionOpen())
            return;
        const QString volume = volumeId.isEmpty() ? QStringLiteral(" ") : volumeId;
        const QString code = type.isEmpty() ? QStringLiteral(" ") : type;
        detail::WriteTransaction one;
        const int changed = one.change("UPDATE [Images] SET [Path] = ?, [Volume ID] = ?, [Type] = ?, [Path Folded] = ? "
                                       "WHERE [Image #] = ?",
                                       {TextValue(path), TextValue(volume), TextValue(code), TextValue(SearchFold(path)),
                                        imageNumber});
        if (changed != 1)
            throw RunError(dberr::ErrorsInCommand,
                           QString("The Images row of image %1 was not found.").arg(imageNumber));
        one.commit();
        result = true;
    });
    CloseConnectionUnless(keepOpen);
    if (result)
        NoteDocumentChanged(imageNumber);
    return result;
}

bool DeleteImageRows(qint32 imageNumber, bool keepOpen)
{
    bool result = false;
    DbProcedure p("DeleteImageRows", {imageNumber});
    p.run([&] {
        OpenConnection();
        if (!ConnectionOpen())
            return;
        detail::WriteTransaction both;
        both.change("DELETE FROM [Info] WHERE [Image #] = ?", {imageNumber});
        both.change("DELETE FROM [Images] WHERE [Image #] = ?", {imageNumber});
        both.commit();
        result = true;
    });
    CloseConnectionUnless(keepOpen);
    if (result)
        NoteDocumentChanged(imageNumber);
    return result;
}

} // namespace mdlDataAccess
