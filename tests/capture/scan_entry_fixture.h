#pragma once
// The scan entry window's tests: a first-run installation (settings file, SQLite database, data
// folder) with a work folder of its own, a frame that records its children, a scripted scanner
// behind every scanner the program opens, and the rows and files a scan leaves.

#include "capture/frm_scan.h"
#include "common/child_frame.h"
#include "platform/scan/scripted_source.h"
#include "tests/capture/capture_fixture.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class TestFrame : public mdlCommon::ChildFrame {
public:
    void ChildLoad(QWidget* frmChild) override { loaded << frmChild; }
    void ChildUnload(QWidget* frmChild) override { unloaded << frmChild; }
    void WindowExpand() override {}
    void CenterMe(QWidget*) override {}
    QWidget* ModalOwner() override { return nullptr; }
    void ShowToolButtons(const QString&, bool) override {}
    void EnableToolButton(const QString&, bool) override {}

    QList<QWidget*> loaded, unloaded;
};

class ScanEntryTest : public CaptureTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new window; its scanner is twn() (a scripted one unless the test installed a factory).
    capture::frmScan* open();
    scan::ScriptedSource* twn() const { return m_twn; }
    // Fills the five fields.
    static void type(capture::frmScan* f, const QString& heat, const QString& part, const QString& po,
                     const QString& vend = "Acme Steel", const QString& mfg = "Mill 7");

    // The rows of a query on the test database.
    QList<QVariantList> rows(const QString& sql) const;
    qint32 nextName() const;
    // The files in the data folder and in the work folder.
    QStringList dataFiles() const;
    QStringList tempFiles() const;
    // The five index fields of each page of a TIF ("" for a page without them), as tiffinfo reads
    // them; one entry per page.
    static QList<QStringList> pageFields(const QString& tif);

    TestFrame frame;
    QPointer<capture::frmScan> window;

private:
    scan::ScriptedSource* m_twn = nullptr;
};

// Pages of the scripted scanner.
QList<scan::ScriptedSource::Item> scannedPages(int n);
