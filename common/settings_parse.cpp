// Looking up keys in a settings file's text and writing one key into it, by both sets of rules.

#include "common/settings_parse.h"
#include "common/settings_file.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <optional>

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

bool asciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The lines of a body: each ends with CR LF, LF or CR alone, as lineViews splits a text.
struct Line {
    qsizetype start = 0, end = 0, next = 0;   // its text is [start, end); the next line starts at next
};

class Lines {
public:
    explicit Lines(QByteArrayView body, qsizetype from = 0) : m_s(body.data()), m_n(body.size()), m_pos(from) { }
    bool next(Line& line)
    {
        if (m_pos >= m_n)
            return false;
        if (m_cr < m_pos)
            m_cr = find('\r');
        if (m_lf < m_pos)
            m_lf = find('\n');
        const qsizetype e = std::min(m_cr, m_lf);
        line.start = m_pos;
        line.end = e;
        line.next = e == m_n ? m_n : e + 1 + (m_s[e] == '\r' && e + 1 < m_n && m_s[e + 1] == '\n');
        m_pos = line.next;
        return true;
    }

private:
    qsizetype find(char c) const
    {
        const void* at = std::memchr(m_s + m_pos, c, size_t(m_n - m_pos));
        return at ? static_cast<const char*>(at) - m_s : m_n;
    }
    const char* m_s;
    qsizetype m_n, m_pos, m_cr = -1, m_lf = -1;
};

// The section name of a header line; null for any other line. Only a line whose first byte
// after blanks is "[" or a letter beyond ASCII is decoded: no other can be a header.
std::optional<QString> headerName(QByteArrayView line, bool utf8)
{
    qsizetype i = 0;
    while (i < line.size() && asciiSpace(line[i]))
        ++i;
    if (i == line.size() || (line[i] != '[' && uchar(line[i]) < 0x80))
        return std::nullopt;
    const QString text = decodeBody(line, utf8);
    const ProfileLine p = parseProfileLine(text);
    if (!p.header)
        return std::nullopt;
    return p.name.toString();
}

// The keys of a section's text (no header in it), by their case-folded names.
QHash<QString, QString> sectionKeysOf(const QString& text)
{
    QHash<QString, QString> keys;
    for (const QStringView line : lineViews(text)) {
        const ProfileLine p = parseProfileLine(line);
        if (!p.name.isEmpty())
            firstWins(keys, p.name.toString().toCaseFolded(), p.value.left(kProfileValueLimit));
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

struct ProfileSection {
    QString folded;           // the case-folded name
    qsizetype begin = 0;      // the line after the header
    qsizetype end = 0;        // the next header line, or the body's end
    std::unique_ptr<QHash<QString, QString>> keys;
};

struct ProfileIndex {
    std::vector<ProfileSection> sections;
};

namespace {

ProfileIndex indexOf(QByteArrayView body, bool utf8)
{
    ProfileIndex index;
    Lines lines(body);
    for (Line l; lines.next(l);) {
        std::optional<QString> name = headerName(body.sliced(l.start, l.end - l.start), utf8);
        if (!name)
            continue;
        if (!index.sections.empty())
            index.sections.back().end = l.start;
        index.sections.push_back({name->toCaseFolded(), l.next, body.size(), nullptr});
    }
    return index;
}

} // namespace

QString profileValue(const Copy& c, const QString& section, const QString& key)
{
    // Only the sections of the name are decoded: a large file is read without decoding the rest.
    if (!c.profile)
        c.profile = std::make_shared<ProfileIndex>(indexOf(c.body(), c.utf8));
    const QString folded = section.toCaseFolded(), keyFolded = key.toCaseFolded();
    for (ProfileSection& s : c.profile->sections) {
        if (s.folded != folded)
            continue;
        if (!s.keys)
            s.keys = std::make_unique<QHash<QString, QString>>(
                sectionKeysOf(decodeBody(c.body().sliced(s.begin, s.end - s.begin), c.utf8)));
        const auto it = s.keys->constFind(keyFolded);
        if (it != s.keys->cend())
            return *it;
    }
    return {};
}

QString networkValue(const Copy& c, const QString& section, const QString& key)
{
    if (key.contains('='))
        return networkScan(c.text(), section, key);
    if (!c.networkKeys)
        c.networkKeys = std::make_unique<QHash<QString, QString>>(networkKeysOf(c.text()));
    return c.networkKeys->value(lookupKey(section.toLower(), key.toLower()));
}

std::optional<Splice> profileEdit(QByteArrayView bytes, qsizetype from, const TextForm& form, bool utf8,
                                  const QString& section, const QString& key, const QString& value, bool& holds,
                                  const ProfileIndex* index)
{
    const QString keyLine = key + "=" + value;
    const QByteArrayView end = lineEndBytes(form.lineEnd);
    Lines lines(bytes, from);
    Line header;
    bool found = false;
    if (index) {
        // The sections found already: the lines after the section's header are all that is read.
        const QString folded = section.toCaseFolded();
        for (const ProfileSection& s : index->sections) {
            if (s.folded != folded)
                continue;
            header.next = from + s.begin;
            // only the file's last line can be a header without a line end
            const bool ended = header.next < bytes.size() || bytes.back() == '\r' || bytes.back() == '\n';
            header.end = ended ? header.next - 1 : header.next;
            lines = Lines(bytes, header.next);
            found = true;
            break;
        }
    } else {
        for (Line l; !found && lines.next(l);) {
            const std::optional<QString> name = headerName(bytes.sliced(l.start, l.end - l.start), utf8);
            if (name && name->compare(section, Qt::CaseInsensitive) == 0) {
                header = l;
                found = true;
            }
        }
    }
    if (!found) {
        const QString added = "[" + section + "]";
        holds = holds && codeHolds(&form, added) && codeHolds(&form, keyLine);
        Splice s {bytes.size(), bytes.size(), {}};
        if (bytes.size() > from && bytes.back() != '\r' && bytes.back() != '\n')
            s.with += end;
        for (const QString& line : {added, keyLine}) {
            s.with += encodeBody(line, utf8);
            s.with += end;
        }
        return s;
    }
    holds = holds && codeHolds(&form, keyLine);
    const QByteArray encoded = encodeBody(keyLine, utf8);
    Line after = header;
    for (Line l; lines.next(l);) {
        const QByteArrayView line = bytes.sliced(l.start, l.end - l.start);
        if (headerName(line, utf8))
            break;
        const QString text = decodeBody(line, utf8);
        const ProfileLine p = parseProfileLine(text);
        if (!p.name.isEmpty() && p.name.compare(key, Qt::CaseInsensitive) == 0) {
            // The key's line: its text replaced, its line end kept.
            if (line == QByteArrayView(encoded))
                return std::nullopt;
            return Splice {l.start, l.end, encoded};
        }
        if (!QStringView(text).trimmed().isEmpty())
            after = l;
    }
    Splice s {after.next, after.next, {}};
    if (after.next == after.end)
        s.with += end;   // the file's last line had no line end
    s.with += encoded;
    s.with += end;
    return s;
}

void applySplice(QByteArrayView bytes, const Splice& s, QByteArray& out)
{
    out.truncate(0);   // its room is kept
    reserveRoom(out, bytes.size() - (s.end - s.at) + s.with.size());
    out += bytes.first(s.at);
    out += s.with;
    out += bytes.sliced(s.end);
}

std::shared_ptr<ProfileIndex> profileAfter(std::shared_ptr<ProfileIndex> index, qsizetype bodyStart, const Splice& s)
{
    if (!index || s.with.contains('['))
        return nullptr;   // perhaps a section added: the sections are found again at the next lookup
    const qsizetype at = s.at - bodyStart, grows = s.with.size() - (s.end - s.at);
    for (ProfileSection& section : index->sections) {
        if (section.begin <= at && at <= section.end)
            section.keys.reset();   // the changed line is in it (or added to it)
        if (section.begin > at)
            section.begin += grows;
        if (section.end >= at)
            section.end += grows;
    }
    return index;
}

void spliceInPlace(QByteArray& bytes, const Splice& s)
{
    const qsizetype size = bytes.size(), grows = s.with.size() - (s.end - s.at);
    if (grows > 0)
        bytes.resize(size + grows);   // within the room the read reserved: nothing moves
    char* data = bytes.data();
    std::memmove(data + s.at + s.with.size(), data + s.end, size_t(size - s.end));
    std::memcpy(data + s.at, s.with.constData(), size_t(s.with.size()));
    if (grows < 0)
        bytes.truncate(size + grows);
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
