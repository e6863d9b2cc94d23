// Image rows and image-number allocation on both engines, with real files in the data folder.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/data_access.h"
#include "common/process_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>

using namespace mdlDataAccess;

class Images : public SchemaTest {
protected:
    void prepare() override
    {
        // The folder has no trailing separator; the expected paths below add it themselves.
        g.DataDir = m_inst.path("DATA/2014_05");
        g.TempDir = m_inst.path("TEMP");
        g.ServerIniFile = m_inst.path("Server.ini");
        QDir().mkpath(g.DataDir);
        QDir().mkpath(g.TempDir);
    }

    // Replaces the Options row, so there is exactly one and its NextName is the given value.
    void setCounter(qint32 next)
    {
        exec("DELETE FROM [Options]");
        exec("INSERT INTO [Options] ([OptionsID], [Version], [NextName]) VALUES (1, '4.03.0000', ?)", {next});
    }
    // The value() calls turn a missing row into 0 instead of reading past the end of the list.
    qint32 counter() { return rows("SELECT [NextName] FROM [Options]").value(0).value(0).toInt(); }
    void addImageRow(qint32 number) { addImage(number, "X"); }
    // Takes a full path and makes it relative to the installation's root, the form in which the
    // other cases give writeFile its names.
    void touch(const QString& path) { m_inst.writeFile(QDir(m_inst.root()).relativeFilePath(path), "x"); }
};
QUORVA_BOTH_ENGINES(Images);

TEST_P(Images, AllocationTakesTheLargestOfCounterStoredNumbersAndFiles)
{
    // The number is the first that is free by all three sources. With counter 50 and highest row
    // 120 it is 121; with counter 10, row 9 and files for 10 and 11 it is 12.
    const struct {
        const char* name;
        qint32 counter;
        qint32 highest;            // 0: no Images row
        QStringList dataFiles;     // in the data folder
        qint32 number;
        const char* fileName;
    } cases[] = {
        {"empty table", 1, 0, {}, 1, "TR000001.TIF"},
        {"counter behind the table", 50, 120, {}, 121, "TR000121.TIF"},
        {"counter ahead", 121, 120, {}, 121, "TR000121.TIF"},
        {"files without rows", 10, 9, {"TR000010.TIF", "TR000011.TIF"}, 12, "TR000012.TIF"},
        {"a name in other letters is another file", 11, 0, {"tr000011.tif"}, 11, "TR000011.TIF"},
        {"a PDF of the number does not count", 12, 0, {"TR000012.PDF", "../2014_04/TR000012.TIF"}, 12, "TR000012.TIF"},
        {"six digits", 999999, 0, {}, 999999, "TR999999.TIF"},
        {"nine digits", 1000000, 0, {}, 1000000, "TR001000000.TIF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM [Images]");
        // The parent of the month's folder is cleared, because one case also puts a file in the
        // neighbouring 2014_04.
        QDir(m_inst.path("DATA")).removeRecursively();
        QDir().mkpath(g.DataDir);
        setCounter(c.counter);
        if (c.highest)
            addImageRow(c.highest);
        for (const QString& f : c.dataFiles)
            touch(g.DataDir + "/" + f);
        touch(g.TempDir + "/" + c.fileName);   // a stale work file of the same name

        ASSERT_TRUE(GetNextImage(true));
        EXPECT_TRUE(ConnectionOpen());
        EXPECT_EQ(g.CurImageNum, c.number);
        // The stored counter and its copy in dtvOptions both hold the number after the one just
        // taken, so an allocation of 121 leaves 122.
        EXPECT_EQ(counter(), c.number + 1);
        EXPECT_EQ(dtvOptions.NextName, c.number + 1);
        // Names carry six digits up to 999999 and nine from 1000000 on, which gives TR999999.TIF
        // and then TR001000000.TIF.
        EXPECT_EQ(g.CurImageName, c.fileName);
        EXPECT_EQ(g.CurImagePath, g.DataDir + "/" + c.fileName);
        EXPECT_EQ(g.CurTempPath, g.TempDir + "/" + c.fileName);
        EXPECT_EQ(g.CurImageDir, g.DataDir);
        // The stale work file made above must have been removed by the allocation.
        EXPECT_FALSE(QFile::exists(g.CurTempPath));
        // GetNextImage(true) left the connection open; it is closed so that the next round starts
        // without one.
        CloseConnection();
    }
}

TEST_P(Images, AllocationNamesAndMapsTheCurrentDocument)
{
    setCounter(42);
    g.DataDir = "F:\\Data\\2014_05";
    // The F=C part of the map applies to CurImageDir, which becomes C:\Data\2014_05. CurImagePath
    // and DataDir keep the letter F.
    g.DrvMap = "G=HF=C";
    g.SaveExtension = ".PDF";
    ASSERT_TRUE(GetNextImage(false));
    EXPECT_FALSE(ConnectionOpen());
    EXPECT_EQ(g.CurImageName, "TR000042.PDF");
    EXPECT_EQ(g.CurImagePath, "F:\\Data\\2014_05\\TR000042.PDF");
    EXPECT_EQ(g.CurImageDir, "C:\\Data\\2014_05");
    EXPECT_EQ(g.DataDir, "F:\\Data\\2014_05");

    // Without an Options row the number comes from the server settings file and the table.
    exec("DELETE FROM [Options]");
    g.ServerIniFile = m_inst.writeFile("Server.ini", "[Info]\r\nNextName=7\r\n");
    ASSERT_TRUE(GetNextImage(false));
    EXPECT_EQ(g.CurImageNum, 7);
    // The settings file still says 7, but a stored row 30 now outranks it, so the next number is
    // 31.
    addImageRow(30);
    ASSERT_TRUE(GetNextImage(false));
    EXPECT_EQ(g.CurImageNum, 31);
}

TEST_P(Images, AFailedAllocationIsReportedAndAllocatesNothing)
{
    setCounter(5);
    // The next number would be 2147483648, which does not fit a qint32.
    addImageRow(2147483647);   // no number follows the highest
    // Differs from the stored 5 on purpose: if the failed call left the value it had read in
    // dtvOptions, the last check would show it.
    dtvOptions.NextName = 3;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(GetNextImage(true));
    const QString box = boxes.onlyText();
    EXPECT_TRUE(box.contains("\tProcedure: GetNextImage\r\n\tExtra Info: Checking Next Image Number against database\r\n"))
        << box.toStdString();
    EXPECT_TRUE(box.contains("\tError Number: 6\r\n")) << box.toStdString();
    EXPECT_EQ(counter(), 5);
    EXPECT_EQ(dtvOptions.NextName, 3);   // as it was before the call
}

TEST_P(Images, EightWorkstationsAllocateDistinctNumbers)
{
    setCounter(1);
    const QString program = QCoreApplication::applicationDirPath() + "/number_taker";
    // The helper processes must join this case's own database: a connection text on PostgreSQL, a
    // file path on SQLite.
    const QString database = postgres() ? g.OverrideConnection : g.DatabasePath;
    const int workstations = 8, each = 500;
    std::vector<std::unique_ptr<QProcess>> procs;
    // Each waits as long as its connection allows (as a site that raised its timeout does), on a
    // busy machine too: the lock's own limit would end a starved workstation first.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORVA_LOCK_WAIT_MS", "120000");
    // The processes are all started before the first is waited for, so that they compete for the
    // counter.
    for (int i = 0; i < workstations; ++i) {
        procs.push_back(std::make_unique<QProcess>());
        procs.back()->setProcessEnvironment(environment);
        procs.back()->start(program, {g.DatabaseType, database, g.DataDir, QString::number(each)});
    }
    // Distinct numbers and printed lines are counted separately: a number handed out twice would
    // leave 4000 lines but a smaller set.
    QSet<int> numbers;
    int printed = 0;
    for (auto& proc : procs) {
        ASSERT_TRUE(proc->waitForFinished(300000));
        EXPECT_EQ(proc->exitCode(), 0) << proc->readAllStandardError().toStdString();
        for (const QByteArray& line : proc->readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) {
                numbers.insert(line.toInt());
                ++printed;
            }
    }
    EXPECT_EQ(printed, workstations * each);
    EXPECT_EQ(numbers.size(), workstations * each);
    // Eight times 500 makes 4000 rows. As the number is the key, a lowest of 1 and a highest of
    // 4000 also prove that there are no gaps.
    EXPECT_EQ(rows("SELECT count(*), min([Image #]), max([Image #]) FROM [Images]"),
              (QList<QVariantList>{{4000, 1, 4000}}));
    EXPECT_EQ(counter(), 4001);
}

TEST_P(Images, RowsAreWrittenReadRewrittenAndDeleted)
{
    // The apostrophe would end a text literal in SQL if it were not passed properly, so the path
    // must come back unchanged from each read.
    g.DataDir = "/srv/O'Brien's docs/2014_05";   // the folder the site stores in
    dtvImage.ImageNo = 42;
    dtvImage.Path = "/srv/O'Brien's docs/2014_05";
    // An empty volume is stored as a single blank, which is what the queries below read back.
    dtvImage.VolumeID = "";
    dtvImage.EntryDate = QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15));
    dtvImage.Size = " ";
    dtvImage.Type = "P";
    // A leftover error number: a successful AddImage must reset it to 0.
    dtvImage.ErrNumber = 77;
    ASSERT_TRUE(AddImage(true, false));
    EXPECT_EQ(dtvImage.ErrNumber, 0);
    EXPECT_FALSE(ConnectionOpen());
    EXPECT_EQ(rows("SELECT [Path], [Volume ID], [Entry Date], [Size], [Type] FROM [Images]").value(0).mid(0, 2),
              (QVariantList{"/srv/O'Brien's docs/2014_05", " "}));

    // The number is the row's key: a second row of the same number is refused.
    dtvImage.Path = "/elsewhere";
    EXPECT_FALSE(AddImage(true, false));
    EXPECT_EQ(dtvImage.ErrNumber, dberr::ErrorsInCommand);
    EXPECT_FALSE(dtvImage.ErrDescription.isEmpty());

    // Emptied so that the values checked next can come only from the stored row.
    dtvImage = ImageRec{};
    ASSERT_TRUE(ReadImage(42, true));
    EXPECT_TRUE(ConnectionOpen());
    EXPECT_EQ(dtvImage.ImageNo, 42);
    EXPECT_EQ(dtvImage.Path, "/srv/O'Brien's docs/2014_05");
    EXPECT_EQ(dtvImage.VolumeID, " ");
    EXPECT_EQ(dtvImage.EntryDate, QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15)));
    EXPECT_EQ(dtvImage.Size, " ");
    EXPECT_EQ(dtvImage.Type, "P");

    // A read that finds no row returns false and must leave the record of the previous read in
    // place.
    const ImageRec before = dtvImage;
    EXPECT_FALSE(ReadImage(43, false));
    EXPECT_EQ(dtvImage.Path, before.Path);

    dtvImage.Path = "/moved";
    dtvImage.VolumeID = "VOL'1";
    dtvImage.Type = "4";
    EXPECT_TRUE(UpdateImage(42, false));
    EXPECT_EQ(rows("SELECT [Image #], [Path], [Volume ID], [Type] FROM [Images]"),
              (QList<QVariantList>{{42, "/moved", "VOL'1", "4"}}));
    // The three functions share one signature. Number 99 has no row, and changing or deleting
    // nothing counts as success.
    for (auto* op : {&UpdateImage, &DeleteImage, &DeleteImageAll})
        EXPECT_TRUE(op(99, false));
    EXPECT_TRUE(DeleteImage(42, false));
    EXPECT_EQ(rows("SELECT count(*) FROM [Images]").value(0).value(0).toInt(), 0);

    // A Null in a column that must hold a value fails into the box, the fields before it read.
    exec("INSERT INTO [Images] ([Image #], [Path], [Entry Date], [Size], [Type]) VALUES (5, '/p', NULL, ' ', '4')");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(ReadImage(5, false));
    EXPECT_TRUE(boxes.onlyText().contains("\tError Number: 94\r\n")) << boxes.onlyText().toStdString();
}

TEST_P(Images, DeleteImageAllRemovesTheRowAndItsEntriesTogether)
{
    // Two documents with one entry each: deleting the first must leave both rows of the second.
    for (qint32 n : {1, 2}) {
        addImageRow(n);
        exec("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
             "VALUES ('H', 'P', ' ', ' ', ' ', '2014-05-01 00:00:00', ?)", {n});
    }
    EXPECT_TRUE(DeleteImageAll(1, false));
    EXPECT_EQ(rows("SELECT [Image #] FROM [Images]"), (QList<QVariantList>{{2}}));
    EXPECT_EQ(rows("SELECT [Image #] FROM [Info]"), (QList<QVariantList>{{2}}));

    // When the entries cannot be deleted, the row stays as well; nothing is shown.
    if (postgres()) {
        // PostgreSQL triggers call a function, so one is made first; SQLite takes the refusal in
        // the trigger's own body. Either way a delete on Info raises an error.
        exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$");
        exec("CREATE TRIGGER refuse BEFORE DELETE ON [Info] FOR EACH ROW EXECUTE FUNCTION refuse()");
    } else {
        exec("CREATE TRIGGER refuse BEFORE DELETE ON [Info] BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    EXPECT_FALSE(DeleteImageAll(2, false));
    EXPECT_FALSE(ConnectionOpen());
    // The Images row must survive together with its entry, so that a refused delete leaves no
    // document without entries.
    EXPECT_EQ(rows("SELECT [Image #] FROM [Images]"), (QList<QVariantList>{{2}}));
    EXPECT_EQ(rows("SELECT [Image #] FROM [Info]"), (QList<QVariantList>{{2}}));
    // The last statement recorded is the refused delete on Info, which shows that the failure came
    // from the trigger and not from an earlier step.
    EXPECT_TRUE(LastSql().startsWith("DELETE FROM")) << LastSql().toStdString();
    EXPECT_TRUE(LastSql().contains("Info")) << LastSql().toStdString();
}
