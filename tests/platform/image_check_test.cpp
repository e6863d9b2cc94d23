// The check of a whole document: every page read through the readers the jobs use, the first page
// that cannot be read named.
#include "platform/image/document_check.h"
#include "platform/image/image_document.h"
#include "platform/image/stored_document.h"
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A document of `pages` text pages at `path` (TIFF or PDF by its name); its bytes.
QByteArray textPages(const QString& path, int pages)
{
    img::ImageDocument doc;
    for (int i = 0; i < pages; ++i) {
        doc.setImage(samples::textPage(200, i + 1), 200, 200);
        doc.setAppendImage(i > 0);
        EXPECT_TRUE(doc.saveAs(path).ok());
    }
    return samples::readFile(path);
}

quint32 le32(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// A little-endian TIFF whose strip of page `page` (from 0) is all zeros, which no G4 page is.
QByteArray zeroedStrip(QByteArray tif, int page)
{
    quint32 dir = le32(tif, 4);
    for (int i = 0; i < page; ++i)
        dir = le32(tif, dir + 2 + 12 * qFromLittleEndian<quint16>(tif.constData() + dir));
    quint32 offset = 0, count = 0;
    const int entries = qFromLittleEndian<quint16>(tif.constData() + dir);
    for (int e = 0; e < entries; ++e) {
        const qint64 at = dir + 2 + 12 * e;
        const quint16 tag = qFromLittleEndian<quint16>(tif.constData() + at);
        if (tag == 273)
            offset = le32(tif, at + 8);
        if (tag == 279)
            count = le32(tif, at + 8);
    }
    EXPECT_GT(count, 0u);
    tif.replace(offset, count, QByteArray(count, '\0'));
    return tif;
}

} // namespace

TEST(DocumentCheck, AWholeDocumentPassesAndADamagedOneIsRefused)
{
    QTemporaryDir dir;
    const QByteArray tif = textPages(dir.filePath("good.tif"), 3);
    const QByteArray pdf = textPages(dir.filePath("good.pdf"), 3);
    const QByteArray oneTif = textPages(dir.filePath("one.tif"), 1);
    const QByteArray onePdf = textPages(dir.filePath("one.pdf"), 1);
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        bool whole;
        int failedPage;   // -1: the file itself
    } cases[] = {
        {"a TIFF of three pages", "a.tif", tif, true, -1},
        {"a PDF of three pages", "a.pdf", pdf, true, -1},
        {"text", "b.tif", "Certificate 4711\n", false, -1},
        {"zeros", "c.tif", QByteArray(4096, '\0'), false, -1},
        {"a TIFF cut in half", "d.tif", oneTif.left(oneTif.size() / 2), false, -1},
        {"a PDF cut in half", "e.pdf", onePdf.left(onePdf.size() / 2), false, -1},
        {"an empty file", "f.tif", QByteArray(), false, -1},
        {"a TIFF whose third page's G4 data is zeros", "g.tif", zeroedStrip(tif, 2), false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        samples::writeFile(path, c.bytes);
        int page = 99;
        const img::Status s = img::checkDocument(path, &page);
        EXPECT_EQ(s.ok(), c.whole) << s.text.toStdString();
        EXPECT_EQ(page, c.failedPage);
        if (!c.whole)
            EXPECT_FALSE(s.text.isEmpty());
    }
    int page = 99;
    const img::Status missing = img::checkDocument(dir.filePath("gone.tif"), &page);
    EXPECT_EQ(missing.failure, img::Failure::NotFound) << missing.text.toStdString();
}

// A document the door will not open (its folder another user's link, the file itself another
// user's link, a FIFO under its name) is refused by every reader that tells a document's kind
// from its first bytes, and the refusal names what it met: it is no damaged document, and nothing
// behind the link is looked at.
TEST(DocumentCheck, ADocumentTheDoorRefusesIsNamedAsRefusedNotAsDamaged)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    constexpr uid_t kOther = 65534;
    QTemporaryDir dir;
    const QString home = dir.filePath("home"), share = dir.filePath("share");
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(share + "/DATA"));
    textPages(home + "/TR000006.TIF", 2);
    const auto othersLink = [](const QString& target, const QString& link) {
        return QFile::link(target, link) && ::lchown(QFile::encodeName(link).constData(), kOther, kOther) == 0;
    };
    ASSERT_TRUE(othersLink(home, share + "/alt"));
    ASSERT_TRUE(othersLink(home + "/TR000006.TIF", share + "/DATA/TR000006.TIF"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(share + "/DATA/TR000007.TIF").constData(), 0644), 0);
    const struct {
        const char* name;
        QString path, said;
    } paths[] = {
        {"a folder that is another user's link", share + "/alt/TR000006.TIF", share + "/alt is a symbolic link of another user ("},
        {"a file that is another user's link", share + "/DATA/TR000006.TIF", share + "/DATA/TR000006.TIF is a symbolic link of another user ("},
        {"a FIFO", share + "/DATA/TR000007.TIF", " is a FIFO"},
    };
    const struct {
        const char* name;
        std::function<img::Status(const QString&)> read;
    } readers[] = {
        {"checkDocument", [](const QString& path) { return img::checkDocument(path); }},
        {"ImageDocument::open", [](const QString& path) { return img::ImageDocument().open(path); }},
        {"documentPages",
         [](const QString& path) {
             img::Status status;
             img::documentPages(path, &status);
             return status;
         }},
        {"SourceDocument::open",
         [](const QString& path) {
             img::Status status;
             img::detail::SourceDocument::open(path, 200, nullptr, &status);
             return status;
         }},
    };
    for (const auto& p : paths)
        for (const auto& r : readers) {
            const img::Status read = r.read(p.path);
            EXPECT_EQ(read.failure, img::Failure::AccessDenied) << p.name << ", " << r.name << ": " << read.text.toStdString();
            EXPECT_TRUE(read.text.contains(p.said)) << p.name << ", " << r.name << ": " << read.text.toStdString();
        }
}
