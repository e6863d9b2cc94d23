#pragma once
// The text of a settings file: the code its bytes are in and how its lines end (internal to the
// settings-file code).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace mdlCommon::settings {

enum class LineEnd { CrLf, Lf, Cr };

// The code of a file's text. A file that starts with a byte-order mark is in the code the mark
// names, where the rest reads in that code; every other file is Windows-1252.
enum class Code {
    Cp1252,
    Utf8,          // the UTF-8 mark, then UTF-8
    Cp1252Marked,  // the UTF-8 mark, then bytes that are no UTF-8: kept as they were
    Utf16Le,       // FF FE, then UTF-16 little-endian
    Utf16Be,       // FE FF, then UTF-16 big-endian
};

// How a file stores its text.
struct TextForm {
    Code code = Code::Cp1252;
    LineEnd lineEnd = LineEnd::CrLf;
};

// Lines of a text whose lines end with CR LF, CR or LF, as views into the text; one pass.
QList<QStringView> lineViews(const QString& text);

// The same text with every line ended by CR LF; one pass.
QString withCrLf(const QString& text);

// The text of a file's bytes and how they store it: in the code the byte-order mark names
// (UTF-8, UTF-16 of either order), Windows-1252 otherwise (also where the bytes after a mark do
// not read in its code, so that a write keeps them as they were). Its line ends: LF or CR where
// the file ends its lines with that alone, CR LF otherwise (the format's own, also for a file
// that mixes them or has none).
QString decodeText(const QByteArray& bytes, TextForm& form);

// The bytes of a text (whose lines end with CR LF) stored in the given form (a new file's when
// `form` is null).
QByteArray encodeText(const TextForm* form, QString text);

// Whether the form's code holds every character of `text`.
bool codeHolds(const TextForm* form, const QString& text);

// How a file's bytes store their text, found without decoding them where they are in a code of
// single bytes for CR and LF: the form decodeText finds, and the body, the text's bytes in such
// a code (UTF-8 where `utf8`, Windows-1252 otherwise). For a file in Windows-1252 or UTF-8 the
// body is the file's bytes after the mark (and after a second mark that follows it in UTF-8, as
// decodeText passes over that); for UTF-16, its text in UTF-8 (`transcoded`, with the decoded text
// in `text`).
struct Stored {
    TextForm form;
    qsizetype bodyStart = 0;
    bool utf8 = false;
    QByteArray transcoded;
    QString text;
};
Stored storedForm(const QByteArray& bytes);

// The text of part of a body (a mark at its start is a character of it).
QString decodeBody(QByteArrayView body, bool utf8);

// A text in the body's code ('?' for what Windows-1252 cannot hold; codeHolds tells beforehand).
QByteArray encodeBody(const QString& text, bool utf8);

// The bytes of a file of the given form whose body is `body` (its mark put back in front).
QByteArray bytesOfBody(const TextForm& form, QByteArrayView body);

// The bytes the form's lines end with.
QByteArrayView lineEndBytes(LineEnd end);

} // namespace mdlCommon::settings
