// One way to reach a file by its name (path_call_probes.h), chosen by PROBE_CALL: every probe of
// the table is an inline function here, and only the one called is compiled into the object, so
// the object's symbols are that spelling's alone.

#include <QByteArray>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#define PROBE(name, call, ...) \
    inline bool probe_##name([[maybe_unused]] const QString& path, [[maybe_unused]] const QByteArray& native, \
                             [[maybe_unused]] const QByteArray& bytes) __VA_ARGS__
#include "tests/common/path_call_probes.h"
#undef PROBE

bool probe(const QString& path, const QByteArray& bytes) { return PROBE_CALL(path, QFile::encodeName(path), bytes); }
