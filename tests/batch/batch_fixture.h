#pragma once
// The batch window's tests: a first-run installation (settings file, SQLite database, data and
// work folders), a frame that records its children, a scripted scanner (with or without a
// source), input files of several pages, and the rows and files a batch leaves.

#include "batch/frm_batch.h"
#include "common/child_frame.h"
#include "platform/scan/scripted_source.h"
#include "tests/capture/capture_fixture.h"

#include <QPointer>
#include <QVariant>

class BatchFrame : public mdlCommon::ChildFrame {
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

class BatchTest : public CaptureTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new window, shown; its scanner is twn() (a scripted one with a source unless noScanner).
    batch::frmBatch* open();
    scan::ScriptedSource* twn() const { return m_twn; }
    bool noScanner = false;

    // A TIFF of `pages` bi-level pages (page i is 200 x (300 + i) pixels) in the input folder.
    QString writeTiff(const QString& name, int pages);
    // A dropped-file list of the paths.
    static QString dropList(const QStringList& paths);
    // Types the entry of the shown page and chooses an action (nullptr: leave it).
    static void enter(batch::frmBatch* f, const QString& heat, const QString& part, const QString& po,
                      QRadioButton* action = nullptr);

    QList<QVariantList> rows(const QString& sql) const;
    void exec(const QString& sql) const;
    QStringList dataFiles() const;
    // The five index fields on the first page of a stored document, and its page sizes.
    static QStringList fields(const QString& path);
    static QList<QSize> pageSizes(const QString& path);

    BatchFrame frame;
    QPointer<batch::frmBatch> window;

private:
    scan::ScriptedSource* m_twn = nullptr;
};
