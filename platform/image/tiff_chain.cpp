#include "platform/image/tiff_chain.h"

#include "platform/image/page_limits.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <unordered_set>
#include <unistd.h>

namespace img::detail {

double tiffPageWork(double width, double height) { return width * height + kLeastDecodePixels; }

namespace {

// Numbers of the file in its byte order.
struct Order {
    bool little = true;
    template <typename T>
    T number(const char* p) const
    {
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= T(static_cast<unsigned char>(p[little ? i : sizeof(T) - 1 - i])) << (8 * i);
        return value;
    }
    std::uint16_t u16(const char* p) const { return number<std::uint16_t>(p); }
    std::uint32_t u32(const char* p) const { return number<std::uint32_t>(p); }
    std::uint64_t u64(const char* p) const { return number<std::uint64_t>(p); }
};

// Bytes per value of the TIFF field types; 0 for a type the format does not define.
int typeSize(std::uint16_t type)
{
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return type < std::size(sizes) ? sizes[type] : 0;
}

// Whether a page is drawn or described from the tag's value: the page's size and strips or tiles,
// how its samples are stored (their bits, format and extra ones, a palette, a transfer curve,
// JPEG tables, YCbCr subsampling and its black and white), and the engine's own tags. libtiff
// reads the value of any other tag (a description, a date, a writer's name, a tag it does not
// know) only to keep it, and does without it when the file does not hold it.
bool valueNeeded(std::uint16_t tag)
{
    switch (tag) {
    case 256: case 257: case 258: case 273: case 279: case 301: case 320: case 322: case 323: case 324:
    case 325: case 338: case 339: case 347: case 530: case 532:
        return true;
    default:
        return tag >= 8761 && tag <= 8765;
    }
}

// The most entries a directory may hold (libtiff reads no directory of more), and the most
// bytes of directories and strip lists a walk reads.
constexpr std::uint64_t kMaxEntries = 4096;
constexpr std::int64_t kMaxWalkBytes = std::int64_t(256) << 20;
constexpr std::uint64_t kMaxPieces = 1'000'000;

struct Walk {
    int fd;
    std::uint64_t size;
    Order order;
    bool big;
    TiffChain& chain;
    std::int64_t walked = 0;
    std::string dir, values[2];

    bool damaged(const std::string& why)
    {
        chain.verdict = TiffChain::Verdict::Damaged;
        chain.why = why;
        return false;
    }
    bool count(std::int64_t bytes)
    {
        walked += bytes;
        return walked <= kMaxWalkBytes || damaged("its directories hold more than a document's may");
    }

    // The directory at `offset` (page `page`, counted from 1) checked; its link in `next`.
    bool directory(std::uint64_t offset, int page, std::uint64_t& next)
    {
        const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, linkBytes = big ? 8 : 4, inline_ = big ? 8 : 4;
        const std::string where = "the directory of page " + std::to_string(page);
        if (offset >= size || size - offset < std::uint64_t(countBytes + linkBytes))
            return damaged(where + " lies outside the file");
        // One read for each directory (those of this engine hold about 20 entries); a larger one
        // is read again whole. The reads are the walk's whole cost: finding the last directory
        // needs every one of them, and the checks of the entries add nothing measurable.
        const std::int64_t room = std::int64_t(std::min<std::uint64_t>(size - offset, 320));
        if (!readAt(fd, std::int64_t(offset), room, dir))
            return damaged(where + " cannot be read");
        const std::uint64_t entries = big ? order.u64(dir.data()) : order.u16(dir.data());
        if (entries == 0 || entries > kMaxEntries)
            return damaged(where + (entries == 0 ? " is empty" : " holds more entries than any page has"));
        const std::uint64_t dirSize = std::uint64_t(countBytes) + std::uint64_t(entryBytes) * entries + std::uint64_t(linkBytes);
        if (dirSize > size - offset)
            return damaged(where + " lies outside the file");
        if (!count(std::int64_t(dirSize)))
            return false;
        if (std::int64_t(dirSize) > room && !readAt(fd, std::int64_t(offset), std::int64_t(dirSize), dir))
            return damaged(where + " cannot be read");
        std::uint64_t pieces[2] = {0, 0};
        std::uint16_t types[2] = {0, 0};
        bool hasLength = false;
        std::uint64_t width = 0, height = 0;
        for (std::uint64_t i = 0; i < entries; ++i) {
            const char* entry = dir.data() + countBytes + entryBytes * i;
            const std::uint16_t tag = order.u16(entry), type = order.u16(entry + 2);
            const std::uint64_t n = big ? order.u64(entry + 4) : order.u32(entry + 4);
            const char* value = entry + (big ? 12 : 8);
            const int unit = typeSize(type);
            if (unit == 0) {   // readers pass over it; where its value lies cannot be told
                chain.foreign = true;
                continue;
            }
            // A tag the page is not drawn or described from (of the private range, of another
            // program, or a writer's description) may have a value the file does not hold: libtiff
            // does without it. The value of a tag the page needs lies in the file.
            const bool foreignTag = !valueNeeded(tag);
            const std::uint64_t length = n <= size ? n * std::uint64_t(unit) : 0;
            const std::uint64_t at = length <= std::uint64_t(inline_) ? offset + std::uint64_t(value - dir.data())
                                                          : (big ? order.u64(value) : order.u32(value));
            // No value of more items than the file has bytes fits in it.
            if (n > size || at > size || length > size - at) {
                if (!foreignTag)
                    return damaged("the value of tag " + std::to_string(tag) + " of page " + std::to_string(page) + " lies outside the file");
                chain.foreign = true;   // bytes written after the end would become its value
                continue;
            }
            auto number = [&](const char* p, std::uint16_t t) {
                return t == 3 ? std::uint64_t(order.u16(p)) : t == 4 ? std::uint64_t(order.u32(p)) : order.u64(p);
            };
            const bool integer = type == 3 || type == 4 || type == 16;
            if ((tag == 256 || tag == 257) && integer && n >= 1) {
                (tag == 256 ? width : height) = number(value, type);
                hasLength = hasLength || tag == 257;
            }
            if ((tag == 273 || tag == 279 || tag == 324 || tag == 325) && integer) {
                const int k = (tag == 273 || tag == 324) ? 0 : 1;
                if (n > kMaxPieces)
                    return damaged("tag " + std::to_string(tag) + " of page " + std::to_string(page) + " has too many values");
                pieces[k] = n;
                types[k] = type;
                if (length <= std::uint64_t(inline_)) {
                    values[k].assign(value, size_t(length));
                } else {
                    if (!count(std::int64_t(length)))
                        return false;
                    if (!readAt(fd, std::int64_t(at), std::int64_t(length), values[k]))
                        return damaged("the value of tag " + std::to_string(tag) + " of page " + std::to_string(page) + " cannot be read");
                }
            }
        }
        if (!hasLength || width == 0 || height == 0)
            return damaged("page " + std::to_string(page) + " has no size");
        // One strip without its byte count: libtiff works the count out from the page (and from
        // where the file ends, which bytes written after the end would change).
        const bool countless = pieces[0] == 1 && pieces[1] == 0;
        if (countless)
            chain.foreign = true;
        else if (pieces[0] == 0 || pieces[0] != pieces[1])
            return damaged("page " + std::to_string(page) + " has damaged strips");
        auto piece = [&](int k, std::uint64_t i) {
            const char* p = values[k].data();
            return types[k] == 3 ? std::uint64_t(order.u16(p + 2 * i)) : types[k] == 4 ? std::uint64_t(order.u32(p + 4 * i)) : order.u64(p + 8 * i);
        };
        for (std::uint64_t i = 0; i < pieces[0]; ++i) {
            const std::uint64_t at = piece(0, i), length = countless ? 0 : piece(1, i);
            if (at > size || length > size - at)
                return damaged("a strip of page " + std::to_string(page) + " lies outside the file");
        }
        chain.work += tiffPageWork(double(width), double(height));
        chain.linkAt = std::int64_t(offset + dirSize) - linkBytes;
        const char* link = dir.data() + dirSize - linkBytes;
        next = big ? order.u64(link) : order.u32(link);
        return true;
    }
};

} // namespace

TiffChain walkTiffChain(int fd, std::int64_t size)
{
    TiffChain chain;
    std::string header;
    if (size < 8 || !readAt(fd, 0, std::min<std::int64_t>(size, 16), header))
        return chain;
    Order order;
    order.little = header.compare(0, 2, "II") == 0;
    if (!order.little && header.compare(0, 2, "MM") != 0)
        return chain;
    const std::uint16_t version = order.u16(header.data() + 2);
    if (version != 42 && version != 43)
        return chain;
    chain.little = order.little;
    chain.big = version == 43;
    chain.verdict = TiffChain::Verdict::Whole;
    if (chain.big && (header.size() < 16 || order.u16(header.data() + 4) != 8 || order.u16(header.data() + 6) != 0)) {
        chain.verdict = TiffChain::Verdict::Damaged;
        chain.why = "its header is damaged";
        return chain;
    }
    Walk walk{fd, std::uint64_t(size), order, chain.big, chain};
    std::uint64_t offset = chain.big ? order.u64(header.data() + 8) : order.u32(header.data() + 4);
    // A chain that comes back to a directory it passed never ends.
    std::unordered_set<std::uint64_t> seen;
    while (offset != 0) {
        if (chain.pages >= kMaxReadPages) {
            chain.verdict = TiffChain::Verdict::TooLarge;
            chain.why = std::string("the document holds more than ") + std::to_string(kMaxReadPages) + " pages";
            return chain;
        }
        if (!seen.insert(offset).second) {
            chain.verdict = TiffChain::Verdict::Damaged;
            chain.why = std::string("its chain of directories runs in a loop after page ") + std::to_string(chain.pages);
            return chain;
        }
        std::uint64_t next = 0;
        if (!walk.directory(offset, chain.pages + 1, next))
            return chain;
        ++chain.pages;
        offset = next;
    }
    if (chain.pages == 0) {
        chain.verdict = TiffChain::Verdict::Damaged;
        chain.why = "it holds no page";
    }
    return chain;
}

} // namespace img::detail
