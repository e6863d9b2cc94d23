// The errors met while a page is drawn, whoever reports them: the renderer through its error
// callback (every kind but its warnings; the PDF side, render_pdf.cpp, passes them here), and the
// JPEG decoder (in a PDF image or a TIFF strip alike), whose reports are taken where the
// renderer calls it: the helper's own jpeg_std_error puts its handlers in every decoder's error
// manager, its own jpeg_read_header the handler of the decoder's fatal errors in front of the
// renderer's (which ends the image without saying why), and its own jpeg_read_header and
// jpeg_read_scanlines say when an image's data ran out before the decoder had it whole (the
// renderer leaves such an image out silently). A page that met one is not the page.
#include "render/render_helper_errors.h"
#include "render/decoder_messages.h"

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include <dlfcn.h>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace img::detail {
namespace {

std::atomic<bool> drawing{false};
std::mutex noted;
std::string firstError;

void note(std::string_view text)
{
    if (!drawing.load())
        return;
    const std::lock_guard<std::mutex> held(noted);
    if (!firstError.empty())
        return;
    firstError = text;
    if (const size_t newline = firstError.find("<0a>"); newline != std::string::npos)
        firstError.resize(newline);   // the renderer writes a line's end so
    if (firstError.empty())
        firstError = "an error without words";
}

std::string jpegText(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    return "JPEG: " + std::string(text);
}

void noteJpegOutput(j_common_ptr cinfo) { note(jpegText(cinfo)); }

// The decoder's messages: a warning (level -1) is about data it found corrupt and went past, and
// the page is damaged when that lost data (decoder_messages.h; padding before a marker loses none);
// the others are traces. A warning that lost data goes to the page being drawn, and to the
// decoder's own user as the decoder would give it (libtiff's codec passes it to the handle's
// warnings, so that a strip is judged as a PDF image is). Nothing goes to standard error.
void noteJpegMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    ++cinfo->err->num_warnings;
    const int code = cinfo->err->msg_code;
    if (jpegWarningLoss(code, code == JWRN_EXTRANEOUS_DATA ? cinfo->err->msg_parm.i[1] : 0) == DataLoss::None)
        return;
    note(jpegText(cinfo));
    if (cinfo->err->output_message && cinfo->err->output_message != noteJpegOutput)
        (*cinfo->err->output_message)(cinfo);
}

// The handler each error manager had for fatal errors before the helper's came in front of it.
std::mutex exitsHeld;
std::unordered_map<jpeg_error_mgr*, void (*)(j_common_ptr)> exits;

void noteJpegExit(j_common_ptr cinfo)
{
    note(jpegText(cinfo));
    void (*exit)(j_common_ptr) = nullptr;
    {
        const std::lock_guard<std::mutex> held(exitsHeld);
        if (const auto found = exits.find(cinfo->err); found != exits.end())
            exit = found->second;
    }
    if (exit)
        exit(cinfo);   // the caller's, which does not come back
    std::abort();      // libjpeg may not go on after a fatal error
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

void notePageError(std::string_view text) { note(text); }

void beginPageErrors()
{
    {
        const std::lock_guard<std::mutex> held(noted);
        firstError.clear();
    }
    drawing.store(true);
}

std::string endPageErrors()
{
    drawing.store(false);
    const std::lock_guard<std::mutex> held(noted);
    return firstError;
}

} // namespace img::detail

using namespace img::detail;

extern "C" jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err)
{
    static const auto standard = real<jpeg_error_mgr* (*)(jpeg_error_mgr*)>("jpeg_std_error");
    standard(err);
    err->emit_message = noteJpegMessage;
    err->output_message = noteJpegOutput;
    return err;
}

extern "C" int jpeg_read_header(j_decompress_ptr cinfo, boolean image)
{
    static const auto readHeader = real<int (*)(j_decompress_ptr, boolean)>("jpeg_read_header");
    if (cinfo->err && cinfo->err->error_exit != noteJpegExit) {
        const std::lock_guard<std::mutex> held(exitsHeld);
        exits[cinfo->err] = cinfo->err->error_exit;
        cinfo->err->error_exit = noteJpegExit;
    }
    // The renderer's source of an image's bytes suspends the decoder when they run out, and the
    // renderer then leaves the image out without a word: data that ends before the header does is
    // data the decoder never saw whole.
    const int read = readHeader(cinfo, image);
    if (read == JPEG_SUSPENDED)
        note("JPEG: the image's data ends before its header does");
    return read;
}

// Rows asked for that the decoder cannot give, its source having run out: the image ends short.
extern "C" JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY rows, JDIMENSION most)
{
    static const auto read = real<JDIMENSION (*)(j_decompress_ptr, JSAMPARRAY, JDIMENSION)>("jpeg_read_scanlines");
    const JDIMENSION got = read(cinfo, rows, most);
    if (got == 0 && most > 0 && cinfo->output_scanline < cinfo->output_height)
        note("JPEG: the image's data ends before its last row");
    return got;
}
