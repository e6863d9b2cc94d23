// Settings-file text: Windows-1252, UTF-8 and UTF-16 after their marks, and the three line ends.

#include "common/settings_text.h"
#include "common/cp1252.h"

#include <QStringDecoder>

namespace mdlCommon::settings {

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// UTF-16 of the given byte order after its mark; false when the bytes are no UTF-16 (an odd count,
// a surrogate without its partner).
bool decodeUtf16(QByteArrayView bytes, bool bigEndian, QString& text)
{
    if (bytes.size() % 2 != 0)
        return false;
    text.resize(bytes.size() / 2);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i, in += 2)
        out[i] = bigEndian ? char16_t(in[0] << 8 | in[1]) : char16_t(in[1] << 8 | in[0]);
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(out[i])) {
            if (i + 1 == n || !QChar::isLowSurrogate(out[i + 1]))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(out[i])) {
            return false;
        }
    }
    return true;
}

QByteArray encodeUtf16(const QString& text, bool bigEndian)
{
    QByteArray bytes(2 + text.size() * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    *out++ = bigEndian ? 0xFE : 0xFF;
    *out++ = bigEndian ? 0xFF : 0xFE;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *out++ = (unsigned char)(bigEndian ? u >> 8 : u & 0xFF);
        *out++ = (unsigned char)(bigEndian ? u & 0xFF : u >> 8);
    }
    return bytes;
}

} // namespace

QList<QStringView> lineViews(const QString& text)
{
    QList<QStringView> lines;
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c != '\r' && c != '\n')
            continue;
        lines << QStringView(p + start, i - start);
        if (c == '\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << QStringView(p + start, n - start);
    return lines;
}

QString withCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (const QStringView line : lineViews(text)) {
        out += line;
        out += QLatin1String("\r\n");
    }
    return out;
}

namespace {

// Where a text ends its lines with LF or CR alone, that; CR LF otherwise.
template <typename Text, typename Pair>
LineEnd lineEndOf(const Text& text, Pair crLf)
{
    const bool lf = text.contains('\n'), cr = text.contains('\r');
    if ((!lf && !cr) || (lf && cr && text.contains(crLf)))
        return LineEnd::CrLf;
    return lf ? LineEnd::Lf : LineEnd::Cr;
}

} // namespace

QString decodeText(const QByteArray& bytes, TextForm& form)
{
    QString text;
    form.code = Code::Cp1252;
    const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
    if (bytes.startsWith(kUtf8Mark)) {
        const QByteArray rest = bytes.sliced(kUtf8Mark.size());
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(rest);
        form.code = utf8.hasError() ? Code::Cp1252Marked : Code::Utf8;
        if (utf8.hasError())
            text = cp1252::decode(rest);
    } else if ((le || be) && decodeUtf16(QByteArrayView(bytes).sliced(2), be, text)) {
        form.code = be ? Code::Utf16Be : Code::Utf16Le;
    } else {
        text = cp1252::decode(bytes);
    }
    form.lineEnd = lineEndOf(text, QLatin1String("\r\n"));
    return text;
}

Stored storedForm(const QByteArray& bytes)
{
    Stored s;
    const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
    if (bytes.startsWith(kUtf8Mark)) {
        s.bodyStart = kUtf8Mark.size();
        s.utf8 = QByteArrayView(bytes).sliced(s.bodyStart).isValidUtf8();
        // decodeText's reading passes over a second mark right after the first
        if (s.utf8 && QByteArrayView(bytes).sliced(s.bodyStart).startsWith(kUtf8Mark))
            s.bodyStart += kUtf8Mark.size();
        s.form.code = s.utf8 ? Code::Utf8 : Code::Cp1252Marked;
    } else if ((le || be) && decodeUtf16(QByteArrayView(bytes).sliced(2), be, s.text)) {
        s.form.code = be ? Code::Utf16Be : Code::Utf16Le;
        s.form.lineEnd = lineEndOf(s.text, QLatin1String("\r\n"));
        s.utf8 = true;
        s.transcoded = s.text.toUtf8();
        return s;
    }
    s.text.clear();   // bytes that were no UTF-16 after all: Windows-1252, whose text is decoded when asked
    // CR and LF are single bytes in both codes, and never part of another character.
    s.form.lineEnd = lineEndOf(QByteArrayView(bytes).sliced(s.bodyStart), QByteArrayView("\r\n"));
    return s;
}

QString decodeBody(QByteArrayView body, bool utf8)
{
    if (!utf8)
        return cp1252::decode(body.toByteArray());
    // A mark inside the text is a character of it (QString::fromUtf8 would drop one at the start).
    if (body.startsWith(kUtf8Mark)) {
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decode(body);
    }
    return QString::fromUtf8(body);
}

QByteArray encodeBody(const QString& text, bool utf8) { return utf8 ? text.toUtf8() : cp1252::encode(text); }

QByteArray bytesOfBody(const TextForm& form, QByteArrayView body)
{
    switch (form.code) {
    case Code::Utf8:
    case Code::Cp1252Marked:
        return kUtf8Mark + body.toByteArray();
    case Code::Utf16Le:
    case Code::Utf16Be:
        return encodeUtf16(decodeBody(body, true), form.code == Code::Utf16Be);
    case Code::Cp1252:
        break;
    }
    return body.toByteArray();
}

QByteArrayView lineEndBytes(LineEnd end)
{
    switch (end) {
    case LineEnd::Lf:
        return "\n";
    case LineEnd::Cr:
        return "\r";
    case LineEnd::CrLf:
        break;
    }
    return "\r\n";
}

QByteArray encodeText(const TextForm* form, QString text)
{
    const LineEnd end = form ? form->lineEnd : LineEnd::CrLf;
    if (end != LineEnd::CrLf)
        text.replace(QLatin1String("\r\n"), end == LineEnd::Lf ? QLatin1String("\n") : QLatin1String("\r"));
    switch (form ? form->code : Code::Cp1252) {
    case Code::Utf8:
        return kUtf8Mark + text.toUtf8();
    case Code::Cp1252Marked:
        return kUtf8Mark + cp1252::encode(text);
    case Code::Utf16Le:
        return encodeUtf16(text, false);
    case Code::Utf16Be:
        return encodeUtf16(text, true);
    case Code::Cp1252:
        break;
    }
    return cp1252::encode(text);
}

bool codeHolds(const TextForm* form, const QString& text)
{
    const Code code = form ? form->code : Code::Cp1252;
    if (code != Code::Cp1252 && code != Code::Cp1252Marked)
        return true;
    // ASCII text (nearly every settings file) holds; only other letters are tried both ways.
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return cp1252::decode(cp1252::encode(text)) == text;
    return true;
}

} // namespace mdlCommon::settings
