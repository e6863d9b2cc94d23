// Storing one new document: the steps that the scanning windows share.
#include "capture/new_document.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/site_folders.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/import_group.h"
#include "database/info_entries.h"
#include "database/records.h"

#include <QDate>
#include <QFileInfo>
#include <memory>

using namespace mdlCommon;
using namespace mdlDataAccess;

namespace capture {

namespace {

// The document whose rows are written and not yet committed, from PlaceNewDocument to
// CompleteNewDocument or DropNewDocument.
struct Pending {
    qint32 number = 0;
    std::unique_ptr<ImportGroup> rows;
    QString file;   // the file put in place for it, under the claim of its rows
};

Pending& pending()
{
    static Pending document;
    return document;
}

// Ends the pending document's transaction (undone unless committed).
void release()
{
    pending().rows.reset();
    pending() = Pending{};
}

// Gives the pending document up: its file goes while its rows still claim the number (so the
// file is its own), then its rows.
void abandon()
{
    if (pending().rows && !pending().file.isEmpty())
        KillFile(pending().file);
    release();
}

void step(Procedure& p, const QString& text)
{
    p.step(text);
    if (NewDocumentStepHook())
        NewDocumentStepHook()(text);
}

} // namespace

std::function<void(const QString&)>& NewDocumentStepHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void NoteLastImage(const QString& sizeCode, const QString& dpi)
{
    PutIni(g.IniFile, "Info", "Last Image", g.CurImageName);
    PutIni(g.IniFile, "Info", "ImageDir", g.CurImageDir);
    PutIni(g.IniFile, "Info", "Size", sizeCode);
    PutIni(g.IniFile, "Info", "DPI", dpi);
}

qint32 OpenNewDocument(Procedure& p, const QString& sizeCode, const QString& dpi, bool noteLastImage)
{
    abandon();   // a document given up without a word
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

    step(p, "GetNextImage");
    if (!GetNextImage(true))
        return 0;   // nothing was allocated; the database box has said why
    g.CurImageName = g.CurImageName.trimmed();
    dtvImage.ImageNo = g.CurImageNum;
    dtvInfo.ImageNo = g.CurImageNum;
    dtvImage.Path = g.CurImageDir;

    if (noteLastImage)
        NoteLastImage(sizeCode, dpi);
    step(p, "Saving Image");
    return g.CurImageNum;
}

bool PlaceNewDocument(Procedure& p, qint32 imageNumber)
{
    abandon();
    if (!QFileInfo(g.CurTempPath).isFile()) {
        p.step("Image not created");
        MsgBox("Image file was not created!", ui::vbOKOnly | ui::vbExclamation, "Error");
        DropNewDocument(imageNumber, false);
        return false;
    }
    // Where every workstation of the site reads it, or nowhere.
    if (!ListFolderBeforePlacing(dtvImage.Path, "Error")) {
        DropNewDocument(imageNumber, false);
        return false;
    }
    step(p, "Add data");
    auto rows = std::make_unique<ImportGroup>();
    QString why;
    ImageRec image = dtvImage;
    image.ImageNo = imageNumber;
    InfoRec entry = dtvInfo;
    entry.ImageNo = imageNumber;
    if (!rows->add(image, EntryRows(entry), why) || !rows->check(why)) {
        rows->rollback();
        rows->showFailure(rows->failedAtInfo() ? "AddInfoRecords" : "AddImage", imageNumber);
        DropNewDocument(imageNumber, false);
        return false;
    }
    // The number is this document's now: whatever lies under its name is replaced, and an
    // original copy left under its original's name goes (the new document has none).
    step(p, "Copy from Temp");
    HeldFailure copyFailure;
    if (!FromTemp(&copyFailure)) {
        // The target is as it was; the claim ends before the box says why, so that no other
        // workstation waits for the box. The caller decides about the work file.
        rows.reset();
        DropNewDocument(imageNumber, false);
        copyFailure.show();
        return false;
    }
    KillFile(GetNewName(g.CurImagePath, "OR", true));
    pending() = Pending{imageNumber, std::move(rows), g.CurImagePath};
    return true;
}

bool CompleteNewDocument(Procedure& p, qint32 imageNumber, bool keepOpen)
{
    step(p, "Commit data");
    Pending& d = pending();
    bool committed = false;
    if (d.rows && d.number == imageNumber) {
        QString why;
        committed = d.rows->commit(why);
        if (!committed)
            d.rows->showFailure("AddInfoRecords", imageNumber);
    }
    release();
    CloseConnectionUnless(keepOpen);
    if (!committed) {
        DropNewDocument(imageNumber, false);
        return false;
    }
    if (NewDocumentStepHook())
        NewDocumentStepHook()("Stored");
    return true;
}

void DropNewDocument(qint32 /*imageNumber*/, bool /*fileStored*/)
{
    abandon();
    g.CurImageNum = 0;
}

} // namespace capture
