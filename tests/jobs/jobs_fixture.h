#pragma once
// A workstation for the job program: the interface programs' site (settings files, database,
// folders) as qvaipf sees it, with real documents, and helpers for the print queue, the fax spool
// and the SMTP sink of tools/services.

#include "tests/interface/interface_fixture.h"
#include "tests/support/print_jobs.h"

#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QSizeF>
#include <QStringList>
#include <memory>
#include <utility>
#include <gtest/gtest.h>

// A fax as the spool holds it.
struct FaxJobSeen {
    QString number, toName, toCompany, subject, message;
    int pages = 0;   // pages of its job file (the documents, without the cover page)
};

struct JobSite : Site {
    // The running program is qvaipf (its printer, its saved command file).
    JobSite() : JobSite(false) {}
    explicit JobSite(bool postgres);
    // An Images row and an Info row of heat `heat`, and the document in DATA: `pages` text pages.
    void addPages(qint32 image, const QString& heat, int pages, const QDate& date = QDate(2014, 5, 1));
    // A command file in the installation, one Name=Value line each.
    QString commandFile(const QString& name, const QStringList& lines) const;
    // Runs qvaipf's start-up window in this process with the command (a command string or the
    // path of a command file).
    void runHere(const QString& command) const;
    // Runs the qvaipf program with no display.
    ProgramRun run(const QStringList& args) const;
    // The site's fax spool: the jobs of one queue.
    QList<FaxJobSeen> faxes() const;
    // Empties the site's fax spool of the jobs waiting there.
    void clearFaxes() const;
};

// A reference no other test uses (the cover sheet's job is named after it).
QString uniqueReference(const char* what);

// Cases on the cups-pdf queue of tools/services (skipped without it), which the site takes as
// its server printer.
class PrintQueueTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The finished jobs of this test whose titles start with the given titles (blanks as cups-pdf
    // writes them), by job number; waits for the given number of each.
    QStringList printed(const QList<std::pair<QString, int>>& titles) const;
    static int pageCount(const QString& pdf);
    JobSite site;
    QString printer, pdfOut;
    PrintWatch watch;
};

// Cases against the plain SMTP sink of tools/services (skipped without it): the site sends over it
// from the account "scanner@example.test".
class MailJobTest : public ::testing::Test {
protected:
    void SetUp() override;
    JobSite site;
    QString maildir;
};

// The SMTP sink of tools/services as the site's mail server, sending from the account
// "scanner@example.test"; false when there is none. `maildir` receives where it keeps what came.
bool UseMailSink(const JobSite& site, QString* maildir);

// The environment of a run that waits for a lock a second, not half a minute.
QProcessEnvironment shortWait();

// A process of this machine that takes the lock (the part lock `part` of `file`, or with no part
// the file's own) and stops while it holds it; null when it could not take it.
class ChildProcess;
std::unique_ptr<ChildProcess> stoppedHolder(const QString& file, const QString& part);

// The program (its path inside the build folder) started as RunInstalled starts it, without
// waiting for it; through `wrapper` as RunInstalledUnder starts it, when one is given.
std::unique_ptr<QProcess> StartInstalled(const QString& program, const Installation& inst, const QStringList& args,
                                         const QStringList& wrapper = {});

// A file that refuses writes while the object lives: its write bits off (mode 444, which the
// programs' writer honours even for the superuser), or the immutable attribute, which the kernel
// enforces for everyone (not every file system has it: ok() says whether it was set).
class Unwritable {
public:
    Unwritable(QString path, bool immutable);
    ~Unwritable();
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_immutable;
    bool m_ok = false;
};
