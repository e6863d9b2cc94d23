// Looking up keys in a settings file's text and writing one key into it, by both sets of rules.

#include "common/settings_parse.h"
#include "common/settings_file.h"

#include <QStringList>

namespace mdlCommon {

namespace settings {

namespace {

constexpr qsizetype kProfileValueLimit = 8191;

struct ProfileLine {
    bool header = false;
    QStringView name;    // section name of a header, key name of a key line
    QStringView value;
};

ProfileLine parseProfileLine(QStringView line)
{
    ProfileLine p;
    const QStringView t = line.trimmed();
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        p.header = true;
        p.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return p;
    }
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return p;
    p.name = line.left(eq).trimmed();
    QStringView v = line.mid(eq + 1).trimmed();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    p.value = v;
    return p;
}

QString lookupKey(const QString& section, const QString& key) { return section + QChar(0) + key; }

void firstWins(QHash<QString, QString>& keys, const QString& name, QStringView value)
{
    auto it = keys.find(name);
    if (it == keys.end())
        keys.insert(name, value.toString());
}

QHash<QString, QString> profileKeysOf(const QString& text)
{
    QHash<QString, QString> keys;
    bool inSection = false;
    QString section;
    for (const QStringView line : lineViews(text)) {
        const ProfileLine p = parseProfileLine(line);
        if (p.header) {
            inSection = true;
            section = p.name.toString().toCaseFolded();
            continue;
        }
        if (inSection && !p.name.isEmpty())
            firstWins(keys, lookupKey(section, p.name.toString().toCaseFolded()), p.value.left(kProfileValueLimit));
    }
    return keys;
}

QHash<QString, QString> networkKeysOf(const QString& text)
{
    QHash<QString, QString> keys;
    bool inSection = false;
    QString section;
    for (const QStringView line : lineViews(text)) {
        if (line.startsWith(u'[')) {
            inSection = line.size() >= 2 && line.endsWith(u']');
            if (inSection)
                section = line.mid(1, line.size() - 2).toString().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inSection && eq >= 0)
            firstWins(keys, lookupKey(section, line.left(eq).toString().toLower()), line.mid(eq + 1));
    }
    return keys;
}

// The line parser's reading of one key by scanning (for a key name that itself holds "=").
QString networkScan(const QString& text, const QString& section, const QString& key)
{
    const QString header = "[" + section.toLower() + "]";
    const QString prefix = key.toLower() + "=";
    bool inSection = false;
    for (const QStringView line : lineViews(text)) {
        if (line.startsWith(u'[')) {
            inSection = line.size() == header.size() && line.toString().toLower() == header;
            continue;
        }
        if (inSection && line.size() >= prefix.size() && line.left(prefix.size()).toString().toLower() == prefix)
            return line.mid(prefix.size()).toString();
    }
    return {};
}

} // namespace

QString profileValue(const Copy& c, const QString& section, const QString& key)
{
    if (!c.profileKeys)
        c.profileKeys = std::make_unique<QHash<QString, QString>>(profileKeysOf(c.text));
    return c.profileKeys->value(lookupKey(section.toCaseFolded(), key.toCaseFolded()));
}

QString networkValue(const Copy& c, const QString& section, const QString& key)
{
    if (key.contains('='))
        return networkScan(c.text, section, key);
    if (!c.networkKeys)
        c.networkKeys = std::make_unique<QHash<QString, QString>>(networkKeysOf(c.text));
    return c.networkKeys->value(lookupKey(section.toLower(), key.toLower()));
}

bool profileKeysAfterMerge(QHash<QString, QString>& keys, const QString& section, const QString& key,
                           const QString& value)
{
    // The merge writes the key's line first among the key's lines in the first section of the
    // name (or a new section at the end): the line's own reading is the key's value then. A name
    // with spaces around it, "=" or "]" in it, or an empty one, is read otherwise than written.
    const QString keyLine = key + "=" + value;
    const ProfileLine line = parseProfileLine(keyLine);
    if (line.header || line.name != key || key.isEmpty() || section.isEmpty() || section.contains(']')
        || section.trimmed() != section)
        return false;
    keys.insert(lookupKey(section.toCaseFolded(), key.toCaseFolded()), line.value.left(kProfileValueLimit).toString());
    return true;
}

QString profileMerge(const QString& text, const QString& section, const QString& key, const QString& value)
{
    // One pass over views of the lines, one string built: a settings file of megabytes is
    // rewritten several times by a run.
    const QList<QStringView> lines = lineViews(text);
    const QString keyLine = key + "=" + value;
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ProfileLine p = parseProfileLine(lines[i]);
        if (p.header && p.name.compare(section, Qt::CaseInsensitive) == 0) {
            header = i;
            break;
        }
    }
    qsizetype replaced = -1, after = -1;
    if (header >= 0) {
        after = header;
        for (qsizetype i = header + 1; i < lines.size(); ++i) {
            const ProfileLine p = parseProfileLine(lines[i]);
            if (p.header)
                break;
            if (!p.name.isEmpty() && p.name.compare(key, Qt::CaseInsensitive) == 0) {
                replaced = i;
                after = -1;
                break;
            }
            if (!lines[i].trimmed().isEmpty())
                after = i;
        }
    }
    const QLatin1String end("\r\n");
    QString out;
    out.reserve(text.size() + lines.size() + keyLine.size() + section.size() + 8);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out += i == replaced ? QStringView(keyLine) : lines[i];
        out += end;
        if (i == after)
            out += keyLine + end;
    }
    if (header < 0)
        out += "[" + section + "]" + end + keyLine + end;
    return out;
}

} // namespace settings

QStringList SettingsLines(const QString& text)
{
    QStringList lines;
    for (const QStringView line : settings::lineViews(text))
        lines << line.toString();
    return lines;
}

QString MergeIniText(const QString& fileText, const QString& section, const QString& key, const QString& value)
{
    const QString header = "\r\n[" + section.toLower() + "]\r";
    const QString keyPattern = "\n" + key.toLower() + "=";
    QString w = "\r\n" + settings::withCrLf(fileText);
    const QString lower = w.toLower();
    const qsizetype p = lower.indexOf(header);
    if (p >= 0) {
        const qsizetype s = p + header.size();              // the LF that ends the header line
        qsizetype n = lower.indexOf("\n[", s);
        if (n < 0)
            n = w.size();
        const qsizetype k = lower.indexOf(keyPattern, p);
        if (k >= 0 && k < n) {
            qsizetype e = w.indexOf('\r', k);
            if (e < 0)
                e = w.size();
            w = w.left(k + 1) + key + "=" + value + w.mid(e);
        } else {
            w = w.left(s + 1) + key + "=" + value + "\r\n" + w.mid(s + 1);
        }
    } else {
        w += "\r\n\r\n[" + section + "]\r\n" + key + "=" + value;
    }
    // Drop the CR added in front; no more than one blank line in a row; no control characters
    // at either end. One pass each.
    const QLatin1String threeEnds("\r\n\r\n\r\n");
    QString out;
    out.reserve(w.size() + 2);
    for (qsizetype i = 1; i < w.size();) {
        const qsizetype run = w.indexOf(threeEnds, i);
        if (run < 0) {
            out += QStringView(w).mid(i);
            break;
        }
        out += QStringView(w).mid(i, run - i);
        out += QLatin1String("\r\n\r\n");
        i = run;
        while (i + 1 < w.size() && w[i] == u'\r' && w[i + 1] == u'\n')
            i += 2;
    }
    qsizetype first = 0;
    qsizetype last = out.size();
    while (last > 0 && out[last - 1].unicode() <= 13)
        --last;
    while (first < last && out[first].unicode() <= 13)
        ++first;
    return out.mid(first, last - first) + "\r\n";
}

} // namespace mdlCommon
