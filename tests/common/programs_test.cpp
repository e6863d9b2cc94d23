// The trace switch of the three programs.

#include "common/process_state.h"
#include "main/mdl_quorva.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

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
        inst.writeFile("trace.log", "before\r\n");
        QProcess p;
        p.setProgram(QCoreApplication::applicationDirPath() + "/../../" + (QString(program) == "rorizu" ? "interface/" : "jobs/")
                     + program);
        p.setArguments({"ADD", "/d=" + log, "more"});
        p.start();
        ASSERT_TRUE(p.waitForFinished(30000)) << program;
        EXPECT_EQ(p.exitCode(), 0) << program;
        EXPECT_EQ(p.readAllStandardError().trimmed(), "") << program << ": no box";
        EXPECT_EQ(Installation::readFile(log), "before\r\nForm_Load\r\n") << program;
    }
}
