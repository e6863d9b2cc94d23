#pragma once
// "Add Barcoded Documents": the main program's child window that turns one scanned stack of test
// reports into many documents. Separator sheets carry barcodes naming a receiving line of the
// order system; every page with a barcode opens a grid row, the pages after it up to the next
// separator are that row's document. The rows are looked up through the receiving-line client,
// the user checks and corrects heat, part, vendor and manufacturer, and Update stores each row's
// pages as one new document and links its image number to the line.
//
// The window reaches its frame only through the ChildFrame it is created with, and scans with
// the program's scanner (scan::openScanner()) through the shared page loop.

#include "capture/scan_image.h"
#include "capture/scan_run.h"
#include "common/child_frame.h"
#include "platform/barcode/barcode_reader.h"
#include "platform/barcode/receiving_line.h"
#include "platform/image/image_document.h"
#include "platform/scan/scan_source.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <memory>

namespace capture {

// The receiving line a separator's barcode text names: the text split at TAB, 1 value -> P/O;
// 2 -> P/O, receipt; 3 -> P/O, line (the third is not used); 4 or more -> P/O, receipt, line, tag.
// Numbers are the values' leading numbers rounded half to even (0 for none); a number outside
// -32768..32767 throws RunError 6.
struct BarcodeKeys {
    QString PO;
    qint16 Rcp = 0;
    qint16 Ln = 0;
    qint16 Tag = 0;
};
BarcodeKeys BarcodeValues(const QString& text);

class frmBarcode : public QWidget, public mdlViewScan::ScanPageHolder {
    Q_OBJECT
public:
    // Grid columns.
    enum Column { colPO, colRcp, colLn, colTag, colPgs, colHeat, colPart, colVend, colMfg, colCount };

    // A new window inside `frame` (its load step runs here and ends with frame.ChildLoad). It
    // deletes itself when it is closed.
    explicit frmBarcode(mdlCommon::ChildFrame& frame, QWidget* parent = nullptr);
    ~frmBarcode() override;

    mdlViewScan::ScanImageControl& ScanImage() override { return *imcMain; }

    const QString& WorkFile() const { return m_workFile; }
    const QString& Dpi() const { return m_dpi; }
    qint16 Brightness() const { return m_brightness; }
    barcode::ReceivingLineClient& Client() { return *m_client; }
    // Of a listed row (from 0): the page index of its separator in the work file, and the image
    // number Update stored it under (0 while not stored). -1 / 0 for a row that is not listed.
    int SeparatorOf(int row) const;
    qint32 StoredImage(int row) const;

    // Lists the work file (scan, Read and drop end here).
    void LoadGrid();
    // Replaces the listing by the pages of the dropped files (drops on the window and on picDrag).
    void DropFiles(const QMimeData* Data);

    QTableWidget* const grdMain;
    mdlViewScan::ScanImageControl* const imcMain;
    QLabel* const picDrag;
    QScrollBar* const hsbImages;
    QFrame* const fraControls;
    QPushButton* const cmdScan;
    QPushButton* const cmdRead;
    QPushButton* const cmdUpdate;
    QPushButton* const cmdCancel;
    QGroupBox* const frmSize;
    QRadioButton* const optLetter;
    QRadioButton* const optLegal;
    QRadioButton* const optA4;
    QGroupBox* const frmResolution;
    QRadioButton* const opt200;
    QRadioButton* const opt300;
    QGroupBox* const frmBright;
    QLineEdit* const txtBright;
    QScrollBar* const hsbBright;
    QLineEdit* const txtGrid;

public Q_SLOTS:
    void cmdScan_Click();
    void cmdRead_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();
    void grdMain_Click(int row, int col);

private Q_SLOTS:
    void hsbImages_Change(int value);
    void hsbBright_Change(int value);

private:
    struct RowState {
        int separator = 0;    // page index of the row's separator
        qint32 stored = 0;    // image number once stored
    };

    void buildControls();
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void ClearGrid();
    void txtGrid_LostFocus();
    void txtBright_LostFocus();
    void showBrightness();
    void showRow(int row);
    void setCell(int row, int col, const QString& text);
    QString cell(int row, int col) const;
    QString sizeCode() const;
    QString tempWorkFile() const;
    // True while a scan, a listing or an Update runs: other commands wait.
    bool busy() const { return m_run->running() || m_updating || m_listing; }
    // Locks the grid and the commands for a listing or an Update (false unlocks them).
    void lockForRun(bool locked);

    // The scan's hooks.
    void storeScannedPage(mdlCommon::Procedure& p);
    bool firstPageHasBarcodes();
    // Whether the barcode module can be used; a box names it when it cannot.
    bool barcodesReadable();

    // Storing (barcode_store.cpp).
    qint32 SaveMTR(qint16 Start, qint16 Count, const QString& SizeCode);

    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    mdlCommon::ChildFrame& m_frame;
    std::unique_ptr<scan::ScanSource> m_twnMain;
    std::unique_ptr<mdlViewScan::ScanRun> m_run;
    barcode::BarcodeReader m_reader;
    std::unique_ptr<barcode::ReceivingLineClient> m_client;
    img::ImageDocument m_imcTemp;
    QList<RowState> m_rows;
    QString m_workFile;
    mutable QString m_ownWorkFile;   // this window's work file in the temporary folder
    QStringList m_attachments;   // the mail attachments dropped here (the drop intake saved them)
    QString m_dpi;
    qint16 m_brightness = 0;
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_resizeReady = false;
    bool m_updating = false;
    bool m_listing = false;
    bool m_unloaded = false;
};

} // namespace capture
