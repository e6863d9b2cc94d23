// Records of deletes that no delete of Quorva wrote (any login that may delete may write them):
// whatever they name, the next PATH, DELETE or start leaves every file they name as it is, and
// says which record it passed over.

#include "common/site_folders.h"
#include "database/connection.h"
#include "database/recovery/left_deletes.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/jobs/main_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>
#include <vector>

namespace {

const QString kToken = "HOSTILE0RECORD00";

// A site with document 8 (no original copy) and document 9 in DATA, and a user's private folder.
struct HostileSite : JobSite {
    explicit HostileSite(bool postgres) : JobSite(postgres)
    {
        if (skipped)
            return;
        addPages(8, "H8", 1);
        addPages(9, "H9", 1);
        home = inst.path("home/");
        QDir().mkpath(home);
        inst.writeFile("home/id_rsa", "private key");
        shm = "/dev/shm/quorva-" + QUuid::createUuid().toString(QUuid::Id128) + "/";
        QDir().mkpath(shm);
        archive = inst.path("ARCHIVE/");   // a folder of the site's besides DATA
        QDir().mkpath(archive);
        EXPECT_TRUE(mdlCommon::AddSiteFolder(archive));
        mdlDataAccess::CloseConnection();
    }
    ~HostileSite() { QDir(shm).removeRecursively(); }
    void record(const QString& path, const QString& aside, bool committed, qint32 image = 8) const
    {
        exec("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)",
             {kToken, image, path, aside, committed});
    }
    QString home, shm, archive;
    // When a start has done what is looked at (by default: once it named a record of image 8).
    std::function<bool(const QString& err)> startDone;
};

void writeAt(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What a name holds: a link's target, a file's content, or nothing.
QByteArray held(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return "link to " + info.symLinkTarget().toUtf8();
    return info.exists() ? "file " + Installation::readFile(path) : QByteArray("nothing");
}

// A hostile record: the names it makes a settling look at, each of which must stay as it was.
struct Hostile {
    const char* what;
    std::function<void(const HostileSite&, bool committed, QStringList& watched)> make;
};

const std::vector<Hostile>& hostiles()
{
    static const std::vector<Hostile> list{
        {"a private file outside the folder as the set-aside file",
         [](const HostileSite& s, bool committed, QStringList& watched) {
             s.record(s.data + "OR000008.TIF", s.home + "id_rsa", committed);
             watched << s.home + "id_rsa" << s.data + "OR000008.TIF";
         }},
        {"another document's file put under a private name",
         [](const HostileSite& s, bool committed, QStringList& watched) {
             s.record(s.home + ".bash_profile", s.data + "TR000009.TIF", committed);
             watched << s.data + "TR000009.TIF" << s.home + ".bash_profile";
         }},
        {"another document's file as the set-aside file",
         [](const HostileSite& s, bool committed, QStringList& watched) {
             s.record(s.data + "OR000008.TIF", s.data + "TR000009.TIF", committed);
             watched << s.data + "TR000009.TIF" << s.data + "OR000008.TIF";
         }},
        {"a link under the set-aside name",
         [](const HostileSite& s, bool committed, QStringList& watched) {
             const QString aside = mdlDataAccess::detail::SetAsidePath(s.data + "OR000008.TIF", kToken);
             QFile::link(s.home + "id_rsa", aside);
             s.record(s.data + "OR000008.TIF", aside, committed);
             watched << aside << s.home + "id_rsa" << s.data + "OR000008.TIF";
         }},
        {"a set-aside file of another delete's token",
         [](const HostileSite& s, bool committed, QStringList& watched) {
             const QString aside = mdlDataAccess::detail::SetAsidePath(s.data + "OR000008.TIF", "OTHER0DELETE0000");
             writeAt(aside, "kept by another delete");
             s.record(s.data + "OR000008.TIF", aside, committed);
             watched << aside << s.data + "OR000008.TIF";
         }},
        {"a set-aside file in a folder on another mount",
         [](const HostileSite& s, bool committed, QStringList& watched) {
             const QString aside = mdlDataAccess::detail::SetAsidePath(s.shm + "OR000008.TIF", kToken);
             writeAt(aside, "on another mount");
             s.record(s.data + "OR000008.TIF", aside, committed);
             watched << aside << s.data + "OR000008.TIF";
         }},
    };
    return list;
}

// A run that settles document 8: what it said on standard error.
struct NextRun {
    const char* name;
    std::function<QString(HostileSite&)> run;
};

QString started(HostileSite& s)
{
    std::string said;
    MainStarted(s.inst, said, s.startDone ? s.startDone : [](const QString& err) { return err.contains("image 8"); });
    return QString::fromStdString(said);
}

const std::vector<NextRun>& runs()
{
    static const std::vector<NextRun> list{
        {"rorizu PATH",
         [](HostileSite& s) { return RunProgram("interface/rorizu", s, {s.commandFile("path.cmd", {"Job=PATH", "ImgNum=8"})}).err; }},
        {"rorizu DELETE", [](HostileSite& s) { return RunProgram("interface/rorizu", s, {"\"XY\"JDELETE\"I8"}).err; }},
        {"the main program's start", [](HostileSite& s) { return started(s); }},
        {"the main program's start, the folder read once for its many deletes",
         [](HostileSite& s) {
             // Deletes of documents gone, killed after their files went: enough that the pass
             // judges the folder from one listing and one read of its rows.
             for (int image = 500; image < 540; ++image) {
                 const QString token = QString("PADDING%1").arg(image, 9, 10, QChar('0'));
                 const QString path = s.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'));
                 s.exec("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)",
                        {token, image, path, mdlDataAccess::detail::SetAsidePath(path, token), true});
             }
             return started(s);
         }},
    };
    return list;
}

class HostileRecords : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && qEnvironmentVariableIsEmpty("QUORVA_TEST_PG"))
            GTEST_SKIP() << "QUORVA_TEST_PG is not set: start the PostgreSQL test server with tools/services";
    }
};

} // namespace

// Each hostile record, committed or not, then each run that settles its document: every name the
// record leads to holds what it held, and the run names the record on standard error.
TEST_P(HostileRecords, EveryFileARecordNamesStaysAsItWas)
{
    for (const Hostile& hostile : hostiles()) {
        for (const bool committed : {false, true}) {
            for (const NextRun& run : runs()) {
                SCOPED_TRACE(std::string(hostile.what) + (committed ? ", committed, " : ", not committed, ") + run.name);
                HostileSite site(GetParam());
                QStringList watched;
                hostile.make(site, committed, watched);
                QList<QByteArray> before;
                for (const QString& path : watched)
                    before << held(path);
                const QString said = run.run(site);
                for (qsizetype i = 0; i < watched.size(); ++i)
                    EXPECT_EQ(held(watched[i]), before[i]) << watched[i].toStdString() << "\n" << said.toStdString();
                EXPECT_TRUE(said.contains("none Quorva made")) << said.toStdString();
            }
        }
    }
}

namespace {

// A forged record beside what a delete of document 8 left, or in place of one: what it is, and
// the Path of the record that a settling must pass over ("" when none is to be).
struct Forged {
    const char* what;
    std::function<void(const HostileSite&, bool postgres)> make;
    QString (*passedOver)(const HostileSite&);
};

QString noneToPassOver(const HostileSite&) { return {}; }

// A delete of document 8 killed before its commit: its file under its set-aside name, with the
// record the delete wrote.
void pendingDelete(const HostileSite& s)
{
    const QString path = s.data + "TR000008.TIF", aside = mdlDataAccess::detail::SetAsidePath(path, kToken);
    ASSERT_TRUE(QFile::rename(path, aside));
    s.record(path, aside, false);
}

// A second record of the pending delete that says it was committed (1, 2 or -1 as a database
// user writes it; a PostgreSQL column takes only true).
Forged secondRowCommitted(const char* what, int value)
{
    return {what,
            [value](const HostileSite& s, bool postgres) {
                pendingDelete(s);
                const QString path = s.data + "TR000008.TIF";
                s.exec("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)",
                       {kToken, 8, path, mdlDataAccess::detail::SetAsidePath(path, kToken), postgres ? QVariant(true) : QVariant(value)});
            },
            noneToPassOver};
}

// An uncommitted record of document 8 that the settling refuses, its document whole.
Forged refusedRow(const char* what, QString (*path)(const HostileSite&))
{
    return {what,
            [path](const HostileSite& s, bool) {
                s.record(path(s), mdlDataAccess::detail::SetAsidePath(s.data + "TR000008.TIF", kToken), false);
            },
            path};
}

const std::vector<Forged>& forgedRows()
{
    static const std::vector<Forged> list{
        secondRowCommitted("a second row of a pending delete with Committed 1", 1),
        secondRowCommitted("a second row of a pending delete with Committed 2", 2),
        secondRowCommitted("a second row of a pending delete with Committed -1", -1),
        {"every row of a pending delete set to committed",
         [](const HostileSite& s, bool) {
             pendingDelete(s);
             s.exec("UPDATE [Set Aside] SET [Committed] = ?", {true});
         },
         noneToPassOver},
        refusedRow("an uncommitted row whose Path has ..", [](const HostileSite& s) { return s.data + "../DATA/TR000008.TIF"; }),
        refusedRow("an uncommitted row with a relative Path", [](const HostileSite&) { return QString("DATA/TR000008.TIF"); }),
        refusedRow("an uncommitted row naming another document's file", [](const HostileSite& s) { return s.data + "TR000009.TIF"; }),
        {"a private file hard-linked in under a kept name",
         [](const HostileSite& s, bool) {
             const QString path = s.data + "OR000008.TIF", aside = mdlDataAccess::detail::SetAsidePath(path, kToken);
             ASSERT_TRUE(::link(QFile::encodeName(s.home + "id_rsa").constData(), QFile::encodeName(aside).constData()) == 0);
             s.record(path, aside, false);
         },
         [](const HostileSite& s) { return s.data + "OR000008.TIF"; }},
    };
    return list;
}

} // namespace

// Each forged record, then each run that settles document 8: the document keeps its file with its
// rows, or goes whole (rows and file); no private file comes into the document or goes; a DELETE
// succeeds and its status names the record it passed over.
TEST_P(HostileRecords, ADocumentKeepsItsFileOrGoesWholeWhateverItsRecordsSay)
{
    for (const Forged& forged : forgedRows()) {
        for (const NextRun& run : runs()) {
            SCOPED_TRACE(std::string(forged.what) + ", " + run.name);
            HostileSite site(GetParam());
            const QByteArray document = Installation::readFile(site.data + "TR000008.TIF");
            forged.make(site, GetParam());
            const bool deletes = QString(run.name).contains("DELETE");
            const QString said = run.run(site);
            const std::string context = said.toStdString() + "\n" + QDir(site.data).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
            const QString status = site.ini("Interface", "Job");
            const bool stored = !site.rows("SELECT [Image #] FROM [Images] WHERE [Image #] = 8").isEmpty();
            const bool entries = !site.rows("SELECT [Image #] FROM [Info] WHERE [Image #] = 8").isEmpty();
            EXPECT_EQ(stored, !deletes) << context;
            EXPECT_EQ(entries, stored) << context;
            if (stored) {
                EXPECT_TRUE(Installation::readFile(site.data + "TR000008.TIF") == document) << "the document lost its file\n" << context;
            } else {
                EXPECT_FALSE(QFile::exists(site.data + "TR000008.TIF")) << context;
            }
            if (QString(run.name).startsWith("rorizu")) {
                EXPECT_TRUE(status.startsWith("OK")) << status.toStdString() << "\n" << context;
            }
            if (deletes && !forged.passedOver(site).isEmpty()) {
                EXPECT_TRUE(status.contains(forged.passedOver(site))) << status.toStdString();
            }
            EXPECT_EQ(held(site.home + "id_rsa"), "file private key");
            EXPECT_NE(held(site.data + "OR000008.TIF"), "file private key");
        }
    }
}

namespace {

// A record another database user wrote with the token of a delete of document 8 killed before its
// commit, beside the delete's own (written before them): gives its Path.
struct Beside {
    const char* what;
    std::function<QString(const HostileSite&)> make;
};

// A record naming `path` and its kept name with the delete's token; the kept file is made when
// `keptFile` holds what it is to hold.
QString besideRecord(const HostileSite& s, const QString& path, bool committed, qint32 image = 8, const QByteArray& keptFile = {})
{
    const QString aside = mdlDataAccess::detail::SetAsidePath(path, kToken);
    if (!keptFile.isEmpty())
        writeAt(aside, keptFile);
    s.record(path, aside, committed, image);
    return path;
}

const std::vector<Beside>& besides()
{
    static const std::vector<Beside> list{
        {"a record read first naming another folder of the site's",
         [](const HostileSite& s) { return besideRecord(s, s.archive + "TR000008.TIF", false); }},
        {"a committed record read first naming another folder of the site's",
         [](const HostileSite& s) { return besideRecord(s, s.archive + "TR000008.TIF", true); }},
        {"a record naming a folder none of the site's", [](const HostileSite& s) { return besideRecord(s, s.home + "TR000008.TIF", false); }},
        {"a record read first naming another image in the same folder",
         [](const HostileSite& s) { return besideRecord(s, s.data + "TR000007.TIF", false, 7); }},
        {"a record naming another stored image in the same folder",
         [](const HostileSite& s) { return besideRecord(s, s.data + "TR000009.TIF", false, 9); }},
        {"a committed record naming a kept file in a folder none of the site's",
         [](const HostileSite& s) { return besideRecord(s, s.home + "TR000008.TIF", true, 8, "a user's own file"); }},
    };
    return list;
}

// Every file of a folder (hidden ones too, lock files aside) with what it holds.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!name.endsWith("~lock"))   // the locks a settling takes in a folder of the site's
            files.insert(name, held(folder + name));
    return files;
}

} // namespace

// A forged record beside the records of a real killed delete, then each run that settles document
// 8: the real delete is settled as it is without the forged record (the document keeps its file
// with its rows, or a DELETE takes both), document 9 keeps its file, no file outside the site's
// folders (nor in its other folder) changes, and the forged record is named and left as it is.
TEST_P(HostileRecords, AForgedRecordBesideARealOneNeverChangesWhatHappensToIt)
{
    for (const Beside& beside : besides()) {
        for (const NextRun& run : runs()) {
            SCOPED_TRACE(std::string(beside.what) + ", " + run.name);
            HostileSite site(GetParam());
            const QByteArray document = Installation::readFile(site.data + "TR000008.TIF");
            const QByteArray nine = Installation::readFile(site.data + "TR000009.TIF");
            const QString forged = beside.make(site);
            pendingDelete(site);
            // A start is looked at once it named the forged record and settled the real delete.
            site.startDone = [&](const QString& err) {
                return err.contains(forged) && site.rows("SELECT [Path] FROM [Set Aside] WHERE [Token] = ?", {kToken}).size() == 1;
            };
            const QMap<QString, QByteArray> home = filesIn(site.home), archive = filesIn(site.archive);
            const QString said = run.run(site);
            const std::string context = said.toStdString() + "\n" + QDir(site.data).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
            const bool deletes = QString(run.name).contains("DELETE");
            const bool stored = !site.rows("SELECT [Image #] FROM [Images] WHERE [Image #] = 8").isEmpty();
            EXPECT_EQ(stored, !deletes) << context;
            if (stored) {
                EXPECT_EQ(Installation::readFile(site.data + "TR000008.TIF"), document) << "the document lost its file\n" << context;
            } else {
                EXPECT_FALSE(QFile::exists(site.data + "TR000008.TIF")) << context;
            }
            EXPECT_TRUE(QDir(site.data).entryList({".quorva~*TR000008.TIF." + kToken + "*"}, QDir::Files | QDir::Hidden).isEmpty())
                << "the real delete's kept file is left\n" << context;
            EXPECT_EQ(Installation::readFile(site.data + "TR000009.TIF"), nine);
            EXPECT_EQ(filesIn(site.home), home) << context;
            EXPECT_EQ(filesIn(site.archive), archive) << context;
            EXPECT_TRUE(said.contains(forged)) << "the forged record is not named\n" << context;
            EXPECT_EQ(site.rows("SELECT [Token] FROM [Set Aside] WHERE [Path] = ?", {forged}).size(), 1) << context;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileRecords, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });
