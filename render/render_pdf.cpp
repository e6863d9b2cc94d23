// The drawing helper's PDF side: of a PDF file, the structure with qpdf, and the pages with the
// renderer (render_poppler.h: poppler's own classes, which also reads a file qpdf cannot
// follow), under the limits of the helper that loaded it (render_pdf.h). The renderer is a module
// of its own, loaded once the first document is read with qpdf. The
// helper's allocations, its standard error and its JPEG decoder's errors are the helper's own
// (render_helper_memory.cpp, render_helper_errors.cpp), whoever calls them here. Nothing here draws with Qt.
#include "render/render_pdf.h"
#include "render/pdf_page_cost.h"
#include "render/pdf_pages.h"
#include "render/render_poppler.h"
#include "render/render_wire.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

using namespace img::detail;

namespace {

const PdfHost* host = nullptr;

bool reply(RenderReply r, std::string_view text = {})
{
    r.textBytes = std::int32_t(text.size());
    return host->reply(r, text.data(), text.size());
}

// A text the renderer reported, as the programs read it: read as UTF-8 (a byte of no character
// as U+FFFD), without the white space at either end.
std::string reported(std::string_view text)
{
    const std::u16string units = utf16(text);
    auto space = [](char16_t c) {
        return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
               || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    };
    size_t from = 0, to = units.size();
    while (from < to && space(units[from]))
        ++from;
    while (to > from && space(units[to - 1]))
        --to;
    return utf8(std::u16string_view(units).substr(from, to - from));
}

// The renderer's module, from this module's own folder: loaded where it is first needed, by the
// helper's one thread, after qpdf has read the document. (Loaded on threads of their own beside
// qpdf's reading, the loader still took one library at a time, and the threads cost more than
// they saved: the kernel tells each thread's processor of every mapping the loading changes.)
class RendererModule {
public:
    // The renderer; null when its module cannot be loaded, with why in why().
    const PopplerSide* side()
    {
        if (!m_loaded) {
            load();
            m_loaded = true;
        }
        return m_side;
    }
    const std::string& why() const { return m_why; }
    // Its libraries found no room in the helper's address space.
    bool outOfMemory() const { return m_outOfMemory; }

private:
    void load()
    {
        Dl_info self{};
        std::string module;
        if (dladdr(reinterpret_cast<const void*>(&quorva_render_pdf), &self) && self.dli_fname) {
            module = self.dli_fname;
            module.resize(module.rfind('/') + 1);
        }
        module += "quorva-render-poppler.so";
        void* loaded = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
        using Entry = const PopplerSide* (*)(void (*)(std::string_view));
        auto* entry = loaded ? reinterpret_cast<Entry>(dlsym(loaded, "quorva_render_poppler")) : nullptr;
        if (!entry) {
            const char* error = dlerror();
            m_why = "PDF files cannot be read here: " + (error ? std::string(error) : module);
            m_outOfMemory = m_why.find(std::strerror(ENOMEM)) != std::string::npos;
            return;
        }
        m_side = entry(host->noteError);
    }

    bool m_loaded = false;
    const PopplerSide* m_side = nullptr;
    std::string m_why;
    bool m_outOfMemory = false;
};

RendererModule renderers;

struct File {
    std::string path;
    PdfPages structure;
    void* poppler = nullptr;   // the renderer's document
    bool structureRead = false, rendererRead = false;

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File()
    {
        if (poppler)
            renderers.side()->close(poppler);
    }

    // The pages as qpdf finds them, for the count of what a page draws and the pages stored as G4.
    void readStructure()
    {
        if (structureRead)
            return;
        structureRead = true;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            structure.failed = "open " + path + ": " + std::strerror(errno);
        else
            structure = readPdfPages(fd, path);
    }
    QPDFPageObjectHelper* structurePage(int index)
    {
        readStructure();
        return index >= 0 && index < int(structure.pages.size()) ? &structure.pages[size_t(index)] : nullptr;
    }

    // The file as the renderer reads it, once for every request. Null when it cannot be read, or
    // only with a password.
    void* renderer()
    {
        if (!rendererRead) {
            rendererRead = true;
            if (const PopplerSide* side = renderers.side())
                poppler = side->load(path.c_str());
        }
        return poppler;
    }

    // The files let go: the renderer's document closed, and qpdf's file.
    void letGo()
    {
        if (poppler)
            renderers.side()->close(poppler);
        poppler = nullptr;
        letGoOfFile(structure);
    }

    struct ClosePage {
        void operator()(void* page) const { renderers.side()->closePage(page); }
    };
    using Page = std::unique_ptr<void, ClosePage>;
    Page page(int index)
    {
        void* doc = renderer();
        return Page(doc ? renderers.side()->page(doc, index) : nullptr);
    }
};

// The document as it opens: qpdf's pages and information, or, for a file qpdf cannot follow, the
// pages the renderer rebuilds of it. A page tree that is no tree of pages a document may have is
// refused as it is, not handed to the renderer.
template <typename ShortOfMemory>
bool opened(File& file, RenderReply& r, ShortOfMemory shortOfMemory)
{
    file.readStructure();
    const PdfPages& pages = file.structure;
    std::int32_t count = pages.count;
    double work = pages.work;
    std::optional<std::string> keywords = pages.keywords;
    const std::optional<std::string> why = pages.refused.empty() ? pages.failed : pages.refused;
    if (count == 0 && pages.refused.empty()) {
        if (void* doc = file.renderer()) {
            count = std::clamp(renderers.side()->pages(doc), 0, kMaxReadPages + 1);
            work = count * kLeastPagePixels;
            const std::string text = renderers.side()->keywords(doc);
            keywords = text.empty() ? std::optional<std::string>() : fileTextFromUtf8(text);
        }
    }
    if (shortOfMemory())
        return reply(r);
    // The renderer waited for: a document it cannot draw has no pages.
    if (!renderers.side()) {
        r.kind = renderers.outOfMemory() ? 'M' : 'N';
        return reply(r, r.kind == 'N' ? std::string_view(renderers.why()) : std::string_view());
    }
    WireOut out;
    auto bytesIfAny = [&out](const std::optional<std::string>& bytes) {
        out.boolean(bytes.has_value());
        if (bytes)
            out.byteArray(*bytes);
        else
            out.nullBytes();   // as an absent one was written: a null byte array
    };
    out.i32(count).f64(work).boolean(bool(pages.qpdf));
    bytesIfAny(keywords);
    bytesIfAny(pages.producer);
    if (why)
        out.text(utf16(*why));
    else
        out.nullText();
    r.kind = out.bytes().size() <= size_t(kReplyTextBytes) ? 'O' : 'N';
    return reply(r, r.kind == 'O' ? std::string_view(out.bytes()) : std::string_view());
}

bool answer(File& file, const RenderRequest& request)
{
    RenderReply r;
    host->allocationFailed->store(false);
    // What was asked for came out short of memory: whatever the renderer made of it is not it.
    auto shortOfMemory = [&r] {
        if (!host->allocationFailed->load())
            return false;
        r = RenderReply();
        r.kind = 'M';
        return true;
    };
    if (request.op == 'O')
        return opened(file, r, shortOfMemory);
    if (!renderers.side()) {   // as the document's open said
        r.kind = 'N';
        return reply(r, renderers.why());
    }
    if (request.op == 'G') {
        std::string damage;
        QPDFPageObjectHelper* page = file.structurePage(request.page);
        const std::optional<StoredG4> g4 = page ? storedG4(*page, &damage) : std::nullopt;
        if (shortOfMemory())
            return reply(r);
        if (!g4) {
            r.kind = damage.empty() ? 'N' : 'D';
            return reply(r, damage);
        }
        if (g4->data.size() > size_t(kReplyTextBytes)) {
            r.kind = 'N';
            return reply(r);
        }
        r.kind = 'G';
        r.width = g4->width;
        r.height = g4->height;
        r.pointsWide = g4->xdpi;
        r.pointsHigh = g4->ydpi;
        return reply(r, g4->data);
    }
    if (request.op == 'S') {
        const File::Page page = file.page(request.page);
        if (shortOfMemory())
            return reply(r);
        if (!page) {
            r.kind = 'N';
            file.readStructure();
            // Said as what it is: the renderer reads fewer pages than the file's page tree lists.
            const int found = file.poppler ? renderers.side()->pages(file.poppler) : 0;
            std::string why = found == 1 ? std::string("the renderer reads only 1 page of the file")
                                         : "the renderer reads only " + std::to_string(found) + " pages of the file";
            if (file.structure.listedTwice)
                why = "its page tree lists one page more than once, and " + why;
            return reply(r, why);
        }
        r.kind = 'S';
        renderers.side()->size(page.get(), &r.pointsWide, &r.pointsHigh);
        return reply(r);
    }
    if (QPDFPageObjectHelper* structured = file.structurePage(request.page)) {
        std::string damaged;
        const std::string refused = pageTooCostly(*structured, &damaged);
        if (!refused.empty() || !damaged.empty()) {
            r.kind = refused.empty() ? 'U' : 'X';
            return reply(r, refused.empty() ? "the renderer cannot read part of it (" + damaged + ")" : refused);
        }
    }
    host->allocationFailed->store(false);   // from here on, the page's drawing
    const File::Page page = file.page(request.page);
    host->beginPageErrors();
    const bool resolution = request.xdpi > 0 && request.xdpi <= 2400 && request.ydpi > 0 && request.ydpi <= 2400;
    Crossed crossed;
    bool tooLarge = false, noBlock = false;
    const bool drawn = page && resolution && renderers.side()->draw(page.get(), request, &crossed, &tooLarge, &noBlock);
    const std::string drawingError = host->endPageErrors();
    if (shortOfMemory())
        return reply(r);
    if (!drawingError.empty()) {
        r.kind = 'U';
        return reply(r, "the renderer cannot read part of it (" + reported(drawingError) + ")");
    }
    if (!drawn) {
        r.kind = noBlock ? 'M' : 'N';
        return reply(r);
    }
    r.kind = 'I';
    r.width = crossed.width;
    r.height = crossed.height;
    r.bytesPerLine = crossed.bytesPerLine;
    r.format = crossed.format;
    return reply(r);
}

void* openDocument(const char* path)
{
    auto* file = new File;
    file->path = path;
    return file;
}

bool answerRequest(void* document, const RenderRequest& request) { return answer(*static_cast<File*>(document), request); }

void letGoOfDocument(void* document) { static_cast<File*>(document)->letGo(); }

void closeDocument(void* document) { delete static_cast<File*>(document); }

} // namespace

extern "C" __attribute__((visibility("default"))) const PdfSide* quorva_render_pdf(const PdfHost* given)
{
    static const PdfSide side{openDocument, answerRequest, letGoOfDocument, closeDocument};
    host = given;
    return &side;
}
