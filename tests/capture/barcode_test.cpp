// The barcoded documents window: reading separator sheets, listing a stack, browsing and editing
// rows, scanning with the first-page rule, storing and linking the rows, and its settings.
#include "platform/sys/work_files.h"
#include "capture/frm_barcode.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/run_error.h"
#include "common/settings_file.h"
#include "platform/barcode/barcode_reader.h"
#include "platform/image/image_document.h"
#include "platform/scan/sane_source.h"
#include "platform/sys/modules.h"
#include "tests/capture/barcode_sheets.h"
#include "tests/capture/scan_entry_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QTest>

using capture::frmBarcode;

namespace {

// The window's own work file in the temporary folder, in Quorva's work-file form.
bool isOwnWorkFile(const QString& path)
{
    // Both folders are made absolute before they are compared, so a temporary folder set as a
    // relative path still matches.
    return QFileInfo(path).absolutePath() == QFileInfo(g.TempDir).absoluteFilePath()
           && QFileInfo(path).fileName().startsWith(sys::workFilePrefix("TempBarcode.tif", 40)) && path.endsWith(".tif");
}

class BarcodeTest : public ScanEntryTest {
protected:
    // The window goes before the base fixture is taken down, because it was built on the fixture's
    // frame. If the window is already gone, the pointer is null and the delete does nothing.
    void TearDown() override
    {
        delete bw.data();
        ScanEntryTest::TearDown();
    }

    frmBarcode* openBarcode()
    {
        // The pointer follows the latest window alone, so a test that opens a second one closes or
        // deletes the first beforehand.
        bw = new frmBarcode(frame);
        bw->show();
        return bw;
    }

    // A receiving-line program that logs its arguments, answers lookups with heat "H-<P/O>" and
    // part "P-<P/O>", knows no line of the P/O "BAD" and refuses to link the P/O "CLOSED".
    void installClientProgram()
    {
        // The script lies in the application folder, and the setting gives its bare name. arg()
        // replaces just the %1 of the log path; the %s marks are left for the shell's printf. That
        // printf also turns \351 into a single byte, the Windows-1252 e acute, so the answer is
        // not valid UTF-8. Exit code 2 means an unknown line and 3 a refused link.
        const QString program = QDir(g.AppPath).filePath("kzr-test");
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("#!/bin/sh\n"
                        "echo \"$*\" >> '%1'\n"
                        "case \"$1\" in\n"
                        "lookup) if [ \"$2\" = BAD ]; then echo 'no such line'; exit 2; fi\n"
                        "  printf 'PO=%s\\r\\nRcp=%s\\r\\nLn=%s\\r\\nTag=%s\\r\\nHeat=H-%s\\r\\nPart=P-%s\\r\\n"
                        "Vendor=Acme\\r\\nMfg=Mill \\351\\r\\n' \"$2\" \"$3\" \"$4\" \"$5\" \"$2\" \"$2\" ;;\n"
                        "link) if [ \"$2\" = CLOSED ]; then echo 'line is closed'; exit 3; fi ;;\n"
                        "esac\n")
                    .arg(clientLog())
                    .toUtf8());
        // The file must be closed before it is run: this writes out its buffer, and Linux refuses
        // to execute a file that is still open for writing.
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        mdlCommon::PutIni(g.IniFile, "Data", "KZRClient", "kzr-test");
    }
    QString clientLog() const { return m_inst.path("kzr.log"); }
    QStringList clientCalls() const
    {
        // A log that does not exist means the program has not run yet, and gives an empty list.
        // Each entry is one call with its arguments separated by blanks.
        QFile f(clientLog());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Lists a stack file in the window as a drop would leave it.
    void list(frmBarcode* f, const QList<QImage>& pages)
    {
        // Each call uses the same path, so a second listing in a test replaces the stack of the
        // first. A failed ASSERT here leaves this helper only; the calling test goes on.
        const QString stack = m_inst.path("stack.tif");
        ASSERT_TRUE(writeStack(stack, pages));
        const_cast<QString&>(f->WorkFile()) = stack;   // as Read leaves it, without the file dialog
        f->LoadGrid();
    }

    QString cellText(int row, int col) const
    {
        // A cell that has no item reads as empty, so a comparison with "" does not tell a missing
        // item from a blank one.
        const QTableWidgetItem* item = bw->grdMain->item(row, col);
        return item ? item->text() : QString();
    }
    QList<int> pgs() const
    {
        // One number for each row of the grid, top to bottom. A blank cell counts as 0, as a row
        // without pages does.
        QList<int> result;
        for (int r = 0; r < bw->grdMain->rowCount(); ++r)
            result << cellText(r, frmBarcode::colPgs).toInt();
        return result;
    }
    // The page heights of a stored document (content pages are told apart by their height).
    static QList<int> pageMarks(const QString& path)
    {
        // Takes the 2200 base rows off each height, so contentPage(3) gives 3. A separator sheet
        // would give 0, which is how a separator stored by mistake shows up. A file that cannot be
        // opened gives an empty list.
        img::ImageDocument doc;
        QList<int> marks;
        if (!doc.open(path))
            return marks;
        for (int i = 0; i < doc.pageCount(); ++i) {
            // The page has to be selected first, since height() is that of the current page. Page
            // numbers count from 0.
            doc.setPageNumber(i);
            marks << doc.height() - 2200;
        }
        return marks;
    }

    // Becomes null by itself when the window is destroyed, whether by a test or by closing.
    QPointer<frmBarcode> bw;
};

} // namespace

TEST_F(BarcodeTest, AStackIsGroupedBehindItsSeparatorsAndBrowsedByRow)
{
    frmBarcode* f = openBarcode();
    // The separators are pages 0, 3 and 7 of the file. Two pages follow the first, three the
    // second and none the last, which still gets its row.
    list(f, {separatorSheet({"PO1", "1", "2", "3"}), contentPage(1), contentPage(2), separatorSheet({"PO2"}),
             contentPage(3), contentPage(4), contentPage(5), separatorSheet({"PO3", "8"})});
    EXPECT_EQ(pgs(), (QList<int>{2, 3, 0}));
    // No client is set up: the keys come back and nothing else.
    EXPECT_EQ(cellText(0, 0), "PO1");
    EXPECT_EQ(cellText(0, 3), "3");
    // This sheet has two values, so the second one is the receipt number, in column 1.
    EXPECT_EQ(cellText(2, 1), "8");
    EXPECT_EQ(cellText(0, frmBarcode::colHeat), "");
    EXPECT_TRUE(f->cmdUpdate->isEnabled());
    // The scroll bar covers the pages of the current row, its separator included: row 0 runs from
    // page 0 to page 2.
    EXPECT_EQ(f->hsbImages->minimum(), 0);
    EXPECT_EQ(f->hsbImages->maximum(), 2);

    // Row 1 has its separator on page 3 and its content on pages 4 to 6. The click shows the
    // separator first and moves both ends of the scroll bar. Page 5 is then contentPage(4), hence
    // the height of 2204 below.
    f->grdMain_Click(1, frmBarcode::colTag);
    EXPECT_EQ(f->imcMain->doc().pageNumber(), 3);
    EXPECT_EQ(f->hsbImages->minimum(), 3);
    EXPECT_EQ(f->hsbImages->maximum(), 6);
    f->hsbImages->setValue(5);
    EXPECT_EQ(f->imcMain->doc().pageNumber(), 5);
    EXPECT_EQ(f->imcMain->doc().height(), 2204);
}

TEST_F(BarcodeTest, ReadListsTheChosenFileAndADropListsACopyOfTheDroppedFiles)
{
    frmBarcode* f = openBarcode();
    const QString chosen = m_inst.path("chosen.tif");
    ASSERT_TRUE(writeStack(chosen, {separatorSheet({"R1"}), contentPage(1)}));
    ScriptedPrompter boxes;
    // The answer to the file dialog is queued before the click, because the click does not return
    // until the file is read and listed.
    boxes.queueText(chosen);
    f->cmdRead->click();
    EXPECT_EQ(f->WorkFile(), chosen);
    EXPECT_EQ(pgs(), (QList<int>{1}));
    EXPECT_TRUE(f->picDrag->isHidden());

    const QString dropped = m_inst.path("dropped.tif");
    ASSERT_TRUE(writeStack(dropped, {separatorSheet({"D1"}), contentPage(1), contentPage(2)}));
    QMimeData data;
    // The files are joined in the order of their URLs, so the row of R1 with one page comes before
    // the row of D1 with two.
    data.setUrls({QUrl::fromLocalFile(chosen), QUrl::fromLocalFile(dropped)});
    f->DropFiles(&data);
    EXPECT_TRUE(isOwnWorkFile(f->WorkFile())) << f->WorkFile().toStdString();
    EXPECT_EQ(pgs(), (QList<int>{1, 2}));
    EXPECT_EQ(cellText(1, 0), "D1");
    EXPECT_TRUE(QFile::exists(chosen) && QFile::exists(dropped));

    // Closing takes the window's own work file with it; a file that was read in stays.
    const QString work = f->WorkFile();
    ASSERT_TRUE(QFile::exists(work));
    f->close();
    EXPECT_FALSE(QFile::exists(work));
    f = openBarcode();
    boxes.queueText(chosen);
    f->cmdRead->click();
    EXPECT_EQ(f->WorkFile(), chosen);
    f->close();
    EXPECT_TRUE(QFile::exists(chosen) && QFile::exists(dropped));
}

// Attachments dragged out of a message stay while the window shows their copy, and go with it,
// together with the folder the drop intake saved them in.
TEST_F(BarcodeTest, DroppedMailAttachmentsGoWithTheWindow)
{
    const QString stack = m_inst.path("mail.tif");
    ASSERT_TRUE(writeStack(stack, {separatorSheet({"M1"}), contentPage(1)}));
    frmBarcode* f = openBarcode();
    QMimeData mail;
    offerAttachments(mail, {{"mail.tif", Installation::readFile(stack)}});
    f->DropFiles(&mail);
    EXPECT_EQ(cellText(0, 0), "M1");
    // The folder is listed afresh at each call, hidden folders included, so the same check serves
    // before and after the close. One folder must exist while the copy is shown, and none
    // afterwards.
    const auto folders = [] { return QDir(g.TempDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden); };
    EXPECT_EQ(folders().size(), 1);
    f->close();
    EXPECT_TRUE(folders().isEmpty()) << folders().join(' ').toStdString();
}

TEST_F(BarcodeTest, AFirstRowWithoutPagesOrAFileWithoutBarcodesLeavesUpdateDisabled)
{
    frmBarcode* f = openBarcode();
    // The first row decides whether Update is enabled. Here it has no pages, so the button stays
    // disabled although the second row has one.
    list(f, {separatorSheet({"PO1"}), separatorSheet({"PO2"}), contentPage(1)});
    EXPECT_EQ(pgs(), (QList<int>{0, 1}));
    EXPECT_FALSE(f->cmdUpdate->isEnabled());

    list(f, {contentPage(1), contentPage(2)});
    // An empty listing still keeps one blank row, so the row count is 1 and the test looks at the
    // cell's text.
    EXPECT_EQ(f->grdMain->rowCount(), 1);
    EXPECT_EQ(cellText(0, 0), "");
    EXPECT_FALSE(f->cmdUpdate->isEnabled());
}

TEST_F(BarcodeTest, WithTheDataFolderAsTemporaryFolderTheStoredDocumentsStay)
{
    // The first run's defaults make both folders AppPath + "DATA": the work file is then the
    // stored document itself and must outlive the storing.
    g.TempDir = g.DataDir;
    // With the client in place each row can be linked, so no message is expected and no answer is
    // queued.
    installClientProgram();
    frmBarcode* f = openBarcode();
    list(f, {separatorSheet({"PO1"}), contentPage(2), separatorSheet({"PO2"}), contentPage(4)});
    ScriptedPrompter boxes;
    f->cmdUpdate->click();
    for (int row : {0, 1}) {
        const qint32 number = f->StoredImage(row);
        ASSERT_NE(number, 0);
        // Each document holds its row's content page alone. The marks 2 and 4 also show that the
        // second row did not write over the first one's file.
        EXPECT_EQ(pageMarks(QDir(g.DataDir).filePath(mdlCommon::GetImageName(number))), (QList<int>{row == 0 ? 2 : 4}));
    }
}

TEST_F(BarcodeTest, UpdateStoresEachRowsPagesWithItsIndexAndLinksIt)
{
    installClientProgram();
    frmBarcode* f = openBarcode();
    // Pgs 2, 0, 1 and a row whose line refuses the link.
    list(f, {separatorSheet({"PO1", "5", "6", "7"}), contentPage(2), contentPage(3), separatorSheet({"PO2"}),
             separatorSheet({"PO3", "9"}), contentPage(6), separatorSheet({"CLOSED"}), contentPage(8)});
    ASSERT_EQ(pgs(), (QList<int>{2, 0, 1, 1}));
    EXPECT_EQ(cellText(0, frmBarcode::colHeat), "H-PO1");
    EXPECT_EQ(cellText(0, frmBarcode::colMfg), QString::fromUtf8("Mill \xc3\xa9"));   // Windows-1252
    ScriptedPrompter boxes;
    // One answer is enough: rows that could not be linked are gathered in a single message after
    // the storing.
    boxes.queue(ui::vbOK);   // the row that was not linked
    f->cmdUpdate->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Not Linked");
    // The separator carried the P/O alone, so the other three keys are shown as 0.
    EXPECT_TRUE(boxes.seen()[0].text.contains("P/O CLOSED, Rcp 0, Ln 0, Tag 0"));
    EXPECT_TRUE(boxes.seen()[0].text.contains("line is closed"));

    const qint32 first = f->StoredImage(0), third = f->StoredImage(2);
    ASSERT_NE(first, 0);
    ASSERT_NE(third, 0);
    // A row without pages gets no document, and its image number stays 0.
    EXPECT_EQ(f->StoredImage(1), 0);
    const QString firstPath = QDir(g.DataDir).filePath(mdlCommon::GetImageName(first));
    const QString thirdPath = QDir(g.DataDir).filePath(mdlCommon::GetImageName(third));
    // The separators are left out: the pages with marks 2 and 3 form one document, and the page
    // with mark 6 another.
    EXPECT_EQ(pageMarks(firstPath), (QList<int>{2, 3}));
    EXPECT_EQ(pageMarks(thirdPath), (QList<int>{6}));
    const QStringList index = {"H-PO1", "P-PO1", "PO1", "Acme", QString::fromUtf8("Mill \xc3\xa9")};
    const QList<QStringList> fields = pageFields(firstPath);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].mid(0, 4), index.mid(0, 4));
    // The index is written to the first page of a document; the second page has five empty fields.
    EXPECT_EQ(fields[1], QStringList(5));
    EXPECT_EQ(rows(QString("SELECT [Heat #], [Part #], [P/O #], [Vend Name] FROM Info WHERE [Image #] = %1").arg(first)),
              (QList<QVariantList>{{"H-PO1", "P-PO1", "PO1", "Acme"}}));
    // Rows 0, 2 and 3 were stored. A refused link does not take the stored document back, so
    // CLOSED counts as well.
    EXPECT_EQ(rows("SELECT * FROM Images").size(), 3);
    EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Info", "DPI"), "");   // nothing was scanned
    // The link calls come in row order, each with the P/O, receipt, line, tag and new image
    // number. The refused row was tried too, and had its image number by then.
    EXPECT_EQ(clientCalls().filter("link "),
              (QStringList{QString("link PO1 5 6 7 %1").arg(first), QString("link PO3 9 0 0 %1").arg(third),
                           QString("link CLOSED 0 0 0 %1").arg(f->StoredImage(3))}));
    EXPECT_EQ(clientCalls().filter("lookup ").first(), "lookup PO1 5 6 7");

    // A second Update stores nothing again.
    ScriptedPrompter again;
    // Rows that have an image number are passed over. This holds for the refused row as well: its
    // link is not tried again, and the count stays at 3.
    f->cmdUpdate->click();
    EXPECT_EQ(rows("SELECT * FROM Images").size(), 3);
    EXPECT_EQ(clientCalls().filter("link ").size(), 3);
}

// A line the order system does not give (or a client that cannot be run) leaves that row's
// fields empty, not those of the row before, and the listing goes on.
TEST_F(BarcodeTest, ALineWithoutAMatchLeavesItsFieldsEmptyAndTheListingGoesOn)
{
    installClientProgram();
    frmBarcode* f = openBarcode();
    ScriptedPrompter boxes;   // no box
    list(f, {separatorSheet({"PO1"}), contentPage(1), separatorSheet({"BAD"}), contentPage(2),
             separatorSheet({"PO3"}), contentPage(3)});
    ASSERT_EQ(f->grdMain->rowCount(), 3);
    EXPECT_EQ(pgs(), (QList<int>{1, 1, 1}));
    EXPECT_EQ(cellText(0, frmBarcode::colHeat), "H-PO1");
    // The P/O comes from the sheet itself and stays, although the lookup ended with exit code 2.
    EXPECT_EQ(cellText(1, 0), "BAD");
    for (int col : {frmBarcode::colHeat, frmBarcode::colPart, frmBarcode::colVend, frmBarcode::colMfg})
        EXPECT_EQ(cellText(1, col), "") << col;
    // The row after the failed one is looked up as usual, so one failure does not switch the
    // lookups off.
    EXPECT_EQ(cellText(2, frmBarcode::colHeat), "H-PO3");
    EXPECT_TRUE(f->cmdUpdate->isEnabled());

    // A client name that names no program: the rows are listed, their fields empty.
    delete f;
    mdlCommon::PutIni(g.IniFile, "Data", "KZRClient", "no-such-client");
    f = openBarcode();
    list(f, {separatorSheet({"PO1"}), contentPage(1)});
    ASSERT_EQ(f->grdMain->rowCount(), 1);
    EXPECT_EQ(cellText(0, 0), "PO1");
    EXPECT_EQ(cellText(0, frmBarcode::colHeat), "");
    EXPECT_TRUE(boxes.seen().isEmpty());
}

TEST_F(BarcodeTest, ARefusedRowStopsUpdateAfterTheRowsBeforeItAndTheNextUpdateGoesOnFromThere)
{
    frmBarcode* f = openBarcode();
    list(f, {separatorSheet({"PO1"}), contentPage(1), separatorSheet({"PO2"}), contentPage(2),
             separatorSheet({"PO3"}), contentPage(3)});
    for (int r = 0; r < 3; ++r) {
        // Without a client nothing fills the heat and part, so the test does. Row 1 is left
        // without a heat, which makes Update refuse it.
        f->grdMain->item(r, frmBarcode::colHeat)->setText(r == 1 ? "" : QString("H%1").arg(r));
        f->grdMain->item(r, frmBarcode::colPart)->setText(QString("P%1").arg(r));
    }
    {
        ScriptedPrompter boxes;
        // The answers are used in the order in which the messages appear: first the refusal of row
        // 1, then the report on row 0, which was stored before it.
        boxes.queue(ui::vbOK);   // ValidateInfo
        boxes.queue(ui::vbOK);   // the first row has no line to link to
        f->cmdUpdate->click();
        ASSERT_EQ(boxes.seen().size(), 2);
        EXPECT_EQ(boxes.seen()[0].text, "A Heat # must be entered!");
        EXPECT_EQ(boxes.seen()[1].title, "Not Linked");
    }
    EXPECT_NE(f->StoredImage(0), 0);
    EXPECT_EQ(f->StoredImage(1), 0);
    // Row 2 is complete but comes after the refused row, so it was not tried.
    EXPECT_EQ(f->StoredImage(2), 0);
    EXPECT_EQ(rows("SELECT * FROM Images").size(), 1);

    f->grdMain->item(1, frmBarcode::colHeat)->setText("H1");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // not linked: the two rows of this Update only
    f->cmdUpdate->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    // Rows 1 and 2 are named. Row 0 was stored and reported by the first Update and is not
    // repeated.
    EXPECT_EQ(boxes.seen()[0].text.count("P/O "), 2);
    EXPECT_EQ(rows("SELECT [Heat #] FROM Info ORDER BY [Image #]"), (QList<QVariantList>{{"H0"}, {"H1"}, {"H2"}}));
    // Going on from row 1 must not shift the pages: the last row still gets the page with mark 3.
    EXPECT_EQ(pageMarks(QDir(g.DataDir).filePath(mdlCommon::GetImageName(f->StoredImage(2)))), (QList<int>{3}));
}

TEST_F(BarcodeTest, AFileNotBeginningWithASeparatorStoresTheRightPages)
{
    frmBarcode* f = openBarcode();
    ScriptedPrompter boxes;
    // The answer is queued before the listing, because it is the listing that shows the message
    // about the pages in front.
    boxes.queue(ui::vbOK);
    list(f, {contentPage(1), contentPage(2), separatorSheet({"PO1"}), contentPage(3)});
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "No Barcodes");
    EXPECT_TRUE(boxes.seen()[0].text.startsWith("The first 2 page(s)"));
    // Separators are given as page numbers of the file, counted from 0. Two loose pages come
    // first, so the separator is page 2, and the storing must count from there to reach the page
    // with mark 3.
    EXPECT_EQ(f->SeparatorOf(0), 2);
    EXPECT_EQ(f->imcMain->doc().pageNumber(), 2);
    f->grdMain->item(0, frmBarcode::colHeat)->setText("H1");
    f->grdMain->item(0, frmBarcode::colPart)->setText("P1");
    boxes.queue(ui::vbOK);   // not linked
    f->cmdUpdate->click();
    EXPECT_EQ(pageMarks(QDir(g.DataDir).filePath(mdlCommon::GetImageName(f->StoredImage(0)))), (QList<int>{3}));
}

TEST_F(BarcodeTest, BarcodeAndLookedUpTextsAreStoredAsDataCutToTheColumns)
{
    frmBarcode* f = openBarcode();
    list(f, {separatorSheet({"PO'1;--"}), contentPage(1)});
    ASSERT_EQ(cellText(0, 0), "PO'1;--");
    const QString heat = "H');DELETE/**/FROM/**/Images;--" + QString(40, 'x');   // one word
    f->grdMain->item(0, frmBarcode::colHeat)->setText(heat);
    f->grdMain->item(0, frmBarcode::colPart)->setText("P1");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // not linked
    f->cmdUpdate->click();
    // The heat has 31 characters and 40 times x, 71 in all. Its first 50 are stored, so 19 of the
    // x remain, and the quotes arrive unchanged in both columns.
    EXPECT_EQ(rows("SELECT [Heat #], [P/O #] FROM Info"), (QList<QVariantList>{{heat.left(50), "PO'1;--"}}));
    // The one row just stored is still there, so the statement inside the heat was kept as text
    // and not run.
    EXPECT_EQ(rows("SELECT * FROM Images").size(), 1);
}

TEST_F(BarcodeTest, AFailingPageLeavesNoDocument)
{
    // The row is listed with two pages, on pages 1 and 2 of the file counted from 0. The file is
    // then rewritten with pages 0 and 1 alone, so storing gets through the first and fails at the
    // second.
    frmBarcode* f = openBarcode();
    list(f, {separatorSheet({"PO1"}), contentPage(1), contentPage(2)});
    f->grdMain->item(0, frmBarcode::colHeat)->setText("H1");
    f->grdMain->item(0, frmBarcode::colPart)->setText("P1");
    // The work file lost its last page after it was listed.
    ASSERT_TRUE(writeStack(f->WorkFile(), {separatorSheet({"PO1"}), contentPage(1)}));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    f->cmdUpdate->click();
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.contains("Procedure: SaveMTR"));
    // The message counts pages from 1, so the missing page 2 is named as page 3.
    EXPECT_TRUE(boxes.seen()[0].text.contains("Page 3 of"));
    EXPECT_EQ(f->StoredImage(0), 0);
    // Nothing may remain of the half-stored document: no image number, no row in either table and
    // no file in the data folder.
    EXPECT_TRUE(rows("SELECT * FROM Images").isEmpty());
    EXPECT_TRUE(rows("SELECT * FROM Info").isEmpty());
    EXPECT_TRUE(dataFiles().isEmpty());
}

// Without the barcode module every read and every scan says which module is missing, each time,
// lists nothing and blames no page; once the module is back, a read lists the stack.
TEST_F(BarcodeTest, EveryReadAndScanWithoutTheBarcodeModuleNamesTheModule)
{
    frmBarcode* f = openBarcode();
    const QString stack = m_inst.path("stack.tif");
    ASSERT_TRUE(writeStack(stack, {separatorSheet({"R1"}), contentPage(1)}));
    // Hiding the module is not tied to this window. The small guard object brings it back even
    // when an ASSERT leaves the test early, or later tests would run without it.
    sys::hideModule("quorva-zbar.so", true);
    struct Shown {
        ~Shown() { sys::hideModule("quorva-zbar.so", false); }
    } shown;
    ScriptedPrompter boxes;
    const auto missing = [&](qsizetype box) {
        // The index is checked first, so a message that did not appear gives false and not an
        // access beyond the list.
        return box < boxes.seen().size() && boxes.seen()[box].text.startsWith("The module quorva-zbar.so cannot be "
                                                                              "loaded, so barcodes cannot be read");
    };
    for (int read = 0; read < 2; ++read) {
        boxes.queueText(stack);
        boxes.queue(ui::vbOK);
        QTest::mouseClick(f->cmdRead, Qt::LeftButton);
        // Each read adds two entries, the file dialog and then the message, so the messages are at
        // 1 and 3.
        ASSERT_EQ(boxes.seen().size(), 2 * (read + 1));
        EXPECT_TRUE(missing(2 * read + 1)) << boxes.seen().last().text.toStdString();
        EXPECT_EQ(cellText(0, 0), "");
        EXPECT_FALSE(f->cmdUpdate->isEnabled());
    }

    twn()->queuePass({scan::ScriptedSource::Item::page(separatorSheet({"S1"}))});
    boxes.queue(ui::vbOK);
    QTest::mouseClick(f->cmdScan, Qt::LeftButton);
    // The scan adds just one entry, the fifth: the missing module is reported in place of the
    // request to load the scanner.
    ASSERT_EQ(boxes.seen().size(), 5);
    EXPECT_TRUE(missing(4)) << boxes.seen().last().text.toStdString();

    sys::hideModule("quorva-zbar.so", false);
    boxes.queueText(stack);
    QTest::mouseClick(f->cmdRead, Qt::LeftButton);
    // Only the file dialog is added this time, with no message after it.
    EXPECT_EQ(boxes.seen().size(), 6);
    EXPECT_EQ(cellText(0, 0), "R1");
    EXPECT_TRUE(f->cmdUpdate->isEnabled());
}

TEST_F(BarcodeTest, AScanKeepsThePagesFromTheFirstSeparatorOnAndAnEmptyScanClearsTheListing)
{
    frmBarcode* f = openBarcode();
    list(f, {separatorSheet({"OLD"}), contentPage(1)});
    ASSERT_TRUE(f->cmdUpdate->isEnabled());
    const QString readFile = f->WorkFile();

    // The first page has no barcodes and is refused, but the scan goes on. The listing then begins
    // at the separator, so one page is left behind it.
    twn()->queuePass({scan::ScriptedSource::Item::page(contentPage(1)),
                      scan::ScriptedSource::Item::page(separatorSheet({"NEW", "4"})),
                      scan::ScriptedSource::Item::page(contentPage(2))});
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);   // Prepare to Scan
    boxes.queue(ui::vbOK);   // the first page has no barcodes
    ScanChkAnswerer answerer;
    // Messages and answers are all queued before the click, which returns only when the whole scan
    // has ended.
    answerer.queueAnswer(7);
    f->cmdScan->click();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[0].text, "Put the Test Reports in the Scanner");
    EXPECT_EQ(boxes.seen()[1].text, "The first page must contain barcodes");
    EXPECT_EQ(boxes.seen()[1].title, "No Barcodes");
    EXPECT_TRUE(isOwnWorkFile(f->WorkFile())) << f->WorkFile().toStdString();
    // The scan went to the window's own work file, so the file listed before it was not
    // overwritten.
    EXPECT_TRUE(QFile::exists(readFile));
    EXPECT_EQ(pgs(), (QList<int>{1}));
    EXPECT_EQ(cellText(0, 0), "NEW");
    EXPECT_EQ(f->Dpi(), g.LowDPI);

    // Another scan replaces the work file that is listed and shown.
    twn()->queuePass({scan::ScriptedSource::Item::page(separatorSheet({"NEXT"})),
                      scan::ScriptedSource::Item::page(contentPage(3)),
                      scan::ScriptedSource::Item::page(contentPage(4))});
    boxes.queue(ui::vbOK);
    answerer.queueAnswer(7);
    f->cmdScan->click();
    // This scan begins with a separator, so the request to load the scanner is the only new
    // message.
    ASSERT_EQ(boxes.seen().size(), 3);
    EXPECT_EQ(pgs(), (QList<int>{2}));
    EXPECT_EQ(cellText(0, 0), "NEXT");

    // A scan that stores nothing leaves no listing behind.
    twn()->queuePass({});
    // An empty pass still asks for the reports first; the second answer is for the message that no
    // file was made. The rows of the scan before must then be gone.
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);   // The scan file was not created
    f->cmdScan->click();
    ASSERT_EQ(boxes.seen().size(), 5);
    EXPECT_EQ(boxes.seen()[4].text, "The scan file was not created");
    EXPECT_EQ(cellText(0, 0), "");
    EXPECT_FALSE(f->cmdUpdate->isEnabled());

    // A close while Scan Next Page waits ends the scan as Cancel does, and says nothing more.
    twn()->queuePass({scan::ScriptedSource::Item::page(separatorSheet({"LAST"}))});
    boxes.queue(ui::vbOK);
    answerer.queueCloseOf(f);
    f->cmdScan->click();
    // Only the opening request was added. Although a separator had been scanned, the ended scan
    // leaves the listing empty.
    EXPECT_EQ(boxes.seen().size(), 6);
    EXPECT_EQ(cellText(0, 0), "");
}

TEST_F(BarcodeTest, WithTheSaneTestDeviceAFirstPageWithoutBarcodesIsRefused)
{
    PrepareSaneTestDevice();
    if (!SaneTestDeviceInstalled())
        GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
    // From here the window scans through SANE itself and not the scripted scanner; the device set
    // below is the test backend's first one.
    scan::setScannerFactory([] { return std::make_unique<scan::SaneSource>(); });
    setInfo("Device", "test:0");
    frmBarcode* f = openBarcode();
    ScriptedPrompter boxes;
    // Three messages are expected in this order: the request to load the scanner, the refusal of
    // the first page, and the report that no file was created.
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);
    f->cmdScan->click();
    ASSERT_EQ(boxes.seen().size(), 3);
    EXPECT_EQ(boxes.seen()[1].text, "The first page must contain barcodes");
    EXPECT_EQ(boxes.seen()[1].title, "No Barcodes");
    EXPECT_EQ(boxes.seen()[1].style, ui::vbOKOnly | ui::vbCritical);
    EXPECT_EQ(boxes.seen()[2].text, "The scan file was not created");
    EXPECT_FALSE(QFile::exists(f->WorkFile()));
}

TEST_F(BarcodeTest, TheEditorMovesOnAsTheFocusReturnsToTheGrid)
{
    frmBarcode* f = openBarcode();
    list(f, {separatorSheet({"PO1"}), contentPage(1), separatorSheet({"PO2"}), contentPage(2)});
    f->activateWindow();
    // Focus events reach an active window only, and the editor stores its text when it loses the
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    // Clicking a cell opens the editor on it, and giving the focus back to the grid stores the
    // text and moves on. The events are processed at the end so that the move is done before the
    // caller looks at the current cell.
    const auto edit = [&](int row, int col, const QString& text) {
        f->grdMain->setCurrentCell(row, col);
        f->grdMain_Click(row, col);
        EXPECT_TRUE(f->txtGrid->isVisible());
        f->txtGrid->setText(text);
        f->grdMain->setFocus();
        QApplication::processEvents();
    };
    edit(0, frmBarcode::colHeat, "H9");
    EXPECT_EQ(cellText(0, frmBarcode::colHeat), "H9");
    EXPECT_EQ(f->grdMain->currentColumn(), frmBarcode::colPart);
    EXPECT_TRUE(f->txtGrid->isVisible());
    // The manufacturer is the last editable column, so the editor goes on to the heat of the next
    // row.
    edit(0, frmBarcode::colMfg, "M9");
    EXPECT_EQ(cellText(0, frmBarcode::colMfg), "M9");
    EXPECT_EQ(f->grdMain->currentRow(), 1);
    EXPECT_EQ(f->grdMain->currentColumn(), frmBarcode::colHeat);
    // In the last row there is nowhere further to go, so the editor stays open on the same cell.
    edit(1, frmBarcode::colMfg, "M8");
    EXPECT_EQ(f->grdMain->currentRow(), 1);
    EXPECT_EQ(f->grdMain->currentColumn(), frmBarcode::colMfg);
    EXPECT_TRUE(f->txtGrid->isVisible());
}

TEST_F(BarcodeTest, SettingsRoundTrip)
{
    // Letter is the fallback: an unknown letter such as X selects neither of the other sizes and
    // is written back as L.
    const struct {
        const char* stored;
        const char* written;
        bool legal, a4;
    } sizes[] = {{"L", "L", false, false}, {"G", "G", true, false}, {"A", "A", false, true}, {"X", "L", false, false}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.stored);
        mdlCommon::PutIni(g.IniFile, "Form", "BarcodePageSize", s.stored);
        mdlCommon::PutIni(g.IniFile, "Form", "BarcodeColWidth0", "150");
        mdlCommon::PutIni(g.IniFile, "Form", "BarcodeColWidth1", "900");
        frmBarcode* f = openBarcode();
        EXPECT_EQ(f->optLegal->isChecked(), s.legal);
        EXPECT_EQ(f->optA4->isChecked(), s.a4);
        // Widths are stored in twips, 15 to a pixel. The stored 150 is below the minimum of 600
        // and is raised to it, which gives 40 pixels; 900 gives 60.
        EXPECT_EQ(f->grdMain->columnWidth(0), 40);
        EXPECT_EQ(f->grdMain->columnWidth(1), 60);
        EXPECT_EQ(f->grdMain->columnWidth(8), 40);   // missing
        f->close();
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Form", "BarcodePageSize"), s.written);
        // The raised width is what gets saved, so the setting changes from 150 to 600 on closing.
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Form", "BarcodeColWidth0"), "600");
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Form", "BarcodeColWidth1"), "900");
        EXPECT_EQ(mdlCommon::GetIni(g.IniFile, "Form", "BarcodeWindowState"), "-1");
        // Lets events left over from the close run before the next round opens its window.
        QApplication::processEvents();
    }
}
