#pragma once
// Find window cases on both engines: the schema made, a settings file, a frame that records what
// its children ask of it, and stand-ins registered under the names of the windows the find
// windows open (each records that it was created, and the print stand-in what PrintOne got).

#include "tests/database/database_fixture.h"
#include "common/child_frame.h"
#include "tests/support/text_printing.h"
#include "platform/report/report_control.h"

#include <QLocale>
#include <QPointer>
#include <ostream>
#include <QStringList>
#include <QWidget>
#include <functional>

class frmFind;

class TestFrame : public mdlCommon::ChildFrame {
public:
    void ChildLoad(QWidget* w) override { loaded << w->objectName(); }
    void ChildUnload(QWidget* w) override { unloaded << w->objectName(); }
    void WindowExpand() override {}
    void CenterMe(QWidget* w) override { centred << w->objectName(); }
    QWidget* ModalOwner() override { return nullptr; }
    void ShowToolButtons(const QString&, bool) override {}
    void EnableToolButton(const QString&, bool) override {}

    QStringList loaded, unloaded, centred;
};

// A window of another subsystem, as far as the find windows see it.
class StandIn : public QWidget {
    Q_OBJECT
public:
    explicit StandIn(const QString& name);
    // The print dialog's entry.
    Q_INVOKABLE void PrintOne(const QString& sizeCode, QWidget* statusBox);

    // What each stand-in saw, in order: "frmView /data/TR000001.TIF", "frmPrint PrintOne G" ...
    static QStringList& log();
};

// A bi-level TIFF of that many pages.
void MakeTiff(const QString& path, int pages);

// Runs a listing's report control, as its window last set it, into the PDF `pdf` and gives back
// the text pdftotext reads from it (the layout kept).
QString ListingPdfText(report::ReportControl& rpt, const QString& pdf);

// Closes the listing windows a test left open (Listing, Ascii Listing) and their previews.
void CloseListingWindows();

class FindTest : public SchemaTest {
protected:
    void prepare() override;
    void TearDown() override;

    // An Images row (volume label given) and its entries, each "heat|part|po|vend|mfg|date".
    void addDocument(qint32 image, const QStringList& entries, const QString& path = "/data",
                     const QString& volume = " ", const QString& type = "4");
    // A new Find window of this frame.
    frmFind* openFind();
    // Types into the criteria boxes named and presses Find; the boxes it leaves out are emptied.
    void search(frmFind* f, const QList<std::pair<const char*, QString>>& criteria);
    // The shown entries from first to last, as "heat/part" texts, by pressing Next.
    QStringList browse(frmFind* f);
    // Runs `body` while another workstation's open transaction holds document `image` (on
    // PostgreSQL its Images row, on SQLite the database), with a lock wait of one second.
    void whileAnotherWorkstationHolds(qint32 image, const std::function<void()>& body);

    TestFrame m_frame;
    QLocale m_locale;
    QPointer<frmFind> m_find;
};
