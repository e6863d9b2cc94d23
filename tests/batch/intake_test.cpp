// Pages into the pile: drops, the Read list with pictures of other kinds, the scanner, and an
// intake that arrives while another one runs.
#include "tests/batch/batch_fixture.h"
#include "common/process_state.h"
#include "platform/sys/work_files.h"
#include "capture/drag_drop_attachment.h"
#include "tests/support/damaged_documents.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <unistd.h>

namespace {

// The toolkit reads GIF but does not write it: a small one by hand, its left half dark red and
// its right half light yellow. Its codes are never compressed (a clear code every two pixels
// keeps them 3 bits long).
bool writeGif(const QString& path, int width, int height)
{
    QByteArray gif("GIF89a");
    auto word = [&](int v) { gif.append(char(v & 0xff)).append(char(v >> 8)); };
    word(width);
    word(height);
    gif.append(char(0x81)).append('\0').append('\0');   // a global table of 4 colours
    gif.append(QByteArray::fromHex("780000FAF096000000FFFFFF"));
    gif.append(',');
    word(0);
    word(0);
    word(width);
    word(height);
    gif.append('\0').append(char(2));
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 3;
        while (count >= 8) {
            codes.append(char(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    };
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++n) {
            if (n % 2 == 0)
                put(4);
            put(x < width / 2 ? 0 : 1);
        }
    put(5);
    if (count > 0)
        codes.append(char(bits & 0xff));
    for (int i = 0; i < codes.size(); i += 255) {
        const QByteArray block = codes.mid(i, 255);
        gif.append(char(block.size())).append(block);
    }
    gif.append('\0').append(';');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size();
}

// `files` PDFs of `pages` pages each, as another program writes them (report00.pdf ...).
void writeReports(const QString& folder, int files, int pages)
{
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        QPdfWriter writer(folder + QString("/report%1.pdf").arg(i, 2, 10, QChar('0')));
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.drawText(QPoint(72, 72), QString("Report %1, page %2").arg(i).arg(page + 1));
            painter.fillRect(QRect(72, 100, 400, 8), Qt::black);
        }
    }
}

// Presses Cancel in the progress window labelled `label` once it shows; what it saw is kept.
class CancelWhenShown {
public:
    CancelWhenShown(QWidget* window, const QString& label)
    {
        QObject::connect(&m_poll, &QTimer::timeout, window, [this, window, label] {
            for (QProgressDialog* d : window->findChildren<QProgressDialog*>()) {
                if (!d->isVisible() || d->labelText() != label)
                    continue;
                pressed = true;
                m_poll.stop();
                QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
            }
        });
        m_poll.start(20);
    }
    bool pressed = false;

private:
    QTimer m_poll;
};

} // namespace

TEST_F(BatchTest, PicturesOfOtherKindsComeInAsBlackAndWhitePages)
{
    batch::frmBatch* f = open();
    ASSERT_TRUE(writeGif(m_inst.path("in/c.gif"), 120, 80));
    for (const char* name : {"a.jpg", "b.bmp"}) {
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(QColor(250, 240, 150));                       // light: white
        QPainter(&picture).fillRect(0, 0, 60, 80, QColor(120, 0, 0));   // dark red: black
        ASSERT_TRUE(picture.save(m_inst.path(QString("in/") + name)));
    }
    f->tabMain->setCurrentIndex(3);
    f->txtFilesDir->setText(m_inst.path("in"));
    ASSERT_EQ(f->lstFiles->count(), 3);
    f->cmdSelectAll->click();
    f->tabMain->setCurrentIndex(0);
    ASSERT_EQ(f->PageCount, 3);
    EXPECT_EQ(f->OriginalFiles.size(), 3);
    img::ImageDocument work;
    ASSERT_TRUE(work.open(f->TempFile).ok());
    for (int page = 0; page < 3; ++page) {
        ASSERT_TRUE(work.setPageNumber(page).ok());
        EXPECT_EQ(work.imageColors(), 2);
        EXPECT_EQ(work.image().pixelColor(10, 40), QColor(Qt::black)) << page;
        EXPECT_EQ(work.image().pixelColor(100, 40), QColor(Qt::white)) << page;
    }
}

TEST_F(BatchTest, AnIntakeWhileOneRunsIsRefusedAndTheFirstCompletes)
{
    batch::frmBatch* f = open();
    const QString a = writeTiff("a.tif", 3), b = writeTiff("b.tif", 2), late = writeTiff("late.tif", 4);
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    bool wasRunning = false;
    QTimer::singleShot(0, f, [&] {
        wasRunning = f->intakeRunning();
        f->LoadFilesFromOLE(dropList({late}), false);
    });
    f->LoadFilesFromOLE(dropList({a, b}), false);
    EXPECT_TRUE(wasRunning);
    EXPECT_EQ(boxes.onlyText(), "Pages are still being loaded into the batch. Try again when they are all in.");
    EXPECT_EQ(f->PageCount, 5);
    EXPECT_EQ(f->OriginalFiles, (QStringList{a, b}));

    // While the pile is being indexed, a drop is refused and changes nothing.
    boxes.queue(ui::vbOK);
    f->LoadFilesFromOLE(dropList({late}), false);
    EXPECT_EQ(boxes.seen().last().text, "Hit Cancel to reread or scan");
    EXPECT_EQ(f->PageCount, 5);
}

TEST_F(BatchTest, APileTooLargeForTheWorkFileIsRefusedBeforeAnythingIsCopied)
{
    batch::frmBatch* f = open();
    const QString big = writeTiff("big.tif", 3);
    f->LoadFilesFromOLE(dropList({big}), false);
    ASSERT_EQ(f->PageCount, 3);
    f->ImagesAdded = true;
    ScriptedPrompter boxes;
    f->cmdCancel_Click();

    QStringList many;
    for (int i = 0; i < batch::kMaxBatchPages / 3 + 1; ++i)
        many << big;
    boxes.queue(ui::vbOK);
    f->LoadFilesFromOLE(dropList(many), false);
    EXPECT_EQ(boxes.seen().last().title, "Too Many Pages");
    EXPECT_EQ(f->PageCount, 0);
    EXPECT_FALSE(f->Indexing);
    img::ImageDocument work;
    ASSERT_TRUE(work.open(f->TempFile).ok());
    EXPECT_EQ(work.pageCount(), 3) << "the work file was left as it was";
}

TEST_F(BatchTest, ScannedPagesFromTheTestDeviceJoinTheDroppedPile)
{
    if (!useSaneTestDevice())
        GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
    scan::setScannerFactory({});   // the real scanner layer
    setInfo("Device", "test:0");
    batch::frmBatch* f = open();
    ASSERT_TRUE(f->tabMain->isTabEnabled(2));
    f->tabMain->setCurrentIndex(2);
    {
        ScanChkAnswerer answers;
        answers.queueAnswer(7);
        f->cmdScan_Click();
    }
    EXPECT_FALSE(f->Indexing);
    const QString a = writeTiff("a.tif", 3);
    f->LoadFilesFromOLE(dropList({a}), false);
    ASSERT_EQ(f->PageCount, 4);
    EXPECT_EQ(f->OriginalFiles, QStringList{a});
    // The scanned page comes first; the dropped pages follow it.
    img::ImageDocument work;
    ASSERT_TRUE(work.open(f->TempFile).ok());
    EXPECT_GT(work.width(), 1000);
    ASSERT_TRUE(work.setPageNumber(1).ok());
    EXPECT_EQ(work.image().size(), QSize(200, 300));
}

TEST_F(BatchTest, DroppedMailAttachmentsAreCopiedThenDeletedAndAreNoOriginals)
{
    setInfo("DeletePrompt", "True");
    batch::frmBatch* f = open();
    const QByteArray tiff = Installation::readFile(writeTiff("mail.tif", 2));
    QMimeData mail;
    QByteArray descriptor(4 + 592, '\0');
    descriptor[0] = 1;
    const QString name = "report.tif";
    for (int i = 0; i < name.size(); ++i)
        descriptor[4 + 72 + 2 * i] = name[i].toLatin1();
    mail.setData(mdlViewScan::MimeDropData::MimeType("FileGroupDescriptorW"), descriptor);
    mail.setData(mdlViewScan::MimeDropData::MimeType("FileContents"), tiff);
    QDropEvent drop(QPoint(10, 10), Qt::CopyAction, &mail, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent entering(QPoint(10, 10), Qt::CopyAction, &mail, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f, &entering);
    QApplication::sendEvent(f, &drop);
    ASSERT_EQ(f->PageCount, 2);
    EXPECT_TRUE(f->OriginalFiles.isEmpty());
    QStringList left;
    for (QDirIterator it(g.TempDir, {"report.tif"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(" ").toStdString();

    enter(f, "H1", "P1", "PO1");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // the summary; no question about originals
    f->cmdAdd_Click();
    EXPECT_EQ(boxes.seen().size(), 1);
}

// The work file goes when the window closes: its pages are stored or given up by then.
TEST_F(BatchTest, TheWorkFileGoesWithTheWindow)
{
    batch::frmBatch* f = open();
    f->LoadFilesFromOLE(dropList({writeTiff("a.tif", 2)}), false);
    ASSERT_EQ(f->PageCount, 2);
    // a work file of this process: main programs that share the temporary folder never share it
    const QString work = f->TempFile;
    ASSERT_TRUE(QFile::exists(work));
    EXPECT_EQ(sys::workFileMadeFor(QFileInfo(work).fileName()), "TempBatch.tif") << work.toStdString();
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // "You have not added the images yet! Is this OK?"
    EXPECT_TRUE(f->close());
    EXPECT_FALSE(QFile::exists(work));
    EXPECT_TRUE(QFile::exists(m_inst.path("in/a.tif")));
}

// A file of the pile that a share user replaced with a link to a private file of the user who
// loads it: nothing of the private file comes into the batch, whatever its kind, and the box
// names the link.
TEST_F(BatchTest, AFileOfThePileThatIsALinkOfAnotherUserIsRefusedAndNothingOfItIsRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    batch::frmBatch* f = open();
    QDir().mkpath(m_inst.path("home"));
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(m_inst.path("home/secret.png")));
    ASSERT_TRUE(QFile::rename(writeTiff("secret.tif", 2), m_inst.path("home/secret.tif")));
    for (const char* secret : {"secret.tif", "secret.png"}) {
        SCOPED_TRACE(secret);
        const QString link = m_inst.path("in/a") + QString(secret).mid(6);
        ::chmod(QFile::encodeName(m_inst.path("home/") + secret).constData(), 0600);
        ASSERT_TRUE(QFile::link(m_inst.path("home/") + secret, link));
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        f->LoadFilesFromOLE(dropList({link}), false);
        EXPECT_EQ(f->PageCount, 0);
        EXPECT_TRUE(f->OriginalFiles.isEmpty());
        ASSERT_EQ(boxes.seen().size(), 2);   // the file named, then the count left out
        EXPECT_TRUE(boxes.seen()[0].text.contains("symbolic link of another user")) << boxes.seen()[0].text.toStdString();
        EXPECT_EQ(boxes.seen()[1].text, "1 of 1 files cannot be read and were left out; 0 loaded.");
    }
}

// Reading files of many pages (PDFs another program wrote, each page drawn) shows its progress and
// takes Cancel: the read stops before the next file, and the files read so far stay whole.
TEST_F(BatchTest, ReadingFilesShowsItsProgressAndCancelStopsBeforeTheNextFile)
{
    batch::frmBatch* f = open();
    constexpr int kFiles = 12, kPages = 3;
    writeReports(m_inst.path("in"), kFiles, kPages);
    f->tabMain->setCurrentIndex(3);
    f->txtFilesDir->setText(m_inst.path("in"));
    ASSERT_EQ(f->lstFiles->count(), kFiles);
    QTest::mouseClick(f->cmdSelectAll, Qt::LeftButton);

    // Once the first file is in, the user presses Cancel in the progress window.
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, f, [&] {
        for (QProgressDialog* d : f->findChildren<QProgressDialog*>()) {
            if (!d->isVisible() || d->labelText() != "Reading the files..." || d->value() < kPages)
                continue;
            shown = d->labelText();
            poll.stop();
            QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
        }
    });
    poll.start(20);
    QTest::mouseClick(f->tabMain->tabBar(), Qt::LeftButton, {}, f->tabMain->tabBar()->tabRect(0).center());
    poll.stop();

    EXPECT_EQ(shown, QString("Reading the files..."));
    ASSERT_GE(f->PageCount, kPages);
    EXPECT_LT(f->PageCount, kFiles * kPages);
    EXPECT_EQ(f->PageCount % kPages, 0) << "a file read in part";
    EXPECT_EQ(f->OriginalFiles.size(), f->PageCount / kPages);
    for (int i = 0; i < f->OriginalFiles.size(); ++i)
        EXPECT_EQ(f->OriginalFiles[i], m_inst.path(QString("in/report%1.pdf").arg(i, 2, 10, QChar('0'))));
}

// Cancel while the pages of the files are counted reads nothing and takes nothing away: the
// Read tab stays with its list as ticked, and no box says that nothing was selected.
TEST_F(BatchTest, CancelWhileCountingKeepsTheTickedListAndSaysNothingFalse)
{
    batch::frmBatch* f = open();
    constexpr int kFiles = 99;
    writeReports(m_inst.path("in"), kFiles, 1);
    f->tabMain->setCurrentIndex(3);
    f->txtFilesDir->setText(m_inst.path("in"));
    ASSERT_EQ(f->lstFiles->count(), kFiles);
    QTest::mouseClick(f->cmdSelectAll, Qt::LeftButton);
    ScriptedPrompter boxes;
    {
        CancelWhenShown cancel(f, "Counting the pages of the files...");
        QTest::mouseClick(f->tabMain->tabBar(), Qt::LeftButton, {}, f->tabMain->tabBar()->tabRect(0).center());
        ASSERT_TRUE(cancel.pressed) << "the count ended before its progress showed";
    }
    EXPECT_TRUE(boxes.seen().isEmpty()) << ui::describe(boxes.seen().value(0)).toStdString();
    EXPECT_EQ(f->PageCount, 0);
    EXPECT_EQ(f->tabMain->currentIndex(), 3);
    ASSERT_EQ(f->lstFiles->count(), kFiles);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(f->lstFiles->item(i)->checkState(), Qt::Checked);
}

// A load of files among which some cannot be read whole (a damaged TIFF first, in the middle and
// last, a damaged PDF): each damaged one is named and left out, the others are offered to index,
// and the end says how many were left out.
TEST_F(BatchTest, DamagedFilesAreNamedAndLeftOutAndTheOthersLoad)
{
    batch::frmBatch* f = open();
    const auto damagedFile = [this](const QString& name, damaged::Fault fault) {
        const QString path = m_inst.path("in/" + name);
        QString why;
        EXPECT_TRUE(damaged::write(fault, path, &why)) << why.toStdString();
        return path;
    };
    const QString first = damagedFile("first.tif", damaged::Fault::GreyLzwStripCut);
    const QString a = writeTiff("a.tif", 2), b = writeTiff("b.tif", 1);
    const QString middle = damagedFile("middle.tif", damaged::Fault::TiffLinkPastEnd);
    const QString c = writeTiff("c.tif", 3);
    const QString pdf = damagedFile("report.pdf", damaged::Fault::PdfJpegRandom);
    const QString d = writeTiff("d.tif", 1), e = writeTiff("e.tif", 2);
    const QString last = damagedFile("last.tif", damaged::Fault::ColourStripRandom);
    // A PDF cut in half, which no reader opens: its reason names it, not the descriptor it was read by.
    const QString half = m_inst.path("in/half.pdf");
    QString why;
    ASSERT_TRUE(damaged::writeSound(damaged::Fault::PdfJpegRandom, half, &why)) << why.toStdString();
    ASSERT_TRUE(QFile::resize(half, QFileInfo(half).size() / 2));
    const QStringList all{first, a, b, middle, c, pdf, d, e, last, half};
    ScriptedPrompter boxes;
    for (int i = 0; i < 6; ++i)
        boxes.queue(ui::vbOK);
    f->LoadFilesFromOLE(dropList(all), false);
    ASSERT_EQ(boxes.seen().size(), 6);
    const QStringList damagedOnes{first, middle, pdf, last, half};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(boxes.seen()[i].title, "Damaged File");
        EXPECT_TRUE(boxes.seen()[i].text.startsWith("File " + damagedOnes[i] + " cannot be read"))
            << boxes.seen()[i].text.toStdString();
        EXPECT_FALSE(boxes.seen()[i].text.contains("Error Number")) << boxes.seen()[i].text.toStdString();
        EXPECT_FALSE(boxes.seen()[i].text.contains("/proc/")) << boxes.seen()[i].text.toStdString();
    }
    EXPECT_EQ(boxes.seen()[5].text, "5 of 10 files cannot be read and were left out; 5 loaded.");
    EXPECT_EQ(f->PageCount, 9);
    EXPECT_EQ(f->OriginalFiles, (QStringList{a, b, c, d, e}));
    EXPECT_TRUE(f->Indexing);
}

// Scanned pages that wait in the pile and cannot be read now: a load that was to keep them stops
// with a box naming the pile, which stays byte for byte, and so does a move to the Index tab.
TEST_F(BatchTest, APileThatCannotBeReadIsNeitherReplacedNorIndexed)
{
    for (const damaged::Fault fault : {damaged::Fault::Zeros, damaged::Fault::Text}) {
        const char* name = damaged::kindOf(fault).name;
        batch::frmBatch* f = open();
        f->tabMain->setCurrentIndex(2);
        QImage page(200, 300, QImage::Format_Mono);
        page.fill(0);
        twn()->queuePass({scan::ScriptedSource::Item::page(page), scan::ScriptedSource::Item::page(page)});
        {
            ScanChkAnswerer answers;
            answers.queueAnswer(7);
            f->cmdScan_Click();
        }
        ASSERT_TRUE(QFileInfo(f->TempFile).isFile()) << name;
        ASSERT_TRUE(damaged::write(fault, f->TempFile)) << name;
        const QByteArray pile = Installation::readFile(f->TempFile);

        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->LoadFilesFromOLE(dropList({writeTiff("a.tif", 2)}), false);
        ASSERT_EQ(boxes.seen().size(), 1) << name;
        EXPECT_EQ(boxes.seen()[0].title, "Pages Not Loaded") << name;
        EXPECT_TRUE(boxes.seen()[0].text.startsWith("The pages loaded before (" + f->TempFile + ") cannot be read: "))
            << boxes.seen()[0].text.toStdString();
        EXPECT_EQ(Installation::readFile(f->TempFile), pile) << name;
        EXPECT_EQ(f->PageCount, 0) << name;
        EXPECT_FALSE(f->Indexing) << name;

        boxes.queue(ui::vbOK);
        f->tabMain->setCurrentIndex(0);
        ASSERT_EQ(boxes.seen().size(), 2) << name;
        EXPECT_EQ(boxes.seen()[1].title, "Pages Not Loaded") << name;
        EXPECT_EQ(Installation::readFile(f->TempFile), pile) << name;
        EXPECT_FALSE(f->Indexing) << name;
        delete f;
    }
}
