// A job reads its whole record before anything of it leaves: a record of three documents, one of
// them damaged, being deleted or too large for a message, sends no mail and prints nothing, and
// the status names that document and why.

#include "common/settings_file.h"
#include "tests/database/held_delete.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"
#include "tests/output/output_fixture.h"
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

enum class Attach { Tiff, Pdf, PdfCopy };

// Documents 1, 2 and 3 of heat `heat`, one text page each, dated in that order (the newest goes
// first), stored as TIFF or PDF; their paths.
QStringList addRecord(JobSite& site, const QString& heat, qint32 first, bool pdf)
{
    QStringList paths;
    for (qint32 i = 0; i < 3; ++i) {
        const qint32 image = first + i;
        site.addDocument(image, heat, "P1", " ", QDate(2014, 1, 1 + i));
        const QString tif = site.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'));
        QString path = tif;
        if (pdf) {
            site.exec("UPDATE [Images] SET [Type] = 'P' WHERE [Image #] = ?", {image});
            QFile::remove(tif);
            path = site.data + QString("TR%1.PDF").arg(image, 6, 10, QChar('0'));
        }
        writeTextDocument(path, {{8.5, 11}});
        paths << path;
    }
    return paths;
}

struct Fault {
    const char* name;
    std::function<QByteArray(const QByteArray& whole)> bytes;   // what the document becomes; none: kept
};

const Fault kText{"text", [](const QByteArray&) { return QByteArray("Certificate 4711: see the attached list.\n"); }};
const Fault kZeros{"zeros", [](const QByteArray& whole) { return QByteArray(whole.size(), '\0'); }};
const Fault kCut{"cut in half", [](const QByteArray& whole) { return whole.left(whole.size() / 2); }};
const Fault kWhole{"whole", nullptr};

void damage(const QString& path, const Fault& fault)
{
    if (fault.bytes)
        samples::writeFile(path, fault.bytes(samples::readFile(path)));
}

// A sendmail on the PATH of `env` that keeps what it was given in `kept`.
void fakeSendmail(const JobSite& site, QProcessEnvironment& env, QString& kept)
{
    const QString bin = site.inst.path("bin");
    QDir().mkpath(bin);
    kept = bin + "/sendmail.got";
    const QString sendmail = site.inst.writeFile("bin/sendmail", QString("#!/bin/sh\ncat > '%1'\n").arg(kept).toUtf8());
    QFile::setPermissions(sendmail, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("PATH", bin + ":" + qEnvironmentVariable("PATH"));
}

} // namespace

// An e-mail of a record whose middle document is damaged: no message, by either way of sending,
// from either program; the status names the document. The same record whole goes whole.
TEST_F(MailJobTest, ARecordWithADamagedDocumentSendsNoMessageAndNamesIt)
{
    const struct {
        const Fault& fault;
        Attach attach;
        const char* program;
        bool client;   // sent by the workstation's sendmail, not over SMTP
    } cases[] = {
        {kText, Attach::Tiff, "qvaipf", false},      {kZeros, Attach::Tiff, "rorizu", false},
        {kCut, Attach::Tiff, "qvaipf", true},        {kCut, Attach::Pdf, "qvaipf", false},
        {kZeros, Attach::Pdf, "qvaipf", true},       {kCut, Attach::Pdf, "rorizu", false},
        {kText, Attach::PdfCopy, "qvaipf", false},   {kCut, Attach::PdfCopy, "rorizu", false},
        {kWhole, Attach::Tiff, "qvaipf", false},     {kWhole, Attach::Pdf, "qvaipf", true},
        {kWhole, Attach::PdfCopy, "rorizu", false},
    };
    qint32 first = 1;
    for (const auto& c : cases) {
        const char* kinds[] = {"TIFF", "PDF", "PDF copy"};
        SCOPED_TRACE(std::string(c.fault.name) + ", " + kinds[int(c.attach)] + ", " + c.program + (c.client ? ", sendmail" : ""));
        const QString heat = QString("H%1").arg(first);
        const QStringList paths = addRecord(site, heat, first, c.attach == Attach::Pdf);
        damage(paths[1], c.fault);
        site.setIni("Info", "PDF", c.attach == Attach::PdfCopy ? "True" : "");
        site.setIni("Email", "EmailClient", c.client ? "True" : "");
        QProcessEnvironment env;
        QString kept;
        if (c.client)
            fakeSendmail(site, env, kept);
        const QString subject = uniqueSubject("Whole");
        const QString command = site.commandFile("mail.cmd", {"Job=EMAIL", "Heat=" + heat, "Message=" + subject,
                                                              "EmailToAddress=buyer@example.test"});
        const ProgramRun run = RunProgram(QString(c.program) == "qvaipf" ? "jobs/qvaipf" : "interface/rorizu", site, {command}, {}, env);
        const QString status = site.ini("Interface", "Job");
        const QList<Received> got = receivedWith(maildir, subject);
        const qint32 middle = first + 1;
        first += 10;
        if (!c.fault.bytes) {
            EXPECT_EQ(status, "OK") << run.err.toStdString();
            const QList<Received> sent = c.client ? QList<Received>{parseMessage(Installation::readFile(kept))} : got;
            ASSERT_EQ(sent.size(), 1) << run.err.toStdString();
            EXPECT_EQ(sent[0].attachmentOrder.size(), 3);
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(got.isEmpty());
        if (c.client)
            EXPECT_FALSE(QFileInfo::exists(kept)) << "sendmail was started";
        EXPECT_TRUE(status.contains(QString("image %1").arg(middle)) && status.contains(QFileInfo(paths[1]).fileName()))
            << status.toStdString();
        EXPECT_TRUE(status.contains("nothing was sent")) << status.toStdString();
        EXPECT_EQ(site.ini("Interface", "EmailFiles"), "") << "nothing of the record was queued";
    }
}

// The attachments of a message come to at most the site's limit ([Email] AttachmentLimit, 25 MB
// unless set): past it nothing is sent and the status names the document and the limit. A sparse
// document of 3 GB is refused by its size: it is neither copied nor read.
TEST_F(MailJobTest, AttachmentsPastTheSitesLimitAreRefusedByTheirSize)
{
    const struct {
        const char* name;
        const char* limit;
        qint64 tail;       // bytes added after the middle document's pages
        qint64 sparse;     // or: the middle document a sparse file of this size
        const char* says;  // in the status; none: the message goes
    } cases[] = {
        {"3 GB sparse, the default limit", "", 0, 3ll << 30, "more than the 25 MB"},
        {"1.5 MB, a limit of 1 MB", "1", 1536 << 10, 0, "more than the 1 MB"},
        {"1.5 MB, a limit of 2 MB", "2", 1536 << 10, 0, nullptr},
        {"a limit that is no number", "25MB", 0, 0, "[Email] AttachmentLimit"},
    };
    qint32 first = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString heat = QString("L%1").arg(first);
        const QStringList paths = addRecord(site, heat, first, false);
        const QString middle = QFileInfo(paths[1]).fileName() + QString(" (image %1)").arg(first + 1);
        first += 10;
        site.setIni("Email", "AttachmentLimit", c.limit);
        if (c.tail > 0) {
            QFile f(paths[1]);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(QByteArray(c.tail, 'x'));
        }
        if (c.sparse > 0) {
            QFile f(paths[1]);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(f.resize(c.sparse));
        }
        const QString subject = uniqueSubject("Limit");
        const ProgramRun run = site.run({site.commandFile("mail.cmd", {"Job=EMAIL", "Heat=" + heat, "Message=" + subject,
                                                                       "EmailToAddress=buyer@example.test"})});
        const QString status = site.ini("Interface", "Job");
        if (!c.says) {
            EXPECT_EQ(status, "OK") << run.err.toStdString();
            EXPECT_EQ(receivedWith(maildir, subject).size(), 1);
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(receivedWith(maildir, subject).isEmpty());
        EXPECT_TRUE(status.contains(c.says)) << status.toStdString();
        if (c.tail > 0 || c.sparse > 0)
            EXPECT_TRUE(status.contains(middle)) << status.toStdString();
        // Nothing of the size of the document was written anywhere in the temporary folder.
        qint64 written = 0;
        for (QDirIterator it(site.temp, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            written = std::max(written, QFileInfo(it.next()).size());
        EXPECT_LT(written, 1 << 20) << "bytes of a file in the temporary folder";
        QFile::remove(paths[1]);   // the sparse file goes at once
    }
}

// A print of a record whose third document is damaged or being deleted hands nothing to the print
// system: no cover sheet, no page of the two documents before it. The status names the document.
TEST_F(PrintQueueTest, ARecordWithADocumentThatCannotPrintPrintsNothing)
{
    const struct {
        const char* program;
        bool beingDeleted;   // else damaged
    } cases[] = {{"qvaipf", false}, {"rorizu", false}, {"qvaipf", true}};
    qint32 first = 8101;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.beingDeleted ? ", being deleted" : ", damaged"));
        const QString heat = QString("HP%1").arg(first);
        const QStringList paths = addRecord(site, heat, first, false);
        // Printed newest first: the oldest is the third.
        std::unique_ptr<HeldDelete> deletion;
        if (c.beingDeleted) {
            deletion = std::make_unique<HeldDelete>(first);
            ASSERT_TRUE(deletion->held());
        } else {
            damage(paths[0], kCut);
        }
        const QString reference = uniqueReference("Whole");
        const QString command = site.commandFile("print.cmd", {"Job=PRINT", "Heat=" + heat, "Message=" + reference});
        const ProgramRun run = QString(c.program) == "qvaipf" ? site.run({command}) : RunRorizu(site, {command});
        const QString status = site.ini("Interface", "Job");
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        QStringList titles{"Cover Sheet " + reference};
        for (const QString& path : paths)
            titles << QFileInfo(path).fileName();
        EXPECT_EQ(watch.submitted(titles), QStringList());
        EXPECT_TRUE(status.contains(QString("image %1").arg(first))) << status.toStdString();
        EXPECT_TRUE(status.contains("nothing was printed")) << status.toStdString();
        EXPECT_NE(site.ini("Interface", "LastMessage"), reference) << "no cover sheet was printed";
        if (deletion)
            EXPECT_TRUE(deletion->commit());
        first += 10;
    }
}
