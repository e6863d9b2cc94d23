#include "platform/sys/modules.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <dlfcn.h>

namespace sys {
namespace {

// The folder of the running program, from /proc (it needs no QCoreApplication).
QString programFolder()
{
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
}

} // namespace

LoadedModule loadModule(const char* file)
{
    LoadedModule out;
    QStringList tried;
    QString path;
    for (const QString& folder : {programFolder(), QStringLiteral(QUORVA_MODULE_DIR)}) {
        const QString candidate = folder + "/" + QString::fromUtf8(file);
        tried << candidate;
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        out.error = QString("The module %1 was not found (looked for %2)").arg(QString::fromUtf8(file), tried.join(", "));
    } else if (void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {
        using Entry = const void* (*)();
        if (auto entry = reinterpret_cast<Entry>(dlsym(handle, "quorva_module")))
            out.entries = entry();
        else
            out.error = QString("The module %1 cannot be used: %2").arg(path, QString::fromLocal8Bit(dlerror()));
    } else {
        out.error = QString("The module %1 cannot be loaded: %2").arg(path, QString::fromLocal8Bit(dlerror()));
    }
    if (!out.entries) {
        if (out.error.isEmpty())
            out.error = QString("The module %1 has no entry points").arg(path);
        qWarning("%s", qPrintable(out.error));
    }
    return out;
}

} // namespace sys
