#pragma once
// The server and database settings dialog over a temporary installation: the local settings
// file, a server settings file of its own (Server.ini) and the embedded database with its
// Options row, loaded as the program loads them. The dialog reports its unloading to a frame
// that records it, and its configuration reload is counted.

#include "common/child_frame.h"
#include "settings/frm_secure.h"
#include "tests/support/installation.h"

#include <QLockFile>
#include <QPointer>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class RecordingFrame : public mdlCommon::ChildFrame {
public:
    void ChildLoad(QWidget*) override {}
    void ChildUnload(QWidget* frmChild) override;
    void WindowExpand() override {}
    void CenterMe(QWidget*) override {}
    QWidget* ModalOwner() override { return nullptr; }
    void ShowToolButtons(const QString&, bool) override {}
    void EnableToolButton(const QString&, bool) override {}

    QStringList unloads;
};

class SecureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the configuration again as the program does (GetIniInfo), connection closed.
    static void reload();
    // A dialog that has loaded and is shown (not modal, so the test goes on).
    frmSecure* open();
    // Adds a users row for another workstation.
    static void addStation(const QString& machine, const QString& user);
    // The machine names of the users list, in order.
    QStringList listedMachines() const;

    Installation m_inst;
    QString m_serverIni;
    RecordingFrame m_frame;
    int m_reloads = 0;
    QPointer<frmSecure> m_dialog;
};

// The file's text.
QString fileText(const QString& path);

// The PostgreSQL server of the test services (QUORVA_TEST_PG): one of its connection
// parameters, and one statement run on its maintenance database (the settings in force are
// put back afterwards).
QString pgParameter(const QString& name);
bool adminExec(const QString& statement);

// The server entries of the dialog always name the database Quorva, which every case on that
// server shares: a case holds this lock (across test processes) while it makes, uses and drops
// that database.
class QuorvaDatabaseLock {
public:
    QuorvaDatabaseLock();
    bool locked() const { return m_locked; }

private:
    QLockFile m_file;
    bool m_locked = false;
};

// The dialog's cases against the PostgreSQL server of the test services (skipped without it): an
// empty database Quorva of the site's login (QUORVA_TEST_PG_LOGIN) made for the case and dropped
// after it, under the lock.
class ServerDatabaseTest : public SecureTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The dialog's server entries: the test server as m_server names it, the site's login.
    void enter(frmSecure* f, const QString& server, const QString& password);

    QuorvaDatabaseLock m_lock;
    QString m_server;   // host:port of the test server
};
