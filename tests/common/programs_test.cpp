// The trace switch of the three programs.

#include "common/process_state.h"
#include "main/mdl_quorva.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <gtest/gtest.h>

// Main runs inside the test process here. The switch stands between two other words, and the exact
// path in the first box shows that the file name ends at the next blank. The trace holds one
// procedure name per line, Main before GetInfo.
TEST(Programs, QuorvaSaysItTraces)
{
    Installation inst;
    const QString log = inst.path("run.log");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    boxes.queue(ui::vbOK);   // the first run's question
    EXPECT_TRUE(mdlQuorva::Main("x /d=" + log + " y"));
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[0].text, "Now adding debug messages to " + log);
    EXPECT_EQ(boxes.seen()[0].title, "Quorva");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbOKOnly);
    EXPECT_TRUE(g.TraceOn);
    EXPECT_TRUE(Installation::readFile(log).startsWith("Main\r\nGetInfo\r\n"));
}

// With nothing after /d= there is no file name to open. Main reports the error in a single box and
// returns false, so the notice about tracing does not appear.
TEST(Programs, QuorvaEndsWhenTheTraceFileCannotBeOpened)
{
    Installation inst;
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(mdlQuorva::Main("/d="));
    EXPECT_TRUE(boxes.onlyText().startsWith("An error has occured.\r\n\tProcedure: Main\r\n"));
}

TEST(Programs, InterfaceProgramsTraceSilently)
{
    for (const char* program : {"rorizu", "qvaipf"}) {
        Installation inst;
        const QString log = inst.path("trace.log");
        // Text already in the file must survive: finding this line ahead of Form_Load proves that
        // the trace is appended.
        inst.writeFile("trace.log", "before\r\n");
        QProcess p;
        // The programs are found from the test binary's own folder, two levels up, so this path
        // depends on the layout of the build tree.
        p.setProgram(QCoreApplication::applicationDirPath() + "/../../" + (QString(program) == "rorizu" ? "interface/" : "jobs/")
                     + program);
        p.setArguments({"ADD", "/d=" + log, "more"});
        p.start();
        ASSERT_TRUE(p.waitForFinished(30000)) << program;
        EXPECT_EQ(p.exitCode(), 1) << program << ": no job ran";
        // rorizu goes on to load its settings (and says that there are none); neither program
        // says that it traces
        const QByteArray err = p.readAllStandardError();
        EXPECT_FALSE(err.contains("debug messages")) << program << ": " << err.toStdString();
        EXPECT_TRUE(Installation::readFile(log).startsWith("before\r\nForm_Load\r\n")) << program;
    }
}

TEST(Programs, QuorvaWithoutAScreenEndsWhenTheServerSettingsFileIsMissing)
{
    Installation inst;
    const QString server = inst.path("offline/Quorva.ini");
    // ServerIni names a file that is never created, which brings up the box about the missing
    // server file.
    inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + server.toUtf8() + "\r\nDataDir=" + inst.path("DATA").toUtf8() + "\r\n");
    QProcess p;
    p.setProgram(QCoreApplication::applicationDirPath() + "/../../main/quorva");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUORVA", inst.root());
    // An answers setting inherited from the caller's environment would reach the program too, and
    // this test needs nobody to answer its boxes.
    env.remove("QUORVA_ANSWERS");
    p.setProcessEnvironment(env);
    p.start();
    ASSERT_TRUE(p.waitForStarted());
    // The boxes are read as they come, so that a program asking the same box forever is
    // stopped after a few hundred of them instead of filling the memory or the disk.
    QByteArray err;
    const QDeadlineTimer limit(60000);
    while (p.state() != QProcess::NotRunning && !limit.hasExpired() && err.count('\n') < 200) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    // Taken before the kill, since afterwards the state would be NotRunning in either case.
    const bool ended = p.state() == QProcess::NotRunning;
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    // Picks up what arrived between the last read in the loop and the end of the process.
    err += p.readAllStandardError();
    ASSERT_TRUE(ended) << "still running after " << err.count('\n') << " lines:\n" << err.left(2000).toStdString();
    EXPECT_EQ(p.exitCode(), 1) << "a start that ended before the main window";
    const QString box = "MsgBox [Invalid Server Information File] The assigned Server Information File - " + server + " - is not found!|";
    EXPECT_EQ(QString::fromLocal8Bit(err).count(box), 2) << err.toStdString();   // answered Retry, then Cancel
    EXPECT_TRUE(err.contains("asked again with nobody to answer it: ended")) << err.toStdString();
}
