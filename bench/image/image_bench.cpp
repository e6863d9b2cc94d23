// The image engine's figures next to the tools of the system, on the same work in the same run.
// Reference tools run over whole documents, so that their start-up is spread over many pages,
// and the engine's side of those rows is this program, started again with --run. Appends are
// timed inside this process against libtiff appending the same page to the same file, and
// against writing and flushing the same number of bytes at the end of it. Goals: every ratio at
// most 1.5, except 500 G4 pages decoded (at most 1.2 of tiffinfo -D), a first append of a process to a TIFF against libtiff's: at most 1, and an
// append against writing its bytes: at most 3 (not for a first append to a TIFF, which must walk
// its directories as libtiff does). Appends one after another are set against writing their
// bytes with the same flushes and link, bare and under the document's lock (the lock file that a
// shared folder needs). A PDF's first page is drawn by the drawing helper started as the engine
// starts it, against pdftoppm: whole processes, neither with a Qt start. (A conversion of stored
// documents to PDF is timed in bench/foundset, inside the process, against tiff2pdf.)
#include "bench/image/bench_pages.h"
#include "platform/image/fax_document.h"
#include "platform/image/image_document.h"
#include "platform/image/render_protocol.h"
#include "platform/door/document_lock.h"
#include "platform/sys/modules.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using bench::material;

namespace {

// The engine's side of a whole-process row, and steps for looking into the engine with a
// profiler: "page <file>" makes a one-page file, "append <document> <page file> <n>" appends n
// times, "firsts <document> <page file> <n>" appends n times as first appends (the document is
// cut back to its length after each), "text <file> <n>" makes a PDF of n pages of text.
int runStep(const QStringList& args)
{
    const QString step = args.value(0);
    if (step == "convert" && args.size() == 3)
        return img::copyDocument(args[1], args[2]).ok() ? 0 : 1;
    if (step == "fax" && args.size() == 3)
        return img::writeFaxDocument({args[1]}, args[2]).ok() ? 0 : 1;
    if (step == "text" && args.size() == 3) {
        int argc = 1;
        char name[] = "image";
        char* argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        bench::writeTextPdf(args[1], args[2].toInt());
        return 0;
    }
    if (step == "nothing")   // a Qt program's start and end: this one's, which links what the engine links
        return 0;
    if (step == "first" && args.size() == 2) {   // a document's first page, a PDF's drawn bi-level at 200 dpi
        img::ImageDocument doc;
        doc.setPdfBiLevel(true);
        return doc.open(args[1]).ok() && doc.hasImage() ? 0 : 1;
    }
    if (step == "decode" && args.size() == 2) {
        img::ImageDocument doc;
        if (!doc.open(args[1]).ok())
            return 1;
        for (int i = 1; i < doc.pageCount(); ++i)
            if (!doc.setPageNumber(i).ok())
                return 1;
        return 0;
    }
    if (step == "page" && args.size() == 2) {   // a page of text as a one-page file
        int argc = 1;
        char name[] = "image";
        char* argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        img::ImageDocument doc;
        doc.setImage(bench::textPage(300, 1), 300, 300);
        return doc.saveAs(args[1]).ok() ? 0 : 1;
    }
    if (step == "append" && args.size() == 4) {   // appends a page n times (for profiling)
        img::ImageDocument doc;
        if (!doc.open(args[2]).ok())
            return 1;
        doc.setAppendImage(true);
        for (int i = 0; i < args[3].toInt(); ++i)
            if (!doc.saveAs(args[1]).ok())
                return 1;
        return 0;
    }
    if (step == "firsts" && args.size() == 4) {   // n first appends: the document cut back after each
        img::ImageDocument doc;
        if (!doc.open(args[2]).ok())
            return 1;
        doc.setAppendImage(true);
        const qint64 size = QFileInfo(args[1]).size();
        for (int i = 0; i < args[3].toInt(); ++i) {
            if (!doc.saveAs(args[1]).ok())
                return 1;
            if (::truncate(QFile::encodeName(args[1]).constData(), size) != 0)
                return 1;
        }
        return 0;
    }
    return 2;
}

struct Row {
    QString label;
    double ours = -1, reference = -1, oursMb = -1, referenceMb = -1;
    double goal = 1.5;   // none when negative
    Row withGoal(double g) const
    {
        Row r = *this;
        r.goal = g;
        return r;
    }
};

void print(const Row& r)
{
    auto cell = [](double v, const char* format) { return v < 0 ? QString("-") : QString::asprintf(format, v); };
    const QString ratio = r.ours > 0 && r.reference > 0 ? QString::asprintf("%.2f", r.ours / r.reference) : "-";
    std::printf("%-50s %9s %9s %6s %5s %8s %8s\n", qPrintable(r.label), qPrintable(cell(r.ours, "%.2f")),
                qPrintable(cell(r.reference, "%.2f")), qPrintable(ratio), qPrintable(cell(r.goal, "%.1f")),
                qPrintable(cell(r.oursMb, "%.1f")), qPrintable(cell(r.referenceMb, "%.1f")));
    std::fflush(stdout);
}

// The median run of `all`; a failed run when one of them failed.
bench::ProcessRun medianOf(std::vector<bench::ProcessRun> all)
{
    for (const bench::ProcessRun& r : all)
        if (r.ms < 0)
            return {};
    std::sort(all.begin(), all.end(), [](const bench::ProcessRun& a, const bench::ProcessRun& b) { return a.ms < b.ms; });
    return all[all.size() / 2];
}

// Puts a file that a reference tool wrote on the disk, with its entry in its folder: the tools
// leave their output to the page cache, where the engine flushes its new file and its folder
// before the file takes the target's place, as the programs do.
void flushOutput(const QString& path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (file < 0 || folder < 0 || ::fsync(file) != 0 || ::fsync(folder) != 0)
        bench::fail("cannot flush " + path);
    ::close(file);
    ::close(folder);
}

// A whole process of ours (`program` with `ours`) against one of the reference tool, run in turn,
// so that a change of the machine's load during the row falls on both alike. With
// `referenceOutput`, the reference's time includes putting that file on the disk once
// (flushOutput), so that both sides end with their file as safe.
Row processRow(const QString& label, const QString& program, const QStringList& ours, const QString& tool,
               const QStringList& toolArgs, int runs, const QString& referenceOutput = {})
{
    std::vector<bench::ProcessRun> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(bench::runProcess(program, ours));
        bench::ProcessRun reference = bench::runProcess(tool, toolArgs);
        if (reference.ms >= 0 && !referenceOutput.isEmpty()) {
            QElapsedTimer flushing;
            flushing.start();
            flushOutput(referenceOutput);
            reference.ms += flushing.nsecsElapsed() / 1e6;
        }
        b.push_back(reference);
    }
    const bench::ProcessRun ma = medianOf(a), mb = medianOf(b);
    return {label, ma.ms, mb.ms, ma.peakMb, mb.peakMb};
}

// A document's first page read by a whole process of ours against the tool reading the same page
// with the start of a Qt program that does nothing (this one, with the libraries the engine links)
// added, each run of the three in turn: our start is paid by every process that reads a document,
// and the tool has none of it.
Row firstPageRow(const QString& label, const QString& self, const QString& file, const QString& tool,
                 const QStringList& toolArgs, int runs)
{
    std::vector<bench::ProcessRun> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(bench::runProcess(self, {"--run", "first", file}));
        const bench::ProcessRun reference = bench::runProcess(tool, toolArgs);
        const bench::ProcessRun bare = bench::runProcess(self, {"--run", "nothing"});
        b.push_back(reference.ms < 0 || bare.ms < 0 ? bench::ProcessRun() : bench::ProcessRun{reference.ms + bare.ms, reference.peakMb});
    }
    const bench::ProcessRun ma = medianOf(a), mb = medianOf(b);
    return {label, ma.ms, mb.ms, ma.peakMb, mb.peakMb};
}

// The drawing helper, found beside this program as the engine finds it.
QString helperProgram()
{
    for (const QString& folder : sys::moduleFolders())
        if (QFileInfo(folder + "/quorva-render").isExecutable())
            return folder + "/quorva-render";
    bench::fail("the drawing helper is not installed beside this program");
}

// The drawing helper started for `file` as the engine starts it, asked for the document (and with
// `page` for its first page, bi-level at 200 dpi), and ended; fails the bench when it does not
// answer with the document and the page. Its start is in every process that reads a document.
bench::ProcessRun helperRun(const QString& helper, const QString& file, bool page)
{
    using namespace img::detail;
    int ends[2];
    const int block = memfd_create("bench-page", MFD_CLOEXEC);
    const int document = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (block < 0 || ftruncate(block, kPageBlockBytes) != 0 || document < 0
        || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        bench::fail("cannot start the drawing helper");
    const int movedBlock = fcntl(block, F_DUPFD_CLOEXEC, 10), movedDocument = fcntl(document, F_DUPFD_CLOEXEC, 10);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, movedBlock, kPageBlock);
    posix_spawn_file_actions_adddup2(&actions, movedDocument, kDocumentDescriptor);
    auto exchange = [&](char op, char wanted) {
        RenderRequest request;
        request.op = op;
        request.seconds = kPageSeconds;
        request.depth = 1;
        request.xdpi = request.ydpi = 200;
        RenderReply reply;
        if (::write(ends[0], &request, sizeof request) != ssize_t(sizeof request)
            || ::recv(ends[0], &reply, sizeof reply, MSG_WAITALL) != ssize_t(sizeof reply))
            return false;
        QByteArray text(reply.textBytes, Qt::Uninitialized);
        return (reply.textBytes == 0 || ::recv(ends[0], text.data(), size_t(text.size()), MSG_WAITALL) == text.size())
               && reply.kind == wanted;
    };
    const bench::ProcessRun run =
        bench::spawnProcess(helper, {"/proc/self/fd/" + QString::number(kDocumentDescriptor)}, &actions, [&] {
            ::close(ends[1]);
            ends[1] = -1;
            const bool answered = exchange('O', 'O') && (!page || exchange('R', 'I'));
            ::close(ends[0]);
            ends[0] = -1;
            return answered;
        });
    posix_spawn_file_actions_destroy(&actions);
    for (const int fd : {movedBlock, movedDocument, ends[0], ends[1], block, document})
        if (fd >= 0)
            ::close(fd);
    if (run.ms < 0)
        bench::fail("the drawing helper did not read " + file);
    return run;
}

// Page 1 of a PDF of 500 pages of text (`textPdf`) drawn bi-level at 200 dpi by the drawing helper,
// against poppler's own tool writing it to `out`: two whole processes, neither with a Qt start,
// run in turn. Their wall times, and their processor times in a row of their own; no peak of
// memory (a process started by posix_spawn is charged this program's peak until it runs its own).
std::vector<Row> pdfFirstRows(const QString& textPdf, const QString& out)
{
    const QString helper = helperProgram();
    std::vector<bench::ProcessRun> a, b;
    for (int i = 0; i < 21; ++i) {
        a.push_back(helperRun(helper, textPdf, true));
        b.push_back(bench::runProcess("pdftoppm", {"-f", "1", "-l", "1", "-r", "200", "-mono", textPdf, out}));
        if (b.back().ms < 0)
            bench::fail("pdftoppm did not draw " + textPdf);
    }
    auto cpu = [](std::vector<bench::ProcessRun> all) {
        std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.cpuMs < y.cpuMs; });
        return all[all.size() / 2].cpuMs;
    };
    const bench::ProcessRun ma = medianOf(a), mb = medianOf(b);
    return {{"page 1 of a 500-page text PDF (pdftoppm -mono)", ma.ms, mb.ms, -1, -1},
            {"  the same, processor ms", cpu(a), cpu(b), -1, -1, -1}};
}

// The helper's processor time for a one-page TIFF: started and the document opened (the goal is
// the helper's own: 20 ms), and with its first page drawn, against tiffcp's on the same page.
std::vector<Row> helperStartRows(const QString& page, const QString& out, int runs)
{
    const QString helper = helperProgram();
    std::vector<double> start, ours, tool;
    for (int i = 0; i < runs; ++i) {
        start.push_back(helperRun(helper, page, false).cpuMs);
        ours.push_back(helperRun(helper, page, true).cpuMs);
        tool.push_back(bench::runProcess("tiffcp", {"-c", "none", page + ",0", out}).cpuMs);
    }
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {{"  its helper's start, processor ms (goal: 20)", median(start), -1, -1, -1, -1},
            {"  the same with the page drawn (tiffcp's)", median(ours), median(tool), -1, -1, -1}};
}

// Writes `bytes` at the end of the file and flushes them; with `link`, then also four bytes in
// the middle of the file, flushed again: the least an append that keeps a document whole does.
void writeAtEnd(const QString& path, const QByteArray& bytes, bool link)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fdatasync(fd) != 0
        || (link && (::pwrite(fd, "\0\0\0\0", 4, 4096) != 4 || ::fdatasync(fd) != 0)))
        bench::fail("cannot write " + path);
    ::close(fd);
}

// Reads each directory of a little-endian TIFF once, one read for each, following the chain to its
// end: what any append must do to find the last one and where a first append's walk cannot go below.
void readDirectories(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    char buffer[320];
    if (fd < 0 || ::pread(fd, buffer, 8, 0) != 8 || std::memcmp(buffer, "II", 2) != 0)
        bench::fail("cannot read " + path);
    for (quint32 offset = qFromLittleEndian<quint32>(buffer + 4); offset != 0;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(offset));
        const qint64 size = 2 + 12 * qint64(n >= 2 ? qFromLittleEndian<quint16>(buffer) : 0) + 4;
        if (n < 6 || size > n)
            bench::fail("cannot read a directory of " + path);
        offset = qFromLittleEndian<quint32>(buffer + size - 4);
    }
    ::close(fd);
}

// The G4 page of a one-page TIFF with its size and resolution, as libtiff appends it.
struct RawPage {
    QByteArray strip;
    uint32_t width = 0, height = 0;
    float xdpi = 300, ydpi = 300;
};

RawPage readRawPage(const QString& path)
{
    RawPage page;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif || TIFFNumberOfStrips(tif) != 1)
        bench::fail("cannot read the page of " + path);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.xdpi);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &page.ydpi);
    page.strip.resize(qsizetype(TIFFGetStrileByteCount(tif, 0)));
    if (TIFFReadRawStrip(tif, 0, page.strip.data(), tmsize_t(page.strip.size())) != tmsize_t(page.strip.size()))
        bench::fail("cannot read the page of " + path);
    TIFFClose(tif);
    return page;
}

// libtiff's append of the page to a TIFF (it walks the chain of directories to its end, as any
// first append must), with the flushes the engine's append does: the page's bytes are on the disk
// before the directory that names them is linked in, and the link after it.
void libtiffAppend(const QString& path, const RawPage& page)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "a");
    if (!tif)
        bench::fail("libtiff cannot open " + path);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.xdpi);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.ydpi);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (TIFFWriteRawStrip(tif, 0, const_cast<char*>(page.strip.constData()), tmsize_t(page.strip.size())) < 0
        || ::fdatasync(TIFFFileno(tif)) != 0 || TIFFWriteDirectory(tif) != 1 || ::fdatasync(TIFFFileno(tif)) != 0)
        bench::fail("libtiff cannot append to " + path);
    TIFFClose(tif);
}

// The append rows: an unchanged stored page appended with its flushes, against writing and
// flushing as many bytes at the end of the same file. A first append of a process to a document
// walks the document once; appends one after another (as a scan stores its pages) do not. For a
// TIFF, the first append at page 501 is set against libtiff's append of the same page to the
// same file, and its extra over page 3 against reading the 500 directories bare (goal 1.5). A
// first append to a PDF is timed on one written whole and on one built by appends (as a scan
// builds it), against page 3.
void appendRows(const QString& kind, const QString& base2, const QString& base500, const QString& appended500 = {})
{
    const bench::Material& m = material();
    img::ImageDocument page;
    if (!page.open(m.pageG4Tif).ok())
        bench::fail("cannot open the page");
    page.setAppendImage(true);
    const QString first2 = m.file("first2." + kind), first500 = m.file("first500." + kind);
    const QString next2 = m.file("next2." + kind), next500 = m.file("next500." + kind), bare = m.file("bare." + kind);
    bench::copySynced(base500, first500);
    const qint64 before = QFileInfo(first500).size();
    auto append = [&](const QString& target) {
        return [&page, target] {
            if (!page.saveAs(target).ok())
                bench::fail("the append to " + target + " failed");
        };
    };
    append(first500)();
    const QByteArray bytes(QFileInfo(first500).size() - before, 'x');
    bench::restoreSynced(base500, first500);
    auto whole = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    if (whole(first500) != whole(base500))
        bench::fail("an append changed more of " + base500 + " than is restored");
    bench::copySynced(base2, first2);
    bench::copySynced(base2, next2);
    bench::copySynced(base500, next500);
    bench::copySynced(base500, bare);

    // Each first append finds its document as it was copied, cut back and flushed.
    std::vector<bench::Step> steps{{[&] { bench::restoreSynced(base2, first2); }, append(first2)},
                                   {[&] { bench::restoreSynced(base500, first500); }, append(first500)},
                                   {nullptr, append(next2)},
                                   {nullptr, append(next500)},
                                   {[&] { bench::restoreSynced(base500, bare); }, [&] { writeAtEnd(bare, bytes, false); }},
                                   {[&] { bench::restoreSynced(base500, bare); }, [&] { writeAtEnd(bare, bytes, true); }},
                                   {[&] { bench::restoreSynced(base500, bare); }, [&] {
                                        const sys::FileLock lock(bare);   // the lock a shared folder needs
                                        if (!lock.locked())
                                            bench::fail("cannot lock " + bare);
                                        writeAtEnd(bare, bytes, true);
                                    }}};
    // A document built by appends (a section and a page in each) as well as one written whole.
    const QString firstAppended = m.file("firstappended." + kind);
    if (!appended500.isEmpty()) {
        bench::copySynced(appended500, firstAppended);
        steps.push_back({[&] { bench::restoreSynced(appended500, firstAppended); }, append(firstAppended)});
    }
    const RawPage raw = kind == "tif" ? readRawPage(m.pageG4Tif) : RawPage{};
    if (kind == "tif") {
        steps.push_back({[&] { bench::restoreSynced(base500, bare); }, [&] { readDirectories(bare); }});
        steps.push_back({[&] { bench::restoreSynced(base500, bare); }, [&] { libtiffAppend(bare, raw); }});
    }
    const std::vector<double> ms = bench::interleavedMs(25, steps);
    const QString writing = QString("writing its %1 KB").arg(bytes.size() / 1024);
    if (kind == "tif") {
        print({"append to tif: page 501 against libtiff's", ms[1], ms[8], -1, -1, 1.0});
        print({"  its extra over page 3 against reading the 500 dirs", ms[1] - ms[0], ms[7]});
    } else {
        print({"append to " + kind + ": page 501 against page 3", ms[1], ms[0]});
    }
    if (kind != "tif")   // a TIFF's first append walks its directories: its goal is libtiff's append
        print({"  the same against " + writing, ms[1], ms[4], -1, -1, 3.0});
    if (!appended500.isEmpty())
        print({"  page 501 of one built by appends against page 3", ms[7], ms[0]});
    print({"  one after another: page ~510 against ~15", ms[3], ms[2]});
    print({"  one after another: against " + writing, ms[3], ms[4], -1, -1, 3.0});
    print({"  one after another: against bytes+flush+link+flush", ms[3], ms[5]});
    print({"  one after another: against the same under its lock", ms[3], ms[6]});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--run") == 0) {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return runStep(args);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // "--row pdf-first": that row alone, on a text PDF made for it (the others need all the material).
    const bool pdfFirstOnly = argc == 3 && std::strcmp(argv[1], "--row") == 0 && std::strcmp(argv[2], "pdf-first") == 0;
    if (argc > 1 && !pdfFirstOnly) {
        std::fprintf(stderr, "usage: %s [--row pdf-first]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    std::printf("Load at start (/proc/loadavg): %s", load.readAll().constData());
    const QString self = QCoreApplication::applicationFilePath();
    if (pdfFirstOnly) {
        const QTemporaryDir dir;
        if (!dir.isValid())
            bench::fail("no temporary folder");
        const QString textPdf = dir.filePath("text500.pdf");
        bench::writeTextPdf(textPdf, 500);
        std::printf("\n%-50s %9s %9s %6s %5s %8s %8s\n", "row (ms; median)", "ours", "reference", "ratio", "goal", "ours MB",
                    "ref MB");
        for (const Row& row : pdfFirstRows(textPdf, dir.filePath("first")))
            print(row);
        return 0;
    }
    std::printf("Preparing 300 dpi letter pages and documents of 2, 50 and 500 pages...\n");
    const bench::Material& m = material();

    std::printf("\n%-50s %9s %9s %6s %5s %8s %8s\n", "row (ms; median)", "ours", "reference", "ratio", "goal", "ours MB",
                "ref MB");
    appendRows("tif", m.doc2Tif, m.doc500Tif);
    appendRows("pdf", m.doc2Pdf, m.doc500Pdf, m.doc500PdfAppended);
    const QString out = m.file("out");
    // Pages that must be decoded, by this program started again; the references' output files are
    // flushed once after them (flushOutput).
    print(processRow("G4 decode, 500 pages (tiffinfo -D)", self, {"--run", "decode", m.doc500Tif}, "tiffinfo",
                     {"-D", m.doc500Tif}, 7)
              .withGoal(1.2));
    print(firstPageRow("page 1 of a 1-page TIFF (tiffcp -c none + Qt start)", self, m.pageG4Tif, "tiffcp",
                       {"-c", "none", m.pageG4Tif + ",0", out + "first.tif"}, 11));
    for (const Row& row : helperStartRows(m.pageG4Tif, out + "first.tif", 11))
        print(row);
    print(processRow("G4 encode, 50 pages (tiffcp -c g4)", self, {"--run", "convert", m.raw50Tif, out + "1.tif"}, "tiffcp",
                     {"-c", "g4", m.raw50Tif, out + "2.tif"}, 5, out + "2.tif"));

    // A fax of a PDF of text: every page drawn by the drawing helper, reduced to two colours and
    // encoded, against poppler's own tool drawing the pages bi-level and libtiff encoding each.
    const QString textPdf = m.file("text500.pdf");
    bench::writeTextPdf(textPdf, 500);
    const QString pbm = m.file("pbm");
    QDir(pbm).removeRecursively();
    QDir().mkpath(pbm);
    const QString reference = QString("pdftoppm -r 200 -mono '%1' '%2/p' && for f in '%2'/p-*.pbm; do ppm2tiff -c g4 "
                                      "\"$f\" \"$f.tif\" || exit 1; done")
                                  .arg(textPdf, pbm);
    for (const Row& row : pdfFirstRows(textPdf, out + "first"))
        print(row);
    print(processRow("fax of 500 text PDF pages (pdftoppm -mono + ppm2tiff -c g4)", self,
                     {"--run", "fax", textPdf, out + "fax.tif"}, "sh", {"-c", reference}, 3));

    img::ImageDocument doc;
    int straightened = 0;
    const double deskew = bench::medianMs(
        9, [&] { doc.setImage(m.skewed, 300, 300); }, [&] { straightened += doc.deskew().ok(); });
    if (straightened != 9)
        bench::fail(QString("the page was straightened %1 times of 9").arg(straightened));
    print({"deskew one page (no reference)", deskew});
    return 0;
}
