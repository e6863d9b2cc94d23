// rorizu and qvaipf started by an order system whose command file did not come: a path that names
// no file the program can read runs no job, whatever the saved command of the last run says.

#include "tests/jobs/jobs_fixture.h"

#include <QFileInfo>

namespace {

std::string all(const ProgramRun& run) { return run.err.toStdString(); }

} // namespace

// After a fax from a command file, each program is started with the path of a command file that
// is not there, is a folder or a FIFO, or cannot be read: no fax goes, the run ends with exit
// status 1 and a status that names the file and why, and the saved command stays as it was.
TEST(CommandFiles, ACommandFileThatCannotBeReadRunsNoJobInEitherProgram)
{
    for (const QString program : {"jobs/qvaipf", "interface/rorizu"}) {
        SCOPED_TRACE(program.toStdString());
        JobSite site;
        site.addPages(1, "H1", 1);
        const ProgramRun fax = RunProgram(program, site, {site.commandFile("fax.cmd", {"Job=FAX", "Heat=H1", "ToFaxNo=555-1234"})});
        ASSERT_EQ(site.ini("Interface", "Job"), "OK") << all(fax);
        ASSERT_EQ(site.faxes().size(), 1) << all(fax);
        site.clearFaxes();
        const QString savedFile = site.inst.path(QFileInfo(program).fileName() + ".INP");
        const QByteArray saved = Installation::readFile(savedFile);
        ASSERT_TRUE(saved.contains("JFAX")) << saved.toStdString();

        const auto [missing, folder, fifo, unreadable] = MakeUnusableCommandFiles(site);
        const struct { const char* name; QStringList args; QString file, why; } cases[] = {
            {"not there", {missing}, missing, " is not there."},
            {"not there, with the trace switch", {"/d=" + site.inst.path("trace.log"), missing}, missing, " is not there."},
            {"a folder", {folder}, folder, " cannot be read: it is a folder."},
            {"a FIFO", {fifo}, fifo, " cannot be read: it is not a regular file."},
            {"unreadable", {unreadable}, unreadable, " cannot be read: Permission denied."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.file.isEmpty()) {
                std::fprintf(stderr, "case '%s' left out: no file here that this user cannot read\n", c.name);
                continue;
            }
            site.setIni("Interface", "Job", "OK");
            const ProgramRun run = RunProgram(program, site, c.args);
            EXPECT_FALSE(run.crashed) << all(run);
            EXPECT_EQ(run.exitCode, 1) << all(run);
            EXPECT_TRUE(site.faxes().isEmpty()) << "the last run's fax went again: " << all(run);
            EXPECT_EQ(site.ini("Interface", "Job"), "Error - The command file " + c.file + c.why) << all(run);
            EXPECT_EQ(Installation::readFile(savedFile), saved) << "the saved command was rewritten";
            site.clearFaxes();
        }
    }
}
