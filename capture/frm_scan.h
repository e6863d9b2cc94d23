#pragma once
// "Scanning Information Entry": the main program's child window in which a user types the index
// of one paper test report (heat, part and P/O numbers as blank-separated lists, vendor,
// manufacturer), chooses size, resolution and brightness, and scans it into a new stored
// document: Scan validates the entry, allocates the image number, writes the Images row, runs
// the page loop into a work file in TempDir, puts the work file in place in the data folder and
// writes the Info rows. The document's rows and file go in together or not at all.
//
// The window reaches its frame only through the ChildFrame it is created with, and scans with
// the program's scanner (scan::openScanner()).

#include "capture/scan_image.h"
#include "capture/scan_run.h"
#include "capture/scan_options.h"
#include "common/busy_guard.h"
#include "common/child_frame.h"
#include "platform/image/image_types.h"
#include "platform/scan/scan_source.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWidget>
#include <memory>

namespace capture {

class frmScan : public QWidget, public mdlViewScan::ScanPageHolder {
    Q_OBJECT
public:
    // A new window inside `frame` (its load step runs here and ends with frame.ChildLoad). It
    // deletes itself when it is closed.
    explicit frmScan(mdlCommon::ChildFrame& frame, QWidget* parent = nullptr);
    ~frmScan() override;

    mdlViewScan::ScanImageControl& ScanImage() override { return *imcMain; }

    // The brightness in force (what txtBright and hsbBright show).
    qint16 Brightness() const { return m_brightness; }
    // True from the click on Scan until the document is stored or given up.
    bool Busy() const { return BusyGuard::busy(this); }

    QLabel* const lblHeat;
    QPlainTextEdit* const txtHeat;
    QLabel* const lblPart;
    QPlainTextEdit* const txtPart;
    QLabel* const lblPO;
    QPlainTextEdit* const txtPO;
    QLabel* const lblVend;
    QLineEdit* const txtVend;
    QLabel* const lblMfg;
    QLineEdit* const txtMfg;
    QPushButton* const cmdScan;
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
    mdlViewScan::ScanImageControl* const imcMain;

public Q_SLOTS:
    void cmdScan_Click();
    void cmdCancel_Click();

private Q_SLOTS:
    void hsbBright_Change(int value);

private:
    void buildControls();
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void txtBright_LostFocus();
    // The ditto key: the part list gets a copy of its last word.
    void txtPart_KeyPress();
    void showBrightness();

    // The steps of a click on Scan (frm_scan_store.cpp).
    void scanReport();
    void storePage(mdlCommon::Procedure& p, bool firstPage);

    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    mdlCommon::ChildFrame& m_frame;
    std::unique_ptr<scan::ScanSource> m_twnMain;
    std::unique_ptr<mdlViewScan::ScanRun> m_run;
    img::AttributesRef m_attributes;   // the index fields of the first pass's pages
    qint16 m_brightness = 0;
    bool m_resizeReady = false;
    bool m_closePending = false;   // a close asked for while busy: done once the click is over
    bool m_unloaded = false;
};

} // namespace capture
