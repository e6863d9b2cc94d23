// Which queue a print job of rorizu and qvaipf goes to: the printer its settings name (in any
// case, as the print system matches names), the workstation's default printer in place of one
// that is not installed, and otherwise none at all.
// The default is the program's own (LPDEST, which CUPS honours per process): the machine's
// default is never touched.

#include "platform/ui/printer.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/support/paper_queue.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// A name in other letters: each letter's case turned.
QString otherLetters(const QString& name)
{
    QString turned = name;
    for (QChar& c : turned)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    return turned;
}

} // namespace

TEST_F(PrintQueueTest, AJobPrintsOnItsPrinterOrTheDefaultOneAndElseNowhere)
{
    const QString second = qEnvironmentVariable("QUORVA_TEST_PRINTER2");
    if (second.isEmpty())
        GTEST_SKIP() << "no second print queue: start it with tools/services (QUORVA_TEST_PRINTER2)";
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString gone = "QuorvaGone_" + pid;
    const QString noDefault = "QuorvaNoDefault_" + pid;   // a default no queue has: none
    const PaperQueue refusing(printer, "Letter");
    RunTool("cupsreject", {refusing.name});
    ASSERT_FALSE(ui::installedPrinters().contains(gone));
    ASSERT_TRUE(RunTool("lpstat", {"-a", refusing.name}).contains("not accepting")) << RunTool("lpstat", {"-a"}).toStdString();
    site.addPages(6107, "H6107", 2);
    const struct {
        const char* what;
        QString configured, defaultQueue;
        QString printedOn;   // "" for nowhere
        QString named;       // what the failed status names
    } cases[] = {
        {"not installed, no default", gone, noDefault, "", gone},
        {"not installed, a default", gone, second, second, ""},
        {"refusing jobs, no default", refusing.name, noDefault, "", refusing.name},
        {"refusing jobs, a default", refusing.name, second, "", refusing.name},
        {"none chosen, no default", "", noDefault, "", "no default printer"},
        {"none chosen, a default", "", second, second, ""},
        // The print system takes a queue's name in any case: so does the job, never the default.
        {"named in other letters, no default", otherLetters(second), noDefault, second, ""},
        {"named in other letters, a default", otherLetters(second), printer, second, ""},
    };
    const struct {
        const char* program;
        const char* key;
        const char* otherKey;   // the other program's printer, installed: never taken instead
    } programs[] = {{"interface/rorizu", "Printer", "ServerPrinter"}, {"jobs/qvaipf", "ServerPrinter", "Printer"}};
    for (const auto& p : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.program) + ": " + c.what);
            const QString reference = uniqueReference("Queue");
            const QStringList titles = {"Cover Sheet " + reference, "TR006107.TIF"};
            site.setIni("Info", p.key, c.configured);
            site.setIni("Info", p.otherKey, printer);
            site.setIni("Interface", "Job", "from an earlier run");
            const PrintWatch onSecond(second, pdfOut);
            QProcessEnvironment env;
            env.insert("LPDEST", c.defaultQueue);
            const ProgramRun run = RunProgram(p.program, site, {site.commandFile("print.cmd", {"Job=PRINT", "ImgNum=6107", "Message=" + reference})}, {}, env);
            const QString status = site.ini("Interface", "Job");
            if (c.printedOn.isEmpty()) {
                EXPECT_TRUE(status.startsWith("Error - ") && status.contains(c.named)) << status.toStdString() << run.err.toStdString();
                EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
                EXPECT_EQ(onSecond.submitted(titles), QStringList()) << "neither the cover sheet nor the document";
            } else {
                EXPECT_EQ(status, "OK") << run.err.toStdString();
                EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                // The cover sheet with the first page, then the second page.
                EXPECT_EQ(onSecond.submitted(titles), QStringList({c.printedOn + ": " + titles[0], c.printedOn + ": " + titles[1]}));
                EXPECT_EQ(onSecond.jobs(titles, 2).size(), 2) << onSecond.why().toStdString();
            }
        }
    }
}

// An instance of a queue (lpoptions "Dest queue/instance") is a printer of its own to Qt and to the
// user, whether it is the default printer or the one the settings name: the job prints on its queue.
TEST_F(PrintQueueTest, AnInstanceOfAQueuePrintsOnThatQueue)
{
    const QString second = qEnvironmentVariable("QUORVA_TEST_PRINTER2");
    if (second.isEmpty())
        GTEST_SKIP() << "no second print queue: start it with tools/services (QUORVA_TEST_PRINTER2)";
    const QString instance = second + "/draft";
    // The instance lives in a home of the test's own: no one else's options change.
    const QString home = site.inst.writeFile("home/.cups/lpoptions", "Dest " + instance.toUtf8() + " copies=1\n");
    const QString homeDir = QFileInfo(home).absolutePath().chopped(QString("/.cups").size());
    site.addPages(6108, "H6108", 2);   // the cover sheet with the first page, then the second
    const struct {
        const char* what;
        QString configured;
        bool instanceIsDefault;
    } cases[] = {
        {"the default printer", "", true},
        {"the printer the settings name", instance, false},
    };
    for (const char* program : {"interface/rorizu", "jobs/qvaipf"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program) + ": " + c.what);
            site.inst.writeFile("home/.cups/lpoptions", (c.instanceIsDefault ? "Default " : "Dest ") + instance.toUtf8() + " copies=1\n");
            const QString reference = uniqueReference("Instance");
            const QStringList titles = {"Cover Sheet " + reference, "TR006108.TIF"};
            site.setIni("Info", "Printer", c.configured);
            site.setIni("Info", "ServerPrinter", c.configured);
            const PrintWatch onSecond(second, pdfOut);
            QProcessEnvironment env;
            env.insert("HOME", homeDir);
            const ProgramRun run = RunProgram(program, site, {site.commandFile("print.cmd", {"Job=PRINT", "ImgNum=6108", "Message=" + reference})}, {}, env);
            EXPECT_EQ(site.ini("Interface", "Job"), "OK") << run.err.toStdString();
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(onSecond.submitted(titles).join(" | ").toStdString(), (second + ": " + titles[0] + " | " + second + ": " + titles[1]).toStdString());
        }
    }
}
