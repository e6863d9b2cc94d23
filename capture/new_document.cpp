// Storing one new document: the steps that the scanning windows share.
#include "capture/new_document.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/info_entries.h"
#include "database/records.h"

#include <QDate>
#include <QFileInfo>

using namespace mdlCommon;
using namespace mdlDataAccess;

namespace capture {

void NoteLastImage(const QString& sizeCode, const QString& dpi)
{
    PutIni(g.IniFile, "Info", "Last Image", g.CurImageName);
    PutIni(g.IniFile, "Info", "ImageDir", g.CurImageDir);
    PutIni(g.IniFile, "Info", "Size", sizeCode);
    PutIni(g.IniFile, "Info", "DPI", dpi);
}

qint32 OpenNewDocument(Procedure& p, const QString& sizeCode, const QString& dpi, bool noteLastImage)
{
    const QDateTime today = QDate::currentDate().startOfDay();
    dtvImage.ImageNo = g.CurImageNum;
    dtvImage.Path = g.CurImageDir;
    dtvImage.VolumeID = g.DataDirVolume;
    dtvImage.EntryDate = today;
    dtvImage.Size = sizeCode;
    dtvImage.Type = GetType();
    dtvInfo.ImageNo = g.CurImageNum;
    dtvInfo.EntryDate = today;

    if (!ValidateInfo(true))
        return 0;
    GetInfoFieldLengths();

    p.step("GetNextImage");
    if (!GetNextImage(true))
        return 0;   // nothing was allocated; the database box has said why
    g.CurImageName = g.CurImageName.trimmed();
    dtvImage.ImageNo = g.CurImageNum;
    dtvInfo.ImageNo = g.CurImageNum;
    dtvImage.Path = g.CurImageDir;

    if (noteLastImage)
        NoteLastImage(sizeCode, dpi);

    if (!AddImage(false, true))
        return 0;
    p.step("Saving Image");
    return g.CurImageNum;
}

bool PlaceNewDocument(Procedure& p, qint32 imageNumber)
{
    if (!QFileInfo(g.CurTempPath).isFile()) {
        p.step("Image not created");
        MsgBox("Image file was not created!", ui::vbOKOnly | ui::vbExclamation, "Error");
        DropNewDocument(imageNumber, false);
        return false;
    }
    p.step("Copy from Temp");
    if (!FromTemp()) {
        // FromTemp has said why; the reservation goes, and the caller decides about the work file.
        DropNewDocument(imageNumber, false);
        return false;
    }
    return true;
}

bool CompleteNewDocument(Procedure& p, qint32 imageNumber, bool keepOpen)
{
    p.step("Add data");
    if (AddInfoRecords(false, keepOpen))
        return true;
    DropNewDocument(imageNumber, true);
    return false;
}

void DropNewDocument(qint32 imageNumber, bool fileStored)
{
    DeleteImageAll(imageNumber, false);
    if (fileStored)
        KillFile(g.CurImagePath);
    g.CurImageNum = 0;
}

} // namespace capture
