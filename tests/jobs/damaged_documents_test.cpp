// The damaged documents of the job tests are what their names say, as outside readers see them
// (libtiff's tiffinfo, poppler's pdftoppm, qpdf): each sound document reads whole, and the damage
// is where the maker says it is.

#include "tests/platform/image_samples.h"
#include "tests/support/damaged_documents.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using damaged::Fault;

namespace {

// tiffinfo reading every strip of every directory.
samples::ToolRun tiffRead(const QString& path) { return samples::runTool("tiffinfo", {"-D", path}); }

samples::ToolRun pdfDrawn(const QString& path, const QString& out)
{
    return samples::runTool("pdftoppm", {"-r", "20", "-gray", path, out});
}

// The quirky sound document a fault in a quirky form is made in; the fault itself for the others.
Fault quirkyFormOf(Fault fault)
{
    switch (fault) {
    case Fault::OldStyleLzwStripCut:
        return Fault::TiffOldStyleLzw;
    case Fault::JpegTiffProgressiveHalfZeros:
        return Fault::JpegTiffProgressive;
    case Fault::JpegTiffTallLastStripCut:
        return Fault::JpegTiffLastStripTall;
    default:
        return fault;
    }
}

// The bytes of the page's image (object 5) as qpdf decodes them.
qint64 decodedImageBytes(const QString& pdf)
{
    QProcess qpdf;
    qpdf.start("qpdf", {"--show-object=5", "--filtered-stream-data", pdf});
    qpdf.waitForFinished(60'000);
    return qpdf.readAllStandardOutput().size();
}

} // namespace

TEST(DamagedDocuments, EachIsTheSoundDocumentWithTheDamageItNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const damaged::Kind& kind : damaged::kinds()) {
        SCOPED_TRACE(kind.name);
        const bool pdf = QString(kind.extension) == "PDF";
        const QString sound = dir.filePath("sound." + QString(kind.extension));
        const QString bad = dir.filePath(damaged::storedName(7, kind.fault));
        ASSERT_TRUE(bad.endsWith(pdf ? "/TR000007.PDF" : "/TR000007.TIF"));
        QString error;
        ASSERT_TRUE(damaged::writeSound(kind.fault, sound, &error)) << error.toStdString();
        ASSERT_TRUE(damaged::write(kind.fault, bad, &error)) << error.toStdString();

        if (pdf) {
            const samples::ToolRun drawn = pdfDrawn(sound, dir.filePath("page"));
            EXPECT_EQ(drawn.exitCode, 0);
            EXPECT_EQ(drawn.output, "") << "the sound page draws without a word";
            if (kind.fault == Fault::PdfJpegRandom || kind.fault == Fault::PdfRawImageCut || kind.fault == Fault::PdfJpegCut)
                EXPECT_EQ(decodedImageBytes(sound), 850 * 1100);
        } else {
            const samples::ToolRun read = tiffRead(sound);
            EXPECT_EQ(read.exitCode, 0) << read.output.toStdString();
            EXPECT_EQ(read.output.count("TIFF Directory"), kind.soundPages) << read.output.toStdString();
            if (const Fault quirky = quirkyFormOf(kind.fault); quirky != kind.fault) {
                EXPECT_EQ(damaged::sound(kind.fault), damaged::damagedBytes(quirky)) << "the quirky document, damaged";
            } else {
                EXPECT_FALSE(read.output.contains("Warning")) << read.output.toStdString();
            }
        }

        switch (kind.fault) {
        case Fault::PdfJpegRandom: {
            const samples::ToolRun drawn = pdfDrawn(bad, dir.filePath("bad"));
            EXPECT_TRUE(drawn.output.contains("JPEG")) << "the JPEG decoder complains: " << drawn.output.toStdString();
            break;
        }
        case Fault::PdfRawImageCut:
            // poppler draws it without a word: the stream holds a quarter of the image.
            EXPECT_EQ(decodedImageBytes(bad), 850 * 1100 / 4);
            break;
        case Fault::G4StripCutToAThird:
        case Fault::G4StripCutToATenth:
        case Fault::G4Strip40BytesShort:
        case Fault::G4OneStripOfSeveralCut:
        case Fault::JpegTiffStripCut:
        case Fault::JpegTiffTileHalfZeros: {
            // libtiff reads every directory, and says that a strip or tile ran out.
            const samples::ToolRun read = tiffRead(bad);
            EXPECT_EQ(read.output.count("TIFF Directory"), 3) << read.output.toStdString();
            EXPECT_TRUE(read.output.contains("Premature") || read.output.contains("Bad code word")) << read.output.toStdString();
            break;
        }
        case Fault::OldStyleLzwStripCut:
        case Fault::JpegTiffProgressiveHalfZeros:
        case Fault::JpegTiffTallLastStripCut: {
            // libtiff reads every directory, says what it says of the quirky form, and that a strip
            // ran out.
            const samples::ToolRun read = tiffRead(bad), form = tiffRead(sound);
            EXPECT_EQ(read.output.count("TIFF Directory"), 3) << read.output.toStdString();
            EXPECT_TRUE(read.output.contains("Premature end of JPEG file") || read.output.contains("not terminated with EOI"))
                << read.output.toStdString();
            EXPECT_TRUE(form.output.contains("Old-style LZW") || form.output.contains("progressive mode")
                        || form.output.contains("JPEG strip size exceeds"))
                << form.output.toStdString();
            break;
        }
        case Fault::PdfStoredG4Cut:
        case Fault::PdfPartPageG4Cut: {
            const samples::ToolRun drawn = pdfDrawn(bad, dir.filePath("bad"));
            EXPECT_NE(drawn.output, "") << "the renderer complains of the image";
            break;
        }
        case Fault::PdfJpegCut: {
            // poppler draws it without a word: the image's data ends before the JPEG's end marker.
            const samples::ToolRun drawn = pdfDrawn(bad, dir.filePath("bad"));
            EXPECT_EQ(drawn.exitCode, 0);
            QProcess qpdf;
            for (const QString& file : {sound, bad}) {
                qpdf.start("qpdf", {"--show-object=5", "--raw-stream-data", file});
                qpdf.waitForFinished(60'000);
                EXPECT_EQ(qpdf.readAllStandardOutput().endsWith("\xff\xd9"), file == sound) << file.toStdString();
            }
            break;
        }
        case Fault::PdfJpegRestartPieceDamaged: {
            // The decoder's one warning is of bytes it passed over before a restart marker, and
            // poppler draws the page; it is not the sound one.
            const samples::ToolRun drawn = pdfDrawn(bad, dir.filePath("bad"));
            EXPECT_EQ(drawn.exitCode, 0);
            EXPECT_EQ(drawn.output.trimmed().count('\n'), 0) << drawn.output.toStdString();
            EXPECT_TRUE(drawn.output.contains(QRegularExpression("extraneous bytes before marker 0xd[0-7]"))) << drawn.output.toStdString();
            QFile whole(dir.filePath("page-1.pgm")), damagedPage(dir.filePath("bad-1.pgm"));
            ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && damagedPage.open(QIODevice::ReadOnly));
            EXPECT_NE(whole.readAll(), damagedPage.readAll());
            break;
        }
        case Fault::PdfRunLengthImageCut: {
            // poppler draws it without a word; its data decodes to about a third of the rows.
            const samples::ToolRun drawn = pdfDrawn(bad, dir.filePath("bad"));
            EXPECT_EQ(drawn.output, "");
            QProcess qpdf;
            qpdf.start("qpdf", {"--show-object=5", "--filtered-stream-data", "--decode-level=specialized", bad});
            qpdf.waitForFinished(60'000);
            EXPECT_LT(qpdf.readAllStandardOutput().size(), 850 * 1100 / 2);
            break;
        }
        case Fault::PdfCodedInlineImageShort:
        case Fault::PdfInlineImageShort: {
            // poppler draws it without a word.
            const samples::ToolRun drawn = pdfDrawn(bad, dir.filePath("bad"));
            EXPECT_EQ(drawn.exitCode, 0);
            EXPECT_EQ(drawn.output, "");
            break;
        }
        case Fault::PdfUpdateCutInXref: {
            const samples::ToolRun checked = samples::runTool("qpdf", {"--check", bad});
            EXPECT_TRUE(checked.output.contains("file is damaged")) << checked.output.toStdString();
            break;
        }
        case Fault::PdfSmallUpdateCut: {
            // qpdf and poppler read the version before the update without a word: page 2 is the
            // sound document's page 2 before it was drawn anew.
            const samples::ToolRun checked = samples::runTool("qpdf", {"--check", bad});
            EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
            EXPECT_FALSE(checked.output.contains("WARNING")) << checked.output.toStdString();
            const samples::ToolRun drawn = pdfDrawn(bad, dir.filePath("bad"));
            EXPECT_EQ(drawn.output, "");
            QFile newer(dir.filePath("page-2.pgm")), older(dir.filePath("bad-2.pgm"));
            ASSERT_TRUE(newer.open(QIODevice::ReadOnly) && older.open(QIODevice::ReadOnly));
            EXPECT_NE(newer.readAll(), older.readAll());
            break;
        }
        case Fault::TiffWithoutStripByteCounts:
        case Fault::TiffPrivateTagPastEnd:
        case Fault::TiffUnknownTagPastEnd:
        case Fault::TiffProgressiveJpeg:
        case Fault::TiffOldStyleLzw:
        case Fault::JpegTiffProgressive:
        case Fault::JpegTiffLastStripTall: {
            // libtiff reads every page whole; it only says what it did without or how the file
            // is coded (the decoder verdict test shows its pages are the plain twin's).
            const samples::ToolRun read = tiffRead(bad);
            EXPECT_EQ(read.exitCode, 0) << read.output.toStdString();
            EXPECT_EQ(read.output.count("TIFF Directory"), 3) << read.output.toStdString();
            EXPECT_FALSE(read.output.contains("Premature")) << read.output.toStdString();
            if (kind.fault == Fault::TiffProgressiveJpeg)
                EXPECT_TRUE(read.output.contains("progressive mode")) << read.output.toStdString();
            break;
        }
        case Fault::PdfJpegPaddedMarker: {
            const samples::ToolRun drawn = pdfDrawn(bad, dir.filePath("bad"));
            EXPECT_EQ(drawn.exitCode, 0);
            EXPECT_EQ(decodedImageBytes(bad), 850 * 1100) << "the decoder gives every row";
            break;
        }
        case Fault::TiffLoopingChain: {
            const samples::ToolRun read = tiffRead(bad);
            EXPECT_TRUE(read.output.contains("looping")) << read.output.toStdString();
            break;
        }
        case Fault::Sparse3GB: {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(bad).constData(), &st), 0);
            EXPECT_EQ(st.st_size, damaged::kSparseSize);
            EXPECT_LT(qint64(st.st_blocks) * 512, qint64(16) << 20) << "the file is a hole but for its first pages";
            QFile f(bad);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.read(damaged::sound(kind.fault).size()), damaged::sound(kind.fault));
            break;
        }
        default: {
            // A TIFF reader refuses the rest: a strip that does not decode, a directory it cannot
            // reach, a file that is no TIFF.
            const samples::ToolRun read = tiffRead(bad);
            EXPECT_NE(read.exitCode, 0) << read.output.toStdString();
            if (kind.fault == Fault::TiffCutBeforeLastDirectory || kind.fault == Fault::TiffLinkPastEnd)
                EXPECT_EQ(read.output.count("TIFF Directory"), 2) << read.output.toStdString();
            break;
        }
        }
    }
}
