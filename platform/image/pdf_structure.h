#pragma once
// The few structures of a PDF file that an append in place reads, taken from the file directly
// (a read of each cross-reference section and of three objects), so that its cost does not grow
// with the pages: the cross-reference tables and trailers, and plain objects as text. Anything of
// another form (cross-reference streams, encryption, objects in object streams) is reported as
// such, and the caller rewrites the file whole. Internal.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace img::detail {

// A reference to an indirect object.
struct PdfRef {
    int number = 0;
    int generation = 0;
    bool valid() const { return number > 0; }
    QByteArray text() const { return QByteArray::number(number) + " " + QByteArray::number(generation) + " R"; }
};

// The top-level entries of a dictionary, each value as the text that stands in the file.
using PdfDict = QList<std::pair<QByteArray, QByteArray>>;
std::optional<PdfDict> parsePdfDict(const QByteArray& text);
std::optional<QByteArray> dictValue(const PdfDict& dict, const QByteArray& key);
// The value of the first top-level entry `key` of the dictionary that starts `text`, as it stands
// there; nullopt when it has no such entry or the text starts with no dictionary. `twice`, when
// given, says whether the dictionary gives the key more than once. Takes nothing apart: for many
// dictionaries looked through in turn.
std::optional<QByteArrayView> pdfDictEntry(QByteArrayView text, QByteArrayView key, bool* twice = nullptr);
std::optional<PdfRef> refValue(const QByteArray& value);
// The references in an array ("[4 0 R 7 0 R]"); nullopt when it holds anything else.
std::optional<QList<PdfRef>> refArray(const QByteArray& value);
// The bytes of a string ("(...)" or "<...>").
std::optional<QByteArray> stringValue(const QByteArray& value);

// Bytes of the file read at once for several small objects that lie close together.
struct PdfSpan {
    qint64 at = 0;
    QByteArray bytes;
};

// The cross-reference information of a file whose sections are all tables.
struct PdfXref {
    qint64 newest = 0;                 // where the newest section starts (the last startxref)
    PdfDict trailer;                   // the newest trailer
    // The entries of each subsection, newest section first: 20 bytes each, as in the file.
    struct Subsection {
        qint64 first = 0, count = 0;
        QByteArray entries;
    };
    // Each one's entries point into the bytes read (`read`), which hold them.
    QList<Subsection> subsections;
    // The bytes read at each section, in the order of the file: they hold the first bytes of
    // whatever lies just after a section (the page an append wrote after the append before it).
    QList<PdfSpan> read;
    // The bytes read that hold [at, end), when one section's do; nullptr otherwise.
    const PdfSpan* readSpan(qint64 at, qint64 end) const;
    // Where object `number` lies and its generation, from the newest section that has it;
    // nullopt when it is free or in none.
    std::optional<std::pair<qint64, int>> find(int number) const;

private:
    // The newest entry of each object, made at the first find: a file appended to many times has
    // a section for each append, and a page tree's kids are each found in turn. By number where
    // the numbers are dense, else in a hash.
    mutable bool m_indexed = false;
    mutable std::vector<const char*> m_byNumber;
    mutable QHash<qint64, const char*> m_newest;
};

// Reads the sections from the file's last startxref back through /Prev. `why` says what stands
// in the way when the result is nullopt, and `damaged` whether that is damage (no pointer to a
// section at the end, a chain of sections that does not end, an entry pointing outside the
// file) rather than a form this reader does not take.
std::optional<PdfXref> readPdfXref(int fd, qint64 size, QString& why, bool& damaged);
// The body of object `ref` (between "obj" and "endobj"); nullopt when it is not there. The file
// is read `firstRead` bytes at first, more only when the object is longer.
std::optional<QByteArray> readPdfObject(int fd, qint64 size, const PdfXref& xref, PdfRef ref, qint64 firstRead = 4096);
// Reads `length` bytes at `at` into `span`; false (and the span empty) when they cannot be read.
bool readPdfSpan(int fd, qint64 at, qint64 length, PdfSpan& span);
// What is read of a small object at first.
constexpr qint64 kSmallObject = 256;
// The value of the first top-level entry `key` of object `ref`, a dictionary, as it stands in the
// file: empty when it has no such entry, nullopt when the object is not there or no dictionary.
// For looking through many small objects in turn, with no allocation for each: the object is
// taken from `ahead` when that holds its first kSmallObject bytes (or all up to the end of the
// file), else read into `store`; the value points into the one it was taken from, and so does
// `dictText`, when given: the whole dictionary as it stands.
std::optional<QByteArrayView> readPdfDictEntry(int fd, qint64 size, const PdfXref& xref, PdfRef ref, QByteArrayView key,
                                               QByteArray& store, const PdfSpan* ahead = nullptr,
                                               QByteArrayView* dictText = nullptr);

} // namespace img::detail
