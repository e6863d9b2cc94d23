// The fax job window as qvaipf's FAX loop runs it, on the fax layer's spool backend.

#include "common/process_state.h"
#include "output/frm_common.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/output_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>

TEST(FaxJob, AJobQueuesItsDocumentsAndTheLastOneSendsThemInOneFax)
{
    JobSite site;
    site.addPages(1, "H1", 1, QDate(2014, 1, 1));
    site.addPages(2, "H1", 2, QDate(2014, 1, 2));
    site.runHere(site.commandFile("send.cmd", {"Job=FAX", "Heat=H1", "ToFaxNo=555-1234", "ToName=Jo Ames",
                                               "ToCompany=Acme", "FromName=Lee", "Message=R7"}));
    EXPECT_EQ(site.ini("Interface", "Job"), "OK");
    const QList<FaxJobSeen> sent = site.faxes();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].number, "555-1234");
    EXPECT_EQ(sent[0].toName, "Jo Ames");
    EXPECT_EQ(sent[0].toCompany, "Acme");
    EXPECT_EQ(sent[0].subject, "Requested MTR's");
    EXPECT_EQ(sent[0].pages, 3) << "both documents of the record";
    EXPECT_EQ(sent[0].message, "Heat: H1\rReference: R7\r\rThe MTR's you requested are attached.\rThank you for your business!");
    EXPECT_EQ(site.ini("Interface", "FaxFiles"), "") << "the send emptied the queue";
    // the job file made in the temporary folder goes once the fax control has its own copy
    EXPECT_TRUE(QDir(site.temp).entryList({"FX*.FMF"}, QDir::Files).isEmpty());
}

TEST(FaxJob, AFaxThatIsNotAcceptedIsTheStatus)
{
    struct Case {
        const char* name;
        const char* number;
        bool spoolBroken;
        const char* status;   // how the status begins
    };
    const Case cases[] = {
        {"no dial string", "-d 5551234", false, "Error - Not a fax number: '-d 5551234'"},
        {"spool refuses", "555-1234", true, "Error - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSite site;
        site.addPages(1, "H1", 1);
        site.setIni("Interface", "AddMessage", "True");   // the fax goes from burned-in copies
        if (c.spoolBroken)
            site.inst.writeFile("FaxSpool", "a file where the spool folder belongs");
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // the failure's box
        site.runHere(site.commandFile("fax.cmd", {"Job=FAX", "ImgNum=1", "ToFaxNo=" + QString(c.number)}));
        EXPECT_TRUE(site.ini("Interface", "Job").startsWith(c.status)) << site.ini("Interface", "Job").toStdString();
        if (!c.spoolBroken)
            EXPECT_TRUE(site.faxes().isEmpty());
        EXPECT_TRUE(QDir(frmCommon::OutputFolder()).isEmpty()) << "the burned-in copies are gone";
    }
}

// The documents reach the job file as a list: a "+" in their folder or in the temporary folder
// breaks nothing, with the stored files and with burned-in copies.
TEST(FaxJob, APlusInTheDocumentOrTemporaryFolderBreaksNoFax)
{
    for (bool burnIn : {false, true}) {
        SCOPED_TRACE(burnIn);
        JobSite site;
        const QString folder = site.inst.path("DATA+2/");
        site.addDocument(9, "H1", "P9", " ", QDate(2014, 5, 2), folder);
        writeTextDocument(folder + "TR000009.TIF", QList<QSizeF>(2, {8.5, 11}));
        site.addPages(1, "H1", 1);
        if (burnIn) {
            const QString temp = site.inst.path("TEMP+3");
            QDir().mkpath(temp);
            site.setIni("Info", "TempDir", temp);
            site.setIni("Interface", "AddMessage", "True");
        }
        site.runHere(site.commandFile("fax.cmd", {"Job=FAX", "Heat=H1", "ToFaxNo=555-1234"}));
        EXPECT_EQ(site.ini("Interface", "Job"), "OK");
        const QList<FaxJobSeen> sent = site.faxes();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].pages, 3);
        EXPECT_EQ(site.ini("Interface", "FaxFiles"), "");
        if (burnIn) {
            EXPECT_TRUE(QDir(frmCommon::OutputFolder()).isEmpty()) << "the burned-in copies are gone";
        }
    }
}
