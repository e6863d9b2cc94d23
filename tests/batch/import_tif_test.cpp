// The Import From Images window: numbers from the file names, index fields and pairs from the
// files, size codes from the first page, files passed over and counted, a taken number.

#include "import_fixture.h"
#include "batch/frm_import_tif.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Each test puts images with known index fields into one folder, runs the import window over it,
// and then compares the Images and Info rows, the files in the data folder and the window's status
// line with what those files should give. runImport fills in the window from m_data at the moment
// it is called, so a test that changes m_data or m_images must do so before that call. Boxes are
// answered by a ScriptedPrompter, which has to exist before the import starts. The helpers that
// read the tables run inside the same test, on whichever database engine the parameter selects.
class ImportTifTest : public ImportTest {
protected:
    // A file in the folder of images, with its time of last change set.
    void image(const QString& name, const QStringList& fields, double inches = 11, double dpi = 200)
    {
        const QString path = m_images + "/" + name;
        // The length in pixels is rounded to the nearest whole number, so a product that falls
        // just under it is not cut: 11.2 inches at 200 dpi gives 2240.
        MakeDocument(path, 2, int(inches * dpi + 0.5), dpi, fields);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The time is set after the document is written, because writing would move it to now.
        // ReadWrite opens the file without emptying it.
        ASSERT_TRUE(f.setFileTime(m_fileTime, QFileDevice::FileModificationTime));
    }
    QPointer<frmImportTif> runImport(const QString& folder, bool pdf = false)
    {
        // The window has no parent and is still alive on return, so a test can read its status.
        // The QPointer turns null if the window is deleted.
        QPointer<frmImportTif> w = new frmImportTif();
        w->txtImportDir->setText(folder);
        w->txtDataDir->setText(m_data);
        (pdf ? w->optPdf : w->optTif)->setChecked(true);
        // The tests read rows and status as soon as this click returns, so they rely on the import
        // running to its end inside it.
        QTest::mouseClick(w->cmdImport, Qt::LeftButton);
        return w;
    }
    // "number size type" of every Images row.
    QStringList images()
    {
        QStringList out;
        for (const QVariantList& r : rows("SELECT [Image #], [Size], [Type], [Path], [Entry Date] FROM [Images] "
                                          "ORDER BY [Image #]")) {
            out << QString("%1 '%2' %3").arg(r[0].toInt()).arg(r[1].toString(), r[2].toString());
            // Path and entry date are checked here for every row, so this helper suits only tests
            // whose Images rows all come from the import; a row added with another folder would
            // fail it.
            EXPECT_EQ(r[3].toString(), m_data);
            EXPECT_EQ(r[4].toDateTime(), m_fileTime);
        }
        return out;
    }
    QStringList entries(int number)
    {
        QStringList out;
        // Sorting by P/O before heat fixes the order the expected lists use: all pairs of one
        // order number, then those of the next.
        for (const QVariantList& r : rows("SELECT [Heat #], [Part #], [P/O #] FROM [Info] WHERE [Image #] = ? "
                                          "ORDER BY [P/O #], [Heat #]", {number}))
            out << r[0].toString() + "/" + r[1].toString() + "/" + r[2].toString();
        return out;
    }

    // A fixed time in the past cannot be mistaken for the time of the run, so a matching entry
    // date must come from the file.
    const QDateTime m_fileTime{QDate(2015, 3, 4), QTime(16, 5, 9)};
};

TEST_P(ImportTifTest, TaggedFilesGetTheirNumbersPairsAndSizeCodes)
{
    image("TR000011.TIF", {"H11", "P11", "PO11", "V", "M"}, 11);
    // Three heats with one part: the part is repeated for each heat, giving three rows. The empty
    // P/O is stored as a single space.
    image("scan12.tif", {"H1 H2 H3", "P12", "", "V", ""}, 11.2);
    // Heats and parts pair by position, and each pair is repeated for each P/O: 2 pairs times 2
    // orders make 4 rows. The page has 3510 pixel rows, 11.7 inches at its own 300 dpi but 17.55
    // if read at 200, so code 'A' depends on the file's resolution being used.
    image("doc13.TIF", {"H1 H2", "P1 P2", "A B", "V", "M"}, 11.7, 300);
    // 13.9 and the 14 of the next file lie on either side of the step from 'A' to 'G'; 11 and 11.2
    // above do the same for the step from blank to 'A'.
    image("14.TIF", {"H14", "P14", "PO", "V", "M"}, 13.9);
    image("TR000015.TIF", {"H15", "P15", "PO", "V", "M"}, 14);
    image("TR000016.TIF", {});                                 // no index fields
    image("noNumber.TIF", {"H", "P", "PO", "V", "M"});        // no number
    image("TR000017.TIF", {"H17", "P1 P2", "PO", "V", "M"});   // fewer heats than parts
    image("TR000000.TIF", {"H", "P", "PO", "V", "M"});        // number 0
    MakeDocument(m_images + "/OR000011.TIF");   // copied beside its document, and itself passed over (no fields)
    ScriptedPrompter boxes;
    QPointer<frmImportTif> w = runImport(m_images);
    EXPECT_TRUE(boxes.seen().isEmpty());
    EXPECT_EQ(images(), QStringList({"11 ' ' 4", "12 'A' 4", "13 'A' 4", "14 'A' 4", "15 'G' 4"}));
    EXPECT_EQ(entries(11), QStringList({"H11/P11/PO11"}));
    EXPECT_EQ(entries(12), QStringList({"H1/P12/ ", "H2/P12/ ", "H3/P12/ "}));
    EXPECT_EQ(entries(13), QStringList({"H1/P1/A", "H2/P2/A", "H1/P1/B", "H2/P2/B"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] IN (0, 16, 17)"), 0);
    EXPECT_EQ(Bytes(m_data + "/TR000012.TIF"), Bytes(m_images + "/scan12.tif"));
    EXPECT_EQ(Bytes(m_data + "/OR000011.TIF"), Bytes(m_images + "/OR000011.TIF"));
    EXPECT_FALSE(QFile::exists(m_data + "/TR000016.TIF"));
    // Ten files were in the folder: 11 to 15 are imported; 16, 17, 0, the one without a number and
    // the OR file make the five passed over.
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 5 imported, 5 passed over, 0 skipped, 0 failed");
    EXPECT_EQ(w->cmdCancel->text(), "&End");
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ImportTifDir"), m_images);
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "ImportType"), "tif");
}

TEST_P(ImportTifTest, PdfFilesOnlyWithThePdfOption)
{
    image("TR000021.PDF", {"H21", "P21", "PO", "V", "M"}, 11);
    image("TR000022.pdf", {"H22", "P22", "PO", "V", "M"}, 14);
    image("TR000023.TIF", {"H23", "P23", "PO", "V", "M"}, 11);
    ScriptedPrompter boxes;
    QPointer<frmImportTif> w = runImport(m_images, true);
    EXPECT_EQ(images(), QStringList({"21 ' ' P", "22 'G' P"}));
    EXPECT_EQ(entries(22), QStringList({"H22/P22/PO"}));
    // The source has a lower-case extension, but the stored name has it in upper case.
    EXPECT_TRUE(QFile::exists(m_data + "/TR000022.PDF"));
    delete w.data();
    // A newly built window starts with the option and folder of the last run, so both choices
    // outlive the window that made them.
    frmImportTif again;
    EXPECT_TRUE(again.optPdf->isChecked());
    EXPECT_EQ(again.txtImportDir->text(), m_images);
}

TEST_P(ImportTifTest, ATakenNumberLeavesNoStrayRowsAndAFileWithoutItsRowIsReplaced)
{
    // Number 31 is taken by a row that points to another folder and has no Info rows, so any Info
    // row found for 31 later would be a stray of this import.
    addImage(31, "/elsewhere");
    image("TR000031.TIF", {"H31", "P31", "PO", "V", "M"});
    image("TR000032.TIF", {"H32", "P32", "PO", "V", "M"});
    image("TR000033.TIF", {"H33", "P33", "PO", "V", "M"});
    WriteBytes(m_data + "/TR000032.TIF", "left by a killed run");   // no row points to it
    ScriptedPrompter boxes;
    // Retry passes over this one file and the run goes on with 32 and 33.
    boxes.queue(ui::vbRetry);
    QPointer<frmImportTif> w = runImport(m_images);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("Warning: Information for image number 31 could not be added because:\r"
                                                "  Image number 31 is already on file."));
    // What this window can do about it: it has no box that changes image numbers.
    EXPECT_TRUE(boxes.seen()[0].text.endsWith("  'ABORT' to stop. Each file keeps the image number of its name: a file "
                                              "whose number is\r  already on file is skipped."))
        << boxes.seen()[0].text.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info] WHERE [Image #] = 31"), 0);
    EXPECT_FALSE(QFile::exists(m_data + "/TR000031.TIF"));
    EXPECT_EQ(Bytes(m_data + "/TR000032.TIF"), Bytes(m_images + "/TR000032.TIF"));
    EXPECT_EQ(entries(32), QStringList({"H32/P32/PO"}));
    EXPECT_EQ(entries(33), QStringList({"H33/P33/PO"}));
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 2 imported, 0 passed over, 1 skipped, 0 failed");
}

TEST_P(ImportTifTest, TheDataFolderItselfIsNotCopiedOver)
{
    m_images = m_data;
    image("TR000041.TIF", {"H41", "P41", "PO", "V", "M"});
    const QByteArray before = Bytes(m_data + "/TR000041.TIF");
    ScriptedPrompter boxes;
    // The data folder is named by a second spelling, through its parent, so comparing the two
    // paths as text would not show that they are the same. Copying a file onto itself could
    // destroy it, hence the comparison of bytes below.
    QPointer<frmImportTif> w = runImport(m_data + "/../data");
    EXPECT_EQ(entries(41), QStringList({"H41/P41/PO"}));
    EXPECT_EQ(Bytes(m_data + "/TR000041.TIF"), before);
    // One file means that no working copy was left beside the document either.
    EXPECT_EQ(QDir(m_data).entryList(QDir::Files).size(), 1);
}

// Into a data folder no workstation kept documents in before: listed for the site first, so a
// second workstation of the site opens each document.
TEST_P(ImportTifTest, ANewDataFolderIsListedForTheSite)
{
    image("TR000061.TIF", {"H61", "P61", "PO", "V", "M"});
    image("TR000062.TIF", {"H62", "P62", "PO", "V", "M"});
    // Replaced after the images are written and before runImport reads it, so the import goes to
    // the new folder.
    m_data = newFolder("tif");
    ScriptedPrompter boxes;
    QPointer<frmImportTif> w = runImport(m_images);
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 2 imported, 0 passed over, 0 skipped, 0 failed");
    expectFoundBySecondInstallation({61, 62});
}

TEST_P(ImportTifTest, AFileThatCannotBeOpenedIsShownAndTheRunEndsWithItsCount)
{
    image("TR000051.TIF", {"H51", "P51", "PO", "V", "M"});
    WriteBytes(m_images + "/TR000052.TIF", "not an image");
    image("TR000053.TIF", {"H53", "P53", "PO", "V", "M"});
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    QPointer<frmImportTif> w = runImport(m_images);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: cmdImport_Click"));
    // The unreadable file ends the run: 51 was stored before it, 53 is never reached, and 52
    // itself appears in none of the four counts.
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 0 passed over, 0 skipped, 0 failed");
    // After the error the window must be ready for another run, not left marked as busy.
    EXPECT_FALSE(w->Busy);
    EXPECT_TRUE(w->cmdImport->isEnabled());
    EXPECT_EQ(entries(51), QStringList({"H51/P51/PO"}));
}

// A folder without images to import leaves the data folder as it is, even the copy a killed
// writer left there (the next run that stores a document removes it).
TEST_P(ImportTifTest, AFolderWithoutImagesTouchesNothing)
{
    const QString goneCopy = ChildProcess::goneWritersCopy("TR000061.TIF");
    WriteBytes(m_data + "/" + goneCopy, "left by a killed writer");
    ScriptedPrompter boxes;
    // The folder of images is still empty here, so this run finds nothing to store.
    delete runImport(m_images).data();
    EXPECT_EQ(QDir(m_data).entryList(QDir::Files | QDir::Hidden), QStringList{goneCopy});
    image("TR000061.TIF", {"H61", "P61", "PO", "V", "M"});
    delete runImport(m_images).data();
    // Storing one document clears away the abandoned copy. Hidden files are listed too, so one
    // left under a hidden name would be noticed.
    EXPECT_EQ(QDir(m_data).entryList(QDir::Files | QDir::Hidden), QStringList{"TR000061.TIF"});
}

// TEST_P only defines the cases; they run once the suite is instantiated with parameters.
QUORVA_BOTH_ENGINES(ImportTifTest);

} // namespace
