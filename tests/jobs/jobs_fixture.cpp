/*
 * Sets up the workstations on which the job program is tested, runs it in this process or as a
 * separate one, and gathers what it leaves: waiting faxes, printed PDFs and their page counts. The
 * print and mail fixtures take their servers from environment variables in SetUp, skip the test
 * when these are unset, and otherwise write them into the site's settings before the test body
 * runs. The remaining helpers set up awkward conditions for a run: a lock held by a stopped
 * process, a program still running, a file that cannot be written.
 */
#include "tests/jobs/jobs_fixture.h"
#include "common/process_state.h"
#include "interface/command.h"
#include "jobs/frm_main.h"
#include "output/fax_layer.h"
#include "platform/fax/spool_backend.h"
#include "platform/image/fax_document.h"
#include "tests/output/output_fixture.h"
#include "tests/platform/image_samples.h"
#include "tests/support/child_process.h"
#include "platform/door/document_lock.h"

#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <csignal>
#include <optional>

JobSite::JobSite(bool postgres) : Site(postgres)
{
    g.App.EXEName = "qvaipf";
    g.App.Title = "Qvaipf";
}

void JobSite::addPages(qint32 image, const QString& heat, int pages, const QDate& date)
{
    addDocument(image, heat, "P" + QString::number(image), " ", date);
    // The number is padded to six digits, so image 8 gives TR000008.TIF. The list holds one 8.5 by
    // 11 entry per page.
    writeTextDocument(data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0')), QList<QSizeF>(pages, {8.5, 11}));
}

QString JobSite::commandFile(const QString& name, const QStringList& lines) const
{
    return inst.writeFile(name, "[Command]\r\n" + lines.join("\r\n").toUtf8() + "\r\n");
}

void JobSite::runHere(const QString& command) const
{
    // The command has to be in place first: Form_Load takes no argument and is called directly,
    // without an event loop.
    mdlInterface::SetCommandLine(command);
    jobs::frmMain start;
    start.Form_Load();
}

ProgramRun JobSite::run(const QStringList& args) const { return RunProgram("jobs/qvaipf", *this, args); }

QList<FaxJobSeen> JobSite::faxes() const
{
    QList<FaxJobSeen> seen;
    fax::SpoolBackend spool(frmCommon::FaxBackendConfig().spoolFolder);
    for (const fax::FaxItem& item : spool.items(fax::Queue::Pending)) {
        int pages = 0;
        // An item without a job file counts as 0 pages. An unreadable one fails the test but is
        // still listed, since EXPECT does not stop the loop.
        if (!item.jobFile.isEmpty())
            EXPECT_TRUE(img::readFaxDocument(item.jobFile, &pages).ok());
        seen.append({item.values.toFaxNumber, item.values.toName, item.values.toCompany, item.values.subject,
                     item.values.message, pages});
    }
    return seen;
}

void JobSite::clearFaxes() const
{
    fax::SpoolBackend spool(frmCommon::FaxBackendConfig().spoolFolder);
    for (const fax::FaxItem& item : spool.items(fax::Queue::Pending))
        EXPECT_TRUE(spool.remove(item).ok);
}

QString uniqueReference(const char* what)
{
    // Id128 writes the UUID as 32 hex digits without braces or hyphens. The first ten come before
    // the version digit, so all of them are random.
    return QString("%1-%2").arg(what, QUuid::createUuid().toString(QUuid::Id128).left(10));
}

void PrintQueueTest::SetUp()
{
    printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    pdfOut = qEnvironmentVariable("QUORVA_TEST_PDF_OUT");
    // GTEST_SKIP returns from SetUp, so without both variables neither the watch nor the ini entry
    // is set and the test body does not run.
    if (printer.isEmpty() || pdfOut.isEmpty())
        GTEST_SKIP() << "no print queue: start it with tools/services (QUORVA_TEST_PRINTER)";
    watch = PrintWatch(printer, pdfOut);
    site.setIni("Info", "ServerPrinter", printer);
}

QStringList PrintQueueTest::printed(const QList<std::pair<QString, int>>& titles) const
{
    static const QRegularExpression jobNumber("job_(\\d+)\\.pdf$");
    QStringList all;
    for (auto [title, count] : titles)
        all += watch.jobs({title}, count);
    // Compares the job numbers as integers: job_10.pdf comes after job_9.pdf, where text order
    // would put it before. A name that does not match counts as 0 and sorts first.
    std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) {
        return jobNumber.match(a).captured(1).toInt() < jobNumber.match(b).captured(1).toInt();
    });
    return all;
}

int PrintQueueTest::pageCount(const QString& pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression("Pages:\\s+(\\d+)").match(samples::runTool("pdfinfo", {pdf}).output);
    // -1 marks output without a page line, so it cannot be mistaken for a real count.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool UseMailSink(const JobSite& site, QString* maildir)
{
    const QString smtp = qEnvironmentVariable("QUORVA_TEST_SMTP");
    *maildir = qEnvironmentVariable("QUORVA_TEST_MAILDIR");
    if (smtp.isEmpty())
        return false;
    // Splits at the first colon: "host:2525" gives the server "host" and the port "2525". Without
    // a colon the port is empty.
    site.setIni("Email", "EmailServer", smtp.section(':', 0, 0));
    site.setIni("Email", "ServerPort", smtp.section(':', 1));
    site.setIni("Email", "Authentication", "None");
    site.setIni("Email", "SenderAddress", "scanner@example.test");
    return true;
}

void MailJobTest::SetUp()
{
    if (!UseMailSink(site, &maildir))
        GTEST_SKIP() << "no SMTP sink: start it with tools/services (QUORVA_TEST_SMTP)";
}

QProcessEnvironment shortWait()
{
    QProcessEnvironment env;
    env.insert("QUORVA_LOCK_WAIT_MS", "1000");
    return env;
}

std::unique_ptr<ChildProcess> stoppedHolder(const QString& file, const QString& part)
{
    // Just one of the two optionals is filled. Both are declared outside the branches, so the lock
    // is still held when SIGSTOP freezes the child. A child that fails to lock returns 1 without
    // stopping, which leads to the null result.
    auto holder = std::make_unique<ChildProcess>([file, part](ChildProcess&) {
        std::optional<sys::FileLock> whole;
        std::optional<sys::PartLock> partLock;
        if (part.isEmpty())
            whole.emplace(file);
        else
            partLock.emplace(file, part);
        if (!(whole ? whole->locked() : partLock->locked()))
            return 1;
        ::raise(SIGSTOP);
        return 0;
    });
    return holder->stopped() ? std::move(holder) : nullptr;
}

std::unique_ptr<QProcess> StartInstalled(const QString& program, const Installation& inst, const QStringList& args,
                                         const QStringList& wrapper)
{
    auto p = std::make_unique<QProcess>();
    const QString installed = InstallProgram(inst, program);
    p->setProgram(wrapper.isEmpty() ? installed : wrapper[0]);
    // With the wrapper {"strace", "-qq"} the process is strace, and its arguments are -qq, the
    // installed program and then args.
    p->setArguments(wrapper.isEmpty() ? args : wrapper.mid(1) + QStringList{installed} + args);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.remove("QUORVA");
    e.remove("DISPLAY");
    e.insert("QUORVA_ANSWERS", inst.writeFile("answers.txt", "\n"));
    p->setProcessEnvironment(e);
    // The caller must keep the returned pointer while the program is needed, because destroying a
    // QProcess kills its process.
    p->start();
    return p;
}

Unwritable::Unwritable(QString path, bool immutable) : m_path(std::move(path)), m_immutable(immutable)
{
    // Setting the attribute needs superuser rights as well as a file system that has it. Any
    // result but 0, including chattr not starting, leaves m_ok false.
    if (m_immutable)
        m_ok = QProcess::execute("chattr", {"+i", m_path}) == 0;
    else
        m_ok = QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

Unwritable::~Unwritable()
{
    // Clears the attribute only if this object set it. Left on, it would keep the file from being
    // deleted.
    if (m_immutable && m_ok)
        QProcess::execute("chattr", {"-i", m_path});
}
