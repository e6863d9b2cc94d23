// Storing an indexed pile: every New page becomes a new document with the Append pages that
// belong to it, through the steps every window stores new documents with; then the input files
// may be deleted.
#include "batch/frm_batch.h"
#include "capture/new_document.h"
#include "capture/run_progress.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"
#include "database/connection.h"
#include "database/info_lists.h"
#include "database/records.h"
#include "platform/door/door_folder.h"
#include "platform/sys/paths.h"

#include <QFile>
#include <QGuiApplication>

using namespace mdlCommon;
using namespace mdlDataAccess;

namespace batch {
namespace {

QString pages(int n) { return QString::number(n) + (n == 1 ? " page" : " pages"); }

// One document of the pile: its first page's entry and its pages, from the work file.
class DocumentStore {
public:
    DocumentStore(img::ImageDocument& work, const std::vector<int>& turns) : m_work(work), m_turns(turns) {}

    // Stores the pages as one new document with the first page's entry; the image number, or 0
    // when the entry was refused or a step failed (its box shown, nothing of it left behind).
    qint32 store(const BatchItem& entry, const QList<int>& pageList, const QString& sizeCode, const QString& dpi)
    {
        qint32 result = 0;
        qint32 number = 0;        // the Images row written
        bool fileStored = false;  // the document is in place in the data folder
        bool done = false;        // stored, or dropped again with its box
        Procedure p("AddPage", {QString::number(pageList.first())});
        const bool ran = p.run([&] {
            dtvInfo.Heat = entry.Heat;
            dtvInfo.Part = entry.Part;
            dtvInfo.PO = entry.PO;
            dtvInfo.Vend = NullToBlank(entry.Vendor);
            dtvInfo.Mfg = NullToBlank(entry.Mfg);
            number = capture::OpenNewDocument(p, sizeCode, dpi, false);
            if (number == 0) {
                done = true;
                return;
            }
            p.step("Saving Page");
            KillFile(g.CurTempPath);
            for (int i = 0; i < pageList.size(); ++i)
                savePage(pageList[i], i == 0);
            if (!capture::PlaceNewDocument(p, number)) {
                done = true;
                return;
            }
            fileStored = true;
            done = true;
            if (capture::CompleteNewDocument(p, number, true))
                result = number;
        });
        if (!ran && !done && number != 0)
            capture::DropNewDocument(number, fileStored);
        // The work file goes, unless it is the document itself (TempDir the data folder).
        if (number != 0 && !sys::sameFile(g.CurTempPath, g.CurImagePath))
            KillFile(g.CurTempPath);
        return result;
    }

private:
    void savePage(int page, bool first)
    {
        const img::Status read = m_work.setPageNumber(page - 1);
        if (!read)
            throw ImageRunError(read);
        m_page.copyFrom(m_work);
        if (page < int(m_turns.size()) && m_turns[page] != 0) {
            const img::Status turned = m_page.rotate(27000 * m_turns[page], Qt::white);
            if (!turned)
                throw ImageRunError(turned);
        }
        m_page.setAppendImage(!first);
        img::AttributesRef attributes;
        if (first)
            SetDataAttributes(m_page, attributes, dtvInfo.Heat, dtvInfo.Part, dtvInfo.PO, dtvInfo.Vend, dtvInfo.Mfg);
        if (!SaveImage(m_page, g.CurTempPath, attributes))
            throw RunError(rt::PathFileAccess, "Page " + QString::number(page) + " was not saved");
    }

    img::ImageDocument& m_work;
    const std::vector<int>& m_turns;
    img::ImageDocument m_page;
};

} // namespace

void frmBatch::cmdAdd_Click()
{
    if (m_storing || m_intake || PageCount == 0)
        return;
    if (!SaveCurrentItem())
        return;
    m_storing = true;
    const bool stored = AddFiles();
    if (stored && !OriginalFiles.isEmpty() && IsTrue(GetIni(g.IniFile, "Info", "DeletePrompt")) &&
        mdlCommon::MsgBox("Delete Original Files", ui::vbYesNo, "Remove Original Files") == ui::vbYes)
        RemoveOriginals();
    ResetBatch();
    LoadData();
    m_storing = false;
}

bool frmBatch::AddFiles()
{
    bool result = false;
    int documents = 0, storedPages = 0, skipped = 0;
    bool cancelled = false;
    QString lastImage, lastDir;
    m_stored.assign(size_t(PageCount) + 1, false);
    Procedure p("AddFiles", {objectName()});
    p.run([&] {
        GetInfoFieldLengths();
        const QString sizeCode = optLegal->isChecked() ? "G" : optA4->isChecked() ? "A" : " ";
        ScanDpi = opt300->isChecked() ? g.HighDPI : g.LowDPI;
        SetPicture(m_imcCopy, TempFile, 0);
        DocumentStore store(m_imcCopy, m_turns);
        capture::RunProgress progress(this, "Storing the documents...", PageCount);
        for (CurPage = 1; CurPage <= PageCount; ++CurPage) {
            const BatchItem& first = Items[CurPage];
            if (first.Append || first.Skip)
                continue;
            if (!progress.next(CurPage - 1)) {
                cancelled = true;
                break;   // the documents stored so far stay stored
            }
            // Its Append pages: the later pages with the same entry, up to the next New page
            // that has it (the pages after that one belong to that one's document).
            QList<int> pageList{CurPage};
            for (int q = CurPage + 1; q <= PageCount; ++q) {
                const BatchItem& next = Items[q];
                if (next.Skip || !SameEntry(next, first))
                    continue;
                if (!next.Append)
                    break;
                pageList << q;
            }
            if (store.store(first, pageList, sizeCode, ScanDpi) == 0)
                continue;
            lastImage = g.CurImageName;
            lastDir = g.CurImageDir;
            result = true;
            ++documents;
            for (int q : pageList)
                m_stored[q] = true;
            storedPages += int(pageList.size());
        }
        CurPage = PageCount + 1;
    });
    // The last document stored, for outside readers: written once for the whole run.
    if (result) {
        g.CurImageName = lastImage;
        g.CurImageDir = lastDir;
        capture::NoteLastImage(optLegal->isChecked() ? "G" : optA4->isChecked() ? "A" : " ", ScanDpi);
    }
    for (int q = 1; q <= PageCount; ++q)
        if (Items[q].Skip)
            ++skipped;
    const int notStored = PageCount - storedPages - skipped;
    ImagesAdded = notStored == 0;
    Indexing = false;
    CloseConnection();
    QString summary = pages(storedPages) + " stored in " + QString::number(documents) +
                      (documents == 1 ? " document" : " documents") + ".\r\n" + pages(skipped) + " skipped.";
    if (notStored > 0)
        summary += "\r\n" + pages(notStored) + " not stored" + (cancelled ? " (cancelled)." : ".");
    mdlCommon::MsgBox(summary, ui::vbOKOnly | (notStored > 0 ? ui::vbExclamation : ui::vbInformation), windowTitle());
    return result;
}

// Deletes the input files whose pages were all stored or deliberately skipped; the others are
// kept, so that no page that did not reach the system is lost.
void frmBatch::RemoveOriginals()
{
    Procedure p("RemoveOriginals", {objectName()});
    p.run([&] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        std::vector<bool> complete(size_t(OriginalFiles.size()), true);
        for (int q = 1; q <= PageCount && q < int(m_pageSource.size()); ++q) {
            const int source = m_pageSource[q];
            if (source < 0 || source >= int(complete.size()))
                continue;
            const bool done = (q < int(m_stored.size()) && m_stored[q]) || (Items[q].Skip && Items[q].Visited);
            if (!done)
                complete[source] = false;
        }
        int kept = 0;
        QStringList refused;   // by the door: a folder of the file's path is another user's link now
        for (int i = 0; i < OriginalFiles.size(); ++i) {
            if (!complete[i])
                ++kept;
            else if (const sys::Step gone = sys::removeFile(OriginalFiles[i]); gone.refused)
                refused << gone.error;
        }
        OriginalFiles.clear();
        ui::ResetPointer();
        if (kept > 0)
            mdlCommon::MsgBox(QString::number(kept) + (kept == 1 ? " original file was" : " original files were") +
                       " kept: not all of its pages were stored.",
                   ui::vbOKOnly | ui::vbInformation, "Remove Original Files");
        if (!refused.isEmpty())
            mdlCommon::MsgBox(refused.join("\r"), ui::vbOKOnly | ui::vbExclamation, "Remove Original Files");
    });
}

} // namespace batch
