// The barcoded documents window's Update: every listed row's pages become one new document,
// linked to the row's receiving line.
#include "capture/frm_barcode.h"
#include "capture/new_document.h"
#include "capture/run_progress.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"
#include "database/connection.h"
#include "database/records.h"
#include "platform/sys/paths.h"

#include <QFileInfo>

using namespace mdlCommon;
using namespace mdlDataAccess;

namespace capture {

// Stores each listed row as one document and then links it. Update goes down the rows and puts
// each row's fields in dtvInfo. It then has SaveMTR copy the row's pages out of m_workFile into
// g.CurTempPath, check them and put the file in place. The image number SaveMTR returns is kept in
// the row and handed to the receiving line client, while 0 ends the run. OpenNewDocument,
// PlaceNewDocument and CompleteNewDocument must follow in that order, since the later two take the
// number the first one gave.
void frmBarcode::cmdUpdate_Click()
{
    if (busy())
        return;
    m_updating = true;
    lockForRun(true);
    QStringList notLinked;   // rows stored but not linked to their line
    Procedure p("cmdUpdate_Click", {objectName()});
    p.run([&] {
        const QString size = sizeCode();
        dtvImage.Size = size;
        PutIni(g.IniFile, "Info", "DPI", m_dpi);
        const int rows = m_rows.size();
        RunProgress progress(this, "Storing the documents...", rows);
        for (int r = 0; r < rows; ++r) {
            if (!progress.next(r))
                break;   // the rows stored so far stay stored
            // A row stored by an earlier Update is not stored again.
            if (m_rows[r].stored != 0)
                continue;
            // Filled before SaveMTR is called, because SaveMTR takes no row: it reads these five
            // fields from dtvInfo when it writes the first page.
            dtvInfo.PO = cell(r, colPO);
            dtvInfo.Heat = cell(r, colHeat);
            dtvInfo.Part = cell(r, colPart);
            dtvInfo.Vend = NullToBlank(cell(r, colVend));
            dtvInfo.Mfg = NullToBlank(cell(r, colMfg));
            const qint16 count = ToInt16(cell(r, colPgs));
            if (count <= 0)
                continue;
            // Pages counted from 1: the row's pages follow its own separator.
            const qint16 start = ToInt16(double(m_rows[r].separator) + 2);
            // With the separator at 0 and 3 pages, start is 2 and SaveMTR takes pages 2, 3 and 4
            // of the work file.
            const qint32 image = SaveMTR(start, count, size);
            // One row that fails ends the whole run; the rows below it stay unstored and a later
            // Update takes them up.
            if (image == 0)
                break;
            // Noted before the link is tried, so that a failed link does not make the next Update
            // store the same pages a second time.
            m_rows[r].stored = image;

            barcode::ReceivingLineClient& client = *m_client;
            client.PO = cell(r, colPO);
            client.Rcp = ToInt16(cell(r, colRcp));
            client.Ln = ToInt16(cell(r, colLn));
            client.Tag = ToInt16(cell(r, colTag));
            client.ImageNumber = image;
            // A failed link does not stop the run: the document exists by now, so the row is only
            // gathered for the message at the end.
            if (!client.LinkImage())
                notLinked << QString("P/O %1, Rcp %2, Ln %3, Tag %4: image %5 (%6)")
                                 .arg(client.PO)
                                 .arg(client.Rcp)
                                 .arg(client.Ln)
                                 .arg(client.Tag)
                                 .arg(image)
                                 .arg(client.LastError);
        }
    });
    CloseConnection();
    lockForRun(false);
    m_updating = false;
    if (!notLinked.isEmpty())
        MsgBox("These documents were stored but not linked to their receiving line:\r\n" + notLinked.join("\r\n"),
               ui::vbOKOnly | ui::vbExclamation, "Not Linked");
}

// Returns the new image number only when CompleteNewDocument succeeded, otherwise 0. The flags
// below outlive the body of p.run so that the clean-up after it can tell how far the work came.
qint32 frmBarcode::SaveMTR(qint16 Start, qint16 Count, const QString& SizeCode)
{
    qint32 result = 0;
    qint32 number = 0;        // the Images row written
    bool fileStored = false;  // the document is in place in the data folder
    bool done = false;        // stored, or dropped again with its box
    Procedure p("SaveMTR", {QString::number(Start), QString::number(Count)});
    const bool ran = p.run([&] {
        img::ImageDocument& doc = imcMain->doc();
        if (!QFileInfo(m_workFile).isFile())
            throw RunError(rt::FileNotFound, "File not found: " + m_workFile);
        for (int page = Start; page < Start + Count; ++page) {
            SetPicture(doc, m_workFile, qint16(page));
            // The document counts its pages from 0, so page 2 of the work file must report
            // pageNumber 1. Without this test a failed read could store a page left from before
            // under the new number.
            if (doc.path().isEmpty() || doc.pageNumber() != page - 1 || !doc.hasImage())
                throw RunError(rt::PathFileAccess, QString("Page %1 of %2 could not be read").arg(page).arg(m_workFile));
            imcMain->Refresh();
            m_imcTemp.copyFrom(doc);
            // Pages after the first are appended to the temporary file the first page began; only
            // the first page goes on to open the document below.
            if (page > Start) {
                m_imcTemp.setAppendImage(true);
                if (!SaveImage(m_imcTemp, g.CurTempPath))
                    throw RunError(rt::PathFileAccess, "Page " + QString::number(page) + " was not saved");
                continue;
            }
            // Called only once the first page has been read, so a work file that cannot be read
            // leaves number at 0 and nothing to drop.
            number = OpenNewDocument(p, SizeCode, m_dpi);
            if (number == 0) {
                done = true;
                return;
            }
            KillFile(g.CurTempPath);
            m_imcTemp.setAppendImage(false);
            img::AttributesRef attributes;
            SetDataAttributes(m_imcTemp, attributes, dtvInfo.Heat, dtvInfo.Part, dtvInfo.PO, dtvInfo.Vend,
                              dtvInfo.Mfg);
            if (!SaveImage(m_imcTemp, g.CurTempPath, attributes))
                throw RunError(rt::PathFileAccess, "Page " + QString::number(page) + " was not saved");
        }
        if (QFileInfo(g.CurTempPath).isFile()) {
            // Every page must be there before the document is put in place.
            img::ImageDocument check;
            const img::Status opened = check.open(g.CurTempPath);
            if (!opened)
                throw ImageRunError(opened);
            // For a Count of 3 a file of 2 pages stops here, before it is placed, and the new
            // document is dropped below.
            if (check.pageCount() != Count)
                throw RunError(rt::PathFileAccess, QString("%1 holds %2 pages instead of %3")
                                                       .arg(g.CurTempPath)
                                                       .arg(check.pageCount())
                                                       .arg(Count));
        }
        if (!PlaceNewDocument(p, number)) {
            done = true;
            return;
        }
        // Both flags are set before CompleteNewDocument, so an error in it no longer leads to
        // DropNewDocument; the result then stays 0.
        fileStored = true;
        done = true;
        if (CompleteNewDocument(p, number))
            result = number;
    });
    // Taken when a page, the page count or the placing threw after OpenNewDocument had given a
    // number.
    if (!ran && !done && number != 0)
        DropNewDocument(number, fileStored);
    // Where the temporary folder is the data folder, the work file is the stored document itself.
    if (number != 0 && !(fileStored && sys::sameFile(g.CurTempPath, g.CurImagePath)))
        KillFile(g.CurTempPath);
    return result;
}

} // namespace capture
