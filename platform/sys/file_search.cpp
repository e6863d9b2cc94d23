/*
 * Lists a folder's entries that fit a file name pattern, and matches single names against one.
 * Both go through the same translation of the wildcards into an anchored regular expression, so
 * they agree on what fits. The search splits the pattern at its last slash and reads the folder
 * entry by entry only when the last part holds a wildcard.
 */
#include "platform/sys/file_search.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <dirent.h>
#include <memory>

namespace sys {
namespace {

struct DirClose {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

QRegularExpression wildcardExpression(const QString& pattern)
{
    QString rx;
    // Characters other than the wildcards are escaped, so "a.t*" becomes "a\.t.*" and its dot
    // matches just a dot.
    for (const QChar c : pattern) {
        if (c == '*')
            rx += ".*";
        else if (c == '?')
            rx += '.';
        else
            rx += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

bool wildcardMatch(const QString& pattern, const QString& name) { return wildcardExpression(pattern).match(name).hasMatch(); }

QStringList findEntries(const QString& pattern)
{
    const qsizetype slash = pattern.lastIndexOf('/');
    // "a*" searches ".", "/a*" searches "/", and "/data/a*" searches "/data".
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : pattern.left(slash);
    const QString part = pattern.mid(slash + 1);
    const bool wild = part.contains('*') || part.contains('?');
    if (part.isEmpty())   // the root folder
        return QFileInfo::exists(pattern) ? QStringList{pattern} : QStringList{};
    if (!wild)   // looked up by the file system itself, letter case and all
        return QFileInfo::exists(pattern) ? QStringList{part} : QStringList{};

    // The owner closes the folder handle on every way out of the function.
    std::unique_ptr<DIR, DirClose> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return {};
    const QRegularExpression rx = wildcardExpression(part);
    QStringList names;
    while (const dirent* e = ::readdir(dir.get())) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (rx.match(name).hasMatch())
            names << name;
    }
    return names;
}

} // namespace sys
