// The drawing helper beside its program: it goes when the program is killed mid-page, a kill from
// outside is not blamed on the page, and it holds none of the program's files.
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"
#include "tests/support/hostile_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace img;
using namespace hostile;

namespace {

// Waits (a guard against a hang, not a measure) until `parent` has a drawing helper.
pid_t awaitHelper(pid_t parent)
{
    for (int i = 0; i < 6000; ++i) {
        if (const QList<pid_t> found = samples::drawingHelpersOf(parent); !found.isEmpty())
            return found.first();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Waits (a guard against a hang, not a measure) until `helper` has worked a second: it is then
// drawing, not waiting for a request.
void awaitBusy(pid_t helper)
{
    for (int i = 0; i < 6000; ++i) {
        const QByteArray stat = samples::readFile(QString("/proc/%1/stat").arg(helper));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13 || fields[11].toLongLong() + fields[12].toLongLong() >= sysconf(_SC_CLK_TCK))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits (a guard against a hang, not a measure) until `helper` is stopped.
void awaitStopped(pid_t helper)
{
    for (int i = 0; i < 6000; ++i) {
        const QByteArray stat = samples::readFile(QString("/proc/%1/stat").arg(helper));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(close + 2, 1) == "T")
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

// The helper that draws a page goes with the program that started it: a job killed while a page
// is drawn leaves no helper behind working through the rest of its processor time, nor one that
// someone had stopped, which would wait stopped for ever.
TEST(ImageRenderHelper, AHelperEndsWhenItsProgramIsKilledMidPage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000001.PDF");
    samples::writeFile(path, drawnPdf(tilingPattern("0.01"), Route::Page));
    // Orphans of the program come to this process, which can then see how they ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "helper stopped" : "helper drawing");
        const pid_t program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            ImageDocument doc;
            (void)doc.open(path);
            ::_exit(0);
        }
        const pid_t helper = awaitHelper(program);
        awaitBusy(helper);
        if (stopped) {
            ::kill(helper, SIGSTOP);
            awaitStopped(helper);
        }
        ::kill(program, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        ASSERT_GT(helper, 0);
        rusage use{};
        // A guard against a hang, not a measure: a helper left behind stopped never ends.
        pid_t ended = 0;
        for (int i = 0; i < 3000 && ended == 0; ++i) {
            ended = ::wait4(helper, &status, WNOHANG, &use);
            if (ended == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ended == 0) {
            ::kill(helper, SIGKILL);
            ::waitpid(helper, &status, 0);
        }
        ASSERT_EQ(ended, helper) << "the helper was left behind";
        // Not ended by its limit on processor time: it ended because the program did.
        EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) << "helper used its whole allowance";
        EXPECT_LT(use.ru_utime.tv_sec + use.ru_stime.tv_sec, 5);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A helper ended by something else (the kernel's out-of-memory killer, an operator) is not said to
// have run out of time; one stopped from outside (SIGSTOP) does no work and is not waited for
// while it stays stopped. The next page is drawn by a helper started again.
TEST(ImageRenderHelper, AHelperKilledFromOutsideIsNotBlamedOnThePage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000001.PDF");
    samples::writeFile(path, drawnPdf(tilingPattern("0.01"), Route::Page));
    for (const int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(strsignal(signal));
        std::future<Status> opened = std::async(std::launch::async, [&] {
            ImageDocument doc;
            return doc.open(path);
        });
        // The helper that opens the document draws its page: it is ended while it draws.
        const pid_t helper = awaitHelper(::getpid());
        if (helper > 0) {
            awaitBusy(helper);
            ::kill(helper, signal);
        }
        // A guard against a hang, not a measure: a stopped helper was waited for 15 minutes.
        if (opened.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
            ADD_FAILURE() << "the open still waits on the helper";
            ::kill(helper, SIGKILL);
        }
        const Status status = opened.get();
        ASSERT_GT(helper, 0);
        EXPECT_FALSE(status.ok());
        EXPECT_TRUE(status.text.startsWith("Page 1 ")) << status.text.toStdString();
        EXPECT_TRUE(status.text.contains("from outside")) << status.text.toStdString();
    }
}

// The helper holds none of the program's other open files: a pipe the program shares with another
// process still ends when that process closes it.
TEST(ImageRenderHelper, AHelperHoldsNoneOfTheProgramsFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TR000001.PDF");
    samples::writeFile(path, pdfWithImage("/Width 100 /Height 10", "q 612 0 0 792 0 0 cm /Im1 Do Q"));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ImageDocument doc;
    doc.setPdfResolution(50);
    ASSERT_TRUE(doc.open(path).ok());
    ASSERT_FALSE(samples::drawingHelpersOf(::getpid()).isEmpty());   // the document's helper runs while it is open
    ::close(ends[1]);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    EXPECT_EQ(::read(ends[0], &byte, 1), 0) << "the pipe's other end is still open (" << strerror(errno) << ")";
    ::close(ends[0]);
}
