/*
 * Reads the plain structure of a PDF file straight from its bytes: the cross-reference sections,
 * the objects they point to and the dictionaries in them. readPdfXref starts at the end of the
 * file and follows the sections back to the oldest. The PdfXref it fills then tells the object
 * readers where an object starts. Beneath both lies a small scanner that finds where an object
 * ends without building a tree, so values are passed on as text and taken apart only when asked
 * for. Many results are views into bytes held elsewhere, so those bytes must outlive them
 * unchanged. Input that does not fit the expected form gives nullopt, not a guess.
 */
#include "platform/image/pdf_structure.h"
#include "platform/image/bilevel.h"
#include "platform/image/fast_append.h"
#include "platform/image/pdf_text.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unistd.h>

namespace img::detail {
namespace {

// The class of each byte: white space, a delimiter, or a regular character.
enum : unsigned char { kRegular = 0, kSpace = 1, kDelimiter = 2 };
// White space carries both bits, so one isDelimiter test ends a token at a space as well as at a
// bracket, while isSpace still tells the two apart.
constexpr auto kClasses = [] {
    std::array<unsigned char, 256> out{};
    for (const unsigned char c : {' ', '\n', '\r', '\t', '\f', '\0'})
        out[c] = kSpace | kDelimiter;
    for (const unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
        out[c] = kDelimiter;
    return out;
}();
// The cast matters where char is signed: byte 0xE4 would otherwise index the table at -28.
bool isSpace(char c) { return kClasses[static_cast<unsigned char>(c)] & kSpace; }
bool isDelimiter(char c) { return kClasses[static_cast<unsigned char>(c)] & kDelimiter; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A comment from '%' to the end of its line counts as white space. Returns the size of the text
// when nothing else follows, and `i` itself when it already lies past the end.
qsizetype skipSpace(QByteArrayView t, qsizetype i)
{
    while (i < t.size()) {
        if (isSpace(t[i]))
            ++i;
        else if (t[i] == '%')
            while (i < t.size() && t[i] != '\n' && t[i] != '\r')
                ++i;
        else
            break;
    }
    return i;
}

// Returns `i` unchanged when a delimiter already stands there, so callers that need a token must
// compare the two positions.
qsizetype tokenEnd(QByteArrayView t, qsizetype i)
{
    while (i < t.size() && !isDelimiter(t[i]))
        ++i;
    return i;
}

// Where the object that starts at `i` ends; -1 when it is not one.
qsizetype objectEnd(QByteArrayView t, qsizetype i, int depth = 0)
{
    // The depth limit bounds the recursion, so deeply nested brackets in a file cannot exhaust the
    // stack.
    if (i >= t.size() || depth > 32)
        return -1;
    const char c = t[i];
    if (c == '(') {
        // Parentheses may nest unescaped, so they are counted, and a backslash hides the character
        // after it. "(a(b)c)" counts 1, 2, 1, 0 and ends after the last one; in "(a\)b)" the
        // escaped parenthesis is passed over and the end is 6.
        int open = 0;
        for (; i < t.size(); ++i) {
            if (t[i] == '\\')
                ++i;
            else if (t[i] == '(')
                ++open;
            else if (t[i] == ')' && --open == 0)
                return i + 1;
        }
        return -1;
    }
    // This has to be tested before the single '<', which would take the dictionary for a hex
    // string and end it at the first '>'.
    if (c == '<' && i + 1 < t.size() && t[i + 1] == '<') {
        i += 2;
        while (true) {
            i = skipSpace(t, i);
            if (i + 1 < t.size() && t[i] == '>' && t[i + 1] == '>')
                return i + 2;
            // Keys and values are stepped over alike here, without checking that they pair up;
            // forEachEntry is the stricter walk. At the end of the text the call gives -1, which
            // also ends the loop for a dictionary that was cut off.
            i = objectEnd(t, i, depth + 1);
            if (i < 0)
                return -1;
        }
    }
    if (c == '<') {
        const qsizetype end = t.indexOf('>', i);
        return end < 0 ? -1 : end + 1;
    }
    if (c == '[') {
        ++i;
        while (true) {
            i = skipSpace(t, i);
            if (i < t.size() && t[i] == ']')
                return i + 1;
            i = objectEnd(t, i, depth + 1);
            if (i < 0)
                return -1;
        }
    }
    if (c == '/')
        return tokenEnd(t, i + 1);
    // A closing bracket or other stray delimiter starts no object. White space ends up here too,
    // so callers skip it first.
    if (isDelimiter(c))
        return -1;
    qsizetype end = tokenEnd(t, i);
    // "12 0 R" is one object.
    if (isDigit(c)) {
        // In "12 0 R" the number ends at 2, the generation spans 3 to 4 and the R stands at 5, so
        // the object ends at 6. In "[12 0 5]" no R follows, and 12 is an object by itself.
        const qsizetype g = skipSpace(t, end);
        const qsizetype gEnd = tokenEnd(t, g);
        const qsizetype r = skipSpace(t, gEnd);
        if (g > end && gEnd > g && std::all_of(t.begin() + g, t.begin() + gEnd, isDigit) && r < t.size() && t[r] == 'R'
            && (r + 1 == t.size() || isDelimiter(t[r + 1])))
            end = r + 1;
    }
    return end;
}

// Calls `entry(key, value)` for each top-level entry of the dictionary that starts `text`, each as
// it stands in the text; where the dictionary ends, -1 when the text starts with none. `depth` is
// that of the dictionary among the objects it lies in.
template <typename Entry>
qsizetype forEachEntry(QByteArrayView text, Entry&& entry, int depth = 0)
{
    auto pairAt = [&](qsizetype at, char c) { return at + 1 < text.size() && text[at] == c && text[at + 1] == c; };
    qsizetype i = skipSpace(text, 0);
    if (!pairAt(i, '<'))
        return -1;
    i += 2;
    while (true) {
        i = skipSpace(text, i);
        if (pairAt(i, '>'))
            return i + 2;
        // A key must be a name; this also catches a text that ends before the closing ">>".
        if (i >= text.size() || text[i] != '/')
            return -1;
        const qsizetype keyEnd = tokenEnd(text, i + 1);
        const qsizetype from = skipSpace(text, keyEnd);
        const qsizetype to = objectEnd(text, from, depth + 1);
        if (to < 0)
            return -1;
        // Entries are handed out before the dictionary is known to be whole, so a caller must drop
        // what it gathered when the result is -1. Keys keep their slash.
        entry(text.sliced(i, keyEnd - i), text.sliced(from, to - from));
        i = to;
    }
}

} // namespace

// Keeps the entries in file order, duplicates included, as copies that do not depend on `text`.
std::optional<PdfDict> parsePdfDict(const QByteArray& text)
{
    PdfDict out;
    // Starting at -1 puts the values at depth 0, so each may nest as deeply as an object scanned
    // on its own.
    if (forEachEntry(text, [&](QByteArrayView key, QByteArrayView value) {
            out.append({key.toByteArray(), value.toByteArray()});
        }, -1) < 0)
        return std::nullopt;
    return out;
}

// The value is a view into `text`, the first one when the key is repeated. `twice` is written only
// when the dictionary could be read to its end, so the caller should set it beforehand.
std::optional<QByteArrayView> pdfDictEntry(QByteArrayView text, QByteArrayView key, bool* twice)
{
    std::optional<QByteArrayView> found;
    bool again = false;
    if (forEachEntry(text, [&](QByteArrayView k, QByteArrayView value) {
            if (k != key)
                return;
            again = again || found;
            if (!found)
                found = value;
        }, -1) < 0)
        return std::nullopt;
    if (twice)
        *twice = again;
    return found;
}

std::optional<QByteArray> dictValue(const PdfDict& dict, const QByteArray& key)
{
    for (const auto& [k, v] : dict)
        if (k == key)
            return v;
    return std::nullopt;
}

namespace {

// A whole number written in plain digits at `i`; advances `i` past it.
std::optional<qint64> digitsAt(const QByteArray& t, qsizetype& i)
{
    const qsizetype from = i;
    qint64 v = 0;
    // At most 12 digits are taken, which cannot overflow 64 bits. A 13th digit is then no
    // delimiter, so the number is refused rather than cut short.
    while (i < t.size() && isDigit(t[i]) && i - from < 12)
        v = v * 10 + (t[i++] - '0');
    return i > from && (i == t.size() || isDelimiter(t[i])) ? std::optional(v) : std::nullopt;
}

// "12 0 R" at `i`; advances `i` past it.
std::optional<PdfRef> refAt(const QByteArray& t, qsizetype& i)
{
    const std::optional<qint64> number = digitsAt(t, i);
    i = skipSpace(t, i);
    const std::optional<qint64> generation = digitsAt(t, i);
    i = skipSpace(t, i);
    // The bounds let both numbers fit an int. The R must stand alone: "3 0 R5" is no reference.
    // After a failure `i` may have moved, so the callers give up instead of trying something else
    // there.
    if (!number || !generation || *number <= 0 || *number > 10'000'000 || *generation > 65535 || i >= t.size()
        || t[i] != 'R' || (i + 1 < t.size() && !isDelimiter(t[i + 1])))
        return std::nullopt;
    ++i;
    return PdfRef{int(*number), int(*generation)};
}

} // namespace

// The whole value has to be one reference, apart from white space and comments around it.
std::optional<PdfRef> refValue(const QByteArray& value)
{
    qsizetype i = skipSpace(value, 0);
    const std::optional<PdfRef> ref = refAt(value, i);
    return ref && skipSpace(value, i) == value.size() ? ref : std::nullopt;
}

// "[3 0 R 5 0 R]" gives two references and "[]" an empty list; one element of another kind refuses
// the whole array.
std::optional<QList<PdfRef>> refArray(const QByteArray& value)
{
    if (!value.startsWith('[') || !value.endsWith(']'))
        return std::nullopt;
    const QByteArray inner = value.mid(1, value.size() - 2);
    QList<PdfRef> out;
    qsizetype i = skipSpace(inner, 0);
    while (i < inner.size()) {
        const std::optional<PdfRef> ref = refAt(inner, i);
        if (!ref)
            return std::nullopt;
        out.append(*ref);
        i = skipSpace(inner, i);
    }
    return out;
}

std::optional<QByteArray> stringValue(const QByteArray& value)
{
    if (value.startsWith('(') && value.endsWith(')'))
        return unescapePdfLiteral(value.mid(1, value.size() - 2));
    // A dictionary also starts with '<' and ends with '>', so it has to be ruled out before the
    // hex digits are read.
    if (value.startsWith('<') && value.endsWith('>') && !value.startsWith("<<"))
        return QByteArray::fromHex(value.mid(1, value.size() - 2));
    return std::nullopt;
}

// `damaged` tells two failures apart: true when the file contradicts itself or is cut off, false
// when it merely uses a form not handled here. `why` is set for both.
std::optional<PdfXref> readPdfXref(int fd, qint64 size, QString& why, bool& damaged)
{
    damaged = false;
    const qint64 tailFrom = std::max<qint64>(0, size - 1024);
    const QByteArray last = readAt(fd, tailFrom, size - tailFrom);
    const qsizetype mark = last.lastIndexOf("startxref");
    bool ok = false;
    // The 9 skips the word "startxref". The inner trim drops the line end before the number, the
    // outer one a carriage return after it: "\r\n1234\r\n%%EOF" gives 1234.
    const qint64 newest = mark < 0 ? -1 : last.mid(mark + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || newest <= 0 || newest >= size) {
        why = "it does not end with the position of its cross-reference section";
        damaged = true;
        return std::nullopt;
    }
    PdfXref out;
    out.newest = newest;
    QSet<qint64> seen;
    qint64 at = newest;
    while (at > 0) {
        // Each section names the one before it, so a file could lead round in a circle; a position
        // seen twice or an overlong chain stops the walk.
        if (seen.contains(at) || seen.size() > kMaxReadPages + 16 || at >= size) {
            why = "its cross-reference sections do not end";
            damaged = true;
            return std::nullopt;
        }
        seen.insert(at);
        // A section of this engine is small; a larger one is read again at its full length. The
        // entries and the trailer are looked at where they lie in the bytes read, which stay.
        QByteArray t = readAt(fd, at, std::min<qint64>(size - at, 1024));
        if (!t.startsWith("xref")) {
            why = "a cross-reference section of another form";
            return std::nullopt;
        }
        const qsizetype firstSubsection = out.subsections.size();
        qsizetype i = skipSpace(t, 4);
        while (i < t.size() && isDigit(t[i])) {
            const qsizetype firstEnd = tokenEnd(t, i);
            const qsizetype countAt = skipSpace(t, firstEnd);
            const qsizetype countEnd = tokenEnd(t, countAt);
            bool okFirst = false, okCount = false;
            const QByteArrayView text(t);
            const qint64 first = text.sliced(i, firstEnd - i).toLongLong(&okFirst);
            const qint64 count = text.sliced(countAt, countEnd - countAt).toLongLong(&okCount);
            // The limit on the sum keeps 20 * count within 200,000,000, so the positions computed
            // below cannot overflow.
            if (!okFirst || !okCount || first < 0 || count < 0 || first > 10'000'000 || count > 10'000'000
                || first + count > 10'000'000) {
                why = "a cross-reference section of another form";
                return std::nullopt;
            }
            qsizetype entries = countEnd;
            while (entries < t.size() && (t[entries] == ' ' || t[entries] == '\r' || t[entries] == '\n'))
                ++entries;
            // The 16 spare bytes leave room for the word after the entries. With entries at 10 and
            // a count of 100, 2026 bytes are needed but 1024 were read, so 3034 are read next, or
            // up to the end of the file.
            if (entries + 20 * count + 16 > t.size() && qint64(t.size()) < size - at) {
                t = readAt(fd, at, std::min<qint64>(size - at, entries + 20 * count + 1024));
                out.subsections.resize(firstSubsection);   // they pointed into the bytes read before
                i = skipSpace(t, 4);
                continue;   // the section again from its first subsection, now whole
            }
            // Reached only when the bytes already extend to the end of the file, so the count
            // promises more entries than there are. Without this check the loop below would read
            // past the buffer.
            if (entries + 20 * count > t.size()) {
                why = "a cross-reference section of another form";
                return std::nullopt;
            }
            // Every entry is checked here; an object is looked up in them when it is needed.
            for (qint64 k = 0; k < count; ++k) {
                const char* entry = t.constData() + entries + 20 * k;   // "oooooooooo ggggg n\r\n"
                qint64 offset = 0;
                bool digits = entry[10] == ' ' && entry[16] == ' ';
                for (int d = 0; d < 10 && digits; ++d)
                    digits = isDigit(entry[d]), offset = offset * 10 + (entry[d] - '0');
                for (int d = 11; d < 16 && digits; ++d)
                    digits = isDigit(entry[d]);
                if (!digits || (entry[17] != 'n' && entry[17] != 'f')) {
                    why = "a cross-reference section of another form";
                    return std::nullopt;
                }
                // Only entries in use have an offset to check; in a free entry the same digits are
                // not a position of an object.
                if (entry[17] == 'n' && (offset <= 0 || offset >= size)) {
                    why = QString("object %1 lies outside the file").arg(first + k);
                    damaged = true;
                    return std::nullopt;
                }
            }
            // The entries stay in the bytes read (kept in `read` below), not copied.
            out.subsections.append({first, count, QByteArray::fromRawData(t.constData() + entries, 20 * count)});
            i = skipSpace(t, entries + 20 * count);
        }
        // Fewer than 7 bytes may be left, and the view must not be asked for more than it has.
        if (QByteArrayView(t).sliced(i).first(std::min<qsizetype>(7, t.size() - i)) != "trailer") {
            why = "a cross-reference section of another form";
            return std::nullopt;
        }
        // Of an older trailer only the entries that lead on or stand in the way are wanted.
        std::optional<QByteArrayView> prev;
        bool otherForm = false;
        const QByteArrayView trailerText = QByteArrayView(t).sliced(skipSpace(t, i + 7));
        const qsizetype trailerEnd = forEachEntry(trailerText, [&](QByteArrayView key, QByteArrayView value) {
            if (key == "/Prev" && !prev)
                prev = value;
            else if (key == "/Encrypt" || key == "/XRefStm")
                otherForm = true;
        });
        if (trailerEnd < 0) {
            why = "a trailer of another form";
            return std::nullopt;
        }
        if (otherForm) {
            why = "an encrypted or mixed-form file";
            return std::nullopt;
        }
        // The newest trailer is the one that describes the document, so it alone is copied out in
        // full.
        if (at == newest) {
            std::optional<PdfDict> trailer = parsePdfDict(trailerText.first(trailerEnd).toByteArray());
            if (!trailer) {
                why = "a trailer of another form";
                return std::nullopt;
            }
            out.trailer = std::move(*trailer);
        }
        // Moving hands over the buffer itself, so the entry views and `prev`, read on the next
        // line, still point at live bytes. Changing the bytes in `read` later would break the
        // entries.
        out.read.append({at, std::move(t)});
        at = prev ? prev->toLongLong(&ok) : 0;
        if (prev && (!ok || at <= 0)) {
            why = "a trailer of another form";
            return std::nullopt;
        }
    }
    // readSpan searches by position and needs this order. The subsections are left newest first,
    // as find relies on that.
    std::sort(out.read.begin(), out.read.end(), [](const PdfSpan& a, const PdfSpan& b) { return a.at < b.at; });
    return out;
}

// Looks only at the last span that starts at or before `at`. With spans of 1024 bytes at 100 and
// 5000, the range 200 to 300 lies in the first, while 1100 to 1200 runs past its end at 1124 and
// gives null.
const PdfSpan* PdfXref::readSpan(qint64 at, qint64 end) const
{
    auto after = std::upper_bound(read.begin(), read.end(), at, [](qint64 v, const PdfSpan& s) { return v < s.at; });
    if (after == read.begin())
        return nullptr;
    const PdfSpan& span = *(after - 1);
    return end <= span.at + span.bytes.size() ? &span : nullptr;
}

// The first call builds the index and later ones reuse it, so the subsections must be complete by
// then and must not change afterwards. Being const does not make that first call fit for several
// threads at once.
std::optional<std::pair<qint64, int>> PdfXref::find(int number) const
{
    if (!m_indexed) {
        m_indexed = true;
        qint64 entries = 0, end = 0;
        // `end` is one past the highest number. With 500 entries a table is used up to 2024; a
        // single object numbered 9,000,000 goes to the map instead of claiming millions of empty
        // slots.
        for (const Subsection& s : subsections)
            entries += s.count, end = std::max(end, s.first + s.count);
        // Numbered as a writer numbers them, from 1 on without many gaps: a table by number;
        // otherwise (numbers far apart) only the entries there are.
        if (end <= 2 * entries + 1024)
            m_byNumber.assign(size_t(end), nullptr);
        else
            m_newest.reserve(qsizetype(entries));
        for (const Subsection& s : subsections)   // newest first: the first entry of a number holds
            for (qint64 i = 0; i < s.count; ++i) {
                // A free entry fills its slot too, so an object deleted in a newer section stays
                // deleted although an older section still lists it.
                const char*& slot = m_byNumber.empty() ? m_newest[s.first + i] : m_byNumber[size_t(s.first + i)];
                if (!slot)
                    slot = s.entries.constData() + 20 * i;
            }
    }
    const char* entry = number < 0 ? nullptr
        : m_byNumber.empty()        ? m_newest.value(number, nullptr)
        : size_t(number) < m_byNumber.size() ? m_byNumber[size_t(number)]
                                             : nullptr;
    if (!entry || entry[17] != 'n')
        return std::nullopt;
    // The entry's digits were checked as its section was read.
    qint64 offset = 0;
    int generation = 0;
    for (int d = 0; d < 10; ++d)
        offset = offset * 10 + (entry[d] - '0');
    for (int d = 11; d < 16; ++d)
        generation = generation * 10 + (entry[d] - '0');
    return std::pair{offset, generation};
}

namespace {

// Reads object `ref` into `store`, `firstRead` bytes at first and more only when the object is
// longer; where its body lies in `store`, nullopt when it is not there. `bodyEnd(text, from)` says
// where the body that starts at `from` ends, -1 when it is not whole in the text.
// `ahead`, when given, holds bytes of the file read before, which serve when the first read lies
// within them; the body then lies in them, not in `store`.
template <typename BodyEnd>
std::optional<std::pair<qsizetype, qsizetype>> readObjectBody(int fd, qint64 size, const PdfXref& xref, PdfRef ref,
                                                              qint64 firstRead, QByteArray& store, BodyEnd&& bodyEnd,
                                                              const PdfSpan* ahead = nullptr)
{
    // The generation has to match as well, so a reference to an earlier use of the same number
    // finds nothing.
    const std::optional<std::pair<qint64, int>> found = xref.find(ref.number);
    if (!found || found->second != ref.generation)
        return std::nullopt;
    const qint64 at = found->first;
    char headText[40];
    char* end = std::to_chars(headText, headText + 12, ref.number).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 12, ref.generation).ptr;
    std::memcpy(end, " obj", 4);
    const QByteArrayView head(headText, end + 4 - headText);
    // Each round reads from the start of the object again with four times the length. Beginning at
    // 1024, the lengths go up to 16 MiB and then once to 64 MiB before it gives up.
    for (qint64 length = firstRead;; length *= 4) {
        QByteArrayView t;
        if (ahead && length == firstRead && at >= ahead->at
            && at + std::min<qint64>(size - at, length) <= ahead->at + ahead->bytes.size())
            t = QByteArrayView(ahead->bytes).sliced(qsizetype(at - ahead->at));
        else if (readAt(fd, at, std::min<qint64>(size - at, length), store))
            t = store;
        else
            return std::nullopt;
        // The offset must point exactly at "12 0 obj", so a wrong table entry is noticed instead
        // of yielding some other object.
        if (!t.startsWith(head))
            return std::nullopt;
        const qsizetype from = skipSpace(t, head.size());
        const qsizetype to = bodyEnd(t, from);
        // A token cut by the end of the read looks complete: "1234" may show as "12". The body
        // therefore counts only when six more bytes follow it, and these must be "endobj".
        if (to > 0 && skipSpace(t, to) + 6 <= t.size())
            return t.sliced(skipSpace(t, to), 6) == "endobj" ? std::optional(std::pair{from, to}) : std::nullopt;
        if (qint64(t.size()) >= size - at || length > (qint64(16) << 20))
            return std::nullopt;
    }
}

} // namespace

// Returns a copy of the body alone, without its "obj" and "endobj".
std::optional<QByteArray> readPdfObject(int fd, qint64 size, const PdfXref& xref, PdfRef ref, qint64 firstRead)
{
    QByteArray store;
    const std::optional<std::pair<qsizetype, qsizetype>> body =
        readObjectBody(fd, size, xref, ref, firstRead, store, [](QByteArrayView t, qsizetype from) { return objectEnd(t, from); });
    if (!body)
        return std::nullopt;
    return store.mid(body->first, body->second - body->first);
}

// Gives nullopt when the object cannot be read or is no dictionary, but an empty view when the
// dictionary lacks the key. The views, `dictText` included, point into `store` or `ahead` and last
// only as long as those bytes do.
std::optional<QByteArrayView> readPdfDictEntry(int fd, qint64 size, const PdfXref& xref, PdfRef ref, QByteArrayView key,
                                               QByteArray& store, const PdfSpan* ahead, QByteArrayView* dictText)
{
    // The dictionary is looked through once: for its end and for the entry together.
    std::optional<QByteArrayView> found;
    QByteArrayView text;
    bool dict = false;
    auto bodyEnd = [&](QByteArrayView t, qsizetype from) {
        // This runs again after each longer read, and a value found earlier would point into bytes
        // that `store` no longer holds.
        found.reset();
        const qsizetype to = forEachEntry(t.sliced(from), [&](QByteArrayView k, QByteArrayView value) {
            if (!found && k == key)
                found = value;
        });
        dict = to >= 0;
        if (dict)
            text = t.sliced(from, to);
        // Giving the true end of an array or number lets the read finish at once, and `dict` then
        // refuses it; -1 would cause ever longer reads.
        return dict ? from + to : objectEnd(t, from);   // something else, or a dictionary not read whole yet
    };
    if (!readObjectBody(fd, size, xref, ref, kSmallObject, store, bodyEnd, ahead) || !dict)
        return std::nullopt;
    if (dictText)
        *dictText = text;
    return found.value_or(QByteArrayView());
}

// On failure the span is left empty, and an empty span cannot cover an object, so passing it on as
// `ahead` simply leads to a read from the file.
bool readPdfSpan(int fd, qint64 at, qint64 length, PdfSpan& span)
{
    span.at = at;
    if (readAt(fd, at, length, span.bytes))
        return true;
    span.bytes.clear();
    return false;
}

} // namespace img::detail
