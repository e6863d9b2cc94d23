// The interface program's scan window: the scan road, Save, and storing the one new document
// (entry check and reservation, page copy, putting the file in place, Info rows, undo).
#include "capture/new_document.h"
#include "common/busy_guard.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"
#include "database/connection.h"
#include "database/records.h"
#include "interface/ui/frm_scan.h"

#include <QFileInfo>
#include <QTimer>

using namespace mdlCommon;
using namespace mdlDataAccess;

namespace iface {

QString frmScan::sizeCode() const { return optLegal->isChecked() ? "G" : optA4->isChecked() ? "A" : " "; }

void frmScan::fillInfo()
{
    dtvInfo.Heat = txtHeat->text();
    dtvInfo.Part = txtPart->text();
    dtvInfo.PO = txtPO->text();
    dtvInfo.Vend = NullToBlank(txtVend->text());
    dtvInfo.Mfg = NullToBlank(txtMfg->text());
}

void frmScan::cmdScan_Click()
{
    BusyGuard busy(this);
    if (!busy)
        return;
    bool stored = false;
    Procedure p("cmdScan_Click", {objectName()});
    p.run([&] {
        picDrag->hide();
        if (MsgBox("Put the Test Report in the Scanner", ui::vbOKCancel | ui::vbCritical, "Prepare to Scan") ==
            ui::vbCancel) {
            m_closePending = true;
            return;
        }
        if (!CheckEntry())
            return;
        m_attributes.reset();
        const qint32 number = g.CurImageNum;
        m_run->Scan(sizeCode(), ScanDpi, BrightnessValue);
        if (m_run->endedByClose()) {
            // The window is being closed: the reservation goes without a word, the reply is 0.
            capture::DropNewDocument(number, false);
            m_imgNum = "0";
            g.StatusMessage = "Operation canceled by operator";
            return;
        }
        stored = CheckFile();
    });
    endTry(stored);
}

void frmScan::endTry(bool stored)
{
    // A stored document, or a close asked for while the try ran, closes the window now.
    if (stored || m_closePending) {
        m_closePending = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void frmScan::storePage(Procedure& p, bool firstPage)
{
    img::ImageDocument& doc = imcMain->doc();
    p.step("Call Scan Check");
    if (firstPage)
        SetDataAttributes(doc, m_attributes, txtHeat->text(), txtPart->text(), txtPO->text(), txtVend->text(),
                          txtMfg->text());
    doc.setAppendImage(true);
    p.step("Saving scan to " + g.CurTempPath);
    img::AttributesRef none;
    const bool saved = firstPage ? SaveImage(doc, g.CurTempPath, m_attributes) : SaveImage(doc, g.CurTempPath, none);
    if (!saved)
        m_run->pageNotStored();
}

void frmScan::cmdSave_Click()
{
    BusyGuard busy(this);
    if (!busy)
        return;
    bool stored = false;
    Procedure p("cmdSave_Click", {objectName()});
    p.run([&] {
        if (!CheckEntry())
            return;
        const qint32 number = g.CurImageNum;
        if (CopyFile()) {
            stored = CheckFile();
            return;
        }
        // What the copy wrote is not the document: the reservation and the work file go.
        KillFile(g.CurTempPath);
        capture::DropNewDocument(number, false);
        notCreated();
    });
    endTry(stored);
}

bool frmScan::CheckEntry()
{
    bool reserved = false;
    // A try that reserves nothing leaves the reply as it was before it.
    const qint32 before = g.CurImageNum;
    Procedure p("CheckEntry", {objectName()});
    p.run([&] {
        const QString size = sizeCode();
        ScanDpi = opt300->isChecked() ? g.HighDPI : g.LowDPI;
        fillInfo();
        const qint32 number = capture::OpenNewDocument(p, size, ScanDpi);
        if (number == 0)
            return;
        m_imgNum = QString::number(number);
        reserved = true;
    });
    if (!reserved) {
        g.CurImageNum = before;
        CloseConnection();
    }
    return reserved;
}

bool frmScan::CopyFile()
{
    bool copied = false;
    Procedure p("CopyFile", {objectName()});
    p.run([&] {
        bool firstPage = true;
        img::AttributesRef attributes;
        const bool deskew = IsTrue(GetIni(g.IniFile, "Info", "Deskew"));
        for (qint32 page = 1; page <= PageCount; ++page) {
            if (page >= Exclude.size())
                throw RunError(rt::SubscriptOutOfRange);
            if (Exclude[page])
                continue;
            if (!SetPicture(imcCopy, ReadFile, qint16(page)))
                return;   // its box has said why
            if (firstPage)
                SetDataAttributes(imcCopy, attributes, txtHeat->text(), txtPart->text(), txtPO->text(), txtVend->text(),
                                  txtMfg->text());
            if (deskew) {
                const img::Status s = imcCopy.deskew();
                if (!s)
                    throw ImageRunError(s);
            }
            imcCopy.setAppendImage(true);
            img::AttributesRef none;
            if (!(firstPage ? SaveImage(imcCopy, g.CurTempPath, attributes) : SaveImage(imcCopy, g.CurTempPath, none)))
                return;   // SaveImage has said why
            firstPage = false;
        }
        copied = true;
    });
    imcCopy.close();
    return copied;
}

bool frmScan::CheckFile()
{
    bool stored = false;
    const qint32 number = g.CurImageNum;
    Procedure p("CheckFile", {objectName()});
    const bool ran = p.run([&] {
        // Either step undoes the document whole when it fails (rows, Images row, stored file).
        if (!capture::PlaceNewDocument(p, number) || !capture::CompleteNewDocument(p, number))
            return;
        g.StatusMessage = "OK";
        m_imgNum = QString::number(number);
        stored = true;
    });
    if (!ran && !stored)
        capture::DropNewDocument(number, QFileInfo::exists(g.CurImagePath));
    if (!stored)
        notCreated();
    return stored;
}

void frmScan::notCreated()
{
    g.CurImageNum = 0;
    m_imgNum = "0";
    g.StatusMessage = "Image not created";
}

} // namespace iface
