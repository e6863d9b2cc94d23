// Dropped files and mail attachments: the virtual-file reader on byte blobs, turning drops into
// dropped-file lists, saving attachments, and loading a list into one work file.
#include "capture/drop_intake.h"
#include "common/process_state.h"
#include "platform/image/image_document.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

using namespace mdlViewScan;

namespace {

// A drop's data as the reader asks for it; each contents stream starts where `startAt` says.
struct FakeDrop : DropDataObject {
    QMap<QString, QByteArray> formats;
    QMap<int, QByteArray> contents;
    // Lets a test hand over a stream that was already read in part or to its end.
    qint64 startAt = 0;

    std::optional<QByteArray> GetData(const QString& format) const override
    {
        // A format that is not offered gives nullopt, which the reader can tell from a format with
        // empty data.
        if (!formats.contains(format))
            return std::nullopt;
        return formats[format];
    }
    std::unique_ptr<QIODevice> FileContents(qint32 index) const override
    {
        // A null stream stands for contents the source refuses to deliver.
        if (!contents.contains(index))
            return nullptr;
        auto stream = std::make_unique<QBuffer>();
        stream->setData(contents[index]);
        stream->open(QIODevice::ReadOnly);
        // The seek needs the opened buffer. The offset is capped at the size, so a large startAt
        // leaves the stream at its end.
        stream->seek(std::min<qint64>(startAt, contents[index].size()));
        return stream;
    }
};

// Gives the number of the RunError that the call raises, or 0 if it returns normally. Another kind
// of exception is not caught here and fails the test.
int errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const RunError& e) {
        return e.number;
    }
    return 0;
}

// A document whose pages have these widths (TIF or PDF by the name).
void makeDocument(const QString& path, const QList<int>& widths)
{
    img::ImageDocument doc;
    for (int i = 0; i < widths.size(); ++i) {
        doc.setImage(monoPage(widths[i], 120, 200));
        // Append is off for the first page and on for the later ones, so the pages follow the
        // order of widths.
        doc.setAppendImage(i > 0);
        // A failed ASSERT leaves only this helper; the calling test runs on without the complete
        // document.
        ASSERT_TRUE(doc.saveAs(path));
    }
}

// A file that cannot be opened gives an empty list, so the caller's comparison fails instead of
// the helper. Page numbers count from 0.
QList<int> pageWidths(const QString& path)
{
    QList<int> widths;
    img::ImageDocument doc;
    if (!doc.open(path))
        return widths;
    for (int i = 0; i < doc.pageCount(); ++i) {
        doc.setPageNumber(i);
        widths << doc.width();
    }
    return widths;
}

class DropIntakeTest : public CaptureTest {
protected:
    DropIntakeTest()
    {
        // Work files and the folders for saved attachments go below this folder. Files that play
        // the user's own lie in "in", outside it, so a test can tell the two kinds apart.
        g.TempDir = m_inst.path("work");
        QDir().mkpath(g.TempDir);
        g.HighDPI = "200";
        QDir().mkpath(m_inst.path("in"));
    }
    // The content is a single "x", so a drop that accepts such a file has judged it by its name
    // and not by its bytes.
    QString file(const QString& name) { return m_inst.writeFile("in/" + name, "x"); }
};

} // namespace

TEST(DragDropAttachment, ReadsTheDescriptorsThatADropOffers)
{
    auto both = std::make_shared<FakeDrop>();
    both->formats["FileGroupDescriptor"] = descriptor({"ansi.pdf"}, false);
    both->formats["FileGroupDescriptorW"] = descriptor({"wide.pdf", "two.tif"}, true);
    DragDropAttachment dda(both);
    EXPECT_EQ(dda.Count(), 1) << "the ANSI descriptor comes first";
    EXPECT_EQ(dda.Filename(0), "ansi.pdf");

    auto wide = std::make_shared<FakeDrop>();
    wide->formats["FileGroupDescriptorW"] = descriptor({"a.pdf", "b.tif", QString::fromUtf8("Prüfbericht 7.pdf")}, true);
    // A new source replaces the descriptor read before: the count goes from 1 to 3 on the same
    // object.
    dda.setSource(wide);
    EXPECT_EQ(dda.Count(), 3);
    EXPECT_EQ(dda.Filename(2), QString::fromUtf8("Prüfbericht 7.pdf"));
    // Valid indexes run from 0 to Count() - 1, so with three names both 3 and -1 raise error 5.
    EXPECT_EQ(errorOf([&] { dda.Filename(3); }), 5);
    EXPECT_EQ(errorOf([&] { dda.Filename(-1); }), 5);

    auto none = std::make_shared<FakeDrop>();
    dda.setSource(none);
    EXPECT_EQ(dda.Count(), 0);
    // Without a descriptor, index 0 gives an empty name and not error 5, unlike an index past the
    // end of a real list.
    EXPECT_EQ(dda.Filename(0), "");

    // a descriptor that claims more than it holds, and a name without its end
    auto bad = std::make_shared<FakeDrop>();
    // The count field claims 1000 entries while the data holds one. Count() has to be limited by
    // the bytes present, or later indexes would read past the blob.
    QByteArray unended = descriptor({"x.pdf"}, false, 1000);
    // The name starts 72 bytes into the entry, after the 4-byte count, and is 260 bytes long.
    // Filling offsets 76 to 335 leaves no terminating zero, so Filename must stop at the field's
    // end and raise an error.
    memset(unended.data() + 4 + 72, 'a', 260);
    bad->formats["FileGroupDescriptor"] = unended;
    dda.setSource(bad);
    EXPECT_EQ(dda.Count(), 1);
    EXPECT_EQ(errorOf([&] { dda.Filename(0); }), 5);
}

TEST(DragDropAttachment, ContentsAreReadWholeWhereverTheStreamStands)
{
    auto drop = std::make_shared<FakeDrop>();
    // 9 header bytes and 70000 more make 70009, which is over 64 KiB, so one read of that size
    // would not fetch them whole.
    const QByteArray bytes = QByteArray("%PDF-1.4 ") + QByteArray(70000, 'z');
    drop->contents[0] = bytes;
    // The stream stands at its start, just behind the header, and at its end. Attachment has to go
    // back to the beginning: read from where it stands, the last case would give nothing.
    for (qint64 start : {qint64(0), qint64(9), bytes.size()}) {
        drop->startAt = start;
        EXPECT_EQ(DragDropAttachment(drop).Attachment(0), bytes) << start;
    }
    // Index 1 has no contents, so FileContents returns null and the reader turns that into error
    // 5.
    EXPECT_EQ(errorOf([&] { DragDropAttachment(drop).Attachment(1); }), 5) << "refused contents";
}

// Each accepted path is followed by a TAB, the last one too. The extension is matched without
// regard to case, so "c.PDF" passes, but ".tiff" does not. A mixed drop keeps its good files and
// still warns once.
TEST_F(DropIntakeTest, DroppedFilesBecomeAListAndAnythingElseIsWarnedAboutOnce)
{
    const QString a = file("a.tif"), b = file("b.doc"), c = file("c.PDF"), x = file("x.tiff");
    // A folder with a PDF name shows that the extension alone is not enough.
    const QString folder = m_inst.path("in/scans.pdf");
    QDir().mkpath(folder);
    const struct {
        QList<QUrl> urls;
        QString text;   // a drop of text only
        QString list;
        bool warned;
    } cases[] = {
        {{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)}, {}, a + "\t" + c + "\t", true},
        {{QUrl::fromLocalFile(b)}, {}, "", true},
        {{QUrl::fromLocalFile(x)}, {}, "", true},
        {{QUrl::fromLocalFile(folder)}, {}, "", true},
        {{QUrl("https://example.test/r.pdf")}, {}, "", true},
        {{QUrl::fromLocalFile(c)}, {}, c + "\t", false},
        {{}, "dragged text", "", true},
    };
    for (const auto& k : cases) {
        QMimeData data;
        if (!k.urls.isEmpty())
            data.setUrls(k.urls);
        else
            data.setText(k.text);
        ScriptedPrompter boxes;
        // An answer is queued only where a box is expected; the size check below catches a box
        // that is missing or one too many.
        if (k.warned)
            boxes.queue(ui::vbOK);
        bool fromMail = false;
        EXPECT_EQ(OLEDragDrop(&data, nullptr, fromMail), k.list);
        EXPECT_FALSE(fromMail);
        // Has to be an ASSERT, since seen()[0] is read next and would not exist without a box.
        ASSERT_EQ(boxes.seen().size(), k.warned ? 1 : 0) << k.list.toStdString();
        if (k.warned) {
            EXPECT_EQ(boxes.seen()[0].title, "Invalid Content");
            EXPECT_EQ(boxes.seen()[0].text,
                      "You may only drag and drop PDF or TIF files and attachments to add them to Quorva.");
            EXPECT_EQ(boxes.seen()[0].style, ui::vbExclamation | ui::vbOKOnly);
        }
    }
    EXPECT_TRUE(QFileInfo::exists(a) && QFileInfo::exists(b)) << "dropped files are the user's own";
}

// A name with a TAB or a line break cannot split the list: such a file is left out with a box
// naming it, and the other files of the drop stay, each whole.
TEST_F(DropIntakeTest, ANameWithATabOrALineBreakIsLeftOutWithABox)
{
    const QString tab = file("a\tb.tif"), lf = file("c\nd.pdf"), plain = file("e.tif");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(tab), QUrl::fromLocalFile(plain), QUrl::fromLocalFile(lf)});
    ScriptedPrompter boxes;
    // One answer is enough, because both left-out files are named in the same box.
    boxes.queue(ui::vbOK);
    bool fromMail = false;
    const QString list = OLEDragDrop(&data, nullptr, fromMail);
    EXPECT_EQ(DroppedPaths(list), QStringList{plain});
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Invalid Content");
    // The box shows the TAB and the line break as "?", so the name stays readable on one line.
    EXPECT_TRUE(boxes.seen()[0].text.contains(m_inst.path("in/a?b.tif"))) << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(boxes.seen()[0].text.contains(m_inst.path("in/c?d.pdf")));
    EXPECT_TRUE(QFileInfo::exists(tab) && QFileInfo::exists(lf)) << "dropped files are the user's own";
}

// Seven attachments are offered and four are saved. "note.txt" has the wrong kind, ".." leaves no
// file name and the bell name holds a control character. Folder parts are cut off at "/" and at
// "\", so "../../x.pdf" becomes "x.pdf" inside the folder. The second "report.pdf" gets a number
// instead of overwriting the first.
TEST_F(DropIntakeTest, MailAttachmentsAreSavedInAPrivateFolderOfTheirOwn)
{
    QMimeData data;
    offerAttachments(data, {{"report.pdf", "report bytes"},
                            {"note.txt", "note"},
                            {"../../x.pdf", "climbing"},
                            {"..", "dots"},
                            {QString("bell\x07.tif"), "control"},
                            {"C:\\Mail\\scan.TIF", "folders"},
                            {"report.pdf", "second report"}});
    // Nothing is queued: attachments left out beside usable ones bring no warning, unlike a mixed
    // drop of files.
    ScriptedPrompter boxes;
    bool fromMail = false;
    const QStringList paths = DroppedPaths(OLEDragDrop(&data, nullptr, fromMail));
    EXPECT_TRUE(fromMail);
    EXPECT_TRUE(boxes.seen().isEmpty());
    ASSERT_EQ(paths.size(), 4);
    const QString folder = QFileInfo(paths[0]).path();
    // The folder lies directly below the work folder, so the climbing name did not lead out of it.
    EXPECT_EQ(QFileInfo(folder).path(), QFileInfo(g.TempDir).absoluteFilePath());
    // The mask keeps Qt's user, group and other bits and drops the separate owner bits, which
    // would make the comparison fail.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)
        << "this user only";
    QStringList names;
    for (const QString& p : paths) {
        EXPECT_EQ(QFileInfo(p).path(), folder);
        names << QFileInfo(p).fileName();
    }
    EXPECT_EQ(names, (QStringList{"report.pdf", "x.pdf", "scan.TIF", "report (2).pdf"}));
    EXPECT_EQ(Installation::readFile(paths[1]), "climbing");
    EXPECT_EQ(Installation::readFile(paths[3]), "second report");

    // attachments of other kinds only: a warning, and FromMail as the caller set it
    QMimeData other;
    offerAttachments(other, {{"note.txt", "note"}});
    ScriptedPrompter warned;
    warned.queue(ui::vbOK);
    bool flag = false;
    EXPECT_EQ(OLEDragDrop(&other, nullptr, flag), "");
    EXPECT_FALSE(flag);
    EXPECT_EQ(warned.seen().size(), 1);
}

TEST_F(DropIntakeTest, ListedFilesGoIntoOneWorkFileInOrder)
{
    const QString tif = m_inst.path("in/three.tif"), pdf = m_inst.path("in/two.pdf");
    makeDocument(tif, {100, 101, 102});
    makeDocument(pdf, {203, 204});
    const QString target = QDir(g.TempDir).filePath("TM000001.TIF");
    ScanImageControl control;
    // Starts at -1 so that the 0 for an empty list must have been written by the call.
    qint16 pages = -1;
    ScriptedPrompter boxes;

    // no path: the work file stays as it is
    makeDocument(target, {50});
    EXPECT_TRUE(LoadFilesToControl(control, "", target, true, pages));
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(pageWidths(target), QList<int>{50});

    // the last path without its TAB is not part of the list
    EXPECT_TRUE(LoadFilesToControl(control, tif + "\t" + pdf + "\t" + tif, target, true, pages));
    EXPECT_EQ(pages, 5);
    ASSERT_EQ(pageWidths(target).size(), 5);
    EXPECT_EQ(pageWidths(target).mid(0, 3), (QList<int>{100, 101, 102}));
    // A lower bound is enough to tell the PDF's page from the TIF's widths of 100 to 102.
    EXPECT_GE(pageWidths(target)[3], 200) << "the PDF's pages follow the TIF's";
    // The fourth argument is true here as in the attachment test below, so it does not by itself
    // cause files to be deleted.
    EXPECT_TRUE(QFileInfo::exists(tif) && QFileInfo::exists(pdf)) << "the user's own files are never deleted";
    // The control shows the two pages of the PDF, not the five of the work file.
    EXPECT_EQ(control.doc().pageCount(), 2) << "the control ends on the last file";
}

TEST_F(DropIntakeTest, SavedAttachmentsGoOnceLoadedAndAFailureDeletesNothing)
{
    QMimeData data;
    QByteArray tifBytes;
    {
        const QString tif = m_inst.path("in/mail.tif");
        makeDocument(tif, {300, 301});
        tifBytes = Installation::readFile(tif);
    }
    // The good file comes first, so the load fails only after its pages have reached the work
    // file.
    offerAttachments(data, {{"mail.tif", tifBytes}, {"broken.pdf", "not a pdf"}});
    bool fromMail = false;
    const QString list = OLEDragDrop(&data, nullptr, fromMail);
    const QStringList paths = DroppedPaths(list);
    ASSERT_EQ(paths.size(), 2);
    const QString target = QDir(g.TempDir).filePath("TM000002.TIF");
    ScanImageControl control;
    qint16 pages = 0;
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(LoadFilesToControl(control, list, target, true, pages));
        EXPECT_TRUE(boxes.onlyText().contains("Setting Picture to '" + paths[1] + "'"));
    }
    // The failed load is not undone: the pages of the first file stay in the target, and both
    // attachments remain for another try.
    EXPECT_EQ(pageWidths(target), (QList<int>{300, 301}));
    EXPECT_TRUE(QFileInfo::exists(paths[0]) && QFileInfo::exists(paths[1]));

    // a second load into the same control while one runs is refused
    const QString good = paths[0] + "\t";
    // Starts as true, so the check also fails if the nested call is never made.
    bool second = true;
    // The timer fires only when events are processed, which happens inside the load below. The
    // nested call therefore meets a load still running on the same control.
    QTimer::singleShot(0, [&] {
        qint16 n = 0;
        second = LoadFilesToControl(control, good, QDir(g.TempDir).filePath("TM000003.TIF"), true, n);
    });
    EXPECT_TRUE(LoadFilesToControl(control, good, target, true, pages));
    EXPECT_FALSE(second);
    EXPECT_FALSE(QFileInfo::exists(paths[0]));
    EXPECT_TRUE(QFileInfo::exists(paths[1]) && QFileInfo::exists(QFileInfo(paths[0]).path()))
        << "only the loaded attachment goes; its folder stays while it holds another";
}
