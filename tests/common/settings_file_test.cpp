#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/sys/work_files.h"
#include "tests/support/installation.h"
#include "tests/support/mounted_share.h"
#include "tests/support/scripted_prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using namespace mdlCommon;

namespace {

// An installation whose folder is also the network share "//srv/share".
struct SharedInstallation : Installation {
    MountedShare share{root()};
};

// The network name of a file of the installation.
QString networkName(const Installation&, const QString& name) { return MountedShare::name(name); }

} // namespace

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
        {"LF line ends written back with CR LF", "[Info]\nA=1\nB=2\n", "Info", "B", "3", "[Info]\r\nA=1\r\nB=3\r\n"},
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
    // without the guard a local read-only file is passed over silently
    const QString path = inst.writeFile("ro2.ini", before);
    QFile::setPermissions(path, QFile::ReadOwner);
    PutIni(path, "Info", "A", "2");
    EXPECT_EQ(Installation::readFile(path), before);

    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    PutIni(inst.path("absent.ini"), "Info", "A", "1", true);
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: PutIni\r\n\tExtra Info: \r\n\tError Number: 53\r\n"));
    EXPECT_FALSE(QFileInfo::exists(inst.path("absent.ini")));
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
