// Broken input: truncated, empty, altered and random TIFF and PDF files. Every one of them must
// end in a result or a failure, never in a crash or a hang, and a file that cannot be read is
// never changed by an append.
#include "platform/image/fast_append.h"
#include "platform/image/image_document.h"
#include "tests/platform/image_samples.h"

#include <QPdfWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <random>

#include <fcntl.h>
#include <unistd.h>

using namespace img;

namespace {

QByteArray savedDocument(const QString& path, bool withForeignPage)
{
    ImageDocument doc;
    ImageAttributes a;
    a.add("TIFF_TAG_8761", "H1");
    a.add("KEYWORDS", "H1\tP1\tO1\tV1\tM1");
    for (int i = 0; i < 2; ++i) {
        doc.setImage(samples::textPage(40, i, {8.5, 5.5}), 40, 40);
        doc.setAppendImage(i > 0);
        EXPECT_TRUE(doc.saveAs(path, i == 0 ? &a : nullptr).ok());
    }
    QByteArray bytes = samples::readFile(path);
    if (withForeignPage) {   // a page of another program: vector text and a compressed content stream
        const QString other = path + ".qt.pdf";
        QPdfWriter writer(other);
        writer.setResolution(72);
        QPainter p(&writer);
        p.drawText(QPoint(50, 50), "Other program");
        p.fillRect(QRect(10, 60, 100, 20), Qt::red);
        p.end();
        return samples::readFile(other);
    }
    return bytes;
}

struct Mutations {
    std::mt19937 rng{20261214};

    QByteArray truncated(const QByteArray& in, int step, int steps)
    {
        return in.left(in.size() * step / steps);
    }
    QByteArray altered(QByteArray in)
    {
        std::uniform_int_distribution<int> count(1, 12), byte(0, 255);
        std::uniform_int_distribution<qsizetype> where(0, in.size() - 1);
        for (int n = count(rng); n > 0; --n) {
            const qsizetype at = where(rng);
            // Small numbers and edge values break sizes and offsets more often than any byte.
            static const char special[] = {'\0', '\x01', '\x7f', '\x80', '\xff', '9', '0', ' '};
            in[at] = (rng() % 2) ? char(byte(rng)) : special[rng() % sizeof special];
        }
        return in;
    }
    QByteArray random(const QByteArray& head, int size)
    {
        QByteArray out = head;
        while (out.size() < size)
            out += char(rng() & 0xff);
        return out;
    }
};

// The table runs in shards of every kShards-th file, so that each case ends well within the
// suite's limit on a busy machine; together they see every file.
constexpr int kShards = 5;
class ImageFuzz : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(ImageFuzz, BrokenFilesGiveAResultOrAFailureNeverACrash)
{
    QTemporaryDir dir;
    const QList<QByteArray> originals = {savedDocument(dir.filePath("o.tif"), false),
                                         savedDocument(dir.filePath("o.pdf"), false),
                                         savedDocument(dir.filePath("q.pdf"), true)};
    Mutations m;
    QList<QByteArray> files{QByteArray()};
    for (const QByteArray& original : originals) {
        for (int step = 0; step < 30; ++step)
            files.append(m.truncated(original, step, 30));
        for (int k = 0; k < 70; ++k)
            files.append(m.altered(original));
        files.append(m.random(original.left(8), 3000));
    }
    for (int k = 0; k < 10; ++k)
        files.append(m.random(k % 2 ? "%PDF-1.4\n" : QByteArray("MM\0*", 4), 200 + 300 * k));
    ASSERT_GE(files.size(), 300);
    const auto inShard = [](int i) { return i % kShards == GetParam(); };

    // The appends in place see every file directly, also those that do not open; what they do
    // not take stays as it was, and what they take reads as before, with one page more.
    const auto page = img::detail::encodeG4(samples::textPage(20, 9, {2, 2}), 20, 20);
    ASSERT_TRUE(page);
    int extended = 0;
    const QString direct = dir.filePath("direct");
    for (int i = 0; i < files.size(); ++i) {
        if (!inShard(i))
            continue;
        SCOPED_TRACE(i);
        const QByteArray& file = files[i];
        for (const bool pdf : {false, true}) {
            samples::writeFile(direct, file);
            ImageDocument before;
            const bool opened = before.open(direct).ok();
            const int fd = ::open(QFile::encodeName(direct).constData(), O_RDWR);
            ASSERT_GE(fd, 0);
            const auto result = pdf ? img::detail::appendPdfInPlace(fd, *page, {})
                                    : img::detail::appendTiffInPlace(fd, {*page, {}});
            ::close(fd);
            if (result.outcome != img::detail::InPlace::Appended) {
                EXPECT_EQ(samples::readFile(direct), file);
                continue;
            }
            ++extended;
            ImageDocument after;
            if (!opened)
                continue;
            ASSERT_TRUE(after.open(direct).ok()) << (pdf ? "PDF" : "TIFF");
            EXPECT_EQ(after.pageCount(), before.pageCount() + 1);
            // A page a renderer draws from a damaged file may come out differently each time
            // (a broken glyph); the engine's own pages must be the same bits.
            if (before.imageColors() == 2)
                EXPECT_EQ(after.image(), before.image());
            for (const ImageAttribute& a : before.attributes()->items())
                EXPECT_EQ(after.attributes()->value(a.name), a.value) << a.name.toStdString();
        }
    }
    EXPECT_GT(extended, 10);

    int opened = 0, failed = 0;
    const QString target = dir.filePath("case.pdf"), tiffTarget = dir.filePath("case.tif");
    for (int i = 0; i < files.size(); ++i) {
        if (!inShard(i))
            continue;
        SCOPED_TRACE(i);
        const QString path = i % 2 ? target : tiffTarget;   // the name says nothing about the content
        samples::writeFile(path, files[i]);
        ImageDocument doc;
        doc.setPdfResolution(30);
        const Status s = doc.open(path);
        if (!s.ok()) {
            ++failed;
            EXPECT_FALSE(s.text.isEmpty());
            EXPECT_FALSE(doc.hasImage());
            continue;
        }
        ++opened;
        for (int page = 1; page < doc.pageCount() && page < 4; ++page) {
            const Status p = doc.setPageNumber(page);
            EXPECT_TRUE(p.ok() || !p.text.isEmpty());
        }
        // Appending goes through the whole file again; if it cannot, the file stays as it was.
        doc.setAppendImage(true);
        if (!doc.saveAs(path).ok()) {
            EXPECT_EQ(samples::readFile(path), files[i]);
        }
    }
    // Both ways are seen: a file a library reports an error of is refused, one altered where
    // nothing reads it opens.
    EXPECT_GT(opened, 5);
    EXPECT_GT(failed, 10);
}

INSTANTIATE_TEST_SUITE_P(ImageFuzz, ImageFuzz, ::testing::Range(0, kShards));
