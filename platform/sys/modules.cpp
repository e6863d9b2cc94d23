#include "platform/sys/modules.h"
#include "platform/sys/paths.h"
#include "platform/sys/trusted_program.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QtGlobal>

#include <optional>

#include <dlfcn.h>
#include <unistd.h>

namespace sys {
namespace {

// What a program cannot do without each module, for the message that says it is missing.
QString taskOf(const QString& file)
{
    static const struct { const char* file; const char* task; } tasks[] = {
        {"quorva-lept.so", "pages cannot be converted, turned, straightened or scaled"},
        {"quorva-pdf.so", "PDF files cannot be read"},
        {"quorva-zbar.so", "barcodes cannot be read"},
        {"quorva-pg.so", "PostgreSQL databases cannot be used"},
        {"quorva-smtp.so", "mail cannot be sent through a mail server"},
        {"quorva-sane.so", "no scanner can be used"},
        {"quorva-xdo.so", "replies cannot be typed into another program's window"},
        {"quorva-rorizu.so", "no window or box of the interface program can be shown"},
        {"quorva-render", "no stored or imported document can be read"},
    };
    for (const auto& t : tasks)
        if (file == QLatin1String(t.file))
            return QString::fromLatin1(t.task);
    return QStringLiteral("what it does cannot be done");
}

// Pages are cleaned and stored on a worker thread, so a module can fail there while another fails
// on the window's thread: the lists are read and written under the lock.
struct Failures {
    QMutex lock;
    std::function<void(const QString&)> handler;
    QStringList told;
    QStringList files;
};

Failures& failures()
{
    static Failures f;
    return f;
}

// The modules kept by moduleForUse, those tests take as missing, and the owner trusted with them
// besides root and this user.
struct Kept {
    QMutex lock;
    QHash<QString, const void*> entries;
    QStringList hidden;
    std::optional<uid_t> owner;
};

Kept& kept()
{
    static Kept k;
    return k;
}

uid_t trustedOwner()
{
    const QMutexLocker held(&kept().lock);
    if (!kept().owner)
        kept().owner = programOwner();
    return *kept().owner;
}

// The first of the module folders that holds `name` (none for a module tests hide): its path, or
// "" with the folders looked in.
QString located(const QString& name, QStringList* tried)
{
    bool hidden = false;
    {
        const QMutexLocker held(&kept().lock);
        hidden = kept().hidden.contains(name);
    }
    for (const QString& folder : moduleFolders()) {
        const QString candidate = folder + "/" + name;
        *tried << folder;
        if (!hidden && QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

// Opens the module file `path` (read-only, close-on-exec) when the rule lets it be used; -1 with
// the reason in `why` otherwise.
int openTrusted(const QString& path, QString* why)
{
    const int fd = openTrustedProgram(path, trustedOwner(), why);
    if (fd < 0)
        *why = path + " is not loaded: " + *why
               + ". Only a module that nobody but root, the owner the site names ([Info] UpgradeOwner) or this user "
                 "could have changed is loaded";
    return fd;
}

LoadedModule attempt(const char* file)
{
    LoadedModule out;
    const QString name = QString::fromUtf8(file);
    QStringList tried;
    const QString path = located(name, &tried);
    QString why;
    if (path.isEmpty()) {
        why = "it is in none of " + tried.join(", ");
    } else {
        // The file that was checked is the one loaded: through its descriptor.
        const int fd = openTrusted(path, &why);
        void* handle = fd < 0 ? nullptr : dlopen(("/proc/self/fd/" + QByteArray::number(fd)).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            using Entry = const void* (*)();
            if (auto entry = reinterpret_cast<Entry>(dlsym(handle, "quorva_module")))
                out.entries = entry();
            if (!out.entries)
                why = path + " is not a module of this program";
        } else if (fd >= 0) {
            why = path + ": " + QString::fromLocal8Bit(dlerror());
        }
        // A loaded module keeps its descriptor: the loader knows it by the name /proc/self/fd/N,
        // and a later module opened on a reused N would be taken for this one.
        if (handle && !out.entries)
            dlclose(handle);
        if (fd >= 0 && !out.entries)
            ::close(fd);
    }
    if (!out.entries)
        out.error = QString("The module %1 cannot be loaded, so %2 (%3).").arg(name, taskOf(name), why);
    return out;
}

void tell(const QString& file, const QString& error)
{
    Failures& f = failures();
    std::function<void(const QString&)> handler;
    {
        const QMutexLocker held(&f.lock);
        f.told << error;
        f.files << file;
        handler = f.handler;
    }
    if (handler)
        handler(error);
    else
        qWarning("%s", qPrintable(error));
}

} // namespace

QStringList moduleFolders()
{
    QStringList folders;
    const QString here = programFolder();
    if (!here.isEmpty())
        folders << here + "/modules" << here;
    folders << QStringLiteral(QUORVA_SYSTEM_MODULE_DIR);
    return folders;
}

QString trustedModuleFile(const char* file, std::initializer_list<const char*> beside)
{
    const QString name = QString::fromUtf8(file);
    QStringList tried;
    const QString path = located(name, &tried);
    if (path.isEmpty())
        return {};
    QString why;
    int fd = openTrusted(path, &why);
    // The program takes its modules from the folder its file is in, as the system found it there.
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).path();
    for (auto module = beside.begin(); fd >= 0 && module != beside.end(); ++module) {
        ::close(fd);
        fd = openTrusted(folder + "/" + QString::fromUtf8(*module), &why);
    }
    if (fd < 0) {
        tell(name, QString("The program %1 cannot be used, so %2 (%3).").arg(name, taskOf(name), why));
        return {};
    }
    ::close(fd);
    return path;
}

void setModuleFailureHandler(std::function<void(const QString&)> handler)
{
    const QMutexLocker held(&failures().lock);
    failures().handler = std::move(handler);
}

QStringList moduleFailures()
{
    const QMutexLocker held(&failures().lock);
    return failures().told;
}

bool moduleFailed(const char* file)
{
    const QString name = QString::fromUtf8(file);
    const QMutexLocker held(&failures().lock);
    return failures().files.contains(name);
}

LoadedModule loadModule(const char* file)
{
    LoadedModule out = attempt(file);
    if (!out.entries)
        tell(QString::fromUtf8(file), out.error);
    return out;
}

LoadedModule moduleForUse(const char* file)
{
    const QString name = QString::fromUtf8(file);
    {
        const QMutexLocker held(&kept().lock);
        if (!kept().hidden.contains(name))
            if (const void* entries = kept().entries.value(name))
                return {entries, {}};
    }
    LoadedModule out = attempt(file);
    if (out.entries) {
        const QMutexLocker held(&kept().lock);
        kept().entries.insert(name, out.entries);
    }
    return out;
}

void setModuleOwner(uid_t owner)
{
    const QMutexLocker held(&kept().lock);
    kept().owner = owner;
}

void hideModule(const char* file, bool hidden)
{
    const QString name = QString::fromUtf8(file);
    const QMutexLocker held(&kept().lock);
    kept().hidden.removeAll(name);
    if (hidden)
        kept().hidden << name;
}

} // namespace sys
