// The page loop shared by the scanning windows (the window's Scan and twnMain_PageScanned).
#include "capture/scan_run.h"
#include "capture/frm_scan_chk.h"
#include "capture/mdl_view_scan.h"
#include "common/page_work.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QCoreApplication>
#include <QTimer>

using namespace mdlCommon;

namespace mdlViewScan {
namespace {

bool showInvert() { return IsTrue(GetIni(g.IniFile, "Info", "ShowInvert")); }

} // namespace

ScanRun::ScanRun(QWidget* window, ScanPageHolder& holder, scan::ScanSource& twn, Hooks hooks)
    : m_window(window), m_holder(holder), m_twn(twn), m_hooks(std::move(hooks)),
      m_name(window ? window->objectName() : QString())
{
    m_twn.setPageHandler([this](const scan::PageEvent& e) { PageScanned(e); });
}

ScanRun::~ScanRun()
{
    m_twn.setPageHandler({});
}

void ScanRun::setBusyControls(const QList<QWidget*>& controls)
{
    m_busy.clear();
    for (QWidget* w : controls)
        m_busy << QPointer<QWidget>(w);
}

void ScanRun::Scan(const QString& SizeCode, const QString& Dpi, qint16 Brightness)
{
    if (m_running)
        return;
    m_running = true;
    m_abort = false;
    m_closing = false;
    m_cancelled = false;
    m_stored = 0;
    QList<QPointer<QWidget>> disabled;
    for (const QPointer<QWidget>& w : m_busy)
        if (w && w->isEnabled()) {
            w->setEnabled(false);
            disabled << w;
        }

    Procedure p("Scan", {m_name});
    p.run([&] {
        FirstPage = true;
        StartScanning(m_twn, SizeCode, Dpi, Brightness, FrameLength, ScanOK, false);
        p.step("Waiting for scan to finish");
        QCoreApplication::processEvents();
        while (ScanOK || m_abort) {
            p.step("Scan finished");
            if (!m_abort && !showInvert())
                frmScanChk::Ask(&m_holder, &m_question);
            if (m_abort || g.ScanAnswer == 2) {
                cancelRun();
                return;
            }
            if (g.ScanAnswer != 6)
                break;
            CheckScanning(m_twn, FirstPage, Dpi, Brightness, FrameLength, ScanOK);
        }
        m_twn.CloseSource();
        ui::ResetPointer();
    });

    for (const QPointer<QWidget>& w : disabled)
        if (w)
            w->setEnabled(true);
    m_running = false;
    if (m_closeAfter) {
        m_closeAfter = false;
        if (m_window)
            QTimer::singleShot(0, m_window.data(), &QWidget::close);
    }
}

void ScanRun::cancelRun()
{
    // From here on failures are passed over: the run is being abandoned.
    m_cancelled = true;
    try {
        if (m_hooks.discard)
            m_hooks.discard();
    } catch (...) {
    }
    try {
        m_twn.CloseSource();
    } catch (...) {
    }
    ui::ResetPointer();
}

bool ScanRun::closeWhenDone()
{
    if (!m_running)
        return false;
    m_abort = true;
    m_closeAfter = true;
    m_closing = true;
    m_twn.cancelPass();
    // A question that waits asks about a run that is over.
    if (m_question)
        m_question->close();
    return true;
}

void ScanRun::PageScanned(const scan::PageEvent& e)
{
    Procedure p("twnMain_PageScanned", {m_name});
    // The page's cleaning and its store run beside the window's events (page_work.h).
    const PageWorkBesideEvents beside(m_holder.ScanImage().doc());
    p.run([&] {
        if (m_abort) {
            // The run is ending: pages that still arrive are not taken.
            m_twn.cancelPass();
            return;
        }
        if (e.image.isNull()) {
            mdlCommon::MsgBox(e.errorFlag ? m_twn.LastError() : QString(), ui::vbOKOnly, "Scanner Error");
            ScanOK = false;
            return;
        }
        if (CheckImage(m_holder.ScanImage(), e.image, FrameLength) == PageCheck::Abort) {
            // No to the short-page question: the scan ends as a Cancel ends it.
            m_abort = true;
            m_twn.cancelPass();
            return;
        }
        if (m_abort)
            return;   // the window was closed while the page was cleaned: the page is not taken
        if (m_stored == 0 && m_hooks.acceptFirstPage && !m_hooks.acceptFirstPage())
            return;
        p.step("Call Scan Check");
        if (showInvert()) {
            frmScanChk::Ask(&m_holder, &m_question);
            if (m_abort)
                return;   // the window was closed meanwhile: the page is not taken
        }
        m_pageRefused = false;
        if (m_hooks.storePage)
            m_hooks.storePage(p, FirstPage);
        if (m_pageRefused)
            return;
        ++m_stored;
        ScanOK = true;
    });
}

} // namespace mdlViewScan
