#pragma once
// "Scanning Information Entry" of the interface program: the SCAN job's window, in which the user
// makes one new document for the record the command names. The five index fields come preset and
// stay editable. The pages come from the scanner (Scan: "Prepare to Scan", the entry check and
// reservation, the shared page loop into the work file, then storing), from a TIF or PDF file
// picked with Read, or from files and mail attachments dropped on the window (into the window's
// own drop work file in TempDir, a work file of this process for "RorizuScan.tif"). Read or
// dropped pages can be paged through and left out one by one before Save. A stored document closes the window; a failed try leaves it open and the
// next try reserves a new number.
//
// The window is the program's only visible window: when it unloads it hands its "ImgNum" reply
// (the empty text until a number was reserved, the reserved number, or 0 after a try that stored
// nothing) to the unload routine it was given, which replies and ends the run. StatusMessage
// starts as "Operation canceled by operator" and is set by each try. Its state and bounds are kept
// in [IntForm] of the local settings file.

#include "capture/scan_image.h"
#include "capture/scan_run.h"
#include "common/error_frame.h"
#include "platform/image/image_document.h"
#include "platform/scan/scan_source.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class QMimeData;

namespace iface {

// The index fields of the record, as the command gives them.
struct ScanPreset {
    QString heat, part, po, vend, mfg;
};

class frmScan : public QWidget, public mdlViewScan::ScanPageHolder {
    Q_OBJECT
public:
    // The unload routine gets the ImgNum reply text.
    using UnloadRoutine = std::function<void(const QString& imgNum)>;

    // A new window (loaded, not shown) with the preset fields; it deletes itself when closed.
    frmScan(const ScanPreset& preset, UnloadRoutine unload, QWidget* parent = nullptr);
    ~frmScan() override;

    mdlViewScan::ScanImageControl& ScanImage() override { return *imcMain; }

    // The ImgNum reply as it stands.
    const QString& ImgNum() const { return m_imgNum; }

    // Storing (scan_store.cpp). CheckEntry validates the fields and reserves a new document
    // (number, [Info] keys, Images row): true when reserved; a refused or failed try leaves the
    // reply as it was. CopyFile writes the included pages of ReadFile into the work file, the
    // first one with the index fields: true when every one of them was written. CheckFile puts
    // the work file in place and writes the Info rows (true); without a work file, or when a step
    // fails, the document is undone whole (rows, Images row, stored file), the reply becomes 0
    // and the status "Image not created". Save undoes a copy that failed the same way, work file
    // included: no document is stored with part of its pages.
    bool CheckEntry();
    bool CopyFile();
    bool CheckFile();

    // Clamps n to 1..PageCount (0 when there is no page), makes it CurPage and shows it in the
    // Include box's caption ("Include 2/5").
    void SetPageNumber(qint16& n);
    void SetButtons();

    // --- controls (objectName = member name) ---
    QLabel* const lblHeat;
    QLineEdit* const txtHeat;
    QLabel* const lblPart;
    QLineEdit* const txtPart;
    QLabel* const lblPO;
    QLineEdit* const txtPO;
    QLabel* const lblVend;
    QLineEdit* const txtVend;
    QLabel* const lblMfg;
    QLineEdit* const txtMfg;
    QPushButton* const cmdScan;
    QPushButton* const cmdRead;
    QPushButton* const cmdCancel;
    QPushButton* const cmdSave;
    QGroupBox* const frmBright;
    QLineEdit* const txtBright;
    QScrollBar* const hsbBright;
    QGroupBox* const frmResolution;
    QRadioButton* const opt200;
    QRadioButton* const opt300;
    QGroupBox* const frmSize;
    QRadioButton* const optLetter;
    QRadioButton* const optLegal;
    QRadioButton* const optA4;
    QPushButton* const cmdPrev;
    QCheckBox* const chkInclude;
    QPushButton* const cmdNext;
    mdlViewScan::ScanImageControl* const imcMain;
    QLabel* const picDrag;
    img::ImageDocument imcCopy;   // scratch page of Save, never shown

    // --- window state ---
    qint16 BrightnessValue = 0;
    QString ScanDpi;
    QString ReadFile;
    QString m_dropFile;   // this window's work file of dropped pages in the temporary folder
    bool PageMode = false;
    qint16 CurPage = 0;
    QVector<bool> Exclude = QVector<bool>(10000, false);   // by page number
    qint16 PageCount = 0;
    bool ResizeReady = false;

public Q_SLOTS:
    void cmdScan_Click();
    void cmdRead_Click();
    void cmdSave_Click();
    void cmdCancel_Click();
    void cmdPrev_Click();
    void cmdNext_Click();
    void chkInclude_Click();
    // Takes a drop's data (files or mail attachments) as the drop handlers do.
    void DropFiles(const QMimeData* data);

private Q_SLOTS:
    void txtBright_Change();
    void hsbBright_Change(int value);

private:
    void buildControls();
    void Form_Load(const ScanPreset& preset);
    void Form_Resize();
    void Form_Unload();
    void EnableRead();
    void showPage();
    void storePage(mdlCommon::Procedure& p, bool firstPage);
    // The end of a click's try: closes the window when it stored the document or a close waits.
    void endTry(bool stored);
    QString sizeCode() const;
    // Puts the five boxes into dtvInfo (vendor and manufacturer one blank when empty).
    void fillInfo();
    // Drops are cleared of a previous intake's exclusions.
    void resetExclude();
    // The end of a try that stored nothing: reply 0, status "Image not created".
    void notCreated();

    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    UnloadRoutine m_unload;
    std::unique_ptr<scan::ScanSource> m_twnMain;
    std::unique_ptr<mdlViewScan::ScanRun> m_run;
    img::AttributesRef m_attributes;
    qint32 m_browserExtra = 0;   // twips the page counter needs beyond its designed width
    QString m_imgNum;          // the ImgNum reply: "" until a number was reserved
    bool m_closePending = false;
    bool m_unloaded = false;
};

} // namespace iface
