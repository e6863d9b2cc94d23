#pragma once
// The rescan window on a fresh installation with its database: a stored document TR000007.TIF of
// two pages whose first page carries the index fields H7, P7, PO7, V7, M7, its Images row, a
// frame that records what its children tell it, and a scripted scanner for every window.

#include "capture/frm_rescn.h"
#include "common/child_frame.h"
#include "platform/scan/scripted_source.h"
#include "tests/capture/capture_fixture.h"

#include <QPointer>

class RecordingFrame : public mdlCommon::ChildFrame {
public:
    void ChildLoad(QWidget*) override {}
    void ChildUnload(QWidget* w) override { unloaded << w->objectName(); }
    void WindowExpand() override {}
    void CenterMe(QWidget*) override {}
    QWidget* ModalOwner() override { return nullptr; }
    void ShowToolButtons(const QString&, bool) override {}
    void EnableToolButton(const QString&, bool) override {}
    QStringList unloaded;
};

class RescanTest : public CaptureTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a document: pages of 64 x heights[i] pixels (white, a black bar at the top), the
    // first with the fields given (none when `fields` is empty).
    QString writeDocument(const QString& path, const QList<int>& heights, const QStringList& fields = {});
    // A window for the stored document (not shown unless asked).
    frmRescn* openWindow(bool fromViewer = false, bool show = true);
    // The page heights of a document file; empty when it does not open.
    static QList<int> pageHeights(const QString& path);
    // The index fields of each page of a TIFF as tiffinfo reports them ("H7 P7 PO7 V7 M7", or "").
    static QStringList fieldsPerPage(const QString& path);
    // The Images row's size code.
    QString storedSizeCode();
    // Pages of a scan pass: heights 100, 101, ...
    static QList<scan::ScriptedSource::Item> pass(int pages);
    // The files left in the work folder.
    QStringList tempFiles() const;
    static void settle();

    QString m_stored;          // the stored document
    QString m_tm, m_rs;        // the window's work files
    scan::ScriptedSource m_twn;
    RecordingFrame m_frame;
    QPointer<frmRescn> m_window;
};
