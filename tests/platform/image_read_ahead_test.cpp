// The drawing helper decodes the next page of a TIFF file ahead while pages are asked for in
// order. Whatever the order, each page a reader is given is the one a reader that decodes only
// that page is given: the same pixels, the same damage, and what the file holds when it is asked
// for, not what it held when it was decoded ahead.
#include "platform/image/image_document.h"
#include "platform/image/tiff_io.h"
#include "tests/platform/image_samples.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace img;

namespace {

constexpr int kPages = 8;

// A document of kPages pages of text, each its own, stored as the engine stores them (G4).
QString writeDocument(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("doc.tif");
    ImageDocument writer;
    for (int i = 0; i < kPages; ++i) {
        writer.setImage(samples::textPage(100, i + 1), 100, 100);
        writer.setAppendImage(i > 0);
        EXPECT_TRUE(writer.saveAs(path).ok());
    }
    return path;
}

// What a reader that decodes only `page` of the file gives: the page, or why it has none.
struct Read {
    QImage image;
    Status status;
};

Read readAlone(const QString& path, int page)
{
    Read out;
    auto reader = detail::TiffReader::open(path, &out.status);
    if (!reader)
        return out;
    if (const auto decoded = reader->read(page, &out.status))
        out.image = decoded->image;
    return out;
}

// The page as a document's reader asks for it (its stored data first, as a page being copied is).
Read readNext(detail::TiffReader& reader, int page)
{
    Read out;
    reader.storedG4(page);
    if (const auto decoded = reader.read(page, &out.status))
        out.image = decoded->image;
    return out;
}

void expectSame(const Read& got, const Read& alone, int page)
{
    EXPECT_EQ(int(got.status.failure), int(alone.status.failure)) << "page " << page;
    EXPECT_EQ(got.status.text, alone.status.text) << "page " << page;
    EXPECT_EQ(got.image.isNull(), alone.image.isNull()) << "page " << page;
    if (!got.image.isNull() && !alone.image.isNull())
        EXPECT_TRUE(samples::samePixels(got.image, alone.image)) << "page " << page;
}

// The page's strip made damaged where it is stored: its middle half written over with bytes of no
// meaning (the same each time), the file neither longer nor shorter.
void damageStrip(const QString& path, int page)
{
    Status status;
    auto reader = detail::TiffReader::open(path, &status);
    ASSERT_TRUE(reader) << status.text.toStdString();
    const auto stored = reader->storedG4(page);
    ASSERT_TRUE(stored);
    QByteArray bytes = samples::readFile(path);
    const qsizetype at = bytes.indexOf(stored->data);
    ASSERT_GE(at, 0);
    const qsizetype length = stored->data.size();
    QByteArray noise(length / 2, '\0');
    quint32 state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));   // in place
    ASSERT_TRUE(file.seek(at + length / 4));
    ASSERT_EQ(file.write(noise), noise.size());
}

} // namespace

TEST(ImageReadAhead, EachPageIsThePageAloneWhateverTheOrderItIsAskedIn)
{
    QTemporaryDir dir;
    const QString path = writeDocument(dir);
    QList<Read> alone;
    for (int page = 0; page < kPages; ++page) {
        alone.append(readAlone(path, page));
        ASSERT_TRUE(samples::samePixels(alone.last().image, samples::textPage(100, page + 1))) << page;
    }
    // In order from the start and from further on; back and forth; a page asked twice; the page
    // after the next; in order again after a jump back.
    const QList<QList<int>> orders{
        {0, 1, 2, 3, 4, 5, 6, 7},
        {3, 4, 5, 6, 7},
        {5, 1, 2, 3, 2, 3, 3, 4, 6, 7, 0, 1, 2},
        {0, 2, 4, 6, 1, 3, 5, 7},
        {7, 6, 5, 4, 3, 2, 1, 0},
    };
    for (const QList<int>& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(order.begin(), order.end())));
        Status status;
        auto reader = detail::TiffReader::open(path, &status);
        ASSERT_TRUE(reader) << status.text.toStdString();
        for (const int page : order)
            expectSame(readNext(*reader, page), alone[page], page);
    }
    // As a document goes through its pages.
    ImageDocument doc;
    ASSERT_TRUE(doc.open(path).ok());
    for (int page = 1; page < kPages; ++page) {
        ASSERT_TRUE(doc.setPageNumber(page).ok()) << page;
        EXPECT_TRUE(samples::samePixels(doc.image(), alone[page].image)) << page;
    }
}

// A damaged page in the middle of pages read in order is damaged when it is asked for, said as a
// reader of that page alone says it, and the pages after it are whole: it is met at each place of
// a read in order (the pages decoded on request and those decoded ahead take turns).
TEST(ImageReadAhead, ADamagedPageAmongPagesReadInOrderIsDamagedWhenItIsAskedFor)
{
    QTemporaryDir dir;
    const QString path = writeDocument(dir);
    constexpr int kDamaged = 4;
    damageStrip(path, kDamaged);
    QList<Read> alone;
    for (int page = 0; page < kPages; ++page)
        alone.append(readAlone(path, page));
    for (int page = 0; page < kPages; ++page)
        ASSERT_EQ(alone[page].status.ok(), page != kDamaged) << page << ": " << alone[page].status.text.toStdString();
    for (int first = 0; first <= kDamaged; ++first) {
        SCOPED_TRACE(first);
        Status status;
        auto reader = detail::TiffReader::open(path, &status);
        ASSERT_TRUE(reader) << status.text.toStdString();
        for (int page = first; page < kPages; ++page) {
            const Read got = readNext(*reader, page);
            EXPECT_EQ(got.image.isNull(), page == kDamaged) << page;
            expectSame(got, alone[page], page);
        }
    }
}

// A page decoded ahead from what the file held is not given once the file holds other bytes for
// it (written over in place as the page before it was read): the page is what the file holds when
// it is asked for.
TEST(ImageReadAhead, APageDecodedAheadIsNotGivenOnceItsFileHoldsOtherBytesForIt)
{
    QTemporaryDir dir;
    const QString path = writeDocument(dir);
    for (int changed = 2; changed < kPages; ++changed) {
        SCOPED_TRACE(changed);
        const QByteArray sound = samples::readFile(path);
        Status status;
        auto reader = detail::TiffReader::open(path, &status);
        ASSERT_TRUE(reader) << status.text.toStdString();
        // The pages before it in order: the changed page is decoded ahead, or on request beside
        // the page after it.
        for (int page = 0; page < changed; ++page)
            ASSERT_TRUE(readNext(*reader, page).status.ok()) << page;
        damageStrip(path, changed);
        const Read alone = readAlone(path, changed);
        ASSERT_EQ(alone.status.failure, Failure::BadFormat);
        expectSame(readNext(*reader, changed), alone, changed);
        // Written back as it was: the pages after it are whole.
        samples::writeFile(path, sound);
        for (int page = changed + 1; page < std::min(changed + 3, kPages); ++page)
            expectSame(readNext(*reader, page), readAlone(path, page), page);
    }
}

// The same page decoded ahead again after reading ahead was given up (another page's tags asked
// for, the page before it asked for again), its file written over in place in between: the page is
// what the file holds then, not what the thread read of it the first time.
TEST(ImageReadAhead, APageDecodedAheadAgainIsDecodedFromWhatTheFileHoldsThen)
{
    QTemporaryDir dir;
    const QString path = writeDocument(dir);
    Status status;
    auto reader = detail::TiffReader::open(path, &status);
    ASSERT_TRUE(reader) << status.text.toStdString();
    ASSERT_TRUE(readNext(*reader, 0).status.ok());
    ASSERT_TRUE(readNext(*reader, 1).status.ok());   // page 2 decoded ahead
    reader->tags(5);
    damageStrip(path, 2);
    ASSERT_TRUE(readNext(*reader, 0).status.ok());
    ASSERT_TRUE(readNext(*reader, 1).status.ok());   // page 2 decoded ahead again
    const Read alone = readAlone(path, 2);
    ASSERT_EQ(alone.status.failure, Failure::BadFormat);
    expectSame(readNext(*reader, 2), alone, 2);
}
