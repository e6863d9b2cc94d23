#pragma once
// The new installation of the end-to-end case and the steps a user takes on it, one after another
// in one case. The steps of the output (printing, mail, fax, the listings) are in output_steps.cpp,
// the others beside the case in e2e_test.cpp.

#include "batch/frm_batch.h"
#include "common/process_state.h"
#include "find/frm_find.h"
#include "find/frm_select.h"
#include "tests/e2e/e2e_fixture.h"
#include "viewer/frm_view.h"

#include <QDir>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

struct Report {
    QString heat, part, po, vend, mfg;
};

class NewInstallation : public EndToEndTest {
protected:
    // The steps, in the order a user takes them.
    void firstRun();
    void scan(const Report& r, qint32 expectedNumber);
    void readFilesIn();
    void splitInBatch();
    void findThreeWays();
    void marksInTheViewer();
    // Print before any printer is chosen, on a workstation without a default printer.
    void printWithNoPrinterChosen();
    // The settings a new installation's user makes: the printer (File, Printer Setup), the header
    // on printed reports and the mail server without a login (Change System Information).
    void settingsOfTheOffice();
    void printWithHeader();
    // The printer chosen in Printer Setup is removed while the program runs.
    void printOnARemovedPrinter();
    void mailWithoutLogin();
    void faxToTheServer();
    // The documents of P/O PO700 (3 and 4) exported, and imported into a second installation
    // made by the program's first run there; then the program runs on the first one again.
    void exportAndImport();
    void rangeListing();
    void textListing();
    void massUpdate();
    void deleteDocument();

    // Files dropped on the frame's bar go to the batch window.
    batch::frmBatch* drop(const QStringList& paths);
    // Indexes the pile in the batch window, a page at a time (an entry with an empty heat appends
    // the page to the document before), and stores it.
    void storePile(batch::frmBatch* f, const QList<Report>& pages, const QString& stored);
    // The Find window (opened from the menu when it is not open).
    frmFind* finder();
    // Criteria typed into one box of the Find window and Return pressed: the image numbers found.
    QList<qint32> find(const QString& field, const QString& criteria);
    // The chooser of the one document found by a heat number.
    frmSelect* chooser(const QString& heat);
    // The viewer of the document the Find window shows, opened through the chooser.
    frmView* view();
    // The cups-pdf queue of tools/services and the folder of its PDFs; false, after a failure,
    // when there is none.
    static bool printQueue(QString& printer, QString& pdfOut);
    // The first page of a printed PDF, rendered at 50 dpi in grey.
    static QImage printedPage(const QString& pdf);
    // The index entries of a stored document, "heat|part|po|vend|mfg" sorted.
    QStringList entriesOf(qint32 number) const;
    // A file of the folder the user reads files in from.
    QString input(const QString& name) const
    {
        QDir().mkpath(m_inst.path("in"));
        return m_inst.path("in/" + name);
    }
    QString dataFile(qint32 number) const { return QDir(g.DataDir).filePath(QString("TR%1.TIF").arg(number, 6, 10, QChar('0'))); }
};

// The share of dark pixels of an area of a page (0 to 1).
double inkIn(const QImage& page, const QRect& area);
