// Writes Qt's own paths, as its library gives them where no qt.conf is read, as a qt.conf: the one
// each program carries as a resource (see quorva_qt_paths in cmake/QuorvaModule.cmake).

#include <QFile>
#include <QLibraryInfo>
#include <QTextStream>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    static const struct {
        const char* key;
        QLibraryInfo::LibraryPath path;
    } paths[] = {
        {"Prefix", QLibraryInfo::PrefixPath},
        {"Documentation", QLibraryInfo::DocumentationPath},
        {"Headers", QLibraryInfo::HeadersPath},
        {"Libraries", QLibraryInfo::LibrariesPath},
        {"LibraryExecutables", QLibraryInfo::LibraryExecutablesPath},
        {"Binaries", QLibraryInfo::BinariesPath},
        {"Plugins", QLibraryInfo::PluginsPath},
        {"QmlImports", QLibraryInfo::QmlImportsPath},
        {"ArchData", QLibraryInfo::ArchDataPath},
        {"Data", QLibraryInfo::DataPath},
        {"Translations", QLibraryInfo::TranslationsPath},
        {"Examples", QLibraryInfo::ExamplesPath},
        {"Tests", QLibraryInfo::TestsPath},
        {"Settings", QLibraryInfo::SettingsPath},
    };
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream out(&file);
    out << "[Paths]\n";
    for (const auto& p : paths)
        out << p.key << '=' << QLibraryInfo::path(p.path) << '\n';
    out.flush();
    return file.error() == QFile::NoError ? 0 : 1;
}
