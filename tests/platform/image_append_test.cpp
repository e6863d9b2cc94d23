// Appending pages where the document lies: a process killed at any moment of an append leaves the
// old document or the new one, and a document that was damaged before is never extended in place.
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace img;

namespace {

constexpr int kPages = 1000;

// Page k: small, and different from every other page in its bits.
QImage pageFor(int k)
{
    QImage page(64 + k % 7, 40, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    QRandomGenerator rng{quint32(k) * 7919u + 1};
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (y < 2 ? (k >> (x % 16)) & 1 : rng.bounded(5) == 0)
                page.setPixel(x, y, 1);
    return page;
}

ImageAttributes firstPageFields()
{
    ImageAttributes a;
    a.add("TIFF_TAG_8761", "H1 H2");
    a.add("TIFF_TAG_8765", "Mill");
    a.add("KEYWORDS", "H1 H2\tP\t\tV\tMill");
    return a;
}

int pageCountOf(const QString& path)
{
    ImageDocument doc;
    return doc.open(path).ok() ? doc.pageCount() : 0;
}

// The child: appends pages until the document has kPages, telling the parent through `out` how
// many pages the document holds after each append that returned.
[[noreturn]] void appendUntilComplete(const QString& path, int out)
{
    int count = pageCountOf(path);
    ImageDocument doc;
    const ImageAttributes fields = firstPageFields();
    while (count < kPages) {
        doc.setImage(pageFor(count), 100, 100);
        doc.setAppendImage(count > 0);
        if (!doc.saveAs(path, count == 0 ? &fields : nullptr).ok())
            ::_exit(2);
        ++count;
        if (::write(out, &count, sizeof count) != sizeof count)
            ::_exit(3);
    }
    ::_exit(0);
}

// Every page of the document, compared bit for bit with what was appended.
void expectIntactPages(const QString& path, int count)
{
    ImageDocument doc;
    const Status s = doc.open(path);
    ASSERT_TRUE(s.ok()) << s.text.toStdString();
    ASSERT_EQ(doc.pageCount(), count);
    for (int k = 0; k < count; ++k) {
        ASSERT_TRUE(doc.setPageNumber(k).ok()) << "page " << k;
        ASSERT_TRUE(samples::samePixels(doc.image(), pageFor(k))) << "page " << k;
    }
    ASSERT_TRUE(doc.setPageNumber(0).ok());
    if (path.endsWith(".pdf"))
        EXPECT_EQ(doc.attributes()->value("KEYWORDS"), "H1 H2\tP\t\tV\tMill");
    else
        EXPECT_EQ(doc.attributes()->value("TIFF_TAG_8765"), "Mill");
}

} // namespace

TEST(ImageAppend, AnAppenderKilledAtAnyMomentLeavesTheOldOrTheNewDocument)
{
    QTemporaryDir dir;
    QRandomGenerator rng{20261214};
    for (const QString name : {"kill.tif", "kill.pdf"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        int count = 0, kills = 0;
        for (int round = 0; round < 60 && count < kPages; ++round) {
            int pipeFds[2];
            ASSERT_EQ(::pipe(pipeFds), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(pipeFds[0]);
                appendUntilComplete(path, pipeFds[1]);
            }
            ::close(pipeFds[1]);
            // The last rounds let the child finish, so that the document reaches its full length.
            if (round < 50) {
                std::this_thread::sleep_for(std::chrono::microseconds(rng.bounded(2000, 120000)));
                kills += ::kill(child, SIGKILL) == 0;
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
            int reported = count, value = 0;
            while (::read(pipeFds[0], &value, sizeof value) == sizeof value)
                reported = value;
            ::close(pipeFds[0]);

            // The append that was under way when the child died is there whole or not at all.
            const int now = pageCountOf(path);
            EXPECT_TRUE(now == reported || now == reported + 1) << "reported " << reported << ", found " << now;
            ASSERT_GE(now, count);
            count = now;
            if (count > 0)
                expectIntactPages(path, count);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        EXPECT_EQ(count, kPages);
        EXPECT_GE(kills, 3);
        const samples::ToolRun check = path.endsWith("pdf") ? samples::runTool("qpdf", {"--check", path})
                                                            : samples::runTool("tiffinfo", {path});
        EXPECT_EQ(check.exitCode, 0) << check.output.left(2000).toStdString();
    }
}
