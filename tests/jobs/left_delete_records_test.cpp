// Records of deletes that no delete of Quorva wrote (any login that may delete may write them):
// whatever they name, the next PATH, DELETE or start leaves every file they name as it is, and
// says which record it passed over.

#include "database/connection.h"
#include "database/left_deletes.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/jobs/main_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>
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
        mdlDataAccess::CloseConnection();
    }
    ~HostileSite() { QDir(shm).removeRecursively(); }
    void record(const QString& path, const QString& aside, bool committed) const
    {
        exec("INSERT INTO [Set Aside] ([Token], [Image #], [Path], [Aside], [Committed]) VALUES (?, ?, ?, ?, ?)",
             {kToken, 8, path, aside, committed});
    }
    QString home, shm;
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

const std::vector<NextRun>& runs()
{
    static const std::vector<NextRun> list{
        {"rorizu PATH",
         [](HostileSite& s) { return RunProgram("interface/rorizu", s, {s.commandFile("path.cmd", {"Job=PATH", "ImgNum=8"})}).err; }},
        {"rorizu DELETE", [](HostileSite& s) { return RunProgram("interface/rorizu", s, {"\"XY\"JDELETE\"I8"}).err; }},
        {"the main program's start",
         [](HostileSite& s) {
             std::string said;
             MainStarted(s.inst, said, [](const QString& err) { return err.contains("none Quorva made"); });
             return QString::fromStdString(said);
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

INSTANTIATE_TEST_SUITE_P(Engines, HostileRecords, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });
