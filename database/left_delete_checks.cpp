// What the settling of a killed delete checks before it acts on a record.

#include "database/left_delete_checks.h"
#include "platform/sys/no_foreign_links.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mdlCommon::settling {

QString NotOurs(const SetAsideRecord& r)
{
    static const QRegularExpression tokenForm("^[A-Z0-9]{16}$");
    static const QRegularExpression fileForm(R"(^(TR|OR)(\d{6,10})\.(TIF|PDF)$)");
    if (!tokenForm.match(r.token).hasMatch())
        return "its token is none a delete makes";
    if (!r.path.startsWith('/') || QDir::cleanPath(r.path) != r.path)
        return "its Path is no plainly written absolute path";
    const qsizetype slash = r.path.lastIndexOf('/');
    const QString folder = r.path.left(slash + 1);
    const QString name = r.path.mid(slash + 1);
    const QRegularExpressionMatch file = fileForm.match(name);
    if (!file.hasMatch())
        return "its Path names no document file";
    if (file.captured(2).toLongLong() != r.image)
        return "its Path names a file of another image number";
    if (!r.aside.startsWith(folder) || r.aside.indexOf('/', folder.size()) >= 0)
        return "its Aside is not in the folder of its Path";
    const QString aside = r.aside.mid(folder.size());
    if (!aside.endsWith("~" + sys::keptWorkFileTag()) || sys::workFileMadeFor(aside) != name + "." + r.token)
        return "its Aside is not the kept work name of its Path for its token";
    return {};
}

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The opening of a folder on a thread of its own; whoever comes last (the opener, or the one that
// waited for it) frees it.
struct Opening {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int fd = -1;
    QString why;
};

} // namespace

RecordFolder::RecordFolder(const QString& folder, int waitMs)
{
    const auto opening = std::make_shared<Opening>();
    std::thread([opening, folder] {
        // The folder is reached as every shared file is (no link of another user on the way),
        // and opened in the folder that holds it without following a link put there since: the
        // descriptor that was checked is the one every later look and change goes through.
        QString why;
        int fd = -1;
        QString path = folder;
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        if (path == "/") {
            fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        } else {
            const sys::ResolvedFolder parent = sys::resolveFolderOf(path);
            if (!parent.ok())
                why = parent.error;
            else
                fd = ::openat(parent.folder.get(), parent.name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0 && why.isEmpty())
            why = folder + ": " + errnoText(errno);
        const std::lock_guard lock(opening->mutex);
        if (opening->abandoned) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        opening->fd = fd;
        opening->why = why;
        opening->finished = true;
        opening->done.notify_all();
    }).detach();
    std::unique_lock lock(opening->mutex);
    if (!opening->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return opening->finished; })) {
        opening->abandoned = true;
        m_why = QString("it did not answer within %1 s").arg(waitMs / 1000.0);
        return;
    }
    m_fd = opening->fd;
    m_why = opening->why;
}

RecordFolder::~RecordFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Found RecordFolder::find(const QString& name) const
{
    Found found;
    struct stat st {};
    if (::fstatat(m_fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            found.kind = Found::Other;
            found.why = errnoText(errno);
        }
        return found;
    }
    if (!S_ISREG(st.st_mode)) {
        found.kind = Found::Other;
        found.why = S_ISLNK(st.st_mode) ? "a symbolic link" : S_ISDIR(st.st_mode) ? "a folder" : "no regular file";
        return found;
    }
    found.kind = Found::File;
    found.device = st.st_dev;
    found.inode = st.st_ino;
    found.links = st.st_nlink;
    return found;
}

bool RecordFolder::remove(const QString& name) const
{
    return ::unlinkat(m_fd, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

bool RecordFolder::renameToNewName(const QString& from, const QString& to) const
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(m_fd, f.constData(), m_fd, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL || ::linkat(m_fd, f.constData(), m_fd, t.constData(), 0) != 0)
        return false;
    ::unlinkat(m_fd, f.constData(), 0);
    return true;
}

} // namespace mdlCommon::settling
