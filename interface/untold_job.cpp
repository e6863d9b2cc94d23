#include "interface/untold_job.h"
#include "common/process_state.h"
#include "interface/interface_state.h"
#include "platform/door/door_folder.h"
#include "platform/door/no_foreign_links.h"
#include "platform/door/safe_file.h"
#include "platform/sys/host.h"
#include "platform/sys/paths.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mdlInterface {
namespace {

bool marked(const QString& job) { return job == "PRINT" || job == "FAX" || job == "EMAIL"; }

// What makes two runs the same job: what it sends or prints, to whom, with what.
QString jobIdentity()
{
    return "Job=" + gi.CmdJob + "\nImages=" + gi.JobImageList.join(',') + "\nFax=" + gi.CmdToFaxNo + "\nTo=" + gi.CmdEmailToAddress
           + "\nReference=" + gi.CmdMessage + "\nPages=" + gi.CmdPages + "\nCopies=" + QString::number(g.Copies) + "\n";
}

// Beside the local settings file, under a name only the mark of this job has: each job's mark
// waits for the retry of that job, whatever other jobs run (and leave marks) meanwhile.
QString markPath()
{
    if (g.IniFile.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(jobIdentity().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return sys::nativePath(g.IniFile) + "~untold-" + QString::fromLatin1(digest);
}

// The path of the mark this run read, once read.
QString& markRead()
{
    static QString path;
    return path;
}

} // namespace

void LeaveUntoldMark()
{
    const QString path = markPath();
    if (path.isEmpty() || !marked(gi.CmdJob))
        return;
    const QString who = QString("process %1 on computer %2 at %3")
                            .arg(::getpid())
                            .arg(sys::computerName(), QDateTime::currentDateTime().toString(Qt::ISODate));
    QString error;
    const bool left = sys::replaceFile(path, (jobIdentity() + "Run=" + who + "\n").toUtf8(), &error, sys::NewFile::Private);
    std::fprintf(stderr, "The job %s went, but its status could not be written%s\n", qPrintable(gi.CmdJob),
                 left ? qPrintable(": the next run of it will not do it again (" + path + ")")
                      : qPrintable(", and its mark could not be left in " + path + ": " + error));
}

bool JobDoneBefore()
{
    markRead().clear();
    const QString path = markPath();
    if (path.isEmpty() || !marked(gi.CmdJob))
        return false;
    // Only a small regular file of this user's is a mark: nobody else's file decides what runs.
    const sys::OpenedFile f = sys::openNoForeignLinks(path, O_RDONLY);
    struct stat st {};
    if (!f.ok() || ::fstat(f.fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > 65536)
        return false;
    QByteArray bytes(st.st_size, '\0');
    if (::pread(f.fd.get(), bytes.data(), bytes.size(), 0) != bytes.size())
        return false;
    const QString text = QString::fromUtf8(bytes);
    // The run is the mark's last line: a reference or an address may hold "Run=" itself.
    const qsizetype run = text.lastIndexOf("\nRun=") + 1;
    if (run <= 0)
        return false;
    if (text.left(run) != jobIdentity())
        return false;
    markRead() = path;
    g.StatusMessage = "OK - This job may have been done before: the run of " + text.mid(run + 4).trimmed()
                      + " did it and could not write its status; it was not done again";
    return true;
}

void ForgetUntoldMark()
{
    if (!markRead().isEmpty())
        sys::removeFile(markRead());
    markRead().clear();
}

} // namespace mdlInterface
