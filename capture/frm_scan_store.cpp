// The Scanning Information Entry window's Scan: validating the entry, allocating the image
// number, the Images row, the page loop into the work file, putting the file in place and the
// Info rows. The document's rows and its stored file go in together or not at all.
#include "capture/frm_scan.h"
#include "capture/new_document.h"
#include "common/busy_guard.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/info_entries.h"
#include "database/records.h"

#include <QDate>
#include <QFileInfo>
#include <QTimer>

using namespace mdlCommon;
using namespace mdlDataAccess;

namespace capture {

void frmScan::cmdScan_Click()
{
    // One report at a time: a second click while one is being scanned or stored does nothing.
    {
        BusyGuard busy(this);
        if (!busy)
            return;
        scanReport();
    }
    if (m_closePending) {
        m_closePending = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void frmScan::scanReport()
{
    // What this click has written, so that a failure on the way leaves nothing behind.
    qint32 rowWritten = 0;        // the image number of the Images row written
    bool fileStored = false;      // the work file was put in place in the data folder
    bool done = false;            // the document is complete (or nothing was written)

    bool asked = false;           // the report is in the scanner
    Procedure p("cmdScan_Click", {objectName()});
    const bool ran = p.run([&] {
        if (MsgBox("Put the Test Report in the Scanner", ui::vbOKCancel | ui::vbCritical, "Prepare to Scan") ==
            ui::vbCancel) {
            done = true;
            return;
        }
        asked = true;
        const QString sizeCode = optLegal->isChecked() ? "G" : optA4->isChecked() ? "A" : " ";
        const QString dpi = opt300->isChecked() ? g.HighDPI : g.LowDPI;
        dtvInfo.Heat = txtHeat->toPlainText();
        dtvInfo.Part = txtPart->toPlainText();
        dtvInfo.PO = txtPO->toPlainText();
        dtvInfo.Vend = NullToBlank(txtVend->text());
        dtvInfo.Mfg = NullToBlank(txtMfg->text());

        rowWritten = OpenNewDocument(p, sizeCode, dpi);
        if (rowWritten == 0) {
            done = true;
            return;
        }

        p.step("Scanning");
        m_attributes.reset();
        m_run->Scan(sizeCode, dpi, m_brightness);
        if (m_run->endedByClose()) {
            // The window is being closed: the report is abandoned without a word.
            DropNewDocument(rowWritten, false);
            done = true;
            return;
        }

        if (!PlaceNewDocument(p, rowWritten)) {
            done = true;   // dropped again
            return;
        }
        fileStored = true;
        done = true;
        if (CompleteNewDocument(p, rowWritten)) {
            txtHeat->clear();
            txtPart->clear();
        }
    });
    if (!ran && !done && rowWritten != 0) {
        // A failure after the Images row was written: the row, any Info rows of the number and
        // the stored file go again, so that no half document stays behind.
        DropNewDocument(rowWritten, fileStored);
    }
    if (!asked)
        return;
    CloseConnection();
    txtHeat->setFocus();
}

void frmScan::storePage(Procedure& p, bool firstPage)
{
    img::ImageDocument& doc = imcMain->doc();
    if (firstPage)
        SetDataAttributes(doc, m_attributes, txtHeat->toPlainText(), txtPart->toPlainText(), txtPO->toPlainText(),
                          txtVend->text(), txtMfg->text());
    doc.setAppendImage(true);
    p.step("Saving scan to " + g.CurTempPath);
    img::AttributesRef none;
    const bool saved = firstPage ? SaveImage(doc, g.CurTempPath, m_attributes) : SaveImage(doc, g.CurTempPath, none);
    if (!saved)
        m_run->pageNotStored();
}

} // namespace capture
