// Capture benchmark.
//
// 1. 200 grey 300 dpi letter pages (turned slightly, every seventh one short) go through
//    CheckImage with deskew on and are appended as G4 to one stored document, as a scanning
//    window stores them; next to it the same work written directly against Leptonica and
//    libtiff. Prints pages per second of both and their ratio (goal: within 1.2x).
// 2. A 50-page scan from SANE's test device through the page loop, stored as the scan entry window
//    stores its pages (the index fields with the first pass, every page appended in G4 through
//    SaveImage) while the window is shown and its image control repaints each page: prints the
//    longest stretch for which the user-interface thread was busy (goal: 50 ms at most), over the
//    whole scan and for its first and its later feeder runs.
//
// Run: build/bench/capture [pages]; `build/bench/capture scan` runs the scan alone, as the first
// scan of a fresh process.
#include "bench/image/bench_pages.h"
#include "capture/frm_scan_chk.h"
#include "capture/mdl_view_scan.h"
#include "capture/scan_run.h"
#include "common/image_attributes.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/image/image_document.h"
#include "platform/scan/sane_source.h"
#include "platform/ui/prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <leptonica/allheaders.h>

namespace {

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "capture benchmark: %s\n", qPrintable(what));
    std::exit(1);
}

// A grey 300 dpi letter page of text, turned by `turn` degrees, `rows` high.
QImage greyPage(int seed, double turn, int rows)
{
    QImage page = bench::greyTextPage(300, seed, turn, rows);
    page.setDotsPerMeterX(qRound(300 / 0.0254));
    page.setDotsPerMeterY(qRound(300 / 0.0254));
    return page;
}

// Short pages are answered Yes, as an operator who keeps them would.
class KeepShortPages : public ui::Prompter {
public:
    int message(const ui::Box&) override { return ui::vbYes; }
    std::optional<QString> text(const ui::Box&) override { return std::nullopt; }
    std::optional<QString> font(const ui::Box&, const QString&) override { return std::nullopt; }
    std::optional<ui::PrinterChoice> printer(const ui::Box&, const ui::PrinterChoice&) override { return std::nullopt; }
};

class Window : public QWidget, public mdlViewScan::ScanPageHolder {
public:
    Window() : imcMain(new mdlViewScan::ScanImageControl(this)), cmdScan(new QPushButton("&Scan", this))
    {
        setObjectName("frmBench");
        // The size of the scan entry window, of its image control and of its Scan button.
        resize(9435 / 15, 5835 / 15);
        imcMain->setGeometry(5520 / 15, 120 / 15, 3855 / 15, 5655 / 15);
        cmdScan->setGeometry(1680 / 15, 4200 / 15, 975 / 15, 375 / 15);
    }
    mdlViewScan::ScanImageControl& ScanImage() override { return *imcMain; }
    mdlViewScan::ScanImageControl* const imcMain;
    QPushButton* const cmdScan;
};

// Seconds spent cleaning the pages and storing them.
struct Times {
    double clean = 0, store = 0;
    double total() const { return clean + store; }
};

// The engine's way: CheckImage into the window's control, then an append to the stored document.
Times engineRun(const QList<QImage>& pages, int count, const QString& path)
{
    Window w;
    Times times;
    QElapsedTimer t;
    for (int i = 0; i < count; ++i) {
        t.start();
        mdlViewScan::CheckImage(w.ScanImage(), pages[i % pages.size()], 11);
        times.clean += t.nsecsElapsed() / 1e9;
        t.start();
        img::ImageDocument& doc = w.ScanImage().doc();
        doc.setAppendImage(i > 0);
        if (!doc.saveAs(path).ok())
            fail("cannot append to " + path);
        times.store += t.nsecsElapsed() / 1e9;
    }
    return times;
}

// The same work written directly: the grey page into Leptonica, threshold, cut, deskew, and
// libtiff (through Leptonica's TIFF writer) appending a G4 page.
Times bareRun(const QList<QImage>& pages, int count, const QString& path)
{
    Times times;
    QElapsedTimer t;
    for (int i = 0; i < count; ++i) {
        t.start();
        const QImage& page = pages[i % pages.size()];
        PIX* grey = pixCreateNoInit(page.width(), page.height(), 8);
        for (int y = 0; y < page.height(); ++y)
            memcpy(pixGetData(grey) + y * pixGetWpl(grey), page.constScanLine(y), page.width());
        pixEndianByteSwap(grey);
        PIX* mono = pixThresholdToBinary(grey, 128);
        pixDestroy(&grey);
        const int lastRow = 11 * 299;
        if (pixGetHeight(mono) > lastRow) {
            BOX* box = boxCreate(0, 0, pixGetWidth(mono), lastRow);
            PIX* cut = pixClipRectangle(mono, box, nullptr);
            boxDestroy(&box);
            pixDestroy(&mono);
            mono = cut;
        }
        l_float32 angle = 0, confidence = 0;
        PIX* straight = pixFindSkewAndDeskew(mono, 0, &angle, &confidence);
        pixDestroy(&mono);
        pixSetResolution(straight, 300, 300);
        times.clean += t.nsecsElapsed() / 1e9;
        t.start();
        if (pixWriteTiff(path.toLocal8Bit().constData(), straight, IFF_TIFF_G4, i == 0 ? "w" : "a") != 0)
            fail("libtiff cannot write " + path);
        pixDestroy(&straight);
        times.store += t.nsecsElapsed() / 1e9;
    }
    return times;
}

// A 50-page scan from the test device: five feeder runs of ten pages (its feeder holds ten), each
// a report of its own as the scan entry window makes them. A timer on the user-interface thread
// ticks every millisecond; the longest gap between two ticks is the longest stretch the thread
// was busy.
void uiStretch(const QString& folder)
{
    QFile dll(folder + "/dll.conf");
    if (!dll.open(QIODevice::WriteOnly))
        fail("cannot write dll.conf");
    dll.write("test\n");
    dll.close();
    QFile::copy("/etc/sane.d/test.conf", folder + "/test.conf");
    qputenv("SANE_CONFIG_DIR", folder.toLocal8Bit());
    mdlCommon::PutIni(g.IniFile, "Info", "Device", "test:0");
    mdlCommon::PutIni(g.IniFile, "Info", "UseADF", "True");
    mdlCommon::PutIni(g.IniFile, "Info", "IgnoreSize", "True");

    // The scanning window is open, and painted, before its Scan is pressed.
    Window w;
    w.show();
    w.repaint();

    QElapsedTimer clock;
    clock.start();
    qint64 last = -1, longest = 0, firstRun = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
        // The next-page question after each run: No.
        if (auto* d = qobject_cast<mdlViewScan::frmScanChk*>(QApplication::activeModalWidget()))
            d->cmdNo->click();
    });
    tick.start();
    // The ticks run before the scanner layer is first used: making the source (which loads the
    // SANE module and its backends) counts as the scan's, as it does in a scanning window.
    while (last < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QElapsedTimer total;
    total.start();
    scan::SaneSource twn;
    twn.setCurrentSource("test:0");
    twn.setDeviceOption("test-picture", "Color pattern");
    QString work;
    int stored = 0;
    img::AttributesRef attributes;
    mdlViewScan::ScanRun::Hooks hooks;
    // What the scan entry window's storePage does.
    hooks.storePage = [&](mdlCommon::Procedure&, bool firstPage) {
        img::ImageDocument& doc = w.ScanImage().doc();
        if (firstPage)
            mdlCommon::SetDataAttributes(doc, attributes, "H-4711 H-4712", "P-100", "PO-2026-17", "Vendor", "Maker");
        doc.setAppendImage(true);
        img::AttributesRef none;
        if (!(firstPage ? mdlCommon::SaveImage(doc, work, attributes) : mdlCommon::SaveImage(doc, work, none)))
            fail("cannot store a scanned page");
        ++stored;
    };
    mdlViewScan::ScanRun run(&w, w, twn, hooks);
    run.setBusyControls({w.cmdScan});
    for (int r = 0; r < 5; ++r) {
        work = QString("%1/report-%2.tif").arg(folder).arg(r + 1);
        run.Scan(" ", "300", 0);
        if (r == 0) {
            firstRun = longest;
            longest = 0;
        }
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    const qint64 laterRuns = longest;
    longest = std::max(firstRun, laterRuns);
    tick.stop();
    if (stored != 50)
        fail(QString("the test device gave %1 pages, not 50").arg(stored));
    std::printf("50-page scan from the SANE test device (300 dpi, deskew on): %.2f s, %.1f pages/s\n", seconds,
                50 / seconds);
    std::printf("  longest stretch the user-interface thread was busy: %.1f ms (goal: at most 50 ms)\n",
                longest / 1e6);
    std::printf("    first feeder run (with making the source): %.1f ms; later runs: %.1f ms\n", firstRun / 1e6,
                laterRuns / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setMsgSeverity(L_SEVERITY_ERROR);
    const bool scanOnly = argc > 1 && std::strcmp(argv[1], "scan") == 0;
    const int count = argc > 1 && !scanOnly ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    KeepShortPages answers;
    ui::setPrompter(&answers);
    g.IniFile = dir.filePath("Quorva.ini");
    mdlCommon::PutIni(g.IniFile, "Info", "Deskew", "True");
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    std::printf("Load at start (/proc/loadavg): %s", load.readAll().constData());
    if (scanOnly) {
        uiStretch(dir.path());
        ui::setPrompter(nullptr);
        return 0;
    }

    // Ten distinct pages, used in turn: turned by -1.5 .. 1.5 degrees, every seventh one short.
    QList<QImage> pages;
    for (int i = 0; i < 10; ++i)
        pages << greyPage(i, -1.5 + 0.33 * i, i % 7 == 3 ? 3000 : 3300);

    // Warm both paths once, then measure them in turn.
    engineRun(pages, 2, dir.filePath("warm-engine.tif"));
    bareRun(pages, 2, dir.filePath("warm-bare.tif"));
    const Times engine = engineRun(pages, count, dir.filePath("engine.tif"));
    const Times bare = bareRun(pages, count, dir.filePath("bare.tif"));
    std::printf("%d grey 300 dpi letter pages: CheckImage (reduce, cut, deskew) + G4 append to a stored document\n",
                count);
    std::printf("                             total      pages/s   clean-up  storing\n");
    std::printf("  image engine:              %7.2f s  %6.1f    %6.2f s  %6.2f s\n", engine.total(),
                count / engine.total(), engine.clean, engine.store);
    std::printf("  Leptonica + libtiff, bare: %7.2f s  %6.1f    %6.2f s  %6.2f s\n", bare.total(), count / bare.total(),
                bare.clean, bare.store);
    std::printf("  ratio engine / bare: %.2fx (clean-up %.2fx, storing %.2fx; goal: at most 1.2x)\n",
                engine.total() / bare.total(), engine.clean / bare.clean, engine.store / bare.store);

    mdlCommon::PutIni(g.IniFile, "Info", "Deskew", "True");
    uiStretch(dir.path());
    ui::setPrompter(nullptr);
    return 0;
}
