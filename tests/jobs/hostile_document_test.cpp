// A stored document built to break a reader (a BigTIFF whose first directory lies near 2^63):
// every job of both programs that reads it ends with its status and its reply, never by a signal.

#include "common/settings_file.h"
#include "tests/jobs/jobs_fixture.h"

#include <QtEndian>

TEST(HostileDocument, EveryJobThatReadsItEndsWithItsStatus)
{
    QByteArray bigTiff = QByteArray("II") + QByteArray(14, '\0');
    qToLittleEndian<quint16>(43, bigTiff.data() + 2);
    qToLittleEndian<quint16>(8, bigTiff.data() + 4);
    qToLittleEndian<quint64>(0x7FFFFFFFFFFFFFF8ull, bigTiff.data() + 8);

    const struct { const char* program; const char* job; } cases[] = {
        {"qvaipf", "FAX"}, {"qvaipf", "EMAIL"}, {"rorizu", "FAX"}, {"rorizu", "PRINT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.job);
        JobSite site;
        site.addDocument(1, "H1", "P1");
        site.inst.writeFile("DATA/TR000001.TIF", bigTiff);
        site.setIni("Interface", "Job", "from an earlier run");
        const QString command = site.commandFile(
            "job.cmd", {QString("Job=") + c.job, "ImgNum=1", "Pages=1", "ToFaxNo=555-1234", "ToEmail=jo@example.com"});
        const ProgramRun run = QString(c.program) == "qvaipf" ? site.run({command}) : RunRorizu(site, {command});
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        const QString status = site.ini("Interface", "Job");
        EXPECT_NE(status, "from an earlier run") << run.err.toStdString();
        EXPECT_NE(status, "OK") << run.err.toStdString();
        if (QString(c.program) == "rorizu")
            EXPECT_FALSE(mdlCommon::GetIni(command, "Return", "ExitStatus").isEmpty()) << run.err.toStdString();
    }
}
