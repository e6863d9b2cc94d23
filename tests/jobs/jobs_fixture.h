#pragma once
// A workstation for the job program: the interface programs' site (settings files, database,
// folders) as qvaipf sees it, with real documents, and helpers for the print queue, the fax spool
// and the SMTP sink of tools/services.

#include "tests/interface/interface_fixture.h"
#include "tests/support/print_jobs.h"

#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QStringList>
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
