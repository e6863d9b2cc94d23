// The batch window's Add as the user meets it: a work file of 2,000 pages indexed as 1,000
// single-page documents and 200 five-page documents (the entries set directly in the page
// records, offscreen), stored by Add. Beside it, in the same run on a fresh installation, the
// same documents written with the image engine and the database layer directly: the image
// number, the Images row, the pages into a work file, the one replace into the data folder and
// the Info rows, nothing else.
//
//   batch [--runs=1]
// Goal: the window within 1.5 times the direct path. Prints pages per second for both.

#include "tests/support/no_frame.h"
#include "batch/frm_batch.h"
#include "common/child_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/process_state.h"
#include "common/program_defaults.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/info_entries.h"
#include "database/records.h"
#include "platform/image/replace_document.h"
#include "platform/ui/answering_prompter.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace mdlDataAccess;

namespace {

constexpr int kSingles = 1000, kFives = 200, kPages = kSingles + 5 * kFives;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

// A fresh installation in its own folder: settings, an embedded database, data and work folders.
void install(const QString& root)
{
    QDir().mkpath(root);
    resetProcessState();
    g.AppPath = root + "/";
    ui::AnsweringPrompter first;
    first.queue(ui::vbOK);
    ui::Prompter* previous = ui::setPrompter(&first);
    if (!mdlCommon::GetIniInfo(true))
        fail("the installation could not be made in " + root);
    ui::setPrompter(previous);
    CloseConnection();
    mdlCommon::GetDefaultsFromQuorvaINI();
    g.TempDir = root + "/work";
    QDir().mkpath(g.TempDir);
}

// A text page of 1700 x 2200 at 200 dpi: lines of dark bars, different on each of a few pages.
QImage textPage(int variant)
{
    QImage page(1700, 2200, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter p(&page);
    for (int line = 0; line < 50; ++line)
        for (int word = 0; word < 12; ++word)
            p.fillRect(150 + word * 115, 150 + line * 40, 40 + (word * 7 + line * 3 + variant * 11) % 60, 18, Qt::black);
    p.end();
    page.setDotsPerMeterX(7874);
    page.setDotsPerMeterY(7874);
    return page;
}

void writePile(const QString& path)
{
    img::ImageDocument doc;
    for (int i = 0; i < kPages; ++i) {
        doc.setImage(textPage(i % 7));
        if (!doc.reduceToBiLevel())
            fail("reduce");
        doc.setAppendImage(i > 0);
        if (!doc.saveAs(path))
            fail("could not write " + path);
    }
}

// The documents of the pile: first page and page count.
QList<QPair<int, int>> documents()
{
    QList<QPair<int, int>> docs;
    for (int i = 0; i < kSingles; ++i)
        docs << qMakePair(i + 1, 1);
    for (int i = 0; i < kFives; ++i)
        docs << qMakePair(kSingles + 5 * i + 1, 5);
    return docs;
}

double throughWindow(const QString& pile)
{
    NoFrame frame;
    auto* f = new batch::frmBatch(frame);
    f->LoadFilesFromOLE(pile + "\t", false);
    if (f->PageCount != kPages)
        fail(QString("the window took %1 pages").arg(f->PageCount));
    for (const auto& [first, count] : documents())
        for (int q = first; q < first + count; ++q) {
            batch::BatchItem& item = f->Items[q];
            item = {};
            item.Heat = "H" + QString::number(first);
            item.Part = "P" + QString::number(first);
            item.PO = "PO" + QString::number(first);
            item.Vendor = "Acme";
            item.Append = q > first;
            item.Visited = true;
        }
    // Page 1 is the one shown: its entry is in the boxes, as typed.
    f->txtHeat->setPlainText(f->Items[1].Heat);
    f->txtPart->setPlainText(f->Items[1].Part);
    f->txtPO->setPlainText(f->Items[1].PO);
    f->txtVend->setText("Acme");
    f->optNew->setChecked(true);
    QElapsedTimer t;
    t.start();
    f->cmdAdd_Click();
    const double seconds = t.nsecsElapsed() / 1e9;
    if (!f->ImagesAdded)
        fail("the window did not store every page");
    f->ImagesAdded = true;
    delete f;
    return seconds;
}

double direct(const QString& pile)
{
    QElapsedTimer t;
    t.start();
    img::ImageDocument work, page;
    if (!work.open(pile))
        fail("could not open " + pile);
    const QDateTime today = QDate::currentDate().startOfDay();
    for (const auto& [first, count] : documents()) {
        dtvInfo.Heat = "H" + QString::number(first);
        dtvInfo.Part = "P" + QString::number(first);
        dtvInfo.PO = "PO" + QString::number(first);
        dtvInfo.Vend = "Acme";
        dtvInfo.Mfg = " ";
        dtvInfo.EntryDate = today;
        if (!GetNextImage(true))
            fail("GetNextImage");
        dtvImage.ImageNo = dtvInfo.ImageNo = g.CurImageNum;
        dtvImage.Path = g.CurImageDir;
        dtvImage.EntryDate = today;
        dtvImage.Size = " ";
        dtvImage.Type = "4";
        if (!AddImage(false, true))
            fail("AddImage");
        img::ImageAttributes fields;
        fields.add("TIFF_TAG_8761", dtvInfo.Heat);
        fields.add("TIFF_TAG_8762", dtvInfo.Part);
        fields.add("TIFF_TAG_8763", dtvInfo.PO);
        fields.add("TIFF_TAG_8764", dtvInfo.Vend);
        fields.add("TIFF_TAG_8765", dtvInfo.Mfg);
        for (int q = first; q < first + count; ++q) {
            if (!work.setPageNumber(q - 1))
                fail("page");
            page.copyFrom(work);
            page.setAppendImage(q > first);
            if (!(q == first ? page.saveAs(g.CurTempPath, &fields) : page.saveAs(g.CurTempPath)))
                fail("save");
        }
        if (!img::replaceDocument(g.CurTempPath, g.CurImagePath, count).ok())
            fail("replace");
        if (!AddInfoRecords(false, true))
            fail("AddInfoRecords");
        mdlCommon::KillFile(g.CurTempPath);
    }
    CloseConnection();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 1;
    for (int i = 1; i < argc; ++i)
        if (QString(argv[i]).startsWith("--runs="))
            runs = std::max(1, QString(argv[i]).mid(7).toInt());

    QTemporaryDir dir;
    const QString pile = dir.filePath("pile.tif");
    writePile(pile);
    std::printf("%d pages in %d documents (%d of one page, %d of five)\n", kPages, kSingles + kFives, kSingles, kFives);
    ui::AnsweringPrompter unattended;   // the summary box of Add is answered with its default
    for (int run = 0; run < runs; ++run) {
        install(dir.filePath(QString("direct%1").arg(run)));
        ui::Prompter* previous = ui::setPrompter(&unattended);
        const double bare = direct(pile);
        install(dir.filePath(QString("window%1").arg(run)));
        const double window = throughWindow(pile);
        ui::setPrompter(previous);
        std::printf("run %d: batch window %.2f s (%.0f pages/s), direct %.2f s (%.0f pages/s), ratio %.2f\n", run + 1,
                    window, kPages / window, bare, kPages / bare, window / bare);
    }
    return 0;
}
