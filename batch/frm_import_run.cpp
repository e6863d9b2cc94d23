// The Import window's run: the export file is read whole, then each document is stored whole or
// left out, with the questions of the run between documents.

#include "batch/frm_import.h"
#include "platform/door/no_foreign_links.h"
#include "batch/import_export_file.h"
#include "batch/import_run.h"
#include "batch/import_store.h"
#include "common/busy_guard.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/long_run.h"
#include "common/process_state.h"
#include "common/run_error.h"
#include "common/settings_file.h"
#include "database/document_files.h"
#include "database/recovery/left_deletes.h"
#include "database/connection.h"
#include "database/images.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/ui/prompter.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <limits>
#include <optional>

using importrun::Answer;
using importrun::Lines;

namespace {

// The status line names the document in hand at most this often.
constexpr qint64 kStatusMilliseconds = 50;

// The questions of one run and what it has done so far.
struct Run {
    QString importDir, dataDir;
    bool renumber = false;
    qint32 increment = 0;
    importrun::Question missing, cantAdd, unreadable;
    importrun::Tally tally;
    importstore::Group group;   // documents stored many at a time (not when renumbering)
    QString importBase, dataBase;   // GetPath(folder, "") of the two folders: a name follows
};

QString CantAddText(qint32 number, const QString& reason)
{
    return Lines({"Warning: Information for image number " + QString::number(number) + " could not be added because:",
                  "  " + reason, "", "Click:", "  'RETRY' to try to import rest of files",
                  "  'IGNORE' to import and ignore any more duplicate errors",
                  "  'ABORT' to stop. If these are new MTR's try checking the Change Image Number box."});
}

// Shows a document's box, when its outcome has one; false when the run is to stop.
bool Ask(Run& run, const importstore::Result& r, qint32 stored, const importstore::Files& files)
{
    switch (r.outcome) {
    case importstore::Outcome::Stored:
        return true;
    case importstore::Outcome::CopyFailed:
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        mdlCommon::MsgBox(Lines({"Can't copy " + files.sourceShown + " to " + files.targetShown, r.reason,
                                 "The remaining files cannot be copied to the disk."}),
                          ui::vbOKOnly | ui::vbCritical, "Error moving file!");
        QGuiApplication::restoreOverrideCursor();
        return false;
    case importstore::Outcome::Taken:
    case importstore::Outcome::RowsFailed:
        return run.cantAdd.ask(CantAddText(stored, r.reason), "Can't Add") != Answer::Abort;
    case importstore::Outcome::Missing:
        return run.missing.ask(Lines({"Warning: " + files.sourceShown + " does not exist!", "Click:",
                                      "  'RETRY' to try to import rest of files",
                                      "  'IGNORE' to ignore any more missing errors", "  'ABORT' to stop"}),
                               "File does not exist!") != Answer::Abort;
    case importstore::Outcome::DatabaseFailed:
        return false;   // the database box has been shown once
    }
    return true;
}

// Counts a document's outcome and shows its box; false when the run is to stop.
bool Report(Run& run, const importstore::Result& r, qint32 stored, const importstore::Files& files)
{
    run.tally.count(r.outcome);
    return Ask(run, r, stored, files);
}

// Documents counted as imported that the group gave back: each is counted as its own store
// reported it, then reported. False when the run is to stop.
bool Changed(Run& run)
{
    return importrun::GivenBack(run.tally, run.group.takeChanged(), [&run](const importstore::Group::Done& d) {
        return Ask(run, d.result, d.image.ImageNo, d.files);
    });
}

// Stores the documents waiting in the group, before a box or at the end of the run.
bool Settle(Run& run)
{
    run.group.finish();
    return Changed(run);
}

// The exported number plus the increment; nullopt when that is no 32-bit number.
std::optional<qint32> Shifted(qint32 number, qint32 increment)
{
    const qint64 sum = qint64(number) + increment;
    if (sum > std::numeric_limits<qint32>::max() || sum < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return qint32(sum);
}

// GetImageName(number, type, prefix), the digits and extension made once for the document's names
// (`tail`: ImageNameTail(number, type)); a negative number goes the framed way, box and all.
QString ImageName(const QString& tail, qint32 number, const QString& type, const QString& prefix)
{
    return number < 0 ? mdlCommon::GetImageName(number, type, prefix) : prefix + tail;
}

// ImageNameTail for ImageName; null for a negative number.
QString Tail(qint32 number, const QString& type)
{
    return number < 0 ? QString() : mdlCommon::ImageNameTail(number, type);
}

// Stores one document of the file; false when the run is to stop.
bool ImportDocument(Run& run, const importfile::Document& d)
{
    qint32 stored = 0;
    if (run.renumber) {
        // The number comes from its own transaction: nothing of the run's waits (the group is empty).
        if (!mdlDataAccess::GetNextImage(false))
            return false;   // the database box has told why; no number, no further document
        stored = g.CurImageNum;
    } else {
        const std::optional<qint32> shifted = Shifted(d.number, run.increment);
        if (!shifted) {
            if (!Settle(run))
                return false;
            ++run.tally.skipped;
            return run.cantAdd.ask(CantAddText(d.number, QString("The image number %1 plus %2 is out of range.")
                                                             .arg(d.number).arg(run.increment)),
                                   "Can't Add") != Answer::Abort;
        }
        stored = *shifted;
    }
    static const QString kStored = QStringLiteral("TR"), kOriginal = QStringLiteral("OR");
    const QString storedTail = Tail(stored, d.type), sourceTail = Tail(d.number, d.type);
    g.CurImageNum = stored;
    g.CurImageName = ImageName(storedTail, stored, d.type, kStored);
    g.CurImagePath = run.dataBase + g.CurImageName;
    const QString source = run.importBase + ImageName(sourceTail, d.number, d.type, kStored);
    const QString nativeSource = sys::nativePath(source);
    // The group's store tells a missing file itself (its copy reads the file anyway).
    if (run.renumber && !QFile::exists(nativeSource)) {
        if (!Settle(run))
            return false;
        return Report(run, {importstore::Outcome::Missing, {}}, stored, {{}, {}, {}, {}, source, {}});
    }

    mdlDataAccess::ImageRec image;
    image.ImageNo = stored;
    image.Path = run.dataDir;
    image.VolumeID = g.DataDirVolume;
    image.EntryDate = d.entryDate;
    image.Size = d.size;
    image.Type = d.type;
    QList<mdlDataAccess::InfoRec> entries = d.entries;
    for (mdlDataAccess::InfoRec& e : entries)
        e.ImageNo = stored;
    const importstore::Files files{
        nativeSource,
        sys::nativePath(run.importBase + ImageName(sourceTail, d.number, d.type, kOriginal)),
        sys::nativePath(g.CurImagePath),
        sys::nativePath(run.dataBase + ImageName(storedTail, stored, d.type, kOriginal)),
        source, g.CurImagePath};
    const importstore::Result r = run.renumber ? importstore::StoreDocument(files, image, entries)
                                               : run.group.store(files, image, entries, true);
    // The documents before this one that did not store after all come first (all of them before
    // the box of a missing file). When they stop the run, this one is counted as it stands.
    if (!(r.outcome == importstore::Outcome::Missing ? Settle(run) : Changed(run))) {
        run.tally.count(r.outcome);
        return false;
    }
    return Report(run, r, stored, files);
}

} // namespace

void frmImport::cmdImport_Click()
{
    BusyGuard busy(this);
    if (!busy)
        return;
    mdlCommon::Procedure p("cmdImport_Click", {objectName()});
    Run run;
    bool counted = false;   // the count goes on the status line once documents were taken up
    Busy = true;
    cmdImport->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    p.run([&] {
        const QString importFile = txtImportFile->text();
        run.dataDir = txtDataDir->text();
        run.importDir = txtImportDir->text();
        // GetPath(folder, name) is GetPath(folder, "") followed by the name.
        run.importBase = mdlCommon::GetPath(run.importDir, {});
        run.dataBase = mdlCommon::GetPath(run.dataDir, {});
        auto missingFolder = [](const QString& text, const QString& title) {
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
            mdlCommon::MsgBox(text + "does not exist!\rSelect a new directory or end.", ui::vbOKOnly | ui::vbCritical,
                              title);
            QGuiApplication::restoreOverrideCursor();
        };
        if (!mdlCommon::FileExists(importFile))
            return missingFolder(importFile, "No Export File");
        if (!mdlCommon::FileExists(run.dataDir))
            return missingFolder(run.dataDir, "No Data Directory");
        mdlCommon::PutIni(g.IniFile, "Info", "ImportDir", run.importDir);
        mdlCommon::PutIni(g.IniFile, "Info", "ImportFile", importFile);
        mdlDataAccess::GetInfoFieldLengths();

        QString why;
        const std::optional<QByteArray> bytes = sys::readNoForeignLinks(sys::nativePath(importFile), &why);
        if (!bytes)
            throw RunError(rt::PathFileAccess, "Path/File access error: " + why);
        const std::vector<importfile::Item> items = importfile::ReadExportFile(*bytes);
        if (items.empty()) {
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
            mdlCommon::MsgBox(importFile + " holds nothing to import.", ui::vbOKOnly | ui::vbInformation, "Import");
            QGuiApplication::restoreOverrideCursor();
            return;
        }
        if (!importrun::ListedForTheSite(run.dataDir, windowTitle()))
            return;
        sys::removeLeftoverSiblings(sys::nativePath(run.dataDir));   // hidden copies of a killed writer
        mdlCommon::ResolveLeftDeletes();   // and the files of a killed delete

        counted = true;
        run.renumber = chkChgImg->isChecked();
        run.increment = Increment;
        if (!run.renumber) {
            QList<qint32> numbers;
            for (const importfile::Item& item : items)
                if (const auto n = item.bad ? std::nullopt : Shifted(item.document.number, run.increment))
                    numbers << *n;
            run.group.expect(std::move(numbers));
        }
        LongRun progress(prgImport, {cmdImport, cmdImportDir, cmdImportFile, cmdDataDir, txtImportDir, txtImportFile,
                                     txtDataDir, chkChgImg, txtIncrement},
                         int(items.size()), Cancelled);
        QElapsedTimer shown;
        for (const importfile::Item& item : items) {
            bool goOn = true;
            if (item.bad) {
                if (!Settle(run))
                    break;
                ++run.tally.skipped;
                goOn = run.unreadable.ask(
                           Lines({"Warning: line " + QString::number(item.badLine.line) + " of " + importFile +
                                      " could not be read:",
                                  "  " + item.badLine.reason, "Click:", "  'RETRY' to try to import rest of files",
                                  "  'IGNORE' to ignore any more lines that cannot be read", "  'ABORT' to stop"}),
                           "Import File Error") != Answer::Abort;
            } else {
                // The status line follows the run at the pace the eye does, not each document's.
                if (!shown.isValid() || shown.elapsed() >= kStatusMilliseconds) {
                    txtStatus->setText("Importing Img# " + QString::number(item.document.number));
                    shown.start();
                }
                goOn = ImportDocument(run, item.document);
            }
            if (!goOn || progress.stepDone())
                break;
        }
        Settle(run);   // a cancel stores the documents taken up so far
    });
    // The end steps, whatever ended the run.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    mdlDataAccess::CloseConnection();
    Busy = false;
    Cancelled = false;
    prgImport->setVisible(false);
    txtImportFile_Change();
    if (counted)
        txtStatus->setText(run.tally.text(false));
}
