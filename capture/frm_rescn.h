#pragma once
// "Rescan/Reread": a new set of pages for one stored document, scanned again (scan mode) or taken
// from TIF and PDF files read or dropped onto the window (read mode). Opened for the document
// itself, the new pages replace the stored file (through img::replaceDocument); opened by the
// viewer, they are left in the window's work file for the viewer and the stored file is not
// touched. There is one window at a time; it is a top-level window with its own taskbar entry,
// and reaches its frame only through mdlCommon::ChildFrame.
//
//   frmRescn::Open(frame, capture::RescanDocument::current());          // not modal
//   const QString pages = frmRescn::RescanFromViewer(frame, document);   // modal; "" when none
//
// The window keeps the document it was opened for; the result text is StatusMessage. Work files
// in TempDir, in Quorva's work-file form of this process, named after the document
// (RescanWorkFile): "TM" the new pages (CurTempPath), "RS" the pages read. Opened for the document itself, the window holds the
// document's lock from its load to its end, so that no other rescan or viewer rewrites it meanwhile.

#include "capture/scan_image.h"
#include "common/child_frame.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace mdlCommon {
class Procedure;
}
namespace mdlViewScan {
class ScanRun;
}
namespace scan {
class ScanSource;
}
namespace sys {
class DocumentLock;
}

namespace capture {

// The document a rescan window works on, given when it opens and kept while it is open.
struct RescanDocument {
    qint32 imageNumber = 0;
    QString path;   // the stored document file, as stored
    // The index values the new pages carry where the stored file has none of its own; the
    // file's own values, read when the window opens, take their place.
    QString heat, part, po, vendor, mfg;
    // The current document (CurImageNum, CurImagePath).
    static RescanDocument current();
};

// Registers "frmRescn" (a new window for the current document, or the one that is open).
void RegisterRescan(mdlCommon::ChildFrame& frame);

// A rescan work file of the document `imageNumber` of type `type`, in TempDir: `prefix` ("TM",
// "RS") and the number as the document's own name has it, then this machine and this process,
// so that two rescans of one document never share one ("TM000123-host-4711.TIF").
QString RescanWorkFile(qint32 imageNumber, const QString& type, const QString& prefix);

} // namespace capture

class frmRescn : public QWidget, public mdlViewScan::ScanPageHolder {
    Q_OBJECT
public:
    // The window for the document, shown (not modal). When one is open it is brought to the front
    // as it is, without loading again.
    static frmRescn* Open(mdlCommon::ChildFrame& frame, const capture::RescanDocument& document);
    // The viewer's opener: RescanFromViewer is True while the window is shown modally over the
    // frame's modal owner. Returns the work file holding the new pages, or "" when the user made
    // none (also when a rescan window is already open; that one is brought to the front).
    static QString RescanFromViewer(mdlCommon::ChildFrame& frame, const capture::RescanDocument& document);
    // The open window, or nullptr.
    static frmRescn* instance();

    // Loaded (not shown). `fromViewer`: the viewer is the opener (see RescanFromViewer).
    frmRescn(mdlCommon::ChildFrame& frame, const capture::RescanDocument& document, bool fromViewer);
    ~frmRescn() override;

    // Unloads rorizu's start-up form together with this window.
    void setParentForm(std::function<void()> unloadForm) { m_unloadParentForm = std::move(unloadForm); }

    // Save: CopyFile writes the included read pages to the work file, CheckFile puts them in place
    // (or leaves them for the viewer); true when the window may close.
    void CopyFile();
    bool CheckFile();
    // The layout: minimum size, the page area and the buttons along the bottom.
    void Form_Resize();

    // Where the new pages are: the stored file once they replaced it, the work file for the
    // viewer; "" while there are none (and after a cancel). Finished() carries it at unload.
    QString PagesPath() const;

    mdlViewScan::ScanImageControl& ScanImage() override { return *imcMain; }

    // --- controls (objectName = member name) ---
    QLabel* const picDrag;
    mdlViewScan::ScanImageControl* const imcMain;
    img::ImageDocument imcCopy;   // work page of read mode, never shown
    QPushButton* const cmdPrev;
    QPushButton* const cmdNext;
    QCheckBox* const chkInclude;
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
    QPushButton* const cmdScan;
    QPushButton* const cmdRead;
    QPushButton* const cmdSave;
    QPushButton* const cmdCancel;

    // --- window state ---
    qint16 Brightness = 0;
    QString Dpi;
    QString SizeCode;
    bool FirstPage = false;
    QString ReadFile;
    QList<bool> Exclude;   // by page position of the read file (index 0 belongs to no page)
    int PageCount = 1;
    int CurPage = 0;
    bool ReadMode = false;
    bool ResizeEnabled = false;

    // The document and its work file, as loaded.
    const capture::RescanDocument& document() const { return m_doc; }
    const QString& workFile() const { return m_work; }
    bool fromViewer() const { return m_fromViewer; }
    // True while a scan, a read, a drop or a save runs (the commands are disabled meanwhile).
    bool busy() const;
    // The document could not be taken for a rescan (its row unread, or another window or
    // workstation changing it): the box has said so, and the window is not to be shown.
    bool Refused() const { return m_loadFailed && !m_fromViewer; }

Q_SIGNALS:
    void Finished(const QString& pagesPath);

private Q_SLOTS:
    void cmdScan_Click();
    void cmdRead_Click();
    void cmdSave_Click();
    void cmdCancel_Click();
    void cmdNext_Click();
    void cmdPrev_Click();
    void chkInclude_Click();
    void hsbBright_Change(int value);
    void txtBright_LostFocus();

private:
    void buildControls();
    void Form_Load();
    void Form_Activate();
    void Unload();
    void unloadState();   // the unload without closing the window
    bool askEnd();

    // scan mode
    void Scan();
    void storeScannedPage(mdlCommon::Procedure& p);
    void updateSizeCode();
    // Puts the work file's pages in place of the stored file; false after telling the user (the
    // window stays open, the work file is kept). `failureStatus` becomes StatusMessage then.
    bool replaceStored(int pages, const QString& failureStatus);
    // A copy of the new pages outside the work-file form (the work file where none can be made).
    QString keepNewPages() const;

    // read mode
    void AddImage(const QString& source);
    void DropFiles(const QMimeData* data);
    void finishLoad();
    void EnableRead();
    void SetPageNumber(int n);
    void SetButtons();
    void showReadPage(int n);
    void setBusy(bool on);
    // Takes the document's lock for the whole rescan; false (told, and the window offers only
    // Cancel) when another rescan or viewer holds it or it cannot be taken.
    bool holdDocument();

    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    mdlCommon::ChildFrame& m_frame;
    capture::RescanDocument m_doc;
    const bool m_fromViewer;
    QString m_work;                 // "TM": the new pages
    std::unique_ptr<sys::DocumentLock> m_lock;   // the document, held while the window replaces it
    QString m_imageSize;            // the Images row's size code at load
    std::function<void()> m_unloadParentForm;
    std::unique_ptr<scan::ScanSource> m_twn;
    std::unique_ptr<mdlViewScan::ScanRun> m_run;
    bool m_loadFailed = false;      // the Images row could not be read: only Cancel is offered
    bool m_activated = false;
    bool m_loading = false;         // a read, drop or save runs
    bool m_stopLoad = false;        // ... and is to stop after the current page
    bool m_closeAfterLoad = false;
    bool m_unloading = false;
    bool m_unloaded = false;
    bool m_replaced = false;        // the stored file holds the new pages
    bool m_keepWork = false;        // a replace failed: the work file is the only copy of the new pages
    int m_written = 0;              // pages CopyFile wrote
    bool m_copied = false;          // CopyFile wrote every included page
    QString m_pages;                // PagesPath() once unloaded
    QStringList m_attachments;      // the mail attachments dropped here (the drop intake saved them)
};
