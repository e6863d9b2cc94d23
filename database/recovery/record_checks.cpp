// Whether a record of a killed delete can only be one a delete of this system made, by its form.

#include "database/recovery/record_folder.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QVarLengthArray>

#include <algorithm>
#include <optional>

namespace mdlCommon::settling {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Whether `text` ends at `at`, or with one newline there, as "$" of a pattern lets it.
bool endsAt(QStringView text, qsizetype at) { return at == text.size() || (at == text.size() - 1 && text[at] == u'\n'); }

// Whether `token` is one a delete makes: sixteen capitals and digits.
bool tokenForm(QStringView token)
{
    constexpr qsizetype kLength = 16;
    if (token.size() < kLength || !endsAt(token, kLength))
        return false;
    for (const QChar c : token.first(kLength))
        if (!isAsciiDigit(c) && !(c >= u'A' && c <= u'Z'))
            return false;
    return true;
}

// The image number of a document file's name (TR or OR, six to ten digits, .TIF or .PDF), or
// nothing for another name.
std::optional<qint64> documentFileNumber(QStringView name)
{
    if (!name.startsWith(u"TR") && !name.startsWith(u"OR"))
        return std::nullopt;
    qint64 number = 0;
    qsizetype end = 2;
    while (end < name.size() && end - 2 < 10 && isAsciiDigit(name[end]))
        number = number * 10 + (name[end++].unicode() - u'0');
    const QStringView extension = name.mid(end).first(std::min<qsizetype>(4, name.size() - end));
    if (end - 2 < 6 || (extension != u".TIF" && extension != u".PDF") || !endsAt(name, end + 4))
        return std::nullopt;
    return number;
}

// Whether the absolute path is as QDir::cleanPath leaves it. A path of parts that are neither
// empty, "." nor "..", without a "/" at its end, is told so without making the cleaned path.
bool cleanAbsolute(const QString& path)
{
    if (!path.startsWith(u'/'))
        return false;
    const char16_t* text = QStringView(path).utf16();
    const qsizetype size = path.size();
    bool plain = size > 1;
    for (qsizetype from = 1; plain && from <= size;) {
        qsizetype end = from;
        while (end < size && text[end] != u'/')
            ++end;
        const qsizetype length = end - from;
        plain = length > 0 && !(text[from] == u'.' && (length == 1 || (length == 2 && text[from + 1] == u'.')));
        from = end + 1;
    }
    return plain || QDir::cleanPath(path) == path;
}

} // namespace

QString NotOurs(const SetAsideRecord& r)
{
    if (!tokenForm(r.token))
        return "its token is none a delete makes";
    if (!cleanAbsolute(r.path))
        return "its Path is no plainly written absolute path";
    const QStringView folder = folderIn(r.path);
    const QStringView name = nameOf(r.path);
    const std::optional<qint64> number = documentFileNumber(name);
    if (!number)
        return "its Path names no document file";
    if (*number != r.image)
        return "its Path names a file of another image number";
    if (!r.aside.startsWith(folder) || r.aside.indexOf('/', folder.size()) >= 0)
        return "its Aside is not in the folder of its Path";
    QVarLengthArray<char16_t, 64> kept;   // the file's name and token, as its kept work name holds them
    kept.append(name.utf16(), name.size());
    kept.append(u'.');
    kept.append(QStringView(r.token).utf16(), r.token.size());
    if (!sys::isKeptWorkFileOf(QStringView(r.aside).mid(folder.size()), QStringView(kept.data(), kept.size())))
        return "its Aside is not the kept work name of its Path for its token";
    return {};
}

} // namespace mdlCommon::settling
