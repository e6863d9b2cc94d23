// The viewer on documents of 500 letter pages at 300 dpi, a TIFF and a PDF: the time from
// opening the window to its first page painted, the time of one Next, and the memory the program
// holds at most while paging through all 500 pages. Beside them the tools of the system reading
// one page of the same files: tiffcp (libtiff) and pdftoppm (poppler) at the same resolution.
// Goal: the first page within 1.5 times the tool; at most 200 MB for paging through 500 pages.
#include "tests/support/no_frame.h"
#include "bench/image/bench_pages.h"
#include "common/process_state.h"
#include "platform/image/image_document.h"
#include "platform/image/image_view.h"
#include "viewer/frm_view.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

// The viewer's frame here: a window of its own at a size a screen gives a page.
struct BenchFrame : NoFrame {
    void ChildLoad(QWidget* w) override { w->resize(900, 1100); }
};

struct Files {
    QTemporaryDir dir;
    QString tif, pdf, page1;
};

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "viewer benchmark: %s\n", qPrintable(what));
    std::exit(1);
}

// Ten different pages, each written once; tiffcp strings them together 50 times over, and the
// PDF takes the TIFF's G4 pages as they are.
const Files& files()
{
    static Files* f = [] {
        auto* f = new Files;
        QStringList args;
        for (int i = 0; i < 10; ++i) {
            img::ImageDocument doc;
            doc.setImage(bench::textPage(300, i), 300, 300);
            const QString one = f->dir.filePath(QString("p%1.tif").arg(i));
            if (!doc.saveAs(one).ok())
                fail("cannot write " + one);
            args << one;
        }
        QStringList all;
        for (int k = 0; k < 50; ++k)
            all << args;
        f->tif = f->dir.filePath("TR000500.TIF");
        f->pdf = f->dir.filePath("TR000501.PDF");
        f->page1 = f->dir.filePath("out");
        if (bench::runProcess("tiffcp", all << f->tif).ms < 0)
            fail("tiffcp could not join the pages");
        if (!img::copyDocument(f->tif, f->pdf).ok())
            fail("cannot write " + f->pdf);
        const QString ini = f->dir.filePath("Quorva.ini");
        QFile(ini).open(QIODevice::WriteOnly);
        g.IniFile = ini;
        g.HighDPI = "300";
        return f;
    }();
    return *f;
}

frmView* openAndPaint(BenchFrame& frame, const QString& path)
{
    g.CurImagePath = path;
    auto* v = new frmView(frame);
    v->show();
    // events are handled as they come, without the pauses of a test's wait
    QElapsedTimer waited;
    waited.start();
    while (v->FirstPaint && waited.elapsed() < 60000)
        QCoreApplication::processEvents();
    if (v->PageCount != 500)
        fail("the viewer did not open " + path);
    v->imcMain->repaint();
    return v;
}

void firstPage(benchmark::State& state, bool pdf)
{
    const QString path = pdf ? files().pdf : files().tif;
    BenchFrame frame;
    for (auto _ : state) {
        frmView* v = openAndPaint(frame, path);
        state.PauseTiming();
        delete v;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void nextPage(benchmark::State& state, bool pdf)
{
    BenchFrame frame;
    frmView* v = openAndPaint(frame, pdf ? files().pdf : files().tif);
    for (auto _ : state) {
        if (v->CurPage == v->PageCount)
            v->SetPage(1);
        v->mnuNext_Click();
        v->imcMain->repaint();
    }
    delete v;
}

qint64 statusKB(const char* key)
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Paging through every page once; the counters give the resident memory at most while it ran
// (sampled after each page) and above what the program held before the window opened.
void pageThrough(benchmark::State& state, bool pdf)
{
    BenchFrame frame;
    const QString path = pdf ? files().pdf : files().tif;
    double peak = 0, added = 0;
    for (auto _ : state) {
        const qint64 before = statusKB("VmRSS:");
        frmView* v = openAndPaint(frame, path);
        qint64 most = statusKB("VmRSS:");
        while (v->CurPage < v->PageCount) {
            v->mnuNext_Click();
            v->imcMain->repaint();
            most = std::max(most, statusKB("VmRSS:"));
        }
        delete v;
        QCoreApplication::processEvents();
        peak = std::max(peak, most / 1024.0);
        added = std::max(added, (most - before) / 1024.0);
    }
    state.counters["peak_MB"] = peak;
    state.counters["added_MB"] = added;
}

// The reference rows that failed: a row timed over a tool that did not draw its page is no figure.
int toolsFailed = 0;

void tool(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    for (auto _ : state)
        if (bench::runProcess(program, arguments).ms < 0) {
            state.SkipWithError(qPrintable(program + " failed"));
            ++toolsFailed;
            break;
        }
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    img::registerTiffTags();
    const Files& f = files();
    benchmark::RegisterBenchmark("first page/viewer TIFF", firstPage, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first page/tiffcp page 1", tool, QString("tiffcp"),
                                 QStringList{"-c", "none", f.tif + ",0", f.page1 + ".tif"})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first page/viewer PDF", firstPage, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first page/pdftoppm page 1", tool, QString("pdftoppm"),
                                 QStringList{"-f", "1", "-l", "1", "-r", "300", "-mono", f.pdf, f.page1})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("next page/viewer TIFF", nextPage, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("next page/viewer PDF", nextPage, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("500 pages/viewer TIFF", pageThrough, false)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("500 pages/viewer PDF", pageThrough, true)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (toolsFailed > 0) {
        std::fprintf(stderr, "%d reference rows failed: no figure of this run counts\n", toolsFailed);
        return 1;
    }
    return 0;
}
