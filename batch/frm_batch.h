#pragma once
// "Add Documents in Batch": the main program's child window in which a pile of pages becomes
// documents in one pass. Pages come into one multi-page work file (this process's own, named for
// TempBatch.tif, in TempDir) from the ticked files of a folder (tab "&Read"), from the scanner
// (tab "&Scan", through the shared page loop) or from files and mail attachments dropped on the
// window or on the frame (LoadFilesFromOLE). On tab "&Index" the user walks the pages and marks each as the first page
// of a new document, a page appended to the document of an earlier page with the same Heat, Part
// and P/O, or a page to skip; "Re&view" lists the pages; Add stores the documents.
//
// The window reaches its frame only through the ChildFrame it is created with, and scans with the
// program's scanner (scan::openScanner()). Page records and counters have no fixed limit; a pile
// the work file cannot hold is refused before anything is copied.

#include "capture/scan_image.h"
#include "capture/scan_run.h"
#include "common/child_frame.h"
#include "common/error_frame.h"
#include "platform/image/image_document.h"
#include "platform/image/image_view.h"
#include "platform/scan/scan_source.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace batch {

// The record of one page of the pile.
struct BatchItem {
    bool Append = false;   // appended to the document of an earlier page with equal Heat, Part, P/O
    QString Heat;
    QString Mfg;
    QString Part;
    QString PO;
    bool Visited = false;  // shown (entries defaulted) or saved
    bool Skip = false;     // not stored
    QString Vendor;
};

// Whether two pages carry the same document entry: Heat, Part and P/O texts exactly equal.
inline bool SameEntry(const BatchItem& a, const BatchItem& b)
{
    return a.Heat == b.Heat && a.Part == b.Part && a.PO == b.PO;
}

// The most pages the work file holds (a TIFF numbers its pages in 16 bits).
constexpr int kMaxBatchPages = 65535;

class frmBatch : public QWidget, public mdlViewScan::ScanPageHolder {
    Q_OBJECT
public:
    // A new window inside `frame` (its load runs here and ends with frame.ChildLoad). It deletes
    // itself when it is closed.
    explicit frmBatch(mdlCommon::ChildFrame& frame, QWidget* parent = nullptr);
    ~frmBatch() override;

    mdlViewScan::ScanImageControl& ScanImage() override { return *imcMain; }

    // --- controls ---
    QTabWidget* const tabMain;
    QFrame* const fraSeparator;
    mdlViewScan::ScanImageControl* const imcMain;
    QLabel* const picDrag;
    // tab 0 "&Index"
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
    QGroupBox* const fraAction;
    QLabel* const lblPage;
    QRadioButton* const optNew;
    QRadioButton* const optAppend;
    QRadioButton* const optSkip;
    QPushButton* const cmdPrevious;
    QPushButton* const cmdNext;
    QPushButton* const cmdAdd;
    QPushButton* const cmdCancel;
    img::ImageView* const imcView;
    // tab 1 "Re&view"
    QTableWidget* const grdSave;
    // tab 2 "&Scan"
    QGroupBox* const fraBright;
    QLineEdit* const txtBright;
    QScrollBar* const hsbBright;
    QGroupBox* const fraSize;
    QRadioButton* const optLetter;
    QRadioButton* const optLegal;
    QRadioButton* const optA4;
    QGroupBox* const fraResolution;
    QRadioButton* const opt200;
    QRadioButton* const opt300;
    QPushButton* const cmdScan;
    // tab 3 "&Read"
    QWidget* const fraRead;
    QLabel* const lblFilesDir;
    QLineEdit* const txtFilesDir;
    QPushButton* const cmdGetDir;
    QListWidget* const lstFiles;
    QPushButton* const cmdClearAll;
    QPushButton* const cmdSelectAll;

    // --- state (read by tests and the benchmark) ---
    QString TempFile;
    int CurPage = 0;
    int PageCount = 0;
    bool Indexing = false;
    bool ImagesAdded = false;
    bool ScanOK = false;
    bool GridClicksOn = false;
    bool AnySaved = false;
    qint16 BrightnessValue = 0;
    QString PageSizeCode;
    QString ScanDpi;
    std::vector<BatchItem> Items;     // index = page number; element 0 unused
    QStringList OriginalFiles;        // input files whose pages are all in the work file
    int FilesListed = -1;
    // The magnifier's region of the page shown, in page pixels.
    QRect magnifierRegion() const { return m_region; }
    // Quarter turns given to a page by double-clicks (applied when it is stored).
    int pageTurns(int page) const;
    // True while pages are being copied into the work file.
    bool intakeRunning() const { return m_intake; }

public Q_SLOTS:
    // Takes a dropped-file list (paths each followed by a TAB) as a new pile; bRemoveFiles: they
    // are saved mail attachments, deleted once copied. Refused while a pile is being indexed or
    // another intake runs.
    void LoadFilesFromOLE(const QString& sFiles, bool bRemoveFiles);
    // Starts indexing the work file's PageCount pages.
    void SetupInputFiles();

    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdAdd_Click();
    void cmdCancel_Click();
    void cmdScan_Click();
    void cmdGetDir_Click();
    void cmdSelectAll_Click() { SelectImages(true); }
    void cmdClearAll_Click() { SelectImages(false); }

    // The splitter dropped at a window x (twips), as a drop on the window itself or on a control.
    void SplitterDropped(int windowX, bool onWindow);

private Q_SLOTS:
    void tabMain_Click(int newTab);
    void grdSave_Click(int row, int column);
    void txtHeat_Change();
    void txtPart_Change();
    void txtFilesDir_Change();
    void txtBright_Change();
    void hsbBright_Change(int value);

private:
    // frm_batch.cpp: building, opening, layout, closing
    void buildControls();
    void buildIndexTab(QWidget* tab);
    void buildScanTab(QWidget* tab);
    void buildReadTab(QWidget* tab);
    void Form_Load();
    void Form_Resize();
    bool Form_Unload();
    void SizeControls();
    void LoadData();
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    // frm_batch_view.cpp: the page image and the magnifier
    void ShowPage(int page);
    void SetMagnifier();
    void imcMain_DblClick();
    void imcMain_MouseDown();
    void imcMain_MouseMove(const QPointF& at);
    void imcMain_MouseUp();

    // frm_batch_index.cpp: indexing
    void ClearGrid();
    void NewPage(int page, bool save);
    bool SaveCurrentItem();
    void SetCurrentItem();
    void SetOptions();
    void SetCommandButtons();
    void SetSaveListItem();
    bool HoldsEntries() const;
    void ResetBatch();

    // frm_batch_store.cpp: storing
    bool AddFiles();
    void RemoveOriginals();

    // frm_batch_intake.cpp / frm_batch_read.cpp: pages in
    void AddList(const QString& name);
    void SelectImages(bool flag);
    // False when the pile was refused or its count cancelled: nothing was read.
    bool LoadFilesForIndexing();
    void Scan();
    void storeScannedPage(mdlCommon::Procedure& p);
    void DropFiles(const class QMimeData* data);
    bool refuseIntake();
    void startIndexing();
    // Copies every page of the files into the work file, after the pages it keeps (keepPages of
    // them). A file that cannot be read whole is named in a box and left out; the others go in,
    // and a last box says how many were left out. Kept pages that cannot be read stop the load
    // with a box naming the work file, which stays as it is. Records each file as an original
    // (unless mail) once all its pages are in, and sets PageCount to the work file's page count.
    // False when a failure stopped it or nothing could be read (its box shown).
    bool CopyFilesToWork(const QStringList& paths, bool keepPages, bool recordOriginals);
    // The work file's pages: 0 when there is none, nothing (with why, when asked) when it is there
    // and cannot be read.
    std::optional<int> workFilePages(QString* why = nullptr) const;

    void selectAction(QRadioButton* option);
    void selectSize(QRadioButton* option);

    mdlCommon::ChildFrame& m_frame;
    std::unique_ptr<scan::ScanSource> m_twnMain;
    std::unique_ptr<mdlViewScan::ScanRun> m_run;
    img::ImageDocument m_imcCopy;         // the work file, pages fetched from it
    std::vector<int> m_turns;             // quarter turns per page (index = page)
    std::vector<int> m_pageSource;        // per page: index into OriginalFiles, -1 for none
    QRect m_region;
    bool m_resizeReady = false;
    bool m_magnifyOn = false;
    bool m_intake = false;
    bool m_scanWaiting = false;           // scanned pages wait in the work file for tab "&Index"
    bool m_storing = false;
    bool m_scannerPresent = false;
    bool m_scannerAsked = false;
    std::vector<bool> m_stored;           // per page: stored by the last Add
    bool m_unloaded = false;
    int m_previousTab = 0;
    bool m_splitterDrag = false;
};

} // namespace batch
