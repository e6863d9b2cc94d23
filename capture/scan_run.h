#pragma once
// The page loop of a scanning window: the scan entry, rescan, barcode, batch and interface
// program windows all run their scans through it, each with its own hooks.
//
//   m_run = std::make_unique<ScanRun>(this, *this, *twnMain, ScanRun::Hooks{
//       .storePage = [this](mdlCommon::Procedure& p, bool firstPage) { ... save imcMain ... },
//       .discard = [this] { KillFile(g.CurTempPath); }});
//   m_run->setBusyControls({cmdScan, cmdCancel});
//   m_run->Scan(sizeCode, dpi, brightness);
//
// Scan() sets FirstPage, runs StartScanning, and while the last pass stored a page asks "Scan Next
// Page" (after the pass, or after every page when [Info] ShowInvert is "True"): Yes scans another
// pass, Cancel ends the run and discards its work, anything else finishes. Each delivered page is
// checked by CheckImage and handed to storePage; the image work of both (cleaning, encoding,
// appending: common/page_work.h) runs on a worker thread while the window keeps repainting, one
// page at a time and in order; input waits for the page, boxes are shown on the window's thread.
// A page that came out short and was answered No ends the run as Cancel does. While the run is
// on, the busy controls are disabled, and a close of the window (closeWhenDone) ends the run after
// the current page as Cancel does (a page still being cleaned is not taken; a Scan Next Page
// question that waits is taken down unanswered) and closes the window once the run is over;
// endedByClose() then tells the window that no page is missing by accident: the user left.

#include "capture/frm_scan_chk.h"
#include "capture/scan_image.h"
#include "common/error_frame.h"
#include "platform/scan/scan_source.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace mdlViewScan {

class ScanRun {
public:
    struct Hooks {
        // Stores the page now in the window's image control (step texts go to `p`). firstPage is
        // set for every page of the run's first pass. A hook that could not store the page (and
        // has said so in its box) calls pageNotStored().
        std::function<void(mdlCommon::Procedure& p, bool firstPage)> storePage;
        // Undoes what the run stored when it ends as a Cancel. Empty: the pages stay.
        std::function<void()> discard;
        // Until the run has stored a page: false leaves the page out, and the run goes on.
        std::function<bool()> acceptFirstPage;
    };

    // `window` is the asking window (its name goes into the trace lines); `holder` its image
    // control; `twn` its scanner, whose page events this run takes over.
    ScanRun(QWidget* window, ScanPageHolder& holder, scan::ScanSource& twn, Hooks hooks);
    ~ScanRun();

    // Controls disabled while a run is on (the commands that would start another scan, close the
    // window or change its document).
    void setBusyControls(const QList<QWidget*>& controls);

    // Runs the loop with the window's size code, resolution text and brightness. Does nothing
    // while a run is on.
    void Scan(const QString& SizeCode, const QString& Dpi, qint16 Brightness);

    bool running() const { return m_running; }
    // From the storePage hook: this page was not stored. It is not counted, and ScanOK stays as
    // the page found it.
    void pageNotStored() { m_pageRefused = true; }
    // For the window's close: while a run is on, ends it after the current page as Cancel does,
    // closes the window when it is over and returns true (the close is to be ignored now).
    bool closeWhenDone();
    // The last run was ended by closeWhenDone (or is being ended by it).
    bool endedByClose() const { return m_closing; }

    // The run variables, as the driver leaves them.
    double FrameLength = 0;
    bool ScanOK = false;
    bool FirstPage = false;
    // After a run: whether it ended as a Cancel, and how many pages it stored.
    bool cancelled() const { return m_cancelled; }
    int pagesStored() const { return m_stored; }

private:
    void PageScanned(const scan::PageEvent& e);
    void cancelRun();

    QPointer<QWidget> m_window;
    ScanPageHolder& m_holder;
    scan::ScanSource& m_twn;
    Hooks m_hooks;
    QList<QPointer<QWidget>> m_busy;
    QString m_name;
    bool m_running = false;
    bool m_abort = false;
    bool m_closeAfter = false;
    bool m_closing = false;
    QPointer<frmScanChk> m_question;   // the Scan Next Page question while it waits
    bool m_cancelled = false;
    bool m_pageRefused = false;
    int m_stored = 0;
};

} // namespace mdlViewScan
