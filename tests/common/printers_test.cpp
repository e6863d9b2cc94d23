// Printer selection against the real print queues that tools/services sets up.

#include "common/printers.h"
#include "common/process_state.h"
#include "platform/ui/printer.h"
#include "tests/support/paper_queue.h"
#include "tests/support/scripted_prompter.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace mdlCommon;

namespace {

struct Printers : ::testing::Test {
    QString p1 = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    QString p2 = qEnvironmentVariable("QUORVA_TEST_PRINTER2");
    void SetUp() override
    {
        if (p1.isEmpty() || p2.isEmpty())
            GTEST_SKIP() << "no print queues: start them with tools/services (QUORVA_TEST_PRINTER, QUORVA_TEST_PRINTER2)";
        ASSERT_TRUE(ui::installedPrinters().contains(p1)) << ui::installedPrinters().join(",").toStdString();
        g.DefaultPrinter = p2;
        ui::selectPrinter(p2);
    }
};

// A queue of the test's own, by name, on no device; removed when it goes.
struct OwnQueue {
    QString name;
    explicit OwnQueue(QString n) : name(std::move(n)) { RunTool("lpadmin", {"-p", name, "-E", "-v", "file:/dev/null"}); }
    ~OwnQueue() { RunTool("lpadmin", {"-x", name}); }
    OwnQueue(const OwnQueue&) = delete;
    OwnQueue& operator=(const OwnQueue&) = delete;
};

} // namespace

// The print system takes a queue's name without regard to the case of the letters A to Z, and of
// those only: two queues may differ in the case of another letter. A name stands for the queue
// the print system takes for it, or for none, never for the first one listed; and the printer
// dialog's choice is the queue chosen there.
TEST_F(Printers, ANameStandsForTheQueueThePrintSystemTakes)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const OwnQueue upper(QString::fromUtf8("QvaB\u00DCro_") + pid), lower(QString::fromUtf8("QvaB\u00FCro_") + pid);
    ASSERT_TRUE(ui::installedPrinters().contains(upper.name) && ui::installedPrinters().contains(lower.name))
        << ui::installedPrinters().join(",").toStdString();
    for (const QString& name : {lower.name, upper.name, lower.name.toLower(), upper.name.toUpper(),
                                QString::fromUtf8("QVAB\u00FCRO_") + pid, "QvaBuro_" + pid}) {
        // The queue CUPS itself takes for the name ("" for none).
        const QString said = RunTool("lpstat", {"-p", name});
        const QString cups = said.startsWith("printer ") ? said.section(' ', 1, 1) : QString();
        EXPECT_EQ(ui::installedPrinter(name).toStdString(), cups.toStdString()) << name.toStdString() << ": " << said.toStdString();
    }
    ScriptedPrompter boxes;
    qint16 from = 0, to = 0, copies = 0;
    for (const OwnQueue* chosen : {&upper, &lower, &upper}) {
        boxes.queueText(chosen->name);
        EXPECT_TRUE(GetPrinter(nullptr, 5, from, to, copies));
        EXPECT_EQ(ui::currentPrinterName().toStdString(), chosen->name.toStdString());
    }
    ui::selectPrinter(p2);
}

TEST_F(Printers, SetPrinterChoosesByProgram)
{
    struct {
        const char* program;
        QString client, server, name, before, expected;
    } cases[] = {
        {"quorva", "", "", "", p1, p2},        // nothing configured: the start-up default
        {"quorva", p1, "", "", p2, p1},        // this workstation's printer
        {"qvaipf", p1, "", "", p1, p2},        // the job program never takes the workstation's printer
        {"qvaipf", "", p1, "", p2, p1},        // but its server printer
        {"rorizu", p1, p2, "", p2, p1},
        {"quorva", "", "", p1, p2, p1},        // a given name wins
        {"quorva", p1, "", "NoSuchQueue", p2, p2},   // an unknown name changes nothing
    };
    for (const auto& c : cases) {
        ui::selectPrinter(c.before);
        g.App.EXEName = c.program;
        g.ClientPrinter = c.client;
        g.ServerPrinter = c.server;
        SetPrinter(c.name, 0);
        EXPECT_EQ(ui::currentPrinterName(), c.expected) << c.program << " client=" << c.client.toStdString();
        EXPECT_EQ(ui::currentPaperBin(), 0);
    }
}

// The print system matches a queue's name in any case: a name in other letters is that queue.
TEST_F(Printers, NameInAnotherCaseSelectsThatPrinter)
{
    SetPrinter(p1.toLower() == p1 ? p1.toUpper() : p1.toLower(), 0);
    EXPECT_EQ(ui::currentPrinterName(), p1);
}

TEST_F(Printers, ABinThePrinterLacksFailsAfterThePrinterWasChosen)
{
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    SetPrinter(p1, 99);
    EXPECT_TRUE(boxes.onlyText().contains("\tProcedure: SetPrinter\r\n\tExtra Info: \r\n"));
    EXPECT_EQ(ui::currentPrinterName(), p1);
}

TEST_F(Printers, GetPrinterTakesTheDialogsChoice)
{
    ScriptedPrompter boxes;
    qint16 from = 7, to = 7, copies = 7;
    boxes.queue(ui::vbCancel);
    EXPECT_FALSE(GetPrinter(nullptr, 5, from, to, copies));
    EXPECT_EQ(from, 7);
    EXPECT_EQ(ui::currentPrinterName(), p2);

    boxes.queueText(p1.toUpper());
    EXPECT_TRUE(GetPrinter(nullptr, 5, from, to, copies));
    EXPECT_EQ(ui::currentPrinterName(), p1);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 5);
    EXPECT_EQ(copies, 1);
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[1].kind, ui::BoxKind::Printer);
    EXPECT_EQ(boxes.seen()[1].title, "Print");

    boxes.queue(ui::vbOK);
    EXPECT_TRUE(GetPrinter(nullptr, 0, from, to, copies));
    EXPECT_EQ(boxes.seen()[2].title, "Print Setup");
}
