// Settings files that are no settings files, given to the programs as an order system installs
// them: each run ends at once with one message that names the file.

#include "tests/interface/interface_fixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const char* const kPrograms[] = {"interface/rorizu", "jobs/qvaipf", "main/quorva"};

QString titleOf(const QString& program)
{
    return program.endsWith("rorizu") ? "Rorizu" : program.endsWith("qvaipf") ? "Qvaipf" : "Quorva";
}

} // namespace

TEST(SettingsInput, ASettingsFileThatCannotBeReadIsSaidOnceAndTheRunEnds)
{
    enum Setup { Folder, LinkToZero, ServerIsZero, LongLine };
    const struct {
        const char* what;
        Setup setup;
        const char* reason;
    } cases[] = {
        {"a folder in place of Quorva.ini", Folder, "it is a folder"},
        {"Quorva.ini linked to /dev/zero", LinkToZero, "it is not a regular file"},
        {"ServerIni=/dev/zero", ServerIsZero, "it is not a regular file"},
        {"a line of 10,000,000 characters", LongLine, "it is larger than 4 MB"},
    };
    for (const auto& c : cases) {
        for (const char* program : kPrograms) {
            SCOPED_TRACE(std::string(c.what) + ", " + program);
            Installation inst;
            const QString local = inst.path("Quorva.ini");
            QString named = local;
            switch (c.setup) {
            case Folder:
                QDir(inst.root()).mkpath("Quorva.ini");
                break;
            case LinkToZero:
                ASSERT_TRUE(QFile::link("/dev/zero", local));
                break;
            case ServerIsZero:
                inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=/dev/zero\r\nDataDir=" + inst.path("DATA").toUtf8() + "\r\n");
                named = "/dev/zero";
                break;
            case LongLine:
                inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + local.toUtf8() + "\r\nNote=" + QByteArray(10'000'000, 'x')
                                                 + "\r\n");
                break;
            }
            const QString command = inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
            const ProgramRun run = RunInstalled(program, inst, {command});
            EXPECT_FALSE(run.crashed);
            ASSERT_FALSE(run.boxes.isEmpty()) << run.err.toStdString();
            EXPECT_EQ(run.boxes[0], "MsgBox [" + titleOf(program) + "] The settings file " + named + " cannot be read: "
                                        + c.reason + ". (OK)")
                << run.err.toStdString();
            EXPECT_FALSE(run.err.contains("OpenConnection")) << run.err.toStdString();
            EXPECT_EQ(run.err.count("cannot be read"), 1) << run.err.toStdString();
        }
    }
}

// A settings file saved as "Unicode" (UTF-16 with its byte-order mark, as Windows editors save
// it) holding a working site's settings: a run either reads it as what it is, or leaves it as it
// was. It never writes 8-bit lines into it (which no reader of UTF-16 can read, and which take
// the file apart for the site's own editor), nor a setting the site did not make.
TEST(SettingsInput, AUtf16SettingsFileIsNeverWrittenInAnotherCode)
{
    for (const char* program : {"interface/rorizu", "jobs/qvaipf"}) {
        SCOPED_TRACE(program);
        Site site;
        site.setIni("Interface", "Job", "earlier");
        const QString local = site.inst.path("Quorva.ini");
        const QString text = QString::fromLatin1(Installation::readFile(local));
        QByteArray utf16("\xFF\xFE", 2);
        for (const QChar c : text)
            utf16 += QByteArray(1, char(c.unicode() & 0xFF)) + QByteArray(1, char(c.unicode() >> 8));
        site.inst.writeFile("Quorva.ini", utf16);
        const QString command = site.inst.writeFile("order.cmd", "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
        const ProgramRun run = RunProgram(program, site, {command});
        EXPECT_FALSE(run.crashed);
        const QByteArray after = Installation::readFile(local);
        EXPECT_TRUE(after.startsWith("\xFF\xFE")) << after.left(40).toHex(' ').toStdString();
        EXPECT_EQ(after.size() % 2, 0) << "UTF-16 holds two bytes a character";
        EXPECT_FALSE(after.contains("Job=")) << "an 8-bit line in a UTF-16 file: " << after.right(120).toStdString()
                                              << "\n" << run.err.toStdString();
        EXPECT_FALSE(after.contains("ServerIni=")) << after.right(120).toStdString();
    }
}
