/*
 * Draws pages of text, builds TIFF and PDF documents from them, and times programs and in-process
 * steps. The documents are built once, on the first request, by saving drawn pages and then
 * converting the saved files, so the build depends on its order. Program runs go through one spawn
 * routine that marks failure by a negative time, while a failed build or file step ends the
 * process with a message.
 */
#include "bench/image/bench_pages.h"
#include "platform/image/image_document.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

// `pages` pages (10 different ones, repeated), the first with the index fields.
void saveDocument(const QString& path, int pages)
{
    img::ImageDocument doc;
    img::ImageAttributes fields;
    fields.add("SOFTWARE", "Quorva from Tavenor");
    fields.add("KEYWORDS", "H1 H2\tP1\tPO1\tVendor\tMaker");
    fields.add("TIFF_TAG_8761", "H1 H2");
    // Shared by all calls, so the ten pages with seeds 0 to 9 are drawn once; index 23 of a
    // document shows the same page as index 3.
    static QList<QImage> distinct;
    while (distinct.size() < 10)
        distinct.append(textPage(300, int(distinct.size())));
    for (int i = 0; i < pages; ++i) {
        doc.setImage(distinct[i % 10], 300, 300);
        doc.setAppendImage(i > 0);
        if (!doc.saveAs(path, i == 0 ? &fields : nullptr).ok())
            fail("cannot write " + path);
    }
}

} // namespace

void writeTextPdf(const QString& path, int pages)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::Letter));
    // Set before the painter starts, so that the font metrics and coordinates below count in 1/300
    // inch.
    pdf.setResolution(300);
    QPainter painter(&pdf);
    painter.setFont(QFont("DejaVu Sans", 10));
    const int line = painter.fontMetrics().height();
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            pdf.newPage();
        for (int y = 150, i = 0; y < 3000; y += line, ++i)
            painter.drawText(150, y, QString("Page %1, line %2: heat 4711-%3, tensile 515 MPa, yield 380 MPa, elongation 21 %")
                                         .arg(p + 1).arg(i + 1).arg(p * 60 + i));
    }
    if (!painter.end())
        bench::fail("cannot write " + path);
}

void fail(const QString& what)
{
    std::fprintf(stderr, "image benchmark: %s\n", qPrintable(what));
    std::exit(1);
}

QImage textPage(int dpi, int seed, double turnDegrees)
{
    return greyTextPage(dpi, seed, turnDegrees, 11 * dpi).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

QImage greyTextPage(int dpi, int seed, double turnDegrees, int rows)
{
    QImage page(int(8.5 * dpi), rows, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    // Moves the origin to the centre for the turn and back again, so the page turns about its
    // middle and not its top left corner.
    p.translate(page.width() / 2.0, page.height() / 2.0);
    p.rotate(turnDegrees);
    p.translate(-page.width() / 2.0, -page.height() / 2.0);
    QFont font("DejaVu Sans");
    font.setPixelSize(dpi * 10 / 72);
    p.setFont(font);
    p.setPen(Qt::black);
    QRandomGenerator rng{quint32(seed)};
    static const char* words[] = {"heat", "lot", "steel", "certificate", "order", "tensile", "yield", "grade", "mill",
                                  "test", "report", "chemistry", "carbon", "batch", "quantity", "Cr", "Ni", "Mo"};
    // Leaves an inch free at top and bottom: 3300 rows at 300 dpi give baselines from 300 to below
    // 3000. With two inches of rows or fewer the page stays blank.
    for (int y = dpi; y < page.height() - dpi; y += font.pixelSize() * 3 / 2) {
        QString line;
        while (line.size() < 80)
            line += QString(words[rng.bounded(int(std::size(words)))]) + " " + QString::number(rng.bounded(10000)) + " ";
        p.drawText(dpi, y, line);
    }
    p.end();
    return page;
}

const Material& material()
{
    static Material material;   // destroyed at the end, with its folder
    // The initialiser of this static does the building, so it runs once, after the object above
    // exists.
    static Material* m = [] {
        Material* out = &material;
        if (!out->dir.isValid())
            fail("no temporary folder");
        out->skewed = textPage(300, 1001, 2.0);
        out->pageG4Tif = out->file("page.tif");
        out->doc2Tif = out->file("doc2.tif");
        out->doc50Tif = out->file("doc50.tif");
        out->doc500Tif = out->file("doc500.tif");
        out->doc2Pdf = out->file("doc2.pdf");
        out->doc500Pdf = out->file("doc500.pdf");
        out->doc500PdfAppended = out->file("appended500.pdf");
        out->raw50Tif = out->file("raw50.tif");
        saveDocument(out->pageG4Tif, 1);
        saveDocument(out->doc2Tif, 2);
        saveDocument(out->doc50Tif, 50);
        saveDocument(out->doc500Tif, 500);
        if (runProcess("tiffcp", {"-c", "none", out->doc50Tif, out->raw50Tif}).ms < 0)
            fail("tiffcp cannot make the uncompressed document");
        if (!img::copyDocument(out->doc2Tif, out->doc2Pdf).ok() || !img::copyDocument(out->doc500Tif, out->doc500Pdf).ok())
            fail("cannot make the PDF documents");
        saveDocument(out->doc500PdfAppended, 500);
        return out;
    }();
    return *m;
}

ProcessRun spawnProcess(const QString& program, const QStringList& arguments, posix_spawn_file_actions_t* actions,
                        const std::function<bool()>& talk)
{
    std::vector<QByteArray> args{QFile::encodeName(program)};
    for (const QString& a : arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    // By reference, since the pointers must stay valid until the spawn: they point into args,
    // which must not change from here on.
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    pid_t child = -1;
    if (::posix_spawnp(&child, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return {};
    // The result is kept and not acted on yet, so that the child is reaped even after a failed
    // talk. talk must leave the child able to end, or the wait below blocks.
    const bool talked = !talk || talk();
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !talked || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    // ru_maxrss is in KiB on Linux. User time of 1 s 200000 us and system time of 50000 us give
    // 1000 + 250 = 1250 ms.
    return {timer.nsecsElapsed() / 1e6, usage.ru_maxrss / 1024.0,
            (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3};
}

ProcessRun runProcess(const QString& program, const QStringList& arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Must follow the open: descriptor 2 becomes a copy of what 1 is by then, so both go to
    // /dev/null.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const ProcessRun run = spawnProcess(program, arguments, &actions, {});
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

ProcessRun medianRun(int runs, const QString& program, const QStringList& arguments)
{
    std::vector<ProcessRun> all;
    for (int i = 0; i < runs; ++i) {
        all.push_back(runProcess(program, arguments));
        if (all.back().ms < 0)
            return {};
    }
    std::sort(all.begin(), all.end(), [](const ProcessRun& a, const ProcessRun& b) { return a.ms < b.ms; });
    // The whole run with the middle time, so memory and processor time come from that run and are
    // not medians of their own. Four runs give index 2, the slower of the middle two; runs must be
    // at least 1.
    return all[all.size() / 2];
}

double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& timed)
{
    std::vector<double> all;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        timed();
        all.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(all.begin(), all.end());
    return all[all.size() / 2];
}

std::vector<double> interleavedMs(int runs, const std::vector<Step>& steps)
{
    std::vector<std::vector<double>> all(steps.size());
    // Runs outside, steps inside: two steps go A, B, A, B, and all[k] collects the times of step
    // k.
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < steps.size(); ++k) {
            if (steps[k].prepare)
                steps[k].prepare();
            QElapsedTimer timer;
            timer.start();
            steps[k].timed();
            all[k].push_back(timer.nsecsElapsed() / 1e6);
        }
    std::vector<double> out;
    for (std::vector<double>& times : all) {
        std::sort(times.begin(), times.end());
        out.push_back(times[times.size() / 2]);
    }
    return out;
}

void copySynced(const QString& from, const QString& to)
{
    // QFile::copy does not overwrite, so an older copy has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        fail("cannot copy " + from);
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDWR);
    if (fd < 0 || ::fsync(fd) != 0)
        fail("cannot flush " + to);
    ::close(fd);
}

void restoreSynced(const QString& from, const QString& to)
{
    QFile source(from);
    // No O_CREAT: the file must exist already, as an earlier copy of the source.
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDWR);
    if (!source.open(QIODevice::ReadOnly) || fd < 0 || ::ftruncate(fd, source.size()) != 0)
        fail("cannot restore " + to);
    // For 100000 bytes the two windows start at 0 and 34464 and overlap; for a source of 65536
    // bytes or fewer both start at 0, and the second finds nothing left to change.
    for (const qint64 at : {qint64(0), std::max<qint64>(0, source.size() - kRestored)}) {
        source.seek(at);
        const QByteArray want = source.read(kRestored);
        QByteArray have(want.size(), Qt::Uninitialized);
        if (::pread(fd, have.data(), size_t(have.size()), off_t(at)) != have.size())
            fail("cannot read " + to);
        // Narrows the write to the span that differs, so little has to be flushed: ABCDEF over
        // ABxyEF gives first 2 and end 4, and CD is written at offset at + 2. Equal windows give
        // an empty write, which returns 0 and passes.
        qsizetype first = 0, end = want.size();
        while (first < end && want[first] == have[first])
            ++first;
        while (end > first && want[end - 1] == have[end - 1])
            --end;
        if (::pwrite(fd, want.constData() + first, size_t(end - first), off_t(at + first)) != end - first)
            fail("cannot restore " + to);
    }
    if (::fsync(fd) != 0)
        fail("cannot flush " + to);
    ::close(fd);
}

} // namespace bench
