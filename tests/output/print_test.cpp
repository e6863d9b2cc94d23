// Document printing on a cups-pdf queue: one job a page, upright, work files removed.

#include "tests/output/print_support.h"
#include "tests/support/damaged_documents.h"
#include "common/process_state.h"
#include "output/frm_common.h"
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <poppler-qt6.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace frmCommon;

namespace {

bool hasInk(const QString& pdf)
{
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
    if (!doc || doc->numPages() != 1)
        return false;
    const QImage page = doc->page(0)->renderToImage(30, 30).convertToFormat(QImage::Format_Grayscale8);
    return samples::darkPixels(page) > 50;
}

} // namespace

TEST_F(PrintTest, EveryPageIsAJobOfItsOwnPrintedUpright)
{
    const QString doc = makeDocument("TR000801.TIF", {{8.5, 11}, {11, 8.5}, {8.5, 14}});
    QLineEdit status("busy");
    ScriptedPrompter boxes;
    PrintDoc("All", doc, "N", &status, nullptr);
    const QStringList jobs = jobsTitled("TR000801.TIF", 3);
    ASSERT_EQ(jobs.size(), 3);
    for (const QString& job : jobs) {
        const QSizeF size = pageSize(job);
        EXPECT_GT(size.height(), size.width()) << job.toStdString();   // portrait, the landscape page turned
        EXPECT_TRUE(hasInk(job)) << job.toStdString();
    }
    EXPECT_EQ(status.text(), "");
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(",").toStdString();
    EXPECT_TRUE(QFileInfo::exists(doc));   // the stored document is only read
}

TEST_F(PrintTest, ALongPageGoesOnALegalSheet)
{
    const QString doc = makeDocument("TR000802.TIF", {{8.5, 14}});
    ScriptedPrompter boxes;
    PrintDoc("", doc, "Y", nullptr, nullptr);
    const QStringList jobs = jobsTitled("TR000802.TIF", 1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(pageSize(jobs[0]), QSizeF(612, 1008));
}

TEST_F(PrintTest, BurnInAndPageSelectionPrintFromACopyThatIsDeletedAfterwards)
{
    const QString doc = makeDocument("TR000803.TIF", 4);
    g.AddMessageOn = true;
    g.MsgHeat = "H1";
    QLineEdit status("busy");
    ScriptedPrompter boxes;
    PrintDoc("2,4", doc, "N", &status, nullptr);
    EXPECT_EQ(jobsTitled("TR000803.TIF", 2).size(), 2);
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(",").toStdString();
    EXPECT_EQ(status.text(), "");

    // A selection beyond the document: the warning, nothing printed, nothing left.
    boxes.queue(ui::vbOK);
    status.setText("busy");
    PrintDoc("9", doc, "N", &status, nullptr);
    EXPECT_TRUE(boxes.onlyText().contains("was not created!"));
    EXPECT_TRUE(outputFiles().isEmpty());
    EXPECT_EQ(status.text(), "");
}

TEST_F(PrintTest, ThePrinterDialogIsAskedForExceptInTheJobProgram)
{
    const QString doc = makeDocument("TR000804.TIF", 2);
    setIni("Info", "AskForPrinter", "True");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbCancel);   // Cancel prints nothing, and the work files still go
    PrintDoc("All", doc, "N", nullptr, nullptr);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].kind, ui::BoxKind::Printer);
    EXPECT_TRUE(outputFiles().isEmpty());

    g.App.EXEName = "qvaipf";
    PrintDoc("1", doc, "N", nullptr, nullptr);
    EXPECT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(jobsTitled("TR000804.TIF", 1).size(), 1);
}

TEST_F(PrintTest, AFailureStillRemovesTheWorkFiles)
{
    QLineEdit status("busy");
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    // A document that is not a TIFF: the print copy is made, loading it fails.
    const QString broken = inst.writeFile("docs/TR000806.TIF", "not an image");
    PrintDoc("All", broken, "N", &status, nullptr);
    EXPECT_FALSE(boxes.seen().isEmpty());
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(",").toStdString();
    EXPECT_EQ(status.text(), "");
}

// A damaged document, whether its first page or a later one cannot be read: one box names the
// stored document, never its print copy, and why, without a run-time error number; nothing of it
// goes to the printer and no work file stays.
TEST_F(PrintTest, ADamagedDocumentIsNamedWithWhyAndNothingOfItPrints)
{
    using damaged::Fault;
    qint32 image = 810;
    for (const auto& [fault, pages] : {std::pair{Fault::Text, "All"}, {Fault::GreyLzwStripCut, "All"},
                                        {Fault::GreyLzwStripCut, "1-3"}, {Fault::PdfJpegRandom, "All"}}) {
        SCOPED_TRACE(std::string(damaged::kindOf(fault).name) + ", pages " + pages);
        const QString doc = docs + "/" + damaged::storedName(++image, fault);
        QString error;
        ASSERT_TRUE(damaged::write(fault, doc, &error)) << error.toStdString();
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        // all pages, and a selection of pages, which prints from a copy
        const QString failure = PrintDoc(pages, doc, "N", nullptr, nullptr);
        const QString said = boxes.onlyText();
        EXPECT_TRUE(said.startsWith(QString("Document %1 (image number %2) cannot be read whole: ").arg(doc).arg(image)))
            << said.toStdString();
        EXPECT_GT(said.section("cannot be read whole: ", 1).trimmed().size(), 5) << "the reason";
        for (const QString& never : {QString("Error Number"), OutputFolder(), QString("TP000")})
            EXPECT_FALSE(said.contains(never)) << said.toStdString();
        EXPECT_FALSE(failure.isEmpty());
        EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(",").toStdString();
        EXPECT_EQ(watch.submitted({QFileInfo(doc).fileName()}), QStringList());
    }
}

// A share user replaced the document with a link to a private file of the user who prints it:
// nothing of that file is printed, and the box names the link.
TEST_F(PrintTest, ADocumentReplacedWithALinkOfAnotherUserIsNotPrinted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    QDir().mkpath(inst.path("home"));
    const QString secret = inst.path("home/private.tif");
    writeTextDocument(secret, {{8.5, 11}});
    ::chmod(QFile::encodeName(secret).constData(), 0600);
    const QString doc = docs + "/TR000807.TIF";
    ASSERT_TRUE(QFile::link(secret, doc));
    ASSERT_EQ(::lchown(QFile::encodeName(doc).constData(), 65534, 65534), 0);
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    PrintDoc("All", doc, "N", nullptr, nullptr);
    ASSERT_FALSE(boxes.seen().isEmpty());
    EXPECT_TRUE(boxes.seen().last().text.contains("symbolic link of another user")) << boxes.seen().last().text.toStdString();
    EXPECT_TRUE(jobsTitled("TR000807.TIF", 0).isEmpty());
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(",").toStdString();
}

// The main program's print of a document that is larger than any document may be (a sound page
// made sparse to 4 GB by another user of the share) copies nothing and prints nothing; the failure
// names the size.
TEST_F(PrintTest, ADocumentLargerThanAnyDocumentIsNeitherCopiedNorPrinted)
{
    const QString doc = makeDocument("TR000808.TIF", {{8.5, 11}});
    ASSERT_TRUE(QFile(doc).resize(qint64(4) << 30));
    ScriptedPrompter boxes;
    boxes.allowDefaults();
    const QString failure = PrintDoc("All", doc, "N", nullptr, nullptr);
    EXPECT_TRUE(failure.contains("4096.0 MB")) << failure.toStdString();
    EXPECT_TRUE(jobsTitled("TR000808.TIF", 0).isEmpty());
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(",").toStdString();
    QFile::remove(doc);
}
