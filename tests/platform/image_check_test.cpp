// The check of a whole document: every page read through the readers the jobs use, the first page
// that cannot be read named.
#include "platform/image/document_check.h"
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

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
