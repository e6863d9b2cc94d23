// The site, the steps and the fixture of the tests of a DELETE killed at each of its steps.

#include "tests/jobs/left_delete_fixture.h"

#include "database/connection.h"
#include "tests/output/output_fixture.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace left_delete {

namespace {

// The calls a delete takes its files away and commits with (sendto: PostgreSQL's COMMIT).
const QString kCalls = "rename,renameat,renameat2,unlink,unlinkat,sendto";

} // namespace

// Image 8 is recorded under `share`, a symbolic link, while its files are written through `real`,
// the folder behind it. If the user-space mount fails, the constructor returns before any document
// exists, so a caller that asks for one has to check `mount` first.
KilledDeleteSite::KilledDeleteSite(bool postgres, bool userSpace) : JobSite(postgres)
{
    if (skipped)
        return;
    share = inst.path("share/");
    real = inst.path("real/");
    QDir().mkpath(real);
    if (userSpace) {
        QDir().mkpath(inst.path("backing"));
        // The mount comes before any file is written to `real`, because a mount hides what its
        // folder already holds.
        mount = std::make_unique<UserSpaceMount>(inst.path("backing"), real);
        if (!mount->mounted())
            return;
    }
    // The link's own name must not end in a slash, so the last character of `share` is dropped.
    QFile::link(real, share.chopped(1));
    addDocument(8, "H8", "P8", " ", QDate(2014, 5, 1), share);
    writeTextDocument(real + "TR000008.TIF", {{8.5, 11}});
    inst.writeFile("real/OR000008.TIF", "original 8");
    document = Installation::readFile(real + "TR000008.TIF");
    addPages(9, "H9", 1);
    // This process lets go of the database before the delete opens it from another process.
    mdlDataAccess::CloseConnection();
}

QStringList KilledDeleteSite::aside() const
{
    QStringList names;
    // The set-aside names begin with a dot, so QDir lists them only with the Hidden filter. Lock
    // files carry the same prefix and are left out.
    for (const QString& entry : QDir(real).entryList(QDir::Files | QDir::Hidden))
        if (entry.startsWith(".quorva~") && entry.contains("000008.TIF") && !entry.endsWith("~lock"))
            names << entry;
    return names;
}

QList<TracedCall> traceDelete(const KilledDeleteSite& site)
{
    const QString log = site.inst.path("calls.log");
    // -y prints the path behind a descriptor, such as the folder given to unlinkat. -s 300 raises
    // the default limit of 32 bytes, so that COMMIT can still be found further into the data of a
    // sendto.
    RunInstalledUnder({"strace", "-o", log, "-e", "trace=" + kCalls, "-qq", "-y", "-s", "300"}, "interface/rorizu", site.inst,
                      kDeleteEight);
    return ReadTracedCalls(log);
}

QList<TracedCall> traceDelete(bool postgres) { return traceDelete(KilledDeleteSite(postgres)); }

// The order matters: killPoints looks for each step only after the call that matched the one
// before.
const std::vector<Step>& steps()
{
    static const std::vector<Step> list{
        {"the original set aside",
         [](const TracedCall& c, bool) { return c.name.startsWith("rename") && c.text.endsWith("/OR000008.TIF"); }, true},
        {"the document set aside",
         [](const TracedCall& c, bool) { return c.name.startsWith("rename") && c.text.endsWith("/TR000008.TIF"); }, true},
        {"the commit",
         [](const TracedCall& c, bool postgres) {
             // With a rollback journal, SQLite commits at the moment it deletes the -journal file,
             // so that unlink stands for the commit. PostgreSQL gets COMMIT as text over its
             // socket.
             return postgres ? c.name == "sendto" && c.text.contains("COMMIT")
                             : c.name.startsWith("unlink") && c.text.endsWith("-journal");
         },
         true},
        {"the original's removal",
         [](const TracedCall& c, bool) { return c.name.startsWith("unlink") && c.text.contains("/.quorva~") && c.text.contains("OR000008.TIF"); },
         false},
        {"the document's removal",
         [](const TracedCall& c, bool) { return c.name.startsWith("unlink") && c.text.contains("/.quorva~") && c.text.contains("TR000008.TIF"); },
         false},
    };
    return list;
}

namespace {

// Where each step's kill falls in `calls`: the call's name and its count among calls of that name.
std::vector<std::pair<QString, int>> killPoints(const QList<TracedCall>& calls, bool postgres)
{
    // Counts run from the start of the trace and per call name, as strace's `when` does. The calls
    // rename, rename, unlink of the journal, unlink, unlink give rename 1, rename 2, unlink 1,
    // unlink 2, unlink 3.
    std::vector<std::pair<QString, int>> points;
    qsizetype from = 0;
    for (const Step& step : steps()) {
        qsizetype at = from;
        while (at < calls.size() && !step.is(calls[at], postgres))
            ++at;
        // One missing step empties the whole result, which the size check in SetUp then reports.
        if (at == calls.size())
            return {};
        // Searching on from the next call keeps one call from standing for two steps.
        from = at + 1;
        const QString name = calls[at].name;
        points.push_back({name, int(std::count_if(calls.begin(), calls.begin() + at + 1,
                                                  [&](const TracedCall& c) { return c.name == name; }))});
    }
    return points;
}

} // namespace

// strace sends the signal as the chosen call is entered: {"rename", 2} becomes
// inject=rename:signal=KILL:when=2. The count fits only a site whose delete makes the same calls
// as the traced one, so the database engine must be the same.
ProgramRun killDelete(const KilledDeleteSite& site, const std::pair<QString, int>& at)
{
    return RunInstalledUnder({"strace", "-o", "/dev/null", "-e", "trace=" + at.first, "-e",
                              QString("inject=%1:signal=KILL:when=%2").arg(at.first).arg(at.second)},
                             "interface/rorizu", site.inst, kDeleteEight);
}

bool pathFound(KilledDeleteSite& site, std::string& said)
{
    const ProgramRun run = RunProgram("interface/rorizu", site, {site.commandFile("path.cmd", {"Job=PATH", "ImgNum=8"})});
    // The output is handed over on success as well as on failure; the verdict comes from the ini
    // entry alone.
    said = all(run);
    return site.ini("Interface", "Job") == "OK";
}

} // namespace left_delete

using namespace left_delete;

void LeftDelete::SetUp()
{
    if (!TracerWorks())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    if (GetParam() && qEnvironmentVariableIsEmpty("QUORVA_TEST_PG"))
        GTEST_SKIP() << "QUORVA_TEST_PG is not set: start the PostgreSQL test server with tools/services";
    // The trace uses up a site of its own, so a test starts its killed delete on a fresh one.
    m_points = killPoints(traceDelete(GetParam()), GetParam());
    ASSERT_EQ(m_points.size(), steps().size()) << "the delete does not make each step's call";
}

// Accepts only the two whole outcomes: the rows with both files byte for byte as they were, or
// neither rows nor files. Both also require that no set-aside file and no record is left. The
// checks are EXPECTs, so one run shows every mismatch, and the file checks add the folder's
// listing.
void LeftDelete::expectSettled(const KilledDeleteSite& site, bool rowsStay)
{
    const std::string listing = QDir(site.real).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    EXPECT_EQ(site.stored(8), rowsStay);
    if (rowsStay) {
        EXPECT_EQ(Installation::readFile(site.real + "TR000008.TIF"), site.document) << listing;
        EXPECT_EQ(Installation::readFile(site.real + "OR000008.TIF"), "original 8") << listing;
    } else {
        EXPECT_FALSE(QFile::exists(site.real + "TR000008.TIF")) << listing;
        EXPECT_FALSE(QFile::exists(site.real + "OR000008.TIF")) << listing;
    }
    EXPECT_TRUE(site.aside().isEmpty()) << listing;
    EXPECT_EQ(site.records(), 0);
}

// The parameter is true for PostgreSQL. The names replace the index 0 or 1 at the end of each
// test's name.
INSTANTIATE_TEST_SUITE_P(Engines, LeftDelete, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });
