#pragma once
// The main program on a new installation, driven as a user drives it: its first run makes the
// installation (settings file, SQLite database, DATA folder), windows open from the menus and the
// toolbar, fields are typed into and buttons clicked; modal windows are answered when they show.
// Each step then looks at what it left in the files and the database.

#include "main/mdi_main.h"
#include "tests/support/installation.h"
#include "tests/support/text_printing.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

// Answers modal windows (dialogs and the windows shown modally) by their object names, in the
// order queued: each action runs once on the next visible modal window of that name. An action
// left unused at the end fails the test.
class ModalAnswerer {
public:
    using Action = std::function<void(QWidget*)>;
    ModalAnswerer();
    ~ModalAnswerer();
    void queue(const QString& name, Action action);
    size_t pending() const { return m_actions.size(); }

private:
    void poll();
    QTimer m_timer;
    std::deque<std::pair<QString, Action>> m_actions;
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program on the installation QUORVA names, as its program file is started; a
    // first run is asked whether to make the installation and answered OK.
    void startProgram(bool firstRun);
    // Ends the program: every window closed, the process's state as a new process has it.
    void endProgram();
    // Ends the program and starts it on another installation folder.
    void switchInstallation(const QString& root, bool firstRun);

    // The visible window (or control) of that object name, nullptr when none.
    static QWidget* findWindow(const QString& name);
    template <class T> static T* window(const QString& name) { return qobject_cast<T*>(findWindow(name)); }
    // Triggers a menu item of the frame and returns the window of that name it opened.
    QWidget* openFromMenu(QAction* item, const QString& windowName);
    // A user's click and typing.
    static void click(QWidget* button);
    static void type(QWidget* field, const QString& text);
    // Lets the event loop run for `ms`, or until `done` holds (at most `ms`).
    static void settle(int ms = 0);
    static bool waitFor(const std::function<bool()>& done, int ms = 10'000);
    // Rows of a query on an installation's database (this one's by default).
    static QList<QVariantList> rows(const QString& sql, const QString& database = {});
    static QVariant value(const QString& sql, const QString& database = {});
    // The files of a folder, names only, sorted.
    static QStringList files(const QString& folder);

    Installation m_inst;
    QPointer<mdiMain> m_frame;
};
