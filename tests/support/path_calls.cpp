#include "tests/support/path_calls.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

namespace pathcalls {

namespace {

// C calls, each the whole symbol: by name, or relative to a folder descriptor (which only the door
// may hold).
const QStringList kCalls = {
    R"((__)?(open|open64|openat|openat64|openat2)(_2)?)",
    // any system call by number (openat2 has no wrapper in this C library)
    R"(syscall)",
    R"(creat|creat64|rename|renameat|renameat2|link|linkat|symlink|symlinkat|unlink|unlinkat|remove)",
    R"(mkdir|mkdirat|mkfifo|mkfifoat|mknod|mknodat|rmdir|truncate|truncate64|chmod|fchmodat|chown|lchown|fchownat)",
    R"(fopen|fopen64|freopen|freopen64|popen|system|tmpfile|tmpfile64|mkstemp|mkstemp64|mkostemp|mkostemp64|mkdtemp)",
    R"(mkstemps|mkstemps64|mkostemps|mkostemps64|utimensat|utime|utimes|lutimes|futimesat)",
    R"(setxattr|lsetxattr|removexattr|lremovexattr|opendir|scandir|scandir64|nftw|nftw64|ftw|ftw64)",
    // a socket bound to a name in a folder (a bind to an address has the same symbol)
    R"(bind)",
    R"(sqlite3_open|sqlite3_open16|sqlite3_open_v2)",
    R"(execv|execve|execvp|execvpe|execl|execle|execlp|posix_spawn|posix_spawnp|dlopen|dlmopen|dlsym|dlvsym)",
    // TIFF and PDF files opened or read
    R"(TIFF(Open|OpenW|OpenExt|OpenWExt|ClientOpen|ClientOpenExt|FdOpen|FdOpenExt))",
    R"(TIFF(Read\w*|SetDirectory|SetSubDirectory|NumberOfDirectories|CurrentDirectory|LastDirectory|GetField\w*))",
    R"(TIFF(IsTiled|NumberOfStrips|NumberOfTiles|ScanlineSize\w*|StripSize\w*|VStripSize\w*|TileSize\w*|GetStrile\w*))",
};

// C++ calls, each matched from the start of the symbol, parameters and all.
const QStringList kMembers = {
    // Qt's files and folders by name
    R"(QFile::QFile\(QString const&)",
    R"(QFile::(setFileName|open\(QFlags<[^,]*>(, QFlags<[^,]*>)?\)$|remove|rename|copy|link|moveToTrash|resize\(QString|setPermissions\(QString))",
    R"((QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile)::)",
    R"(QDir::(mkdir|mkpath|rmdir|rmpath|remove|rename|removeRecursively)\()",
    R"(QSettings::(QSettings\(QString const&, QSettings::Format|setPath\())",
    R"(QDesktopServices::openUrl\()",
    R"(QSqlDatabase::setDatabaseName\()",
    // the standard library's files and folders by name
    R"(std::filesystem::(__cxx11::)?(copy|copy_file|copy_symlink|create_directory|create_directories|create_directory_symlink)\()",
    R"(std::filesystem::(__cxx11::)?(create_hard_link|create_symlink|remove|remove_all|rename|resize_file|permissions)\()",
    R"(std::filesystem::(__cxx11::)?last_write_time\()",
    R"(std::basic_(i|o)?fstream<.*>::(basic_(i|o)?fstream\([^)]|open\())",
    R"(std::basic_filebuf<.*>::open\()",
    // images by name, or decoded in this process (whose TIFF reader is libtiff's)
    R"(QImage::QImage\((QString const&|char const\*, char const\*))",
    R"(QImage::(load|save\(QString|fromData|loadFromData)\b)",
    R"(QPixmap::(QPixmap\(QString const&|load|save\(QString|loadFromData|fromImageReader)\b)",
    R"(QIcon::(QIcon\(QString const&|addFile)\b)",
    R"(QImageReader::)",
    R"(QImageWriter::(QImageWriter\(QString const&|setFileName))",
    R"(QPdfWriter::QPdfWriter\(QString const&)",
    R"(QPrinter::setOutputFileName\()",
    // programs and code by name
    R"(QProcess::(start\(QString const&|startDetached\(QString const&|startCommand|execute|setProgram))",
    R"(QProcess::(setStandardInputFile|setStandardOutputFile|setStandardErrorFile))",
    R"((QLibrary::QLibrary\(QString const&|QLibrary::setFileName|QPluginLoader::QPluginLoader\(QString const&|QPluginLoader::setFileName))",
    // PDF files opened
    R"((Poppler::Document::(load|loadFromData)|poppler::document::load_\w*)\()",
    R"(PDFDoc::PDFDoc\(std::unique_ptr<GooString)",
    R"(QPDF::process\w*\()",
};

bool takesAPath(const QString& symbol)
{
    static const QRegularExpression call("^(?:(?:" + kCalls.join(")|(?:") + "))$");
    static const QRegularExpression member("^(?:(?:" + kMembers.join(")|(?:") + "))");
    return call.match(symbol).hasMatch() || member.match(symbol).hasMatch();
}

} // namespace

QString callName(const QString& symbol)
{
    int depth = 0;
    for (int i = 0; i < symbol.size(); ++i) {
        if (symbol[i] == '<')
            ++depth;
        else if (symbol[i] == '>')
            --depth;
        else if (symbol[i] == '(' && depth == 0 && i > 0)
            return symbol.left(i);
    }
    return symbol;
}

std::optional<QMap<QString, QStringList>> pathCalls(const QStringList& objectFiles, QString* error)
{
    QMap<QString, QStringList> calls;
    for (const QString& object : objectFiles)
        calls[object];
    if (objectFiles.isEmpty())
        return calls;
    QProcess nm;
    nm.start("nm", QStringList{"-u", "-C", "-A"} + objectFiles);
    const bool done = nm.waitForFinished(300000);
    // "file:                 U name", or "w name" for a weak one
    for (const QByteArray& raw : nm.readAllStandardOutput().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const int colon = line.indexOf(':');
        const QString symbol = line.mid(colon + 1).trimmed().mid(2);
        if (colon > 0 && calls.contains(line.left(colon)) && takesAPath(symbol))
            calls[line.left(colon)] << symbol;
    }
    if (!done || nm.exitStatus() != QProcess::NormalExit || nm.exitCode() != 0) {
        if (error)
            *error = "nm: " + nm.errorString() + " " + QString::fromLocal8Bit(nm.readAllStandardError());
        return std::nullopt;
    }
    return calls;
}

QList<ObjectFile> objectFiles(const QString& listFile, const QString& sourceRoot)
{
    QFile f(listFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QDir root(sourceRoot);
    QList<ObjectFile> files;
    QString target, sourceDir, objectDir;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        if (!line.startsWith('/')) {
            const QStringList parts = line.split('\t');
            if (parts.size() != 3)
                return {};
            target = parts[0];
            sourceDir = parts[1];
            objectDir = QDir::cleanPath(parts[2]);
            continue;
        }
        const QString object = QDir::cleanPath(line);
        // <object folder>/<source relative to the target's folder, ".." as "__">.o
        QString relative = QDir(objectDir).relativeFilePath(object);
        relative.chop(2);
        QStringList steps = relative.split('/');
        for (QString& step : steps)
            if (step == "__")
                step = "..";
        const QString source = QDir::cleanPath(sourceDir + '/' + steps.join('/'));
        const QString fromRoot = root.relativeFilePath(source);
        files.append({target, object, fromRoot.startsWith("../") ? source : fromRoot});
    }
    return files;
}

} // namespace pathcalls
