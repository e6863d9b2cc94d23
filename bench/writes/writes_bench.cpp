// The cost of a write in a large document folder. A document save (the viewer's), a scan's store
// (FromTemp) and a single import (the import's clean-up of the data folder, then the new document
// put in place) are timed in a folder of 200,000 documents against the same writes in a folder of
// 100, interleaved in one run so that a change of the machine's load falls on both alike. Goal:
// at most 1.2x. The clean-up that a process's first write in a folder makes (and one an hour
// later) reads the whole folder; its own row shows what it costs there, without a goal.
//
// The folders are made once in /tmp/quorva-bench-writes (empty documents suffice for the bulk)
// and kept for the next run. Run: build/bench/writes
#include "bench/image/bench_pages.h"
#include "common/files.h"
#include "common/process_state.h"
#include "platform/image/image_document.h"
#include "platform/image/replace_document.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kRoot = "/tmp/quorva-bench-writes";

// A folder of `count` documents (TR000001.TIF on), made once; a marker says it is complete.
QString documentFolder(int count)
{
    const QString folder = kRoot + "/" + QString::number(count);
    const QString marker = folder + "/complete";
    if (QFile::exists(marker))
        return folder;
    std::printf("Making a folder of %d documents in %s...\n", count, qPrintable(folder));
    std::fflush(stdout);
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        bench::fail("cannot make " + folder);
    for (int i = 1; i <= count; ++i) {
        const QByteArray name = QFile::encodeName(folder + QString::asprintf("/TR%06d.TIF", i));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            bench::fail("cannot make " + QString::fromLocal8Bit(name));
        ::close(fd);
    }
    QFile f(marker);
    if (!f.open(QIODevice::WriteOnly))
        bench::fail("cannot write " + marker);
    return folder;
}

void copyOrFail(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        bench::fail("cannot copy " + from + " to " + to);
}

void check(const img::ReplaceResult& r, const QString& what)
{
    if (!r.ok())
        bench::fail(what + ": " + r.status.text);
}

void print(const QString& label, double ours, double reference, const char* goal)
{
    std::printf("%-58s %9.3f %9.3f %6.2f %5s\n", qPrintable(label), ours, reference, ours / reference, goal);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    std::printf("Load at start (/proc/loadavg): %s", load.readAll().constData());
    const QString small = documentFolder(100), large = documentFolder(200000);

    // One 300 dpi letter page as the document, its work file and an import's source.
    QTemporaryDir work;
    const QString page = work.filePath("page.TIF");
    img::ImageDocument doc;
    doc.setImage(bench::textPage(300, 1), 300, 300);
    if (!doc.saveAs(page).ok())
        bench::fail("cannot write " + page);
    g.TempDir = work.path();

    const char* saved = "/TR900001.TIF";
    for (const QString& folder : {small, large})
        copyOrFail(page, folder + saved);
    auto newName = [](const QString& folder) { return folder + "/TR800000.TIF"; };
    auto importName = [](const QString& folder) { return folder + "/TR700000.TIF"; };

    auto save = [&](const QString& folder) {
        return bench::Step{nullptr, [&, folder] { check(img::replaceDocument(page, folder + saved), "save"); }};
    };
    auto store = [&](const QString& folder) {
        return bench::Step{[&, folder] { QFile::remove(newName(folder)); },
                           [&, folder] {
                               g.CurTempPath = page;
                               g.CurImagePath = newName(folder);
                               if (!mdlCommon::FromTemp())
                                   bench::fail("FromTemp failed");
                           }};
    };
    auto import = [&](const QString& folder) {
        return bench::Step{[&, folder] { QFile::remove(importName(folder)); },
                           [&, folder] {
                               sys::removeLeftoverSiblings(folder);
                               check(img::replaceDocument(page, importName(folder)), "import");
                           }};
    };
    // The clean-up itself, made due again each time by moving its clock on by a day.
    qint64 clock = ::time(nullptr);
    auto cleanUp = [&](const QString& folder) {
        return bench::Step{[&] { sys::setCleanUpClock(clock += 24 * 60 * 60); },
                           [folder] { sys::removeLeftoverSiblings(folder); }};
    };
    // Each makes its first write in both folders (and their clean-up) before the timing.
    for (const QString& folder : {small, large}) {
        save(folder).timed();
        store(folder).prepare();
        store(folder).timed();
    }
    const std::vector<double> ms = bench::interleavedMs(
        41, {save(large), save(small), store(large), store(small), import(large), import(small)});
    const std::vector<double> clean = bench::interleavedMs(5, {cleanUp(large), cleanUp(small)});
    sys::setCleanUpClock(std::nullopt);
    for (const QString& folder : {small, large}) {
        QFile::remove(newName(folder));
        QFile::remove(importName(folder));
    }

    std::printf("\n%-58s %9s %9s %6s %5s\n", "row (ms; median)", "ours", "reference", "ratio", "goal");
    print("document save: 200,000 documents against 100", ms[0], ms[1], "1.2");
    print("scan's store: 200,000 documents against 100", ms[2], ms[3], "1.2");
    print("single import: 200,000 documents against 100", ms[4], ms[5], "1.2");
    print("  a process's clean-up of the folder (once an hour)", clean[0], clean[1], "-");
    return 0;
}
