#pragma once
// The interface program's windows on a first-run installation: a frame with the shared windows
// registered, a stand-in for the start-up window that records what its unload writes, stored
// documents, and the record scan window opened as the SCAN job opens it.

#include "interface/ui/record_jobs_ui.h"
#include "tests/capture/scan_entry_fixture.h"

#include <QPointer>

// The start-up window as far as these windows see it: closing it writes the job status to
// [Interface] Job, as the program's start-up window does when it unloads.
class StartupStandIn : public QWidget {
public:
    bool unloaded = false;

protected:
    void closeEvent(QCloseEvent* e) override;
};

class InterfaceUiTest : public ScanEntryTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The frame, made hidden as the start-up does, with the shared windows registered; closing it
    // closes the start-up stand-in.
    iface::mdiMain* frame();
    // A stored document (its number, Images row and file in the data folder) of `pages` pages of
    // different heights; page 1 carries the index fields. Leaves it current.
    QString storeDocument(int pages);
    // A TIF of `pages` pages outside the data folder, page n being 1200 + 10 n rows high.
    QString readableFile(const QString& name, int pages);
    // The heights of a stored file's pages.
    static QList<int> pageHeights(const QString& path);
    // The record scan window as the SCAN job shows it, with the fields H1 H2 / P1 P2 / PO1 / V / M.
    iface::frmScan* openScan();
    QString job() const;
    static void settle();
    // After a try that stored nothing, with the scan window still open: no rows and no stored
    // file, the reply 0 and the status "Image not created"; the window then closes and replies 0.
    void expectTryUndone();

    StartupStandIn startup;
    QPointer<iface::mdiMain> m_frame;
    QPointer<iface::frmScan> m_scan;
    QString m_reply = "(none)";   // what the scan window replied when it unloaded
};
