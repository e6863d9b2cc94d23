// The e-mail job window as qvaipf's EMAIL loop runs it, against the SMTP sink; and its subject
// template.

#include "common/process_state.h"
#include "interface/interface_state.h"
#include "interface/output_job_windows.h"
#include "output/frm_common.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>

// Tag names match in either case, so [order] and [ORDER] both give 4711. An unknown or empty tag
// gives nothing ("A[FOO]B" becomes "AB"), an unclosed bracket leaves nothing of itself, and a "]"
// beyond a tag's own stays in the text.
TEST(EmailJob, TheSubjectComesFromTheTemplate)
{
    const struct {
        const char* subject;
        const char* expected;
    } cases[] = {
        {"Certs for [order] line [LINENUM]", "Certs for 4711 line 2"},
        {"[ORDER] shipped", "4711 shipped"},
        {"Plain text", "Plain text"},
        {"Total [QUANTITY", "Total "},
        {"A[FOO]B", "AB"},
        {"A[]B", "AB"},
        {"[TOCOMPANY]/[CustPo]/[part]/[PartDesc]/[heat]/[tag]/[UserMessage]/[invoice]", "Acme/C9/P1/Flange/H1/T7/Note/I5"},
        {"", "Requested MTR's from Steel Co"},
        {"From [CompanyName]]", "From Steel Co]"},
    };
    for (const auto& c : cases) {
        JobSite site;
        site.setIni("Email", "UserDefinedSubject", c.subject);
        // The company name is read from the site's settings, while the other tags take their
        // values from the job's fields in g.
        site.setIni("Fax", "CompanyName", "Steel Co");
        g.MsgOrder = "4711";
        g.MsgLineNum = "2";
        g.MsgToCompany = "Acme";
        g.MsgCustPO = "C9";
        g.MsgPart = "P1";
        g.MsgPartDesc = "Flange";
        g.MsgHeat = "H1";
        g.MsgTag = "T7";
        g.MsgUserMessage = "Note";
        g.MsgInvoice = "I5";
        EXPECT_EQ(iface::frmEmail().GetSubject(), c.expected) << c.subject;
    }
}

TEST_F(MailJobTest, ARecordOfTwoDocumentsSendsBothInOneMessage)
{
    // The documents are dated a day apart so that the order of the attachments is fixed: image 2
    // is newer and comes first.
    site.addPages(1, "H1", 1, QDate(2014, 1, 1));
    site.addPages(2, "H1", 2, QDate(2014, 1, 2));
    // The Message line becomes the subject, and a unique one lets the search of the mail folder
    // find this run's message alone.
    const QString subject = uniqueSubject("Certs");
    site.runHere(site.commandFile("mail.cmd", {"Job=EMAIL", "Heat=H1", "Order=SO1", "Message=" + subject,
                                               "EmailToAddress=buyer@example.test", "ToName=Jo Ames"}));
    EXPECT_EQ(site.ini("Interface", "Job"), "OK");
    const QList<Received> got = receivedWith(maildir, subject);
    // An ASSERT, since got[0] is read below and would be out of range if no mail arrived.
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].attachmentOrder, (QStringList{"TR000002.TIF", "TR000001.TIF"})) << "newest first";
    EXPECT_TRUE(got[0].headers.value("to").contains("buyer@example.test"));
    EXPECT_TRUE(got[0].raw.contains("Sales Order #: SO1")) << "the header values all documents share";
    EXPECT_EQ(site.ini("Interface", "EmailFiles"), "") << "the send emptied the queue";
}

TEST_F(MailJobTest, WithoutAReferenceTheTemplateIsTheSubject)
{
    site.addPages(1, "H1", 1);
    // The job gets no Message line, so the order number is the part of the subject that must be
    // unique.
    const QString order = uniqueSubject("SO");
    site.setIni("Email", "UserDefinedSubject", "Certs for [ORDER]");
    site.runHere(site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=1", "Order=" + order, "EmailToAddress=buyer@example.test"}));
    EXPECT_EQ(site.ini("Interface", "Job"), "OK");
    EXPECT_EQ(receivedWith(maildir, "Certs for " + order).size(), 1);
}

TEST_F(MailJobTest, AMessageThatDidNotGoIsTheStatus)
{
    const struct {
        const char* name;
        const char* address;
        bool serverDown;
    } cases[] = {
        {"server down", "buyer@example.test", true},
        {"no address", "buyer at example", false},
    };
    // Both cases share one site, so each takes its own image number and sets the port again; the
    // second would otherwise still use the closed port.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.setIni("Info", "PDF", "True");   // the attachments are PDF copies
        // The variable holds host:port, and section 1 is the port: "localhost:2525" gives "2525".
        site.setIni("Email", "ServerPort", c.serverDown ? QString::number(closedPort()) : qEnvironmentVariable("QUORVA_TEST_SMTP").section(':', 1));
        site.addPages(c.serverDown ? 1 : 2, "H1", 1);
        ScriptedPrompter boxes;
        // The answer is queued before the run because the box opens during it.
        boxes.queue(ui::vbOK);   // the sending routine tells of its failure
        const QString subject = uniqueSubject("Kept");
        site.runHere(site.commandFile("mail.cmd", {"Job=EMAIL", QString("ImgNum=%1").arg(c.serverDown ? 1 : 2),
                                                   "Message=" + subject, "EmailToAddress=" + QString(c.address)}));
        const QString status = site.ini("Interface", "Job");
        EXPECT_NE(status, "OK");
        EXPECT_FALSE(status.isEmpty());
        EXPECT_EQ(boxes.seen().size(), 1);
        // value(0) gives an empty box when none was shown, so the test fails here without reading
        // past the list.
        EXPECT_EQ(boxes.seen().value(0).text, status);
        EXPECT_TRUE(receivedWith(maildir, subject).isEmpty());
        EXPECT_TRUE(QDir(frmCommon::OutputFolder()).isEmpty()) << "the PDF copies are gone";
    }
}
