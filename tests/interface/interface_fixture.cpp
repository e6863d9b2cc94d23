/*
 * Builds a throwaway workstation for a test and runs the built programs against it. The Site
 * constructor writes a local and a server settings file, points the process state g at them,
 * connects, and creates the schema with an options row and a users row. The other Site methods go
 * through g and the shared data-access records, so only the latest Site of a process can be worked
 * with. The run functions all end in RunInstalledUnder, which puts the program beside the
 * settings, starts it, waits for it and picks the box lines out of its standard error.
 */
#include "tests/interface/interface_fixture.h"
#include "common/files.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/site_folders.h"
#include "common/version.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/info_entries.h"
#include "database/options.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/sql.h"
#include "database/users.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mdlDataAccess;

namespace {

// A statement on the PostgreSQL test server's maintenance database.
void serverStatement(const QString& statement)
{
    // Each call is a psql process of its own, sending one statement: PostgreSQL refuses CREATE
    // DATABASE and DROP DATABASE inside a transaction block.
    QProcess p;
    p.start("psql", {qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=postgres", "-Atqc", statement});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace

Site::Site(bool postgres)
{
    // When this returns, data and temp are empty and g still holds whatever was there before, so a
    // test has to look at `skipped` before it uses the site.
    if (postgres && qEnvironmentVariableIsEmpty("QUORVA_TEST_PG")) {
        skipped = true;
        return;
    }
    data = inst.path("DATA/");
    temp = inst.path("TEMP");
    QDir().mkpath(data);
    QDir().mkpath(temp);
    QDir().mkpath(inst.path("server"));
    const QString server = inst.path("server/Quorva.ini");
    inst.writeFile("Quorva.ini", "[Info]\r\nServerIni=" + server.toUtf8() + "\r\nDataDir=" + data.toUtf8() + "\r\nTempDir="
                                     + temp.toUtf8() + "\r\n");
    // The same places as in the files just written: a started program has only the files to go by,
    // while calls made in this process use g.
    g.AppPath = inst.root();
    g.IniFile = inst.path("Quorva.ini");
    g.ServerIniFile = server;
    g.TempDir = temp;
    if (postgres) {
        // The process number keeps test programs that run side by side apart, and the counter
        // keeps the sites of one process apart: the second site of process 4711 gets
        // quorva_site_4711_2.
        static int serial = 0;
        postgresDatabase = QString("quorva_site_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        serverStatement("CREATE DATABASE " + postgresDatabase);
        g.DatabaseType = "SQL";
        g.OverrideConnection = qEnvironmentVariable("QUORVA_TEST_PG") + " dbname=" + postgresDatabase;
        inst.writeFile("server/Quorva.ini", "[Data]\r\nDatabaseType=SQL\r\nOverrideConnection=" + g.OverrideConnection.toUtf8() + "\r\n");
    } else {
        inst.writeFile("server/Quorva.ini", "[Data]\r\nDatabaseType=Access\r\nDataBase=" + inst.path("server/Quorva.mdb").toUtf8() + "\r\n");
        g.DatabaseType = "Access";
        g.DatabasePath = inst.path("server/Quorva.mdb");
    }
    // The order counts from here on: the connection needs the g fields set above, the rows need
    // the schema, and the options and users records are filled just before the call that stores
    // them.
    SetConnection();
    EXPECT_TRUE(CreateSchema());
    dtvOptions.NextName = 1;
    dtvOptions.Version = mdlCommon::ProgramVersionText();
    EXPECT_TRUE(AddOptions(false, true));
    dtvUser.MachineName = mdlCommon::RetrieveComputerName();
    dtvUser.UserName = "Tester";
    EXPECT_TRUE(AddUser(false, false));
}

Site::~Site()
{
    ResetDataAccess();
    // Empty for SQLite and for a skipped site, which have nothing to drop. FORCE ends sessions
    // still open on the database, for which the server would otherwise refuse the drop.
    if (!postgresDatabase.isEmpty())
        serverStatement("DROP DATABASE IF EXISTS " + postgresDatabase + " WITH (FORCE)");
}

void Site::addDocument(qint32 image, const QString& heat, const QString& part, const QString& po, const QDate& date,
                       const QString& folder, bool listFolder)
{
    const QString dir = folder.isEmpty() ? data : folder;
    QDir().mkpath(dir);
    if (!folder.isEmpty() && listFolder)
        EXPECT_TRUE(mdlCommon::AddSiteFolder(folder)) << folder.toStdString();
    // The record is shared by the whole process, so it is emptied first: a field left by an
    // earlier document would end up in this row.
    dtvImage = ImageRec{};
    dtvImage.ImageNo = image;
    dtvImage.Path = dir;
    dtvImage.VolumeID = " ";
    dtvImage.EntryDate = QDateTime(date, QTime(0, 0));
    dtvImage.Size = " ";
    dtvImage.Type = "4";
    EXPECT_TRUE(AddImage(false, false));
    // Image 123 gives TR000123.TIF: the number is filled up to six digits. DATA ends with a slash
    // and a given folder may not, so one is added only where it is lacking.
    QFile f(dir + (dir.endsWith('/') ? "" : "/") + QString("TR%1.TIF").arg(image, 6, 10, QChar('0')));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Not a real TIF. The number in the text lets a test tell which document a copy was made from.
    f.write("document " + QByteArray::number(image));
    addEntry(image, heat, part, po, date);
}

void Site::addEntry(qint32 image, const QString& heat, const QString& part, const QString& po, const QDate& date,
                    const QString& vend, const QString& mfg)
{
    dtvInfo = InfoRec{};
    dtvInfo.Heat = heat;
    dtvInfo.Part = part;
    dtvInfo.PO = po;
    dtvInfo.Vend = vend;
    dtvInfo.Mfg = mfg;
    dtvInfo.EntryDate = QDateTime(date, QTime(0, 0));
    dtvInfo.ImageNo = image;
    EXPECT_TRUE(AddInfo(false, false));
}

QList<QVariantList> Site::rows(const QString& sql, const QVariantList& values) const
{
    QList<QVariantList> out;
    OpenConnection();
    {
        // The inner block destroys the query before the connection is closed, as a live query
        // still holds its statement on it. The values are copied out in column order, so [0][0] is
        // the first column of the first row.
        QSqlQuery q = RunQuery(sql, values);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.value(i));
            out.append(row);
        }
    }
    CloseConnection();
    return out;
}

void Site::exec(const QString& sql, const QVariantList& values) const
{
    OpenConnection();
    RunChange(sql, values);
    CloseConnection();
}

QString Site::ini(const QString& section, const QString& key) const { return mdlCommon::GetIni(g.IniFile, section, key); }

void Site::setIni(const QString& section, const QString& key, const QString& value) const
{
    mdlCommon::PutIni(g.IniFile, section, key, value);
}

ProgramRun RunRorizu(const Site& site, const QStringList& args, const QStringList& answers, const QProcessEnvironment& env)
{
    return RunProgram("interface/rorizu", site, args, answers, env);
}

QString InstallProgram(const Installation& inst, const QString& program, const QStringList& without)
{
    // The test program lies two folders below the build folder, so two steps up lead to the root
    // that `program` is relative to.
    const QString build = QCoreApplication::applicationDirPath() + "/../../";
    const QString installed = inst.path(QFileInfo(program).fileName());
    if (!QFileInfo::exists(installed)) {
        // A link costs nothing; another file system gets a copy.
        const QByteArray from = QFile::encodeName(build + program);
        // A hard link, because on Linux a program started through a symbolic link finds its own
        // path in the build folder, away from the installation's settings.
        if (::link(from.constData(), QFile::encodeName(installed).constData()) != 0)
            EXPECT_TRUE(QFile::copy(build + program, installed)) << installed.toStdString();
    }
    const QString folder = inst.path("modules");
    const QDir modules(QFileInfo(build + "modules").canonicalFilePath());
    // Whichever call comes first decides the modules: a later link() fails on the existing name
    // and changes nothing. RunInstalledUnder leaves none out, so a test that wants modules missing
    // calls this itself before its first run.
    if (without.isEmpty()) {
        QFile::link(modules.path(), folder);
    } else {
        QDir().mkpath(folder);
        // The modules and the drawing helper, which reads every stored document.
        for (const QString& module : modules.entryList({"*.so", "quorva-render"}, QDir::Files))
            if (!without.contains(module))
                QFile::link(modules.filePath(module), folder + "/" + module);
    }
    return installed;
}

ProgramRun RunProgram(const QString& program, const Site& site, const QStringList& args, const QStringList& answers,
                      const QProcessEnvironment& env)
{
    // Gives up this process's own connection, so that it does not hold the database while the
    // started program works on it.
    CloseConnection();
    return RunInstalled(program, site.inst, args, answers, env);
}

ProgramRun RunInstalled(const QString& program, const Installation& inst, const QStringList& args,
                        const QStringList& answers, const QProcessEnvironment& env)
{
    return RunInstalledUnder({}, program, inst, args, answers, env);
}

ProgramRun RunInstalledUnder(const QStringList& wrapper, const QString& program, const Installation& inst,
                             const QStringList& args, const QStringList& answers, const QProcessEnvironment& env)
{
    const QString answerFile = inst.writeFile("answers.txt", answers.join('\n').toUtf8() + "\n");
    QProcess p;
    // Installed as an order system installs it: the program beside its settings, QUORVA unset.
    const QString installed = InstallProgram(inst, program);
    if (wrapper.isEmpty()) {
        p.setProgram(installed);
        p.setArguments(args);
    } else {
        p.setProgram(wrapper[0]);
        // With the wrapper {"strace", "-f"} and the argument "x" the command is strace -f, the
        // installed path, x.
        p.setArguments(wrapper.mid(1) + QStringList{installed} + args);
    }
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.remove("QUORVA");
    e.insert("QUORVA_ANSWERS", answerFile);
    e.remove("DISPLAY");
    // Applied last, so the caller's values win over those above: this is how DISPLAY comes back
    // after its removal.
    for (const QString& key : env.keys())
        e.insert(key, env.value(key));
    p.setProcessEnvironment(e);
    p.start();
    ProgramRun run;
    // A job whose limits are on processor time takes several times as long beside busy processes.
    if (!p.waitForFinished(300000)) {
        // The second wait collects the killed process, so the run is still returned, with crashed
        // set and the output written so far. A program that could not be started also comes
        // through here.
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end";
    }
    run.exitCode = p.exitCode();
    run.crashed = p.exitStatus() == QProcess::CrashExit;
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    // Other output, such as a Qt warning, stays in err alone and does not disturb a test that
    // counts boxes.
    for (const QString& line : run.err.split('\n'))
        if (line.startsWith("MsgBox ") || line.startsWith("InputBox "))
            run.boxes.append(line);
    return run;
}

QString UnreadableFile(const Site& site)
{
    QString path = site.inst.writeFile("unreadable.cmd", "[Command]\r\nJob=ADD\r\n");
    QFile::setPermissions(path, QFileDevice::Permissions());
    // The superuser reads whatever the permissions say: a write-only attribute of the kernel's
    // own file system is refused to everyone.
    if (::geteuid() == 0)
        path = "/sys/bus/pci/rescan";
    // Tried by opening, not judged from the permissions: where the file is missing or can be read
    // after all, the caller gets "" and has to leave the case out.
    QFile f(path);
    if (!QFileInfo(path).isFile() || f.open(QIODevice::ReadOnly))
        return {};
    return path;
}

UnusableCommandFiles MakeUnusableCommandFiles(const Site& site)
{
    // The values follow the order of the struct's fields. Nothing creates order.cmd, which is what
    // makes it the missing one.
    UnusableCommandFiles files{site.inst.path("order.cmd"), site.inst.path("folder.cmd"), site.inst.path("fifo.cmd"),
                               UnreadableFile(site)};
    EXPECT_TRUE(QDir().mkpath(files.folder));
    // Opening a FIFO for reading waits until someone writes, so a program that simply opened it
    // would hang. mkfifo fails on an existing name, so this is called once for a site.
    EXPECT_EQ(::mkfifo(QFile::encodeName(files.fifo).constData(), 0600), 0);
    return files;
}
