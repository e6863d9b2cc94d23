#pragma once
// The site the tests of the main program's pass over the records of killed deletes start on, its
// share, and passes in processes of their own (workstations) on it.

#include "common/process_state.h"
#include "common/site_folders.h"
#include "database/connection.h"
#include "database/image_moves.h"
#include "database/options.h"
#include "database/records.h"
#include "database/recovery/left_deletes.h"
#include "database/schema.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "database/users.h"
#include "common/files.h"
#include "common/version.h"
#include "main/mdi_main.h"
#include "main/mdl_quorva.h"
#include "platform/sys/paths.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/user_space_mount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

struct sqlite3;

namespace left_deletes_start {

using namespace mdlDataAccess;

// Runs a statement on the PostgreSQL test server's database "postgres".
void serverStatement(const QString& statement);

// An installation as the main program starts it: settings files that name the database (an SQLite
// file, or a database of its own on the PostgreSQL test server), and the folder DATA.
struct StartSite {
    explicit StartSite(bool postgres)
    {
        if (postgres && qEnvironmentVariableIsEmpty("QUORVA_TEST_PG")) {
            skipped = true;
            return;
        }
        data = inst.path("DATA/");
        QDir().mkpath(data);
        QDir().mkpath(inst.path("TEMP"));
        QDir().mkpath(inst.path("server"));
        const QString server = inst.path("server/Quorva.ini");
        inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + server.toUtf8() + "\r\nDataDir=" + data.toUtf8() + "\r\nTempDir="
                                         + inst.path("TEMP").toUtf8() + "\r\n");
        g.AppPath = inst.root();
        g.IniFile = inst.path("Quorva.ini");
        g.ServerIniFile = server;
        if (postgres) {
            static int serial = 0;
            postgresDatabase = QString("quorva_start_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
            serverStatement("CREATE DATABASE " + postgresDatabase);
            g.DatabaseType = "SQL";
            g.OverrideConnection = qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=" + postgresDatabase;
            inst.writeFile("server/Quorva.ini", "[Data]\r\nDatabaseType=SQL\r\nOverrideConnection=" + g.OverrideConnection.toUtf8() + "\r\n");
        } else {
            g.DatabaseType = "Access";
            g.DatabasePath = inst.path("server/Quorva.mdb");
            inst.writeFile("server/Quorva.ini", "[Data]\r\nDatabaseType=Access\r\nDataBase=" + g.DatabasePath.toUtf8() + "\r\n");
        }
        SetConnection();
        EXPECT_TRUE(CreateSchema());
        dtvOptions.NextName = 1;
        dtvOptions.Version = mdlCommon::ProgramVersionText();
        EXPECT_TRUE(AddOptions(false, true));
        dtvUser.MachineName = mdlCommon::RetrieveComputerName();
        dtvUser.UserName = "Tester";
        EXPECT_TRUE(AddUser(false, false));
    }
    ~StartSite()
    {
        if (QPointer<mdiMain> frame = mdiMain::instance())
            delete frame.data();
        ResetDataAccess();
        if (!postgresDatabase.isEmpty())
            serverStatement("DROP DATABASE IF EXISTS " + postgresDatabase + " WITH (FORCE)");
    }

    // Records of deletes killed once they had set their files aside (`committed`: their rows are
    // gone; else their document's rows stand), one document file each, `folder`/TR<number>.TIF,
    // for the numbers from `first` on; each file lies under its set-aside name. In one transaction.
    // A folder other than DATA is listed among the site's first, as a Move lists its target.
    void killedDeletes(const QString& folder, qint32 first, int count, bool committed) const
    {
        if (folder != data) {
            EXPECT_TRUE(mdlCommon::AddSiteFolder(folder)) << folder.toStdString();
        }
        OpenConnection();
        detail::WriteTransaction t;
        for (qint32 image = first; image < first + count; ++image) {
            const QString token = detail::NewDeletionToken();
            const QString path = detail::RecordedPath(sys::nativePath(folder + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'))));
            const QString aside = detail::SetAsidePath(path, token);
            QFile file(aside);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("document " + QByteArray::number(image)) > 0) << aside.toStdString();
            t.change("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)",
                     {TextValue(token), image, TextValue(path), TextValue(aside), BoolValue(committed)});
            if (!committed) {
                t.change("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
                         "VALUES (?, ?, ' ', ?, 'G', '4')",
                         {image, TextValue(folder), DateValue(QDateTime(QDate(2014, 5, 1), QTime(0, 0)))});
                t.change("INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
                         "VALUES ('H', 'P', 'PO', 'V', 'M', ?, ?)",
                         {DateValue(QDateTime(QDate(2014, 5, 1), QTime(10, 0))), image});
            }
        }
        t.commit();
        CloseConnection();
    }
    // The records of the image (all records for 0), read on a connection of the test's own.
    int records(qint32 image = 0) const
    {
        OpenConnection();
        int n = 0;
        QSqlQuery q = RunQuery(image ? "SELECT COUNT(*) FROM [Set Aside] WHERE [Image #] = ?" : "SELECT COUNT(*) FROM [Set Aside]",
                               image ? QVariantList{image} : QVariantList{});
        if (q.next())
            n = q.value(0).toInt();
        q = QSqlQuery();
        CloseConnection();
        return n;
    }
    // Files under a set-aside name in the folder (lock files aside).
    static int asides(const QString& folder)
    {
        const QStringList names = QDir(folder).entryList({".quorva~*"}, QDir::Files | QDir::Hidden);
        return int(std::count_if(names.begin(), names.end(), [](const QString& name) { return !name.endsWith("~lock"); }));
    }
    QString trace() const { return QString::fromLatin1(Installation::readFile(inst.path("trace.log"))); }
    // Starts the main program with its trace on; true when its window showed.
    bool start() const
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // "Now adding debug messages to"
        return mdlQuorva::Main("/d=" + inst.path("trace.log"));
    }

    Installation inst;
    QString data, postgresDatabase;
    bool skipped = false;
};

// The status bar's message of the frame (empty when the bar is hidden).
QString statusText(mdiMain* frame);

// The site's share as a workstation reaches it: its folder backing/ (with a folder f0/ in it) through
// a user-space mount at share/, which can be stopped as a server that no longer answers.
struct SiteShare {
    explicit SiteShare(const StartSite& site)
        : path(made(site.inst.path("share/"))), backing(made(site.inst.path("backing/f0/"))), mount(site.inst.path("backing"), path)
    {
    }
    static QString made(const QString& folder)
    {
        QDir().mkpath(folder);
        return folder;
    }
    const QString path, backing;   // share/, and backing/f0/ (the share's f0/ on its server)
    UserSpaceMount mount;
};

// A pass in a process of its own on the site (a workstation). `mount`: the pass sees the folder
// through a user-space mount of its own (bindfs of the folder over itself, in a mount namespace of
// its own, which takes the locks of files to the folder's own file system as a share takes them to
// its server), as a second workstation sees a share that the first has on its own disk.
std::unique_ptr<QProcess> startPass(const StartSite& site, bool postgres, const QString& mount = {});

// The lines a finished pass said on standard error.
QStringList saidBy(QProcess& pass);

// Whether the kernel's table shows a hold on the settling of the folder: a lock on its settling
// lock file.
bool settlingHeld(const QString& folder);

// Waits for a pass started with startPass() to end (it may have ended while events were handled).
bool ended(QProcess& pass, int ms = 120000);

int openDescriptors();

// Records of committed deletes with their kept files, `each` in each of `count` folders F0/, F1/ ...
QStringList committedInFolders(const StartSite& site, int count, int each);

// The SQLite database of the settings in force, held by a write transaction of another connection
// until release().
class HeldDatabase {
public:
    HeldDatabase();
    ~HeldDatabase();
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;
    bool held() const { return m_held; }
    // Let go without a write (a reader that is stopped meanwhile keeps no commit from ending it).
    void release() const;

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

// Stops (SIGSTOP) a pass that is still going; false for one that has ended, whose number is no
// longer its own (0: kill() would stop the whole process group, the test and its runner too).
bool stopPass(QProcess& pass);

// An import's document stored in the site's folder DATA under the number of the kept file `kept`
// of a killed delete (whose row was gone): its file and its Images row.
void importUnderTheNumberOf(const StartSite& site, const QString& kept);

// A finding on a delete of which no file was left; its image number is captured.
extern const QRegularExpression kNoFileLeft;

} // namespace left_deletes_start
