// The many-document chooser's actions: resolving the documents of the rows, printing, queueing
// for fax and e-mail, and deleting the selected entries.

#include "find/frm_select_all.h"
#include "find/found_set_documents.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/form_registry.h"
#include "common/image_names.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/page_lists.h"
#include "common/printers.h"
#include "common/process_state.h"
#include "common/dates.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/recovery/left_deletes.h"
#include "database/document_lists.h"
#include "database/records.h"
#include "output/frm_common.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>

using mdlDataAccess::dtvImage;

namespace {

// Grid column numbers, counted from 0. Of these, the code below reads Heat and Part by column, for
// the header values of a printed or queued document; everything else about a row comes from its
// stored entry through GridEntry.
enum Column { Heat = 0, Part, PO, Vend, Mfg, Image, EntryDate };

// "image 8 is being deleted by another job; try again." for each of the documents, or empty.
QString beingDeletedTexts(const QList<qint32>& images)
{
    QStringList texts;
    for (const qint32 image : images)
        texts << mdlCommon::BeingDeletedText(image) + ".";
    // An empty list gives an empty string, and the callers take that as nothing to report.
    return texts.join(' ');
}

} // namespace

// Each button's enabled state is kept in a property on the button itself and put back when the run
// ends, so one that was off before stays off. The calls must come in pairs: a second setBusy(true)
// would save the disabled state as the one to restore. cmdCancel is left out of the list because
// it has to work during a run.
void frmSelectAll::setBusy(bool busy)
{
    m_busy = busy;
    static const char* const kSaved = "enabledBeforeRun";
    for (QPushButton* b : {cmdPrint, cmdFax, cmdEmail, cmdDelete, cmdSelectAll, cmdUnselectAll}) {
        if (busy) {
            b->setProperty(kSaved, b->isEnabled());
            b->setEnabled(false);
        } else {
            b->setEnabled(b->property(kSaved).toBool());
        }
    }
}

// The map is keyed by row, so one document can stand in it several times: with rows 2 and 5 both
// on document 8, the text names 8 once. The rows are tested when this is called, so it follows the
// selection as it is then, in grid order.
QString frmSelectAll::beingDeletedText() const
{
    QList<qint32> said;
    for (auto it = m_beingDeleted.cbegin(); it != m_beingDeleted.cend(); ++it)
        if (RowSelected(it.key()) && !said.contains(it.value()))
            said << it.value();
    return beingDeletedTexts(said);
}

bool frmSelectAll::yieldAndCheck(int done, int total)
{
    // How far the run is, in the status line, until the run's own texts take it over.
    txtPrintMsg->setText(QString("%1 of %2").arg(done).arg(total));
    // This is where a click on Cancel gets its chance to set m_cancelled. Other clicks are handled
    // here too, which is why the actions test m_busy before they start.
    QApplication::processEvents();
    return m_cancelled;
}

// Fills m_paths for all rows, selected or not, and notes in m_beingDeleted the rows whose empty
// path means a delete in progress and not a missing document. It also overwrites the shared
// g.CurImage values, which end up describing the last row that was resolved.
void frmSelectAll::GetImages()
{
    mdlCommon::Procedure p("GetImages", {objectName()});
    // Sized before the loop, so that a row that is not reached or not found still has an entry,
    // the empty path.
    m_paths = QStringList(grdImages->rowCount(), QString());
    m_beingDeleted.clear();
    p.run([&] {
        for (int row = 0; row < grdImages->rowCount(); ++row) {
            g.CurImageNum = mdlDataAccess::GridEntry(grdImages, row).ImageNo;
            const mdlDataAccess::ImageRead read = mdlDataAccess::ReadImage(g.CurImageNum, false);
            if (read.beingDeleted())
                m_beingDeleted.insert(row, g.CurImageNum);
            if (read) {
                QString folder = dtvImage.Path;
                g.CurImageDir = mdlCommon::MapDrive(folder);
                g.CurImageName = mdlCommon::GetImageName(g.CurImageNum, dtvImage.Type);
                g.CurImagePath = mdlCommon::GetPath(g.CurImageDir, g.CurImageName);
                g.CurTempPath = mdlCommon::GetPath(g.TempDir, g.CurImageName);
                m_paths[row] = g.CurImagePath;
            }
            // This leaves only the lambda. Rows after this one keep an empty path, so a caller
            // must test m_cancelled before it trusts the list.
            if (yieldAndCheck(row + 1, grdImages->rowCount()))
                return;
        }
    });
}

// Works in three passes: resolve the paths, check every selected document, then print. Only a run
// that reaches its end sets finished. The window closes after such a run if there is nothing to
// report, and after a cancel; with no printer or an unreadable document it stays open.
void frmSelectAll::cmdPrint_Click()
{
    if (m_busy || !txtPages_Validate())
        return;
    mdlCommon::Procedure p("cmdPrint_Click", {objectName()});
    bool finished = false;
    QSet<int> gone;
    QString unreadable;   // why a selected document cannot print: then none prints
    setBusy(true);
    p.run([&] {
        GetImages();
        txtPrintMsg->clear();
        if (m_cancelled)
            return;
        // No printer to take the jobs: the box has said why, once, and nothing prints anywhere else.
        if (!mdlCommon::PrinterForCommand())
            return;
        g.Copies = mdlCommon::ToInt16(txtCopies->text());
        // Every selected document is read whole before the first page goes: a damaged one stops
        // them all, and the window says which.
        QSet<QString> read;
        // Two selected rows of one document cause one check. Rows without a path are passed over
        // here and sorted out in the printing loop.
        for (int row = 0; row < grdImages->rowCount(); ++row) {
            const QString path = m_paths.value(row);
            if (!RowSelected(row) || path.isEmpty() || read.contains(path))
                continue;
            read.insert(path);
            // The assignment goes to the variable outside the lambda, so the reason survives the
            // return and can be shown once the buttons are back.
            if (unreadable = frmCommon::CheckPrintDoc(path); !unreadable.isEmpty())
                return;
            QApplication::processEvents();
            if (m_cancelled)
                return;
        }
        mdlCommon::SetMessageFields(this);
        g.AnnotateOn = chkAnnotate->isChecked();
        // The copies are the outer loop, so the sets come out collated: two copies of documents A
        // and B print as A, B, A, B. The list of printed paths starts afresh with each copy, or
        // the second set would be skipped.
        for (int copy = 1; copy <= g.Copies; ++copy) {
            QString printed = "^";
            for (int row = 0; row < grdImages->rowCount(); ++row) {
                if (!RowSelected(row))
                    continue;
                const QString path = m_paths.value(row);
                if (path.isEmpty()) {
                    // Its Images row has gone since the grid was read, or a delete holds it:
                    // nothing to print.
                    if (!m_beingDeleted.contains(row))
                        gone.insert(row);
                    continue;
                }
                // The path is searched with a ^ on both sides, so that only a whole path matches.
                // Once /a/11.tif is printed the list is ^/a/11.tif^, and a search for ^/a/1.tif^
                // finds nothing in it.
                if (printed.contains("^" + path + "^"))
                    continue;
                g.CurImagePath = path;
                // The header values come from the first selected row of the document. Later rows
                // of the same document are skipped above, so their heat and part do not appear.
                g.MsgHeat = chkPrintHeat->isChecked() ? grdImages->item(row, Heat)->text() : QString();
                g.MsgPart = chkPrintPart->isChecked() ? grdImages->item(row, Part)->text() : QString();
                frmCommon::PrintDoc(txtPages->text(), path, "N", txtPrintMsg, this);
                printed += path + "^";
                QApplication::processEvents();
                if (m_cancelled)
                    return;
            }
        }
        g.AnnotateOn = mdlCommon::GetIni(g.IniFile, "Info", "Annotate") == "True";
        finished = true;
    });
    setBusy(false);
    if (!unreadable.isEmpty()) {
        txtPrintMsg->setText(unreadable + "; nothing was printed");
        return;
    }
    const QString busy = finished ? beingDeletedText() : QString();
    if (finished && (!gone.isEmpty() || !busy.isEmpty())) {
        // Said once, and the window stays so that it can be read.
        QStringList said;
        // The set holds rows, not documents: a row met again in the second copy counts once, while
        // two selected entries of one missing document count as two.
        if (!gone.isEmpty())
            said << (gone.size() == 1
                         ? QString("1 selected entry was not printed: its document is no longer in the database.")
                         : QString("%1 selected entries were not printed: their documents are no longer in the "
                                   "database.").arg(gone.size()));
        if (!busy.isEmpty())
            said << busy;
        txtPrintMsg->setText(said.join(' '));
        return;
    }
    if (finished || m_cancelled)
        close();
}

// GetImages must have run first, as the paths are taken from m_paths. The queue is two texts in
// the settings file, such as FaxFiles and FaxMessages for the kind Fax; they are read, extended in
// memory and written back at the end.
bool frmSelectAll::BuildQueue(const QString& kind)
{
    mdlCommon::Procedure p("BuildQueue", {objectName()});
    p.run([&] {
        m_fileList = mdlCommon::GetIni(g.IniFile, "Info", kind + "Files");
        m_messageList = mdlCommon::GetIni(g.IniFile, "Info", kind + "Messages");
        m_goAhead = true;
        const QString k = kind.toLower();
        if (!m_fileList.isEmpty()) {
            const QString title = k.left(1).toUpper() + k.mid(1) + " Queued Images?";
            const QString text = "There are other images queued up to " + k + ". " + "Hit 'Yes' to " + k +
                                 " these images along with the current one(s), " + "'No' to only " + k +
                                 " the current image(s), or 'Cancel' to end " + "without " + k + "ing";
            const int answer = mdlCommon::MsgBox(text, ui::vbQuestion | ui::vbYesNoCancel, title);
            // No empties only the lists in memory; the stored queue is replaced when they are
            // written below. After Cancel the lists are still as they were read, so writing them
            // back changes nothing.
            if (answer == ui::vbNo) {
                m_fileList.clear();
                m_messageList.clear();
            } else if (answer == ui::vbCancel) {
                m_goAhead = false;
            }
        }
        mdlCommon::SetMessageFields(this);
        if (m_goAhead) {
            QString queued = "^";
            for (int row = 0; row < grdImages->rowCount(); ++row) {
                const QString path = m_paths.value(row);
                if (!RowSelected(row) || queued.contains("^" + path + "^"))
                    continue;
                // Set before AddFileAndMessage, which is passed only the two lists and "All" and
                // not the path or the header values.
                g.CurImagePath = path;
                g.MsgHeat = chkPrintHeat->isChecked() ? grdImages->item(row, Heat)->text() : QString();
                g.MsgPart = chkPrintPart->isChecked() ? grdImages->item(row, Part)->text() : QString();
                if (!path.isEmpty())
                    mdlCommon::AddFileAndMessage(m_fileList, m_messageList, "All");
                // An empty path is noted as well. The first one turns the list into ^^, so later
                // rows without a path are skipped at the top of the loop; none of them is queued.
                queued += path + "^";
            }
        }
        g.CurImagePath.clear();
        mdlCommon::PutIni(g.IniFile, "Info", kind + "Files", m_fileList);
        mdlCommon::PutIni(g.IniFile, "Info", kind + "Messages", m_messageList);
    });
    return m_goAhead;
}

// The window closes at the end in each case, also when the user cancelled; the fax or e-mail
// dialog opens only if BuildQueue agreed to go on.
void frmSelectAll::queueAndOpen(const QString& kind, const QString& dialog)
{
    if (m_busy)
        return;
    setBusy(true);
    // BuildQueue raises this only after it has read the stored queue, so until then the answer
    // stands at no.
    m_goAhead = false;
    GetImages();
    // Documents a delete holds are not queued: said before the rest goes on.
    if (const QString busy = m_cancelled ? QString() : beingDeletedText(); !busy.isEmpty())
        mdlCommon::MsgBox(busy, ui::vbExclamation | ui::vbOKOnly, kind == "Email" ? QString("E-mail") : kind);
    // After a cancelled GetImages the paths are incomplete, so BuildQueue is not called and the
    // stored queue stays as it was.
    const bool go = !m_cancelled && BuildQueue(kind);
    setBusy(false);
    txtPrintMsg->clear();
    if (go)
        mdlQuorva::ShowInstance(dialog);
    close();
}

// The kind is also the prefix of the settings keys, here EmailFiles and EmailMessages, so changing
// it would lose sight of a queue already stored.
void frmSelectAll::cmdEmail_Click() { queueAndOpen("Email", "frmEmail"); }

void frmSelectAll::cmdFax_Click() { queueAndOpen("Fax", "frmFax"); }

void frmSelectAll::cmdDelete_Click()
{
    if (m_busy)
        return;
    bool confirmed = false;
    mdlCommon::Procedure p("cmdDelete_Click", {objectName()});
    p.run([&] {
        int count = 0;
        for (int row = 0; row < grdImages->rowCount(); ++row)
            count += RowSelected(row) ? 1 : 0;
        if (count == 0)
            return;
        const QString what = count == 1 ? QString("one entry") : QString::number(count) + " entries";
        // The second button, Cancel, is the default, so that pressing Enter by habit deletes
        // nothing.
        if (mdlCommon::MsgBox("Are you sure you want to delete the " + what + " you have selected?",
                              ui::vbOKCancel | ui::vbDefaultButton2) != ui::vbOK)
            return;
        // Set before the run starts, so the window closes afterwards even if the run failed or was
        // stopped: its rows may no longer match the database.
        confirmed = true;
        DeleteImages();
    });
    if (confirmed)
        close();
}

// Each entry is deleted on its own, so a stop or a failure part way leaves the earlier rows
// deleted. What could not be deleted is collected and told after the loop, so that no box
// interrupts the run.
void frmSelectAll::DeleteImages()
{
    mdlCommon::Procedure p("DeleteImages", {objectName()});
    setBusy(true);
    QStringList left;   // the entries another workstation changed or removed since the grid was read
    QList<qint32> busy;   // the documents another job is deleting: their entries are that job's
    p.run([&] {
        for (int row = 0; row < grdImages->rowCount(); ++row) {
            if (!RowSelected(row))
                continue;
            // The entry as the grid read it: its count and its deletion are one transaction, and
            // the document goes whole with its last entry.
            const mdlDataAccess::InfoRec entry = mdlDataAccess::GridEntry(grdImages, row);
            // Once one entry has shown that its document is held by another job, the remaining
            // entries of that document are passed over without a further attempt.
            if (busy.contains(entry.ImageNo))
                continue;
            g.CurImageNum = entry.ImageNo;
            const mdlDataAccess::EntryDeletion done = find::DeleteIndexEntry(entry);
            if (done == mdlDataAccess::EntryDeletion::Failed)
                return;
            if (done == mdlDataAccess::EntryDeletion::BeingDeleted)
                busy << entry.ImageNo;
            // The three texts are filled in by one arg call, so a percent sign followed by a digit
            // inside a heat or part number is not taken for a placeholder.
            if (done == mdlDataAccess::EntryDeletion::Gone)
                left << QString("Image # %1: %2 / %3 / %4").arg(entry.ImageNo).arg(entry.Heat, entry.Part, entry.PO);
            if (yieldAndCheck(row + 1, grdImages->rowCount()))
                return;
        }
    });
    // Closed once for the whole run, also after an early stop, and before a message box waits for
    // the user.
    mdlDataAccess::CloseConnection();
    setBusy(false);
    if (!busy.isEmpty())
        mdlCommon::MsgBox(beingDeletedTexts(busy), ui::vbExclamation | ui::vbOKOnly, "Entries Not Deleted");
    if (left.isEmpty())
        return;
    // Said once, with the entries (the first of them, when there are many).
    constexpr int kNamed = 20;
    QString text = left.size() == 1 ? QString("1 selected entry was not deleted: another workstation changed or deleted it "
                                              "after this list was read.")
                                    : QString("%1 selected entries were not deleted: another workstation changed or "
                                              "deleted them after this list was read.").arg(left.size());
    text += "\r" + left.mid(0, kNamed).join('\r');
    // With 23 such entries the box lists the first 20 and ends with "... and 3 more".
    if (left.size() > kNamed)
        text += QString("\r... and %1 more").arg(left.size() - kNamed);
    mdlCommon::MsgBox(text, ui::vbInformation | ui::vbOKOnly, "Entries Not Deleted");
}
