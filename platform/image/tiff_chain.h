#pragma once
// The one walk of a TIFF file's chain of directories, by which the drawing helper (as it opens a
// document) and the append (before it links a page) judge a file alike: each directory, every
// value stored outside its entry (but those of tags the page is not drawn or described from,
// which readers do without) and every strip or tile must lie inside the file, the chain must
// end (no directory met twice), and the pages it holds must be no more, and no more work, than a
// document may. Classic TIFF and BigTIFF. Internal; no libtiff type and no Qt here (the drawing
// helper's TIFF side has none).

#include <cerrno>
#include <cstdint>
#include <string>

#include <unistd.h>

namespace img::detail {

struct TiffChain {
    enum class Verdict {
        Whole,      // the chain ends where the file says; every page lies inside the file
        NotTiff,    // the file does not begin as a TIFF file
        Damaged,    // `why` says how
        TooLarge,   // more pages, or more work, than a document may hold (`why` says which)
    };
    Verdict verdict = Verdict::NotTiff;
    std::string why;
    bool little = true, big = false;   // byte order; BigTIFF
    int pages = 0;
    double work = 0;                   // the pages' work, as the readers count it (tiffPageWork)
    std::int64_t linkAt = 0;                 // where the last directory keeps the offset of the next one
    // A field of a type the walk does not know (readers pass over it; where its value lies cannot
    // be told), a value past the end of a tag the page is not drawn from (readers do without
    // it), or a strip without its byte count (readers work it out from where the file ends): the
    // file is not damaged, but nothing may be written after its end.
    bool foreign = false;
    bool whole() const { return verdict == Verdict::Whole; }
};

// What a TIFF page of `width` x `height` pixels costs to read, counted as pixels: its pixels and
// the least work of decoding any page.
double tiffPageWork(double width, double height);

// `length` bytes of the file open at `fd` from `offset` into `out` (pread, the descriptor stays
// the caller's); false when the file does not hold them all, or the span is negative or over 1 GB.
// Into a std::string or a QByteArray alike.
template <typename Bytes>
bool readAt(int fd, std::int64_t offset, std::int64_t length, Bytes& out)
{
    if (offset < 0 || length < 0 || length > (std::int64_t(1) << 30))
        return false;
    out.resize(decltype(out.size())(length));
    std::int64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Walks the file open at `fd` (read with pread; the descriptor stays the caller's) of `size` bytes.
TiffChain walkTiffChain(int fd, std::int64_t size);

} // namespace img::detail
