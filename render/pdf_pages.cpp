#include "render/pdf_pages.h"
#include "render/decoder_messages.h"
#include "render/render_wire.h"

#include <qpdf/Buffer.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <set>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace img::detail {
namespace {

// The file as qpdf reads it, through a window of it held in memory. qpdf seeks before nearly every
// object it reads, and a stdio stream pays a system call for each seek and refills its buffer
// after it: most of the time qpdf took over a document of many small pages. The window is read
// with pread when the reading leaves it; a read longer than the window goes straight to the caller.
class WindowedFile final : public InputSource {
public:
    WindowedFile(int fd, std::string name) : m_fd(fd), m_name(std::move(name))
    {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            throw std::runtime_error(m_name + ": " + std::strerror(errno));
        m_size = st.st_size;
    }
    ~WindowedFile() override { letGo(); }
    void letGo()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    std::string const& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_at; }
    void rewind() override { m_at = 0; }
    void unreadCh(char) override
    {
        if (m_at > 0)
            --m_at;
    }
    void seek(qpdf_offset_t offset, int whence) override
    {
        const qpdf_offset_t base = whence == SEEK_END ? m_size : whence == SEEK_CUR ? m_at : 0;
        if (offset > 0 ? base > std::numeric_limits<qpdf_offset_t>::max() - offset : base + offset < 0)
            throw std::runtime_error(m_name + ": seek before the beginning of the file");
        m_at = base + offset;
    }
    size_t read(char* buffer, size_t length) override
    {
        last_offset = m_at;
        if (m_at >= m_size || length == 0)
            return 0;
        length = size_t(std::min<qpdf_offset_t>(qpdf_offset_t(length), m_size - m_at));
        if (length > kWindow) {
            const size_t got = readAt(buffer, length, m_at);
            m_at += qpdf_offset_t(got);
            return got;
        }
        size_t done = 0;
        while (done < length) {
            if (m_at < m_windowAt || m_at >= m_windowAt + qpdf_offset_t(m_windowBytes)) {
                m_windowAt = m_at - m_at % qpdf_offset_t(kWindow);
                m_windowBytes = readAt(m_window.data(), kWindow, m_windowAt);
                if (m_at >= m_windowAt + qpdf_offset_t(m_windowBytes))
                    break;   // the file ended early (it shrank under the reading)
            }
            const size_t from = size_t(m_at - m_windowAt);
            const size_t n = std::min(length - done, m_windowBytes - from);
            std::memcpy(buffer + done, m_window.data() + from, n);
            done += n;
            m_at += qpdf_offset_t(n);
        }
        return done;
    }
    // As qpdf's own file source finds it: the next end of line from here, its offset given and
    // every end-of-line character after it passed over.
    qpdf_offset_t findAndSkipNextEOL() override
    {
        char chunk[4096];
        for (;;) {
            const qpdf_offset_t start = m_at;
            const size_t n = read(chunk, sizeof chunk);
            if (n == 0)
                return m_at;
            char* const end = chunk + n;
            const char* const p = std::find_if(chunk, end, [](char c) { return c == '\r' || c == '\n'; });
            if (p == end)
                continue;
            const qpdf_offset_t found = start + (p - chunk);
            m_at = found + 1;
            char c = 0;
            while (read(&c, 1) == 1) {
                if (c != '\r' && c != '\n') {
                    unreadCh(c);
                    break;
                }
            }
            return found;
        }
    }

private:
    static constexpr size_t kWindow = 64 * 1024;

    size_t readAt(char* buffer, size_t length, qpdf_offset_t at)
    {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(m_fd, buffer + done, length - done, off_t(at + qpdf_offset_t(done)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw std::runtime_error(m_name + ": " + std::strerror(errno));
            if (n == 0)
                break;
            done += size_t(n);
        }
        return done;
    }

    int m_fd;
    std::string m_name;
    qpdf_offset_t m_size = 0, m_at = 0, m_windowAt = 0;
    size_t m_windowBytes = 0;
    std::vector<char> m_window = std::vector<char>(kWindow);
};

// The decoded contents of a page that draws one image and nothing else; a longer page stops the
// reading at once.
class ShortContents final : public Pipeline {
public:
    ShortContents() : Pipeline("page contents", nullptr) {}
    void write(unsigned char const* data, size_t len) override
    {
        if (bytes.size() + len > 4096)
            throw std::length_error("more than one image drawn");
        bytes.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    std::string bytes;
};

std::optional<double> numberOf(QPDFObjectHandle h)
{
    if (h.isNumber())
        return h.getNumericValue();
    return std::nullopt;
}

// A value of a dictionary: its number, `fallback` when the key is absent, nullopt when it is
// present but no number.
std::optional<double> numberKey(QPDFObjectHandle dict, const char* key, double fallback)
{
    if (!dict.hasKey(key) || dict.getKey(key).isNull())
        return fallback;
    return numberOf(dict.getKey(key));
}

bool flagKey(QPDFObjectHandle dict, const char* key)
{
    QPDFObjectHandle v = dict.getKey(key);
    return v.isBool() && v.getBoolValue();
}

std::optional<std::string> infoText(QPDFObjectHandle info, const char* key)
{
    if (!info.isDictionary() || !info.hasKey(key))
        return std::nullopt;
    QPDFObjectHandle v = info.getKey(key);
    if (!v.isString())
        return std::nullopt;
    const std::string raw = v.getStringValue();
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE && static_cast<unsigned char>(raw[1]) == 0xFF)
        return fileTextFromUtf8(v.getUTF8Value());   // UTF-16 text of another program
    return raw;
}

// Bytes read one a character (Latin-1), as UTF-8: how the page's contents name the image is set
// against the name qpdf gives it.
std::string latin1AsUtf8(const std::string& bytes)
{
    std::u16string units(bytes.begin(), bytes.end());
    for (size_t i = 0; i < bytes.size(); ++i)
        units[i] = char16_t(static_cast<unsigned char>(bytes[i]));
    return utf8(units);
}

// A dpi figure as the page was made: whole numbers stay whole despite the points in between.
double tidyDpi(double dpi)
{
    const double whole = std::round(dpi);
    return std::abs(dpi - whole) < 0.05 ? whole : dpi;
}

// The page tree walked as qpdf will walk it (a kid with /Kids is a node, anything else a page),
// without recursion and within bounds, so that qpdf, which follows it by recursion and copies a
// page each time it is listed again, only ever meets a tree a document may have. The pages found,
// up to kMaxReadPages + 1; why the tree is no such tree in `refused`.
int countPages(QPDF& q, std::string& refused)
{
    // The nodes from the root to the one being read, each with its kids and the next kid to read.
    struct Node {
        QPDFObjectHandle kids;
        int count = 0, next = 0;
    };
    std::vector<Node> path;
    std::set<QPDFObjGen> nodes;
    int pages = 0;
    std::int64_t entries = 0;
    auto enter = [&](QPDFObjectHandle node) {
        if (int(path.size()) >= kMaxTreeDepth) {
            refused = "its page tree is nested more than " + std::to_string(kMaxTreeDepth) + " levels deep";
            return false;
        }
        if (node.isIndirect() && !nodes.insert(node.getObjGen()).second) {
            refused = "its page tree is damaged: it runs in a loop through object " + std::to_string(node.getObjectID());
            return false;
        }
        QPDFObjectHandle kids = node.isDictionary() ? node.getKey("/Kids") : QPDFObjectHandle::newNull();
        path.push_back({kids, kids.isArray() ? kids.getArrayNItems() : 0, 0});
        return true;
    };
    if (!enter(q.getRoot().getKey("/Pages")))
        return 0;
    while (!path.empty()) {
        Node& at = path.back();
        if (at.next >= at.count) {
            path.pop_back();
            continue;
        }
        QPDFObjectHandle kid = at.kids.getArrayItem(at.next++);
        if (++entries > kMaxTreeEntries) {
            refused = "its page tree holds more than " + std::to_string(kMaxTreeEntries) + " entries";
            return 0;
        }
        if (kid.isDictionary() && kid.hasKey("/Kids")) {
            if (!enter(kid))
                return 0;
        } else if (++pages > kMaxReadPages) {
            return pages;
        }
    }
    return pages;
}

// Whether the file goes on after the end of its last whole cross-reference section (its
// "startxref", that section's offset and "%%EOF") with the objects, cross-reference section or
// trailer of an update: an update cut before its own "startxref" was written. qpdf and the
// renderer find the last "startxref" near the end of the file and read the version before that
// update without a word; each of its pages that the update changed would be an earlier one.
// What only fills the end after "%%EOF" (white space, NULs, other bytes) is no update.
bool updateCutShort(InputSource& file)
{
    constexpr qpdf_offset_t kTail = 4096;   // more than qpdf looks through for "startxref"
    file.seek(0, SEEK_END);
    const qpdf_offset_t size = file.tell();
    const qpdf_offset_t from = std::max<qpdf_offset_t>(0, size - kTail);
    std::string tail(size_t(size - from), '\0');
    file.seek(from, SEEK_SET);
    tail.resize(file.read(tail.data(), tail.size()));
    const size_t last = tail.rfind("startxref");
    if (last == std::string::npos)
        return false;   // qpdf found none either and has said so
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; };
    size_t at = last + 9;
    while (at < tail.size() && space(tail[at]))
        ++at;
    while (at < tail.size() && tail[at] >= '0' && tail[at] <= '9')
        ++at;
    const size_t end = tail.find("%%EOF", at);
    const std::string after = end == std::string::npos ? std::string() : tail.substr(end + 5);
    return after.find("obj") != std::string::npos || after.find("xref") != std::string::npos
           || after.find("trailer") != std::string::npos;
}

} // namespace

PdfPages readPdfPages(int fd, const std::string& name)
{
    PdfPages out;
    try {
        auto source = std::make_shared<WindowedFile>(fd, name);
        fd = -1;
        out.file = source;
        auto q = std::make_unique<QPDF>();
        q->setSuppressWarnings(true);
        q->processInputSource(source);
        // A file whose cross-reference sections qpdf had to rebuild (an update cut short) is not
        // the document written: its objects are a guess, often an earlier version of a page.
        for (const QPDFExc& warning : q->getWarnings())
            if (out.refused.empty() && qpdfWarningLoss(warning.getMessageDetail()) == DataLoss::Lost)
                out.refused = "its cross-reference sections are damaged (" + warning.getMessageDetail() + ")";
        if (out.refused.empty() && updateCutShort(*source))
            out.refused = "its last update is cut short before its cross-reference section ends";
        if (!out.refused.empty())
            return out;
        out.count = countPages(*q, out.refused);
        if (!out.refused.empty() || out.count > kMaxReadPages)
            return out;
        out.pages = QPDFPageDocumentHelper(*q).getAllPages();
        for (const QPDFExc& warning : q->getWarnings())
            if (warning.getMessageDetail().find("more than once") != std::string::npos)
                out.listedTwice = true;
        QPDFObjectHandle info = q->getTrailer().getKey("/Info");
        out.keywords = infoText(info, "/Keywords");
        out.producer = infoText(info, "/Producer");
        out.count = int(std::min<size_t>(out.pages.size(), size_t(kMaxReadPages) + 1));
        for (int i = 0; i < out.count && out.work <= kMaxDocumentPixels; ++i) {
            double w = 612, h = 792;
            QPDFObjectHandle box = out.pages[size_t(i)].getMediaBox();
            if (box.isRectangle()) {
                const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
                w = std::abs(r.urx - r.llx);
                h = std::abs(r.ury - r.lly);
            }
            out.work += pageWork(w / 72.0 * 200.0, h / 72.0 * 200.0);
        }
        out.qpdf = std::move(q);
    } catch (const std::exception& e) {
        if (fd >= 0)
            ::close(fd);
        out.failed = e.what();
        out.pages.clear();
        out.count = 0;
        out.work = 0;
    }
    return out;
}

void letGoOfFile(PdfPages& pages)
{
    if (const std::shared_ptr<InputSource> file = pages.file.lock())
        if (auto* windowed = dynamic_cast<WindowedFile*>(file.get()))
            windowed->letGo();
}

std::optional<StoredG4> storedG4(QPDFPageObjectHelper& page, std::string* damage)
{
    // White space is the six characters of ASCII's, a character past ASCII is none.
    static const std::regex drawsOneImage(
        R"(^[ \t\n\v\f\r]*q[ \t\n\v\f\r]+([-+.0-9]+)[ \t\n\v\f\r]+0[ \t\n\v\f\r]+0[ \t\n\v\f\r]+([-+.0-9]+)[ \t\n\v\f\r]+)"
        R"(([-+.0-9]+)[ \t\n\v\f\r]+([-+.0-9]+)[ \t\n\v\f\r]+cm[ \t\n\v\f\r]+(/[^ \t\n\v\f\r]+)[ \t\n\v\f\r]+Do)"
        R"([ \t\n\v\f\r]+Q[ \t\n\v\f\r]*$)");
    // A number as written, 0 for any other spelling.
    auto number = [](const std::string& text) {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        return end == text.c_str() + text.size() ? v : 0.0;
    };
    try {
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        if (rotate.isInteger() && rotate.getIntValue() % 360 != 0)
            return std::nullopt;
        const std::map<std::string, QPDFObjectHandle> images = page.getImages();
        if (images.size() != 1)
            return std::nullopt;
        const std::string& name = images.begin()->first;
        QPDFObjectHandle image = images.begin()->second;
        QPDFObjectHandle dict = image.getDict();

        QPDFObjectHandle filter = dict.getKey("/Filter"), parms = dict.getKey("/DecodeParms");
        if (filter.isArray()) {
            if (filter.getArrayNItems() != 1)
                return std::nullopt;
            filter = filter.getArrayItem(0);
            if (parms.isArray())
                parms = parms.getArrayNItems() == 1 ? parms.getArrayItem(0) : QPDFObjectHandle::newNull();
        }
        if (!filter.isName() || filter.getName() != "/CCITTFaxDecode" || !parms.isDictionary())
            return std::nullopt;
        const auto k = numberKey(parms, "/K", 0);
        const auto width = numberKey(dict, "/Width", 0), height = numberKey(dict, "/Height", 0);
        const auto columns = numberKey(parms, "/Columns", 1728), rows = numberKey(parms, "/Rows", 0);
        const auto bits = numberKey(dict, "/BitsPerComponent", 0);
        // A size no page can have is damage, not just another form of page.
        for (const auto& [name, value] : {std::pair{"width", width}, std::pair{"height", height}})
            if (!value || !(*value >= 1 && *value <= double(std::numeric_limits<int>::max()) && std::floor(*value) == *value)) {
                *damage = std::string("its image has no valid ") + name;
                return std::nullopt;
            }
        if (!k || *k >= 0 || !width || !height || !columns || !rows || !bits || *bits != 1 || *columns != *width
            || (*rows != 0 && *rows != *height) || !pageFits(std::int64_t(*width), std::int64_t(*height)))
            return std::nullopt;
        if (flagKey(parms, "/BlackIs1") || flagKey(parms, "/EncodedByteAlign") || flagKey(dict, "/ImageMask")
            || dict.hasKey("/SMask") || dict.hasKey("/Mask"))
            return std::nullopt;
        QPDFObjectHandle space = dict.getKey("/ColorSpace");
        if (!space.isName() || space.getName() != "/DeviceGray")
            return std::nullopt;
        if (dict.hasKey("/Decode")) {
            QPDFObjectHandle decode = dict.getKey("/Decode");
            if (!decode.isArray() || decode.getArrayNItems() != 2 || numberOf(decode.getArrayItem(0)) != 0.0
                || numberOf(decode.getArrayItem(1)) != 1.0)
                return std::nullopt;
        }

        // The page must do nothing but draw that image over its whole media box: a few dozen
        // bytes, read no further than that could be.
        ShortContents contents;
        page.pipeContents(&contents);
        std::smatch m;
        if (!std::regex_match(contents.bytes, m, drawsOneImage) || latin1AsUtf8(m.str(5)) != name)
            return std::nullopt;
        const double a = number(m.str(1)), dd = number(m.str(2));
        const double e = number(m.str(3)), f = number(m.str(4));
        QPDFObjectHandle box = page.getMediaBox();
        if (!box.isRectangle())
            return std::nullopt;
        const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
        if (a <= 0 || dd <= 0 || std::abs(a - (r.urx - r.llx)) > 0.5 || std::abs(dd - (r.ury - r.lly)) > 0.5
            || std::abs(e - r.llx) > 0.5 || std::abs(f - r.lly) > 0.5)
            return std::nullopt;
        QPDFObjectHandle crop = page.getAttribute("/CropBox", false);
        if (crop.isRectangle()) {
            const QPDFObjectHandle::Rectangle c = crop.getArrayAsRectangle();
            if (std::abs(c.llx - r.llx) > 0.5 || std::abs(c.lly - r.lly) > 0.5 || std::abs(c.urx - r.urx) > 0.5
                || std::abs(c.ury - r.ury) > 0.5)
                return std::nullopt;
        }

        const std::shared_ptr<Buffer> raw = image.getRawStreamData();
        if (!raw || raw->getSize() == 0)
            return std::nullopt;
        StoredG4 out;
        out.data.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
        out.width = int(*width);
        out.height = int(*height);
        out.xdpi = tidyDpi(out.width * 72.0 / a);
        out.ydpi = tidyDpi(out.height * 72.0 / dd);
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace img::detail
