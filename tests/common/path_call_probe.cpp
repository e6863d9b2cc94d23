// One way to reach a file by its name, chosen by the definition this object is compiled with: the
// path-call check must see each in the object's symbols (path_calls_test.cpp).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

bool probe(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    (void)name;
    (void)bytes;
#if defined(PROBE_NEW_QFILE)
    auto* f = new QFile(path);
    const bool ok = f->size() > 0;
    delete f;
    return ok;
#elif defined(PROBE_QFILE_RENAME)
    return QFile::rename(path, path + "~");
#elif defined(PROBE_QFILE_REMOVE)
    return QFile::remove(path);
#elif defined(PROBE_QDIR_RENAME)
    return QDir().rename(path, path + "~");
#elif defined(PROBE_COPY_FILE)
    return std::filesystem::copy_file(name.toStdString(), name.toStdString() + "~");
#elif defined(PROBE_BARE_OPEN)
    return open(name.constData(), O_RDONLY) >= 0;
#elif defined(PROBE_CREAT)
    return ::creat(name.constData(), 0600) >= 0;
#elif defined(PROBE_UNLINK)
    return ::unlink(name.constData()) == 0;
#elif defined(PROBE_STD_RENAME)
    return std::rename(name.constData(), (name + "~").constData()) == 0;
#elif defined(PROBE_TEMPORARY_FILE)
    QTemporaryFile f;
    return f.open();
#elif defined(PROBE_POPEN)
    FILE* p = popen(name.constData(), "r");
    return p && pclose(p) == 0;
#elif defined(PROBE_START_DETACHED)
    return QProcess::startDetached(path);
#elif defined(PROBE_QIMAGE_PATH)
    return !QImage(path).isNull();
#elif defined(PROBE_QIMAGE_TIFF_DATA)
    return !QImage::fromData(bytes, "TIFF").isNull();
#endif
}
