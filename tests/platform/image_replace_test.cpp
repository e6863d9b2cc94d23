// The one replace of a stored document: a checked copy beside it, renamed over it under its lock.
#include "platform/image/image_document.h"
#include "platform/image/replace_document.h"
#include "platform/door/document_lock.h"
#include "platform/door/safe_file.h"
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A TIFF of `pages` white pages of 64 x (100 + n) pixels.
QString document(const QString& path, int pages)
{
    // One writer makes the whole file: the first save starts it, and each later one appends
    // because n > 1. Heights run 101, 102, 103, so no two pages of a document have the same size.
    img::ImageDocument doc;
    for (int n = 1; n <= pages; ++n) {
        QImage page(64, 100 + n, QImage::Format_Mono);
        // In a Format_Mono image the value is an index into the colour table, where Qt puts black
        // at 0 and white at 1.
        page.fill(1);
        doc.setImage(page, 200, 200);
        doc.setAppendImage(n > 1);
        EXPECT_TRUE(doc.saveAs(path).ok());
    }
    return path;
}

// A document that does not open gives -1, which equals no count a test expects, so the comparison
// fails instead of passing by chance.
int pageCount(const QString& path)
{
    img::ImageDocument doc;
    return doc.open(path) ? doc.pageCount() : -1;
}

// Hidden names are listed too, because lock files begin with a dot and would otherwise go unseen.
// Sorting lets the result be compared with a fixed list.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace

TEST(ReplaceDocument, AWorkFileOnAnotherFileSystemReplacesTheDocument)
{
    // The work folder is local (here a memory file system), the document in the data folder.
    struct stat shm {}, tmp {};
    // The test means something only if the two folders are on different devices: a rename cannot
    // cross file systems, so the pages have to be copied into the data folder first. With equal
    // st_dev values it is skipped.
    QTemporaryDir data;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(data.path()).constData(), &tmp) != 0
        || shm.st_dev == tmp.st_dev || !QFileInfo("/dev/shm").isWritable())
        GTEST_SKIP() << "no second file system at /dev/shm";
    QTemporaryDir work("/dev/shm/quorva-replace-XXXXXX");
    const QString stored = document(data.filePath("TR000007.TIF"), 2);
    // Group read is set so that the check after the replace can tell the old document's
    // permissions from those of a freshly made file.
    QFile::setPermissions(stored, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QString tm = document(work.filePath("TM000007.TIF"), 3);
    const QByteArray newPages = samples::readFile(tm);

    const img::ReplaceResult r = img::replaceDocument(tm, stored, 3);
    ASSERT_TRUE(r.ok()) << r.status.text.toStdString();
    EXPECT_EQ(samples::readFile(stored), newPages);
    // The mask 0x7077 leaves out Qt's user bits (0x0700), which repeat what the current user may
    // do. What is left to match is 0x6040: read and write for the owner, read for the group.
    EXPECT_EQ(QFile::permissions(stored) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_EQ(samples::readFile(tm), newPages) << "the work file is the caller's";
    EXPECT_EQ(entries(data.path()), QStringList{"TR000007.TIF"}) << "no copy and no lock file left";

    // a new document: nothing there yet
    ASSERT_TRUE(img::replaceDocument(tm, data.filePath("TR000008.TIF")).ok());
    EXPECT_EQ(pageCount(data.filePath("TR000008.TIF")), 3);
}

TEST(ReplaceDocument, AFailureLeavesTheDocumentAndTheWorkFileAsTheyWere)
{
    QTemporaryDir dir;
    const QString stored = document(dir.filePath("TR000007.TIF"), 2);
    const QByteArray before = samples::readFile(stored);
    const QString work = document(dir.filePath("TM000007.TIF"), 3);
    const QByteArray workBytes = samples::readFile(work);
    samples::writeFile(dir.filePath("broken.TIF"), workBytes.left(workBytes.size() / 3));
    samples::writeFile(dir.filePath("text.TIF"), "not a document");

    // A `pages` of -1 asks for no particular count. Each row shares the same stored document and
    // work file, so every pass must leave both as it found them for the next row to start right.
    const struct {
        const char* what;
        QString work;
        int pages;
        img::Failure failure;
        bool busy;
    } cases[] = {
        {"no work file", dir.filePath("none.TIF"), -1, img::Failure::NotFound, false},
        {"a work file that is no document", dir.filePath("text.TIF"), -1, img::Failure::BadFormat, false},
        {"a cut-off work file", dir.filePath("broken.TIF"), 3, img::Failure::BadFormat, false},
        {"another page count than written", work, 4, img::Failure::BadFormat, false},
        {"a document without write permission", work, 3, img::Failure::WriteFailed, false},
        {"a document another writer holds", work, 3, img::Failure::AccessDenied, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row is picked out by the word "permission" in its name; renaming it without that
        // word would leave the document writable.
        const bool readOnly = std::string(c.what).find("permission") != std::string::npos;
        if (readOnly)
            QFile::setPermissions(stored, QFile::ReadOwner | QFile::ReadGroup);
        // The other writer is a second lock object in this same process. It lives in an optional
        // so that only the busy row takes it and it can be let go before the folder is listed.
        std::optional<sys::DocumentLock> other;
        if (c.busy)
            other.emplace(stored);
        const img::ReplaceResult r = img::replaceDocument(c.work, stored, c.pages);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.status.failure, c.failure) << r.status.text.toStdString();
        EXPECT_EQ(r.busy, c.busy);
        EXPECT_FALSE(r.status.text.isEmpty());
        EXPECT_EQ(samples::readFile(stored), before);
        EXPECT_EQ(samples::readFile(work), workBytes);
        other.reset();
        // Write permission comes back before the next row, which must be refused for the lock and
        // not for the permission.
        QFile::setPermissions(stored, QFile::ReadOwner | QFile::WriteOwner);
        // Lock files of the appends stay for the next writer; no copy is left.
        QStringList left = entries(dir.path());
        left.removeIf([](const QString& name) { return name.startsWith(".quorva~") && name.endsWith("~lock"); });
        EXPECT_EQ(left, QStringList({"TM000007.TIF", "TR000007.TIF", "broken.TIF", "text.TIF"}));
    }
    // Here the work file is good and it is the target's folder that does not exist; that too is
    // told as NotFound.
    EXPECT_EQ(img::replaceDocument(work, dir.filePath("gone/TR000009.TIF")).status.failure, img::Failure::NotFound);
}

TEST(ReplaceDocument, ACallerThatHoldsTheLockReplacesUnderIt)
{
    QTemporaryDir dir;
    const QString stored = document(dir.filePath("TR000007.TIF"), 1);
    const QString work = document(dir.filePath("TV000007.TIF"), 2);
    const sys::DocumentLock lock(stored);
    ASSERT_TRUE(lock.locked());
    EXPECT_TRUE(img::replaceDocument(work, stored, 2, &lock).ok());
    EXPECT_EQ(pageCount(stored), 2);
    // The first replace put another file under this name, yet the lock still keeps others out. It
    // belongs to the object passed in, not to the process: the same call without it is busy.
    EXPECT_TRUE(img::replaceDocument(work, stored, 2).busy) << "everyone else waits for the holder";
    // a document reached through a link: the link stays, its target gets the pages
    ASSERT_TRUE(QFile::link(stored, dir.filePath("linked.TIF")));
    const QString three = document(dir.filePath("TM000007.TIF"), 3);
    // The lock was taken on the document's own path and is accepted for the link to it. A rename
    // over the link's path itself would turn the link into a plain file.
    ASSERT_TRUE(img::replaceDocument(three, dir.filePath("linked.TIF"), 3, &lock).ok());
    EXPECT_TRUE(QFileInfo(dir.filePath("linked.TIF")).isSymLink());
    EXPECT_EQ(pageCount(stored), 3);
}

TEST(ReplaceDocument, AWaitingCopyIsCheckedAndComesInPlaceOnlyAtTheFlush)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("data"));
    const QString work = document(dir.filePath("TM000007.TIF"), 3);
    const QByteArray workBytes = samples::readFile(work);
    // Only the last 20 bytes are missing, and its row gives no page count, so the damage has to be
    // found by reading the copy, not by comparing numbers.
    samples::writeFile(dir.filePath("broken.TIF"), workBytes.left(workBytes.size() - 20));
    samples::writeFile(dir.filePath("text.TIF"), "not a document");
    samples::writeFile(dir.filePath("empty.TIF"), "");
    samples::writeFile(dir.filePath("header.TIF"), workBytes.left(8));

    const struct {
        const char* what;
        QString work;
        int pages;
        bool ok;
    } cases[] = {
        {"three pages", work, 3, true},
        {"any number of pages", work, -1, true},
        {"another page count than written", work, 2, false},
        {"no work file", dir.filePath("none.TIF"), -1, false},
        {"a work file that is no document", dir.filePath("text.TIF"), -1, false},
        {"an empty work file", dir.filePath("empty.TIF"), -1, false},
        {"a TIFF header alone", dir.filePath("header.TIF"), -1, false},
        {"a cut-off work file (its last directory gone)", dir.filePath("broken.TIF"), -1, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row has its own target, TR000001.TIF for the first, so a document placed by an
        // earlier row cannot be taken for this one's.
        const QString target = dir.filePath(QString("data/TR%1.TIF").arg(++n, 6, 10, QChar('0')));
        sys::SyncBatch batch;
        const img::ReplaceResult r = img::replaceDocument(c.work, target, c.pages, nullptr, &batch);
        EXPECT_EQ(r.ok(), c.ok) << r.status.text.toStdString();
        EXPECT_FALSE(QFile::exists(target)) << "nothing in place before the flush";
        QStringList placed;
        // The flush succeeds even when the replace was refused: a refused copy is not in the
        // batch, so `placed` stays empty.
        EXPECT_TRUE(batch.flush(&placed));
        EXPECT_EQ(placed, c.ok ? QStringList{target} : QStringList{});
        if (c.ok)
            EXPECT_EQ(samples::readFile(target), workBytes);
        EXPECT_EQ(entries(dir.filePath("data")).filter(".TR").size(), 0) << "no copy left beside";
    }
}

// A PDF that waits for the flush is counted as the TIFF is: its copy has no name in the folder
// yet, and is read through the descriptor that holds it.
TEST(ReplaceDocument, AWaitingPdfCopyIsCountedAndComesInPlaceAtTheFlush)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("data"));
    const QString work = document(dir.filePath("TM000008.PDF"), 2);
    const QString target = dir.filePath("data/TR000008.PDF");
    sys::SyncBatch batch;
    const img::ReplaceResult r = img::replaceDocument(work, target, 2, nullptr, &batch);
    ASSERT_TRUE(r.ok()) << r.status.text.toStdString();
    QStringList placed;
    EXPECT_TRUE(batch.flush(&placed));
    EXPECT_EQ(placed, QStringList{target});
    EXPECT_EQ(pageCount(target), 2);
}

// A copy that cannot be written says beside which document, never the descriptor it was written
// through.
TEST(ReplaceDocument, ACopyThatCannotBeWrittenNamesTheDocument)
{
    QTemporaryDir dir;
    const QString work = dir.filePath("TM000009.TIF"), target = dir.filePath("TR000009.TIF");
    // The content is no document either, so the message expected below also shows that the write
    // fails before the format is judged.
    samples::writeFile(work, QByteArray(256 * 1024, 'x'));
    // Files may grow to 16 KB: the copy's write fails (EFBIG).
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error instead.
    const auto handler = ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without privileges; both settings hold for the whole process and are put back before the
    // checks.
    const struct rlimit small {16 * 1024, was.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const img::ReplaceResult r = img::replaceDocument(work, target);
    ::setrlimit(RLIMIT_FSIZE, &was);
    ::signal(SIGXFSZ, handler);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.status.text.startsWith("Cannot write beside " + target + ": ")) << r.status.text.toStdString();
}
