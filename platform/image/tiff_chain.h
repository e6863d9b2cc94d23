#pragma once
// The one walk of a TIFF file's chain of directories, by which the drawing helper (as it opens a
// document) and the append (before it links a page) judge a file alike: each directory, every
// value stored outside its entry and every strip or tile must lie inside the file, the chain must
// end (no directory met twice), and the pages it holds must be no more, and no more work, than a
// document may. Classic TIFF and BigTIFF. Internal; no libtiff type here.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace img::detail {

struct TiffChain {
    enum class Verdict {
        Whole,      // the chain ends where the file says; every page lies inside the file
        NotTiff,    // the file does not begin as a TIFF file
        Damaged,    // `why` says how
        TooLarge,   // more pages, or more work, than a document may hold (`why` says which)
    };
    Verdict verdict = Verdict::NotTiff;
    QString why;
    bool little = true, big = false;   // byte order; BigTIFF
    int pages = 0;
    double work = 0;                   // the pages' work, as the readers count it (tiffPageWork)
    qint64 linkAt = 0;                 // where the last directory keeps the offset of the next one
    // A field of a type the walk does not know (readers pass over it; where its value lies cannot
    // be told): the file is not damaged, but nothing may be written after its end.
    bool foreign = false;
    bool whole() const { return verdict == Verdict::Whole; }
};

// What a TIFF page of `width` x `height` pixels costs to read, counted as pixels: its pixels and
// the least work of decoding any page.
double tiffPageWork(double width, double height);

// `length` bytes of the file open at `fd` from `offset` into `out` (pread, the descriptor stays
// the caller's); false when the file does not hold them all, or the span is negative or over 1 GB.
bool readAt(int fd, qint64 offset, qint64 length, QByteArray& out);

// Walks the file open at `fd` (read with pread; the descriptor stays the caller's) of `size` bytes.
TiffChain walkTiffChain(int fd, qint64 size);

} // namespace img::detail
