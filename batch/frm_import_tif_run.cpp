// The Import From Images run: each file of the folder in name order, its index fields read from
// the file, stored whole or not at all.

#include "batch/frm_import_tif.h"
#include "batch/import_run.h"
#include "batch/import_store.h"
#include "common/busy_guard.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/long_run.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"
#include "database/document_files.h"
#include "database/recovery/left_deletes.h"
#include "database/connection.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/ui/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using importrun::Answer;
using importrun::Lines;

namespace {

// One Info row for each P/O word (an empty field gives one row with an empty P/O) and each
// heat-and-part pair, heats and parts paired by position.
QList<mdlDataAccess::InfoRec> EntryRows(const mdlDataAccess::InfoRec& typed)
{
    // P/O "100 200" with heats "H1 H2" and parts "P1 P2" gives four rows: 100/H1/P1, 100/H2/P2,
    // 200/H1/P1, 200/H2/P2.
    QList<mdlDataAccess::InfoRec> rows;
    QString poRest = typed.PO.trimmed();
    do {
        const QString po = mdlCommon::GetNext(poRest);
        // GetNext takes the words off its argument, so each P/O starts again from fresh copies of
        // both lists.
        QString heats = typed.Heat.trimmed(), parts = typed.Part.trimmed();
        // The heats alone drive the loop, so the caller must have filled up the parts to the same
        // count. No heat would mean no row.
        while (!heats.isEmpty()) {
            // The copy carries the image number, entry date, vendor and manufacturer into each
            // row.
            mdlDataAccess::InfoRec row = typed;
            row.Heat = mdlCommon::GetNext(heats);
            row.Part = mdlCommon::GetNext(parts);
            row.PO = po;
            rows << row;
        }
    } while (!poRest.isEmpty());
    return rows;
}

// Used both for a number already on file and for rows that failed elsewhere than in Info; the
// reason line tells them apart.
QString CantAddText(qint32 number, const QString& reason)
{
    return Lines({"Warning: Information for image number " + QString::number(number) + " could not be added because:",
                  "  " + reason, "", "Click:", "  'RETRY' to try to import rest of files",
                  "  'IGNORE' to import and ignore any more duplicate errors",
                  "  'ABORT' to stop. Each file keeps the image number of its name: a file whose number is",
                  "  already on file is skipped."});
}

} // namespace

// Checks the data folder, remembers the choices, then takes the files one by one: read the index
// fields, build the records, hand them to the group. The group may store a document later than it
// accepts it, so an outcome can still change after it was counted, and changed() corrects the
// tally. The end steps stand outside p.run so that an early return inside it reaches them too.
void frmImportTif::cmdImport_Click()
{
    BusyGuard busy(this);
    if (!busy)
        return;
    mdlCommon::Procedure p("cmdImport_Click", {objectName()});
    importrun::Tally tally;
    // Turns true only when the checks are passed; until then the closing status shows no counts.
    bool counted = false;
    // From here Cancel and closing the window only set Cancelled.
    Busy = true;
    cmdImport->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    p.run([&] {
        const QString dataDir = txtDataDir->text();
        if (!mdlCommon::FileExists(dataDir)) {
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
            mdlCommon::MsgBox(dataDir + "does not exist!\rSelect a new directory or end.", ui::vbOKOnly | ui::vbCritical,
                              "No Data Directory");
            return;
        }
        LastImportDir = txtImportDir->text();
        mdlCommon::PutIni(g.IniFile, "Info", "ImportTifDir", LastImportDir);
        const QString extension = optPdf->isChecked() ? "pdf" : "tif";
        const QString type = optPdf->isChecked() ? "P" : "4";
        mdlCommon::PutIni(g.IniFile, "Info", "ImportType", extension);
        // Only names directly in the folder, matched without regard to case. The list is taken
        // once, so files added during the run are not seen.
        const QStringList names = QDir(sys::nativePath(LastImportDir))
                                      .entryList({"*." + extension}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        mdlDataAccess::GetInfoFieldLengths();
        // An empty folder skips the listing and the clean-up, and the run ends with all counts at
        // zero.
        if (!names.isEmpty()) {
            if (!importrun::ListedForTheSite(dataDir, windowTitle()))
                return;
            sys::removeLeftoverSiblings(sys::nativePath(dataDir));   // hidden copies of a killed writer
            mdlCommon::ResolveLeftDeletes();   // and the files of a killed delete
        }
        counted = true;

        // Two questions, so that Ignore given to one kind of failure does not silence the other.
        importrun::Question infoFailed, cantAdd;
        // Shows a document's box, when its outcome has one; false when the run is to stop.
        auto ask = [&](const importstore::Result& r, qint32 number, const importstore::Files& files) {
            // Retry and Ignore both go on with the next file; a failed copy or a lost database
            // stops the run without a choice.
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
            case importstore::Outcome::RowsFailed:
                if (r.failedOnInfo)
                    return infoFailed.ask(Lines({"Warning: " + r.reason, "Click:",
                                                 "  'RETRY' to try to import rest of files",
                                                 "  'IGNORE' to ignore any more missing errors", "  'ABORT' to stop"}),
                                          "File does not exist!") != Answer::Abort;
                return cantAdd.ask(CantAddText(number, r.reason), "Can't Add") != Answer::Abort;
            case importstore::Outcome::Taken:
                return cantAdd.ask(CantAddText(number, r.reason), "Can't Add") != Answer::Abort;
            case importstore::Outcome::Missing:   // not asked for: the file was opened just before
                return true;
            case importstore::Outcome::DatabaseFailed:
                return false;   // the database box has been shown once
            }
            return true;
        };
        // Documents counted as imported that the group gave back, counted and reported as they
        // were stored alone; false when the run is to stop.
        importstore::Group group;
        // takeChanged empties the group's list, so each document given back is reported once.
        auto changed = [&] {
            return importrun::GivenBack(tally, group.takeChanged(), [&](const importstore::Group::Done& d) {
                return ask(d.result, d.image.ImageNo, d.files);
            });
        };
        LongRun progress(prgImport, {cmdImport, cmdImportDir, cmdDataDir, txtImportDir, txtDataDir, fraType},
                         int(names.size()), Cancelled);
        for (const QString& name : names) {
            const QString path = mdlCommon::GetPath(LastImportDir, name);
            txtStatus->setText("Now importing " + path);
            bool goOn = true;
            imcMain.setPdfResolution(int(mdlCommon::RoundHalfEven(mdlCommon::LeadingNumber(g.HighDPI))));
            const img::Status opened = imcMain.open(sys::nativePath(path));
            // One file that does not open ends the run, not just its own import. The group's
            // destructor still finishes the documents waiting in it.
            if (!opened.ok())
                throw mdlCommon::ImageRunError(opened);
            mdlDataAccess::InfoRec typed;
            mdlCommon::GetDataAttributes(imcMain, typed.Heat, typed.Part, typed.PO, typed.Vend, typed.Mfg);
            const int heats = mdlCommon::CountWords(typed.Heat), parts = mdlCommon::CountWords(typed.Part);
            const qint32 number = importtif::FileNumber(name);
            // Two heats with three parts are passed over, as the third part would have no heat to
            // be paired with.
            if (typed.Heat.isEmpty() || typed.Part.isEmpty() || heats < parts || number <= 0) {
                ++tally.passedOver;
            } else {
                // More heats than parts: the last part stands for the heats that have none.
                QString rest = typed.Part.trimmed();
                QString last;
                // Heats "H1 H2 H3" with parts "P1 P2": last ends as P2 and the parts become "P1 P2
                // P2".
                for (int i = 0; i < parts; ++i)
                    last = mdlCommon::GetNext(rest);
                for (int i = parts; i < heats; ++i)
                    typed.Part += " " + last;
                const QDateTime fileDate = QFileInfo(sys::nativePath(path)).lastModified();
                typed.ImageNo = number;
                typed.EntryDate = fileDate;

                mdlDataAccess::ImageRec image;
                image.ImageNo = number;
                image.Path = dataDir;
                image.VolumeID = g.DataDirVolume;
                image.EntryDate = fileDate;
                // Must come before the close below, since it needs the open page's height and
                // resolution. A page without resolution throws here and ends the run.
                image.Size = importtif::SizeCode(imcMain.height(), imcMain.yResolution());
                image.Type = type;
                imcMain.close();

                g.CurImageNum = number;
                g.CurImageName = mdlCommon::GetImageName(number, type);
                g.CurImagePath = mdlCommon::GetPath(dataDir, g.CurImageName);
                // Both "OR" names are built from the number and type, so the original is looked
                // for in the import folder under that name, whatever the file itself is called.
                const importstore::Files files{
                    sys::nativePath(path),
                    sys::nativePath(mdlCommon::GetPath(LastImportDir, mdlCommon::GetImageName(number, type, QString("OR")))),
                    sys::nativePath(g.CurImagePath),
                    sys::nativePath(mdlCommon::GetPath(dataDir, mdlCommon::GetImageName(number, type, QString("OR")))),
                    path, g.CurImagePath};
                // Stored may mean only that the document waits in the group; this call can also
                // finish the documents before it.
                const importstore::Result r = group.store(files, image, EntryRows(typed));
                // Comes before this file's own box, so that the boxes follow the order of the
                // files.
                goOn = changed();
                tally.count(r.outcome);
                // The outcome is already counted, so a stop chosen for an earlier document drops
                // only this one's box.
                goOn = goOn && ask(r, number, files);
            }
            // Needed for the files passed over, which never reach the close before the store.
            imcMain.close();
            if (!goOn || progress.stepDone())
                break;
        }
        // Reached after an Abort as well, so documents already accepted are still stored.
        group.finish();   // a cancel stores the documents taken up so far
        // The answer no longer matters, as no file is left to stop before.
        changed();
    });
    // The end steps, whatever ended the run.
    imcMain.close();
    // Some paths set the arrow without restoring it, so the pointers are taken off until none is
    // left.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    // The group lived inside the lambda and has finished by now, so nothing of it still needs the
    // connection.
    mdlDataAccess::CloseConnection();
    Busy = false;
    // Reset so that the next run does not start as cancelled.
    Cancelled = false;
    prgImport->setVisible(false);
    cmdImport->setEnabled(true);
    txtStatus->setText(counted ? tally.text(true) : QString("Importing finished"));
    cmdCancel->setText("&End");
}
