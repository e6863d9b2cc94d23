#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/sys/work_files.h"
#include "tests/common/settings_file_share.h"
#include "tests/support/installation.h"
#include "tests/support/mounted_share.h"
#include "tests/support/scripted_prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mdlCommon;

TEST(SettingsFile, IsTrueOnlyForTheExactWord)
{
    EXPECT_TRUE(IsTrue("True"));
    for (const char* v : {"true", "TRUE", "True ", "", "-1", "Yes"})
        EXPECT_FALSE(IsTrue(v)) << v;
}

TEST(SettingsFile, NetworkReaderCases)
{
    struct Case {
        const char* name;
        QByteArray file;
        const char* section;
        const char* key;
        QString expected;
    } cases[] = {
        {"empty value", "[Info]\r\nPrinter=\r\n", "Info", "Printer", ""},
        {"longer key is no match", "[Info]\r\nPrinterBin=2\r\n", "Info", "Printer", ""},
        {"header and key in other case", "[INFO]\r\nprinterbin=3\r\n", "Info", "PrinterBin", "3"},
        {"blank after header", "[Info] \r\nA=1\r\n", "Info", "A", ""},
        {"blanks around =", "[Info]\r\nA = 1\r\n", "Info", "A", ""},
        {"blanks kept", "[Info]\r\nA=  x  \r\n", "Info", "A", "  x  "},
        {"brackets in a value", "[Email]\r\nSubject=MTR [COMPANYNAME] [PO]\r\nNext=2\r\n", "Email", "Next", "2"},
        {"brackets value itself", "[Email]\r\nSubject=MTR [COMPANYNAME]\r\n", "Email", "Subject", "MTR [COMPANYNAME]"},
        {"key of another section", "[Data]\r\nA=1\r\n[Info]\r\nB=2\r\n", "Info", "A", ""},
        {"first of two headers wins", "[Info]\r\nA=1\r\n[Info]\r\nA=2\r\n", "Info", "A", "1"},
        {"LF line ends", "[Info]\nA=1\nB=2\n", "Info", "B", "2"},
        {"CR line ends", "[Info]\rA=1\rB=2\r", "Info", "B", "2"},
        {"last line without CR LF", "[Info]\r\nA=1", "Info", "A", "1"},
        {"mixed line ends", "[Info]\rA=1\nB=2\r\n\r\rC=3", "Info", "C", "3"},
        {"value in Windows-1252", "[Info]\r\nA=caf\xe9 \x80\r\n", "Info", "A", QString::fromUtf8("café €")},
    };
    for (const Case& c : cases) {
        SharedInstallation inst;
        inst.writeFile("s.ini", c.file);
        EXPECT_EQ(GetIni(networkName(inst, "s.ini"), c.section, c.key), c.expected) << c.name;
        EXPECT_EQ(Installation::readFile(inst.path("s.ini")), c.file) << c.name << ": a read changed the file";
    }
}

TEST(SettingsFile, NetworkWriterCasesByteForByte)
{
    struct Case {
        const char* name;
        QByteArray before;
        const char* section;
        const char* key;
        const char* value;
        QByteArray after;
    } cases[] = {
        {"new file", "", "Info", "A", "1", "[Info]\r\nA=1\r\n"},
        {"new key goes under the header", "[Info]\r\nOld=1\r\n", "Info", "New", "2", "[Info]\r\nNew=2\r\nOld=1\r\n"},
        {"new section appended after one blank line", "[Info]\r\nA=1\r\n", "Email", "B", "2",
         "[Info]\r\nA=1\r\n\r\n[Email]\r\nB=2\r\n"},
        {"replaced in the caller's case", "[info]\r\nprinterbin=1\r\nX=2\r\n", "Info", "PrinterBin", "5",
         "[info]\r\nPrinterBin=5\r\nX=2\r\n"},
        {"key of the next section untouched", "[A]\r\nx=1\r\n[B]\r\nk=2\r\n", "A", "k", "3",
         "[A]\r\nk=3\r\nx=1\r\n[B]\r\nk=2\r\n"},
        {"blank lines collapse, leading ones go", "\r\n\r\n[A]\r\nx=1\r\n\r\n\r\n\r\n[B]\r\ny=2\r\n", "A", "x", "3",
         "[A]\r\nx=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"empty value", "[Info]\r\nA=1\r\n", "Info", "A", "", "[Info]\r\nA=\r\n"},
        {"long runs of blank lines of every line end", "\r\r\n\n[A]\rx=1\n\r\n\r\r\n\n\n\r[B]\r\ny=2\n\n\n", "B", "y", "3",
         "[A]\r\nx=1\r\n\r\n[B]\r\ny=3\r\n"},
        {"last line without CR LF", "[Info]\r\nA=1", "Info", "A", "2", "[Info]\r\nA=2\r\n"},
        {"header on the last line without CR LF", "[Info]", "Info", "A", "2", "[Info]\r\nA=2\r\n"},
        {"LF line ends kept", "[Info]\nA=1\nB=2\n", "Info", "B", "3", "[Info]\nA=1\nB=3\n"},
        {"CR line ends kept", "[Info]\rA=1\r", "Data", "B", "3", "[Info]\rA=1\r\r[Data]\rB=3\r"},
        {"brackets in values", "[Email]\r\nSubject=[COMPANYNAME]\r\n", "Email", "Body", "[PO] x",
         "[Email]\r\nBody=[PO] x\r\nSubject=[COMPANYNAME]\r\n"},
    };
    for (const Case& c : cases) {
        SharedInstallation inst;
        inst.writeFile("s.ini", c.before);
        PutIni(networkName(inst, "s.ini"), c.section, c.key, c.value);
        EXPECT_EQ(Installation::readFile(inst.path("s.ini")), c.after) << c.name;
        EXPECT_EQ(GetIni(networkName(inst, "s.ini"), c.section, c.key), c.value) << c.name;
    }
}

TEST(SettingsFile, NetworkFilesOfAnySize)
{
    SharedInstallation inst;
    QByteArray big = "[First]\r\nA=1\r\n[Last]\r\n";
    for (int i = 0; big.size() < 40000; ++i)
        big += "Key" + QByteArray::number(i) + "=" + QByteArray(60, 'v') + "\r\n";
    inst.writeFile("big.ini", big);
    const QString name = networkName(inst, "big.ini");
    PutIni(name, "Last", "Key500", "changed");
    PutIni(name, "First", "A", "2");
    PutIni(name, "New", "B", "3");
    EXPECT_EQ(GetIni(name, "Last", "Key500"), "changed");
    EXPECT_EQ(GetIni(name, "First", "A"), "2");
    EXPECT_EQ(GetIni(name, "New", "B"), "3");
    EXPECT_EQ(GetIni(name, "Last", "Key499"), QString(60, 'v'));
}

TEST(SettingsFile, AbsentFiles)
{
    SharedInstallation inst;
    EXPECT_EQ(GetIni(inst.path("local.ini"), "Info", "A"), "");
    EXPECT_FALSE(QFileInfo::exists(inst.path("local.ini")));
    EXPECT_EQ(GetIni(networkName(inst, "net.ini"), "Info", "A"), "");
    EXPECT_TRUE(QFileInfo::exists(inst.path("net.ini")));
    EXPECT_EQ(QFileInfo(inst.path("net.ini")).size(), 0);

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_EQ(GetIni(networkName(inst, "missing/net.ini"), "Info", "A"), "");
    EXPECT_TRUE(boxes.onlyText().startsWith("An error has occured.\r\n\tProcedure: ReadIniValue\r\n\tExtra Info: Can't open "
                                            + networkName(inst, "missing/net.ini") + " for reading\r\n"));
}

TEST(SettingsFile, LocalProfileRules)
{
    SharedInstallation inst;
    const QString file = inst.path("Quorva.ini");
    PutIni(file, "Info", "DataDir", "/srv/data");
    PutIni(file, "Info", "TempDir", "/tmp/q");
    PutIni(file, "Email", "Subject", "MTR [COMPANYNAME]");
    PutIni(file, "info", "datadir", "/srv/data2");
    EXPECT_EQ(Installation::readFile(file),
              "[Info]\r\ndatadir=/srv/data2\r\nTempDir=/tmp/q\r\n[Email]\r\nSubject=MTR [COMPANYNAME]\r\n");
    EXPECT_EQ(GetIni(file, "INFO", "DATADIR"), "/srv/data2");

    const QString long9000(9000, 'x');
    PutIni(file, "Info", "Long", long9000);
    EXPECT_EQ(GetIni(file, "Info", "Long"), long9000.left(8191));
    PutIni(networkName(inst, "Quorva.ini"), "Info", "Long", long9000);
    EXPECT_EQ(GetIni(networkName(inst, "Quorva.ini"), "Info", "Long"), long9000);

    inst.writeFile("hand.ini", "; note\r\n[Info]\r\n  Key = \"quoted value\"  \r\n");
    EXPECT_EQ(GetIni(inst.path("hand.ini"), "Info", "Key"), "quoted value");
}

TEST(SettingsFile, ReadOnlyFilesAndTheGuard)
{
    SharedInstallation inst;
    const QByteArray before = "[Info]\r\nA=1\r\n";
    for (const QString& name : {inst.path("ro.ini"), networkName(inst, "ro.ini")}) {
        const QString path = inst.writeFile("ro.ini", before);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        g.App.Title = "Quorva";
        PutIni(name, "Info", "A", "2", true);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, "The " + name + " file is read only. Can't update 'Info/A'.");
        EXPECT_EQ(boxes.seen()[0].title, "Quorva");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical);
        EXPECT_EQ(Installation::readFile(path), before);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    PutIni(inst.path("absent.ini"), "Info", "A", "1", true);
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: PutIni\r\n\tExtra Info: \r\n\tError Number: 53\r\n"));
    EXPECT_FALSE(QFileInfo::exists(inst.path("absent.ini")));
}

// A write says whether the file holds the value afterwards, on both access paths: an order system
// reads only what the programs wrote. The network writer tells a failure; by the profile rules it
// is lost without a message (a caller that must not lose it tells it).
TEST(SettingsFile, EveryWriteIsCheckedAndANetworkFailureTold)
{
    SharedInstallation inst;
    const QByteArray before = "[Return]\r\nPath=old\r\n";
    enum State { Writable, ReadOnly, NoFolder };
    struct Case {
        const char* name;
        State state;
        const char* value;
        bool written;
    } cases[] = {
        {"writable file", Writable, "new", true},
        {"read-only file", ReadOnly, "new", false},
        {"read-only file that holds the value already", ReadOnly, "old", true},
        {"folder missing", NoFolder, "new", false},
    };
    for (const Case& c : cases) {
        for (const bool network : {false, true}) {
            const QString file = c.state == NoFolder ? "gone/reply.ini" : "reply.ini";
            const QString name = network ? networkName(inst, file) : inst.path(file);
            const QString what = QString(c.name) + (network ? ", network name" : ", local name");
            QFile::remove(inst.path("reply.ini"));
            if (c.state != NoFolder)
                inst.writeFile("reply.ini", before);
            if (c.state == ReadOnly)
                QFile::setPermissions(inst.path("reply.ini"), QFile::ReadOwner | QFile::ReadGroup);
            ScriptedPrompter boxes;
            if (!c.written && network)
                boxes.queue(ui::vbOK);
            EXPECT_EQ(PutIni(name, "Return", "Path", c.value), c.written) << what.toStdString();
            if (!c.written && network) {
                EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: WriteIniValue\r\n")) << what.toStdString();
                EXPECT_TRUE(boxes.onlyText().contains(name)) << what.toStdString();
            }
            if (c.state == ReadOnly) {
                EXPECT_EQ(Installation::readFile(inst.path(file)), before) << what.toStdString();
                QFile::setPermissions(inst.path("reply.ini"), QFile::ReadOwner | QFile::WriteOwner);
            } else if (c.written) {
                EXPECT_EQ(GetIni(name, "Return", "Path"), c.value) << what.toStdString();
            }
        }
    }
}

TEST(SettingsFile, ValuesWithLineBreaksAreRefused)
{
    SharedInstallation inst;
    const QByteArray before = "[Info]\r\nA=1\r\n";
    for (const QString& name : {inst.path("s.ini"), networkName(inst, "s.ini")}) {
        inst.writeFile("s.ini", before);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        PutIni(name, "Info", "A", "x\r\n[Data]\r\nDatabasePath=/evil");
        EXPECT_TRUE(boxes.onlyText().contains("A settings value cannot hold a line break"));
        EXPECT_EQ(Installation::readFile(inst.path("s.ini")), before);
    }
}

TEST(SettingsFile, RewriteKeepsTheFileMode)
{
    SharedInstallation inst;
    const QString path = inst.writeFile("s.ini", "[Info]\r\nA=1\r\n");
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther;
    QFile::setPermissions(path, mode);
    PutIni(networkName(inst, "s.ini"), "Info", "A", "2");
    PutIni(path, "Info", "B", "3");
    EXPECT_EQ(QFile::permissions(path) & 0x7077, mode & 0x7077);
}

// The local settings file (its passwords) an earlier version left readable by others: the next
// write leaves it its user's alone, whichever way it is written; a settings file of a share keeps
// its mode (above).
TEST(SettingsFile, TheLocalSettingsFileReadableByOthersBecomesPrivateAtTheNextWrite)
{
    resetProcessState();
    Installation inst;
    g.IniFile = inst.writeFile("Quorva.ini", "[Info]\r\nA=1\r\n");
    for (const char* value : {"2", "a value that makes the file longer than before"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(::chmod(QFile::encodeName(g.IniFile).constData(), 0644), 0);
        PutIni(g.IniFile, "Info", "A", value);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(g.IniFile).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    g.IniFile.clear();
}

// A value the file already holds leaves the file as it is (no rewrite, no flush): a program
// that writes its status on every run pays nothing when it did not change.
TEST(SettingsFile, AValueTheFileAlreadyHoldsIsNotWrittenAgain)
{
    SharedInstallation inst;
    const QString path = inst.writeFile("s.ini", "[Info]\r\nA=1\r\n[Interface]\r\nJob=OK\r\n");
    // A second name for the file as written holds its inode, so a rewrite cannot get that number.
    const QString original = inst.path("s.ini.original");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(original).constData()), 0);
    auto inode = [](const QString& file) {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    PutIni(path, "Interface", "Job", "OK");
    PutIni(path, "Info", "A", "1");
    WriteIniValue(networkName(inst, "s.ini"), "Info", "A", "1");
    EXPECT_EQ(inode(path), inode(original));
    PutIni(path, "Interface", "Job", "Error");
    EXPECT_NE(inode(path), inode(original));
    EXPECT_EQ(Installation::readFile(path), "[Info]\r\nA=1\r\n[Interface]\r\nJob=Error\r\n");
}

namespace {

// Starts the writer program with the installation's folder mounted as its share too.
void startWriter(QProcess& writer, const Installation& inst, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVA_TEST_SHARE", inst.root());
    writer.setProcessEnvironment(env);
    writer.start(QCoreApplication::applicationDirPath() + "/ini_writer", arguments);
}

} // namespace

TEST(SettingsFile, TwoProcessesWritingOneFileLoseNothing)
{
    SharedInstallation inst;
    for (const QString& name : {inst.path("shared.ini"), networkName(inst, "shared.ini")}) {
        QFile::remove(inst.path("shared.ini"));
        QProcess a, b;
        startWriter(a, inst, {"keys", name, "Info", "A", "200"});
        startWriter(b, inst, {"keys", name, "Info", "B", "200"});
        ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
        ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
        ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(GetIni(name, "Info", "A" + QString::number(i)), QString::number(i)) << name.toStdString();
            ASSERT_EQ(GetIni(name, "Info", "B" + QString::number(i)), QString::number(i)) << name.toStdString();
        }
    }
}

TEST(SettingsFile, AWriterKilledMidRewriteLeavesAWholeFile)
{
    SharedInstallation inst;
    const QString name = networkName(inst, "shared.ini");
    PutIni(name, "Info", "Big", QString(300000, 'a'));
    for (int round = 0; round < 15; ++round) {
        QProcess w;
        startWriter(w, inst, {"flip", name, "Info", "Big", "300000"});
        ASSERT_TRUE(w.waitForStarted());
        QThread::msleep(20 + QRandomGenerator::global()->bounded(150));
        ::kill(pid_t(w.processId()), SIGKILL);
        w.waitForFinished();
        const QString v = GetIni(name, "Info", "Big");
        ASSERT_EQ(v.size(), 300000) << "round " << round;
        ASSERT_TRUE(v == QString(300000, 'a') || v == QString(300000, 'b')) << "round " << round;
    }
    // a writer an hour on (or the next process's first) clears away what the killed ones left; the
    // lock file stays for the next writer
    sys::setCleanUpClock(qint64(::time(nullptr)) + 60 * 60 + 60);
    PutIni(name, "Info", "Big", "done");
    sys::setCleanUpClock(std::nullopt);
    EXPECT_EQ(QDir(inst.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QFileInfo(sys::lockFileOf(inst.path("shared.ini"))).fileName(), "shared.ini"}));
}

// Only a regular file of a sane size is a settings file: anything else is an error that names it,
// told once, and never read for ever. Both access paths, reads and writes.
TEST(SettingsFile, AFileThatIsNoSettingsFileIsToldOnceAndNeverReadForEver)
{
    SharedInstallation inst;
    QDir(inst.root()).mkpath("folder.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(inst.path("fifo.ini")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", inst.path("zero.ini")));
    QByteArray longLine = "[Info]\r\nA=";
    longLine += QByteArray(10'000'000, 'x');
    inst.writeFile("long.ini", longLine + "\r\n");
    const struct {
        QString name;
        QString reason;
    } cases[] = {
        {"/dev/zero", "it is not a regular file"},
        {inst.path("zero.ini"), "it is not a regular file"},
        {networkName(inst, "zero.ini"), "it is not a regular file"},
        {inst.path("fifo.ini"), "it is not a regular file"},
        {inst.path("folder.ini"), "it is a folder"},
        {networkName(inst, "folder.ini"), "it is a folder"},
        {inst.path("long.ini"), "it is larger than 4 MB"},
        {networkName(inst, "long.ini"), "it is larger than 4 MB"},
    };
    for (const auto& c : cases) {
        const std::string what = c.name.toStdString();
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_EQ(GetIni(c.name, "Info", "A"), "") << what;
        EXPECT_TRUE(boxes.onlyText().contains("The settings file " + c.name + " cannot be read: " + c.reason + "."))
            << what << "\n" << boxes.onlyText().toStdString();
        // told once: the next read and a write say nothing more, and the write says it failed
        EXPECT_EQ(GetIni(c.name, "Info", "B"), "") << what;
        EXPECT_FALSE(PutIni(c.name, "Info", "A", "1")) << what;
        EXPECT_FALSE(SettingsFileReadable(c.name)) << what;
        EXPECT_EQ(boxes.seen().size(), 1) << what;
        resetProcessState();
    }
    EXPECT_EQ(QFileInfo(inst.path("long.ini")).size(), longLine.size() + 2);

    // a readable file, an absent one and an unreadable one are no such error
    inst.writeFile("good.ini", "[Info]\r\nA=1\r\n");
    EXPECT_TRUE(SettingsFileReadable(inst.path("good.ini")));
    EXPECT_TRUE(SettingsFileReadable(inst.path("absent.ini")));
}

// The copy in memory never hides a change: a value another process writes between two reads is
// seen, and so is a write in place of the same size within the same tick of the file clock.
TEST(SettingsFile, AValueWrittenByAnotherProcessBetweenTwoReadsIsSeen)
{
    SharedInstallation inst;
    for (const QString& name : {inst.path("shared.ini"), networkName(inst, "shared.ini")}) {
        const QString path = inst.writeFile("shared.ini", "[Interface]\r\nJob=OK\r\n");
        EXPECT_EQ(GetIni(name, "Interface", "Job"), "OK");
        EXPECT_EQ(GetIni(name, "Interface", "Job0"), "");
        QProcess writer;
        startWriter(writer, inst, {"keys", name, "Interface", "Job", "1"});
        ASSERT_TRUE(writer.waitForFinished(60000));
        EXPECT_EQ(GetIni(name, "Interface", "Job0"), "0") << name.toStdString();

        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray before = f.readAll();
        ASSERT_TRUE(before.contains("Job=OK"));
        f.seek(before.indexOf("Job=OK") + 4);
        f.write("NO");
        f.close();
        EXPECT_EQ(GetIni(name, "Interface", "Job"), "NO") << name.toStdString();
    }
}

TEST(SettingsFile, ALocalWriteChangesOnlyTheKeysLine)
{
    SharedInstallation inst;
    const struct {
        QByteArray before;
        const char* section;
        const char* key;
        QByteArray after;
    } cases[] = {
        // mixed line ends, a repeated key: its first line is replaced, its own line end kept
        {"; n\xE9\n[Info]\r\nA=1\rA=2\n\r\n[Info]\r\nB=\xE9\n", "info", "a",
         "; n\xE9\n[Info]\r\na=v\rA=2\n\r\n[Info]\r\nB=\xE9\n"},
        // a new key goes after the section's last line that is not blank; the next section's
        // LF stays
        {"[Info]\r\nA=1\r\n\r\n[Next]\nX=1\n", "Info", "B", "[Info]\r\nA=1\r\nB=v\r\n\r\n[Next]\nX=1\n"},
        // the key only in a second section of the name: added to the first
        {"[Info]\r\nA=1\r\n[Info]\r\nB=old\r\n", "Info", "B", "[Info]\r\nA=1\r\nB=v\r\n[Info]\r\nB=old\r\n"},
        // the last line without its line end
        {"[Info]\nA=1\n[Mail]\r\nTo=x", "Mail", "From", "[Info]\nA=1\n[Mail]\r\nTo=x\r\nFrom=v\r\n"},
        {"[Info]\nA=1", "Job", "Status", "[Info]\nA=1\n[Job]\nStatus=v\n"},
        {"[Info]\nA=1\n[Job]", "Job", "Status", "[Info]\nA=1\n[Job]\nStatus=v\n"},
        // a header after a no-break space (Windows-1252, and UTF-8 after its mark)
        {"\xA0[Info]\r\nA=1\r\n", "Info", "A", "\xA0[Info]\r\nA=v\r\n"},
        {"\xEF\xBB\xBF\xC2\xA0[Info]\nA=1\n", "Info", "A", "\xEF\xBB\xBF\xC2\xA0[Info]\nA=v\n"},
    };
    // with the sections found by a lookup before the write, and without
    for (const bool looked : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.toStdString() + (looked ? " looked up" : ""));
        const QString path = inst.writeFile("job.ini", c.before);
        if (looked)
            GetIni(path, c.section, "None");
        EXPECT_TRUE(PutIni(path, c.section, c.key, "v"));
        EXPECT_EQ(Installation::readFile(path), c.after) << Installation::readFile(path).toStdString();
        EXPECT_EQ(GetIni(path, c.section, c.key), "v");
        resetProcessState();
        EXPECT_EQ(GetIni(path, c.section, c.key), "v");
    }
}

// Writes one after another, each from the copy the one before left in memory: after each the
// copy reads as the file does, whether the line grows or shrinks (the bytes after it move), a
// line or a section is added, or two keys change in one rewrite; with and without the UTF-8 mark.
TEST(SettingsFile, EachWriteLeavesTheCopyInMemoryAsTheFile)
{
    Installation inst;
    QByteArray pad;
    for (int i = 0; i < 2000; ++i)
        pad += "K" + QByteArray::number(i) + "=" + QByteArray(40, 'v') + "\r\n";
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } writes[] = {
        {"Info", "A", "a value longer than the one before"},
        {"Info", "A", "s"},
        {"Info", "B", "new"},
        {"Pad", "K0", "first"},
        {"Job", "Status", "started"},
        {"Job", "Status", "OK"},
        {"Pad", "K1999", ""},
    };
    for (const QByteArray& mark : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        const QString path = inst.writeFile("job.ini", mark + "[Info]\r\nA=1\r\n[Pad]\r\n" + pad);
        // the file read afresh, through another name
        const QString alias = inst.path("alias.ini");
        QFile::remove(alias);
        ASSERT_TRUE(QFile::link(path, alias));
        const auto same = [&](const std::string& what) {
            const QByteArray file = Installation::readFile(path);
            ASSERT_TRUE(file.startsWith(mark)) << what;
            EXPECT_EQ(ReadSettingsText(path), QString::fromUtf8(file.sliced(mark.size()))) << what;
        };
        for (const auto& w : writes) {
            const std::string what = mark.toHex().toStdString() + " " + w.key + "=" + w.value;
            ASSERT_TRUE(PutIni(path, w.section, w.key, w.value)) << what;
            same(what);
            EXPECT_EQ(GetIni(path, w.section, w.key), w.value) << what;
            EXPECT_EQ(GetIni(alias, w.section, w.key), w.value) << what;
            EXPECT_EQ(GetIni(path, "Pad", "K1"), QString(40, 'v')) << what;
        }
        ASSERT_TRUE(PutIniKeys(path, "Info", {{"A", "one"}, {"C", "two"}}));
        same("two keys");
        EXPECT_EQ(GetIni(path, "Info", "A") + GetIni(path, "Info", "C"), "onetwo");
        resetProcessState();
    }
}

// A rewrite that fails while the new file is written (the file size limit stops it, before or
// after the changed line) leaves the file and the copy in memory as they were, and the next
// write starts from them.
TEST(SettingsFile, AWriteThatFailsPartWayLeavesTheFileAndItsCopyAsTheyWere)
{
    Installation inst;
    QByteArray pad;
    for (int i = 0; i < 2000; ++i)
        pad += "K" + QByteArray::number(i) + "=" + QByteArray(40, 'v') + "\r\n";
    const QByteArray before = "[Info]\r\nA=1\r\n[Pad]\r\n" + pad;
    // the line changed lies before the limit (the bytes after it fail) or beyond it
    for (const char* key : {"K0", "K1999"}) {
        SCOPED_TRACE(key);
        const QString path = inst.writeFile("job.ini", before);
        EXPECT_EQ(GetIni(path, "Pad", key), QString(40, 'v'));
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit limited = old;
        limited.rlim_cur = rlim_t(before.size() / 2);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool written = PutIni(path, "Pad", key, "a longer value than the one before it, " + QString(60, 'x'));
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_FALSE(written);
        EXPECT_EQ(Installation::readFile(path), before);
        EXPECT_EQ(GetIni(path, "Pad", key), QString(40, 'v'));
        EXPECT_EQ(ReadSettingsText(path), QString::fromLatin1(before));
        ASSERT_TRUE(PutIni(path, "Info", "A", "2"));
        QByteArray after = before;
        after.replace("A=1", "A=2");
        EXPECT_EQ(Installation::readFile(path), after);
        EXPECT_EQ(GetIni(path, "Pad", key), QString(40, 'v'));
        resetProcessState();
    }
}
