// One drawing helper serves a process's documents one after another: a helper whose document ended
// cleanly is kept and handed the next one, which it reads as if it were its first; a helper that
// met anything short of a clean answer is ended, and the next document has a fresh one.
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"
#include "tests/support/hostile_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace img;
using namespace hostile;

namespace {

// The documents of the tests: a PDF page of one black box on white, and a TIFF page of text.
struct Documents {
    QTemporaryDir dir;
    QString pdf = dir.filePath("TR000001.PDF"), tiff = dir.filePath("TR000002.TIF");
    QImage text = samples::textPage(100, 7, {2, 3}), second = samples::textPage(100, 8, {2, 3});

    Documents()
    {
        samples::writeFile(pdf, pageOfOneImage("/ColorSpace /DeviceGray /BitsPerComponent 8", QByteArray(4, '\0')));
        ImageDocument doc;
        for (const QImage& page : {text, second}) {
            doc.setImage(page, 100, 100);
            doc.setAppendImage(page != text);
            EXPECT_TRUE(doc.saveAs(tiff).ok());
        }
    }

    // Opens `path` and checks its first page is the one written there; the helpers that are this
    // process's while it is open.
    QList<pid_t> openAndCheck(const QString& path) const
    {
        SCOPED_TRACE(path.toStdString());
        ImageDocument doc;
        doc.setPdfResolution(50);
        const Status opened = doc.open(path);
        EXPECT_TRUE(opened.ok()) << opened.text.toStdString();
        if (path == tiff) {
            EXPECT_TRUE(samples::samePixels(doc.image(), text));
        } else {
            // 612 x 792 pt at 50 dpi; the box covers 106..506 x 146..646 pt.
            EXPECT_EQ(doc.image().size(), QSize(425, 550));
            EXPECT_EQ(samples::darkPixels(doc.image(), QRect(100, 120, 200, 300)), 200 * 300);
            EXPECT_EQ(samples::darkPixels(doc.image(), QRect(0, 0, 60, 90)), 0);
        }
        return samples::drawingHelpersOf(::getpid());
    }

    // The files of this test's folder that `helper` holds open.
    QStringList heldBy(pid_t helper) const
    {
        QStringList held;
        const QDir fds(QString("/proc/%1/fd").arg(helper));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            if (target.startsWith(dir.path()))
                held << target;
        }
        return held;
    }

    // The one helper this process keeps idle, after `path` was read and let go.
    pid_t idleAfter(const QString& path) const
    {
        openAndCheck(path);
        const QList<pid_t> idle = samples::drawingHelpersOf(::getpid());
        EXPECT_EQ(idle.size(), 1) << "the helper of a document read cleanly is kept";
        return idle.isEmpty() ? -1 : idle.first();
    }
};

// A document no helper reads cleanly, under the name it is stored as.
struct Unclean {
    const char* name;
    QByteArray bytes;
    const char* file;
};

} // namespace

// A TIFF after a PDF and a PDF after a TIFF: the second is read by the first's helper, and reads
// as it does in a helper of its own.
TEST(ImageHelperReuse, TheNextDocumentIsReadByTheSameHelperAsIfItWereItsFirst)
{
    Documents d;
    for (const auto& [first, second] : {std::pair{d.pdf, d.tiff}, std::pair{d.tiff, d.pdf}, std::pair{d.pdf, d.pdf}}) {
        SCOPED_TRACE((first + " then " + second).toStdString());
        const pid_t helper = d.idleAfter(first);
        ASSERT_GT(helper, 0);
        EXPECT_EQ(d.heldBy(helper), QStringList()) << "an idle helper holds its last document";
        EXPECT_EQ(d.openAndCheck(second), QList<pid_t>{helper});
        EXPECT_EQ(samples::drawingHelpersOf(::getpid()), QList<pid_t>{helper});
        EXPECT_EQ(d.heldBy(helper), QStringList());
    }
}

// An idle helper has let go of the page block too: a mapping of it kept from the last document's
// pages would be address space the next document could not have under the helper's memory limit.
TEST(ImageHelperReuse, AnIdleHelperKeepsNoMappingOfThePageBlock)
{
    Documents d;
    for (const QString& path : {d.tiff, d.pdf}) {
        SCOPED_TRACE(path.toStdString());
        const pid_t helper = d.idleAfter(path);
        ASSERT_GT(helper, 0);
        const QByteArray maps = samples::readFile(QString("/proc/%1/maps").arg(helper));
        ASSERT_FALSE(maps.isEmpty());
        EXPECT_FALSE(maps.contains("quorva-page")) << maps.toStdString();
    }
}

// Nor does a helper that read a PDF hold address space that serves nothing (a reservation no
// allocation of the helper's own thread can use): under the helper's memory limit, it is address
// space each later page of each later document could not have.
TEST(ImageHelperReuse, AHelperThatReadAPdfHoldsNoAddressSpaceReservedForNothing)
{
    Documents d;
    const pid_t helper = d.idleAfter(d.pdf);
    ASSERT_GT(helper, 0);
    const QByteArray maps = samples::readFile(QString("/proc/%1/maps").arg(helper));
    ASSERT_FALSE(maps.isEmpty());
    for (const QByteArray& line : maps.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 5 || fields[1] != "---p")   // anonymous, neither readable nor writable
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const qulonglong bytes = range.value(1).toULongLong(nullptr, 16) - range.value(0).toULongLong(nullptr, 16);
        EXPECT_LT(bytes, qulonglong(1) << 20) << line.toStdString();
    }
}

// A helper that met a document it refused, could not read or could not draw whole is ended with
// that document: the next document is read, right, by a helper started for it.
TEST(ImageHelperReuse, AHelperIsNotKeptAfterADocumentItCouldNotReadCleanly)
{
    Documents d;
    const QList<Unclean> hostiles{
        {"an image of a colour space the renderer does not know",
         pageOfOneImage("/ColorSpace /DeviceGreyish /BitsPerComponent 8", QByteArray(4, '\x10')), "TR000003.PDF"},
        {"a page tree that loops", pageTreeLoop(), "TR000003.PDF"},
        {"an image of more rows than any page",
         pdfWithImage("/Width 100 /Height 100000000", "q 612 0 0 792 0 0 cm /Im1 Do Q"), "TR000003.PDF"},
        {"pages of more work than a document may have",
         pdfFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [" + QByteArray("3 0 R ").repeated(11) + "] /Count 11 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /Contents 4 0 R >>", pdfStream("", "0 g")}),
         "TR000003.PDF"},
        {"directories that loop", loopingTiff(3), "TR000003.TIF"},
        {"TIFF pages of more work than a document may have", sharedStripTiff(1000, 11800, 11800), "TR000003.TIF"},
    };
    for (const Unclean& file : hostiles) {
        SCOPED_TRACE(file.name);
        const QString path = d.dir.filePath(file.file);
        samples::writeFile(path, file.bytes);
        const pid_t before = d.idleAfter(d.pdf);
        ASSERT_GT(before, 0);
        {
            ImageDocument doc;
            doc.setPdfResolution(50);
            EXPECT_FALSE(doc.open(path).ok());
        }
        EXPECT_TRUE(samples::drawingHelpersOf(::getpid()).isEmpty()) << "the helper was kept";
        EXPECT_NE(::kill(before, 0), 0) << "the helper still runs";
        const QList<pid_t> after = d.openAndCheck(d.tiff);
        ASSERT_EQ(after.size(), 1);
        EXPECT_NE(after.first(), before);
    }
}

// A child the process forked never uses the helper its parent keeps: it has a helper of its own,
// and the parent's still serves the parent.
TEST(ImageHelperReuse, AForkedChildDoesNotUseItsParentsHelper)
{
    Documents d;
    const pid_t helper = d.idleAfter(d.pdf);
    ASSERT_GT(helper, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ImageDocument doc;
        const bool read = doc.open(d.tiff).ok() && samples::samePixels(doc.image(), d.text);
        const QList<pid_t> own = samples::drawingHelpersOf(::getpid());
        ::_exit(read && own.size() == 1 && own.first() != helper ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(d.openAndCheck(d.tiff), QList<pid_t>{helper});
}

// A document open when the process forks: the child that goes on reading it does so with a helper
// of its own, never over its parent's socket, and the parent's helper still serves the parent.
TEST(ImageHelperReuse, AForkedChildReadsADocumentOpenBeforeTheForkWithAHelperOfItsOwn)
{
    Documents d;
    ImageDocument doc;
    ASSERT_TRUE(doc.open(d.tiff).ok());
    const QList<pid_t> parents = samples::drawingHelpersOf(::getpid());
    ASSERT_EQ(parents.size(), 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool read = doc.setPageNumber(1).ok() && samples::samePixels(doc.image(), d.second);
        const QList<pid_t> own = samples::drawingHelpersOf(::getpid());
        ::_exit(read && own.size() == 1 && own.first() != parents.first() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(doc.setPageNumber(1).ok());
    EXPECT_TRUE(samples::samePixels(doc.image(), d.second));
    EXPECT_EQ(samples::drawingHelpersOf(::getpid()), parents);
}
