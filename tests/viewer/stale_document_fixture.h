#pragma once
// The viewer tests of a document that another workstation moves, deletes or changes while a viewer
// shows it: a workstation with a printer, and the print dialog answered with what it offers.

#include "common/process_state.h"
#include "platform/ui/printer.h"
#include "tests/support/scripted_prompter.h"
#include "tests/viewer/viewer_fixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <optional>

// Answers the printer dialog with what it offers.
class PrinterOffered : public ScriptedPrompter {
public:
    std::optional<ui::PrinterChoice> printer(const ui::Box&, const ui::PrinterChoice& initial) override { return initial; }
};

class StaleDocumentTest : public ViewerTest {
protected:
    // The workstation has a printer: the queue of tools/services as its default printer, else
    // one that writes into a file.
    void SetUp() override
    {
        ViewerTest::SetUp();
        g.DefaultPrinter = qEnvironmentVariable("QUORVA_TEST_PRINTER");
        if (g.DefaultPrinter.isEmpty())
            ui::currentPrinter().setOutputFileName(m_inst.path("printed.pdf"));
    }
    void TearDown() override
    {
        ui::currentPrinter().setOutputFileName(QString());
        ViewerTest::TearDown();
    }
    // The viewer's window made the active one, so that the menu shortcuts reach it.
    void activate(frmView* v)
    {
        frame()->workspace()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(v->parentWidget()));
        settle();
    }
};
