/*
 * Makes a CUPS queue by running lpstat and lpadmin, and deletes it on destruction; the tools' exit
 * codes are not looked at.
 */
#include "tests/support/paper_queue.h"
#include "tests/support/print_jobs.h"

#include <QCoreApplication>
#include <QProcess>

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(30'000);
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

PaperQueue::PaperQueue(const QString& like, const QString& paper)
    : name("QuorvaPaper" + paper + OwnQueueSuffix())
{
    // Takes the part after the first colon and space: "device for PDF: cups-pdf:/" gives
    // "cups-pdf:/". LC_ALL=C keeps that wording the same in any locale.
    const QString device = RunTool("lpstat", {"-v", like}).section(": ", 1).trimmed();
    RunTool("lpadmin", {"-p", name, "-E", "-v", device, "-P", "/etc/cups/ppd/" + like + ".ppd", "-o", "PageSize=" + paper});
}

PaperQueue::~PaperQueue() { RunTool("lpadmin", {"-x", name}); }
