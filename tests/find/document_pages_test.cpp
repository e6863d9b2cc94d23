// Counting a document's pages (find::DocumentPages) on files no document may be.

#include "find/document_files.h"
#include "tests/support/hostile_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The pages of a TIFF file are counted where every TIFF file is read, in the drawing helper and
// under its limits: a file no document may be is refused with the reason, not counted by the
// program itself (which would count what the helper never reads).
TEST(DocumentPages, ATiffIsCountedUnderTheLimitsADocumentIsReadUnder)
{
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"40000 pages", hostile::sharedStripTiff(40000), "more than 32767 pages"},
        {"1000 pages of 11800 x 11800 sharing one strip", hostile::sharedStripTiff(1000, 11800, 11800), "more than a document may"},
    };
    QTemporaryDir dir;
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("TR000001.TIF");
        write(path, c.bytes);
        QString why;
        EXPECT_EQ(find::DocumentPages(path, &why), -1);
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
    }
    // A sound one is counted as before.
    const QString sound = dir.filePath("TR000002.TIF");
    write(sound, hostile::sharedStripTiff(3));
    EXPECT_EQ(find::DocumentPages(sound), 3);
}
