#pragma once
// What the capture tests share: a temporary installation with its local settings file, a small
// scanning window that stores its pages in memory, pages of a given size and resolution, and an
// answerer for the Scan Next Page question.

#include "capture/frm_scan_chk.h"
#include "capture/scan_run.h"
#include "platform/scan/scan_source.h"
#include "tests/support/installation.h"
#include "tests/support/sane_test_device.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

class QMimeData;

class CaptureTest : public ::testing::Test {
protected:
    CaptureTest();
    // Writes [Info] key of the local settings file.
    void setInfo(const QString& key, const QString& value);

    Installation m_inst;
};

// A bi-level page (white, with a black bar at the top) of width x height pixels at dpi. With
// secondEntryBlack the colour table is {white, black}, else {black, white}.
QImage monoPage(int width, int height, int dpi, bool secondEntryBlack = false);
// A grey page with a dark bar at the top.
QImage greyPage(int width, int height, int dpi);

// A file-group descriptor of these names (ANSI: Windows-1252, 332-byte records; wide: UTF-16,
// 592-byte records). `claimed` overrides the count it states.
QByteArray descriptor(const QStringList& names, bool wide, int claimed = -1);
// A mail drop offering these attachments (names and contents) in the formats Qt names.
void offerAttachments(QMimeData& data, const QList<QPair<QString, QByteArray>>& files);

// A window that scans through a ScanRun and keeps each stored page.
class TestScanWindow : public QWidget, public mdlViewScan::ScanPageHolder {
public:
    explicit TestScanWindow(scan::ScanSource& twn, mdlViewScan::ScanRun::Hooks extra = {});

    mdlViewScan::ScanImageControl& ScanImage() override { return *imcMain; }

    mdlViewScan::ScanImageControl* const imcMain;
    QWidget* const cmdScan;
    std::unique_ptr<mdlViewScan::ScanRun> run;

    struct Stored {
        QImage page;
        bool firstPage;
        bool scanEnabled;   // cmdScan while the page was stored
    };
    QList<Stored> stored;
    std::function<void(int)> afterStore;   // called with the number of pages stored so far
    int discarded = 0;
    bool closed = false;

protected:
    void closeEvent(QCloseEvent* e) override;
};

// The store of the scan entry window, for a TestScanWindow: the index fields with the pages of
// the first pass, every page appended to the work file through SaveImage. For each save, eventsRan
// notes whether an event posted to the window just before it was handled by the time it returned.
//
//   FileStore store{path};
//   TestScanWindow window(twn, store.hooks());
//   store.window = &window;
struct FileStore {
    QString path;
    TestScanWindow* window = nullptr;
    QList<bool> eventsRan;
    int saves = 0;
    std::function<void(int)> beforeSave, afterSave;   // with the number of the save, from 1

    mdlViewScan::ScanRun::Hooks hooks();
};

// Answers each Scan Next Page question with the next action of its queue (one per question);
// a question with no action left fails the test and is answered No.
class ScanChkAnswerer {
public:
    using Action = std::function<void(mdlViewScan::frmScanChk*)>;
    ScanChkAnswerer();
    ~ScanChkAnswerer();
    void queue(Action a) { m_actions.push_back(std::move(a)); }
    // Clicks the button of that answer: 6 Yes, 7 No, 2 Cancel.
    void queueAnswer(int answer);
    // Closes the scanning window while the question waits, then runs `afterClose`: the question
    // is to go down with the scan (it is answered No when it does not, so that the test goes on).
    void queueCloseOf(QWidget* window, std::function<void()> afterClose = {});
    int asked() const { return m_asked; }
    size_t pending() const { return m_actions.size(); }

private:
    void poll();
    QTimer m_timer;
    std::deque<Action> m_actions;
    int m_asked = 0;
};
