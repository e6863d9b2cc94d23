#pragma once
// The main window on a fresh installation (settings files and an embedded database made by the
// first run), with small stand-ins for the windows that other subsystems register: a child window
// that calls ChildLoad/ChildUnload as every child does, a viewer with the six toolbar commands,
// and a batch window that takes dropped files.

#include "main/mdi_main.h"
#include "tests/support/installation.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

// A child window of the frame: its load sets its bounds (pixels) and ends with ChildLoad; its
// unload calls ChildUnload.
class TestChild : public QWidget {
    Q_OBJECT
public:
    TestChild(const QString& name, const QRect& bounds);
    static int created;

protected:
    void closeEvent(QCloseEvent* e) override;
};

// A viewer: the toolbar's commands land here.
class TestViewer : public TestChild {
    Q_OBJECT
public:
    TestViewer();
    QStringList calls;
    static QStringList allCalls;   // "<window title>:<command>"

public Q_SLOTS:
    void RectangleCommand() { note("RectangleCommand"); }
    void StampCommand() { note("StampCommand"); }
    void LineCommand() { note("LineCommand"); }
    void ViewCommand() { note("ViewCommand"); }
    void mnuPrevious_Click() { note("mnuPrevious_Click"); }
    void mnuNext_Click() { note("mnuNext_Click"); }

private:
    void note(const QString& command);
};

// The batch window's entry for dropped files.
class TestBatch : public TestChild {
    Q_OBJECT
public:
    TestBatch();
    static QStringList received;   // "<files>|<True/False>"

public Q_SLOTS:
    void LoadFilesFromOLE(const QString& sFiles, bool bRemoveFiles);
};

// Stores document 1 (two pages in the installation's folder "docs", index entry H1 / P1 / PO1 /
// V1 / M1) in the database of the program started on `inst`, and makes it the current document.
void StoreOneDocument(const Installation& inst);

// The window names the frame opens, all registered as plain windows unless a test says otherwise.
extern const QStringList kFormNames;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers every window name the frame opens (test stand-ins).
    static void registerAll();
    static void unregisterAll();
    // Creates the frame (its load step runs) and shows it.
    mdiMain* frame();
    // Opens a child window the way a window of another subsystem opens.
    TestChild* openChild(const QString& name, const QRect& bounds);
    void closeChild(QWidget* child);
    // Lets the window system's answers arrive, as the event loop does between two commands.
    static void settle();

    Installation m_inst;
    QPointer<mdiMain> m_frame;
};
