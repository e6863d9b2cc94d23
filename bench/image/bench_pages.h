#pragma once
// The material of the image benchmark (generated 300 dpi letter pages of text and the documents
// made from them once at start) and the means of timing: whole processes with their memory
// peak, and steps inside this process.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <spawn.h>
#include <vector>

namespace bench {

// A letter page of text lines at `dpi`, bi-level; `turnDegrees` turns the text clockwise.
QImage textPage(int dpi, int seed, double turnDegrees = 0);
// The same page in grey as it is drawn, `rows` high.
QImage greyTextPage(int dpi, int seed, double turnDegrees, int rows);

// A PDF of `pages` letter pages of text, as a word processor writes a report: fonts and lines of
// text drawn, nothing stored as an image. Needs a QGuiApplication.
void writeTextPdf(const QString& path, int pages);

struct Material {
    QTemporaryDir dir;
    QImage skewed;                      // a page turned by 2 degrees
    QString pageG4Tif;                  // one page as a one-page G4 TIFF
    QString doc2Tif, doc50Tif, doc500Tif;
    QString doc2Pdf, doc500Pdf;
    QString doc500PdfAppended;          // the same pages, each appended to the PDF as a scan does
    QString raw50Tif;                   // 50 pages, uncompressed

    QString file(const QString& name) const { return dir.filePath(name); }
};

// Made on first use; aborts the benchmark with a message when a step fails.
const Material& material();

[[noreturn]] void fail(const QString& what);

// A program run to its end: wall time, the peak of its resident memory and its processor time.
struct ProcessRun {
    double ms = -1;
    double peakMb = -1;
    double cpuMs = -1;
};
// Runs `program` with `arguments` to its end, started as the engine starts its drawing helper
// (posix_spawn: the child shares this process's memory until it runs the program, so that its
// time holds no copy of this process's address space to undo), its descriptors set up by
// `actions`; `talk`, when given, is done with it before it is reaped. ms < 0 when it could not be
// started, `talk` failed or it did not end with 0. Its peak is at least this process's: a child
// is charged the memory it was started from until it runs its own.
ProcessRun spawnProcess(const QString& program, const QStringList& arguments, posix_spawn_file_actions_t* actions,
                        const std::function<bool()>& talk = {});
// Runs `program` with `arguments` (no shell; output discarded), as spawnProcess does; ms < 0 when
// it failed.
ProcessRun runProcess(const QString& program, const QStringList& arguments);
// The median of `runs` runs.
ProcessRun medianRun(int runs, const QString& program, const QStringList& arguments);
// The median time of `runs` calls of `timed`, each after an untimed call of `prepare`.
double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& timed);
// A step to time: `prepare` (untimed, may be empty), then `timed`.
struct Step {
    std::function<void()> prepare, timed;
};
// The median times of the steps, taken in turn `runs` times, so that a change of the machine's
// load during the run falls on all of them alike.
std::vector<double> interleavedMs(int runs, const std::vector<Step>& steps);

// Copies a file and flushes the copy, so that no later flush pays for it.
void copySynced(const QString& from, const QString& to);
// Puts a copy of `from` back as it was after appends to it: cuts it to its length and writes
// again what differs in its first and last kRestored bytes (an append changes nothing else), then
// flushes. Copying a large file again before a timed step is no substitute: the disk is still busy
// with the copy when the step flushes, and the step pays for it.
constexpr qint64 kRestored = 65536;
void restoreSynced(const QString& from, const QString& to);

} // namespace bench
