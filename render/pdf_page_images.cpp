#include "render/pdf_page_images.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>
#include <optional>

namespace img::detail {
namespace {

// Counts what passes, keeps nothing.
class Count : public Pipeline {
public:
    Count() : Pipeline("count", nullptr) {}
    void write(unsigned char const*, size_t length) override { bytes += length; }
    void finish() override {}
    size_t bytes = 0;
};

// The components of each pixel in the colour space `space`; std::nullopt for one left to the
// renderer.
std::optional<int> components(QPDFObjectHandle space)
{
    if (space.isArray() && space.getArrayNItems() >= 1) {
        QPDFObjectHandle family = space.getArrayItem(0);
        const std::string name = family.isName() ? family.getName() : std::string();
        if (name == "/Indexed" || name == "/Separation" || name == "/CalGray")
            return 1;
        if (name == "/CalRGB" || name == "/Lab")
            return 3;
        if (name == "/ICCBased" && space.getArrayNItems() >= 2 && space.getArrayItem(1).isStream()) {
            QPDFObjectHandle n = space.getArrayItem(1).getDict().getKey("/N");
            return n.isInteger() && n.getIntValue() >= 1 && n.getIntValue() <= 4 ? std::optional<int>(int(n.getIntValue()))
                                                                                  : std::nullopt;
        }
        return std::nullopt;
    }
    if (!space.isName())
        return std::nullopt;
    const std::string name = space.getName();
    if (name == "/DeviceGray" || name == "/G")
        return 1;
    if (name == "/DeviceRGB" || name == "/RGB")
        return 3;
    if (name == "/DeviceCMYK" || name == "/CMYK")
        return 4;
    return std::nullopt;
}

// Whether every filter of the image can be undone here.
bool decodable(QPDFObjectHandle filter)
{
    if (filter.isNull())
        return true;
    if (filter.isName())
        filter = QPDFObjectHandle::newArray({filter});
    if (!filter.isArray())
        return false;
    for (QPDFObjectHandle& f : filter.getArrayAsVector()) {
        const std::string name = f.isName() ? f.getName() : std::string();
        if (name != "/FlateDecode" && name != "/Fl" && name != "/LZWDecode" && name != "/LZW" && name != "/RunLengthDecode"
            && name != "/RL" && name != "/ASCIIHexDecode" && name != "/AHx" && name != "/ASCII85Decode" && name != "/A85")
            return false;
    }
    return true;
}

} // namespace

std::string shortImageData(QPDFObjectHandle& image)
{
    try {
        if (!image.isStream())
            return {};
        QPDFObjectHandle dict = image.getDict();
        QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
        if (!w.isInteger() || !h.isInteger() || w.getIntValue() <= 0 || h.getIntValue() <= 0 || !decodable(dict.getKey("/Filter")))
            return {};
        const bool mask = dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue();
        QPDFObjectHandle bpc = dict.getKey("/BitsPerComponent");
        const std::optional<int> comps = mask ? std::optional<int>(1) : components(dict.getKey("/ColorSpace"));
        const long long bits = mask ? 1 : bpc.isInteger() ? bpc.getIntValue() : 0;
        if (!comps || !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16))
            return {};
        // The counts fit: the page's count of image pixels refused any larger image before this.
        const double row = std::ceil(double(w.getIntValue()) * *comps * double(bits) / 8.0);
        const double needed = row * double(h.getIntValue());
        if (!(needed < 1e12))
            return {};
        Count count;
        // Run-length data too (qpdf counts it among the specialized filters), not the images' own codings.
        if (!image.pipeStreamData(&count, 0, qpdf_dl_specialized, true))
            return {};   // data a filter here cannot undo: the renderer's decoder reports it
        if (double(count.bytes) >= needed)
            return {};
        return "an image of " + std::to_string(w.getIntValue()) + " x " + std::to_string(h.getIntValue()) + " holds "
               + std::to_string(static_cast<unsigned long long>(count.bytes)) + " of the "
               + std::to_string(static_cast<unsigned long long>(needed)) + " bytes its rows take";
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<std::int64_t> decodedInlineBytes(const std::string& filter, const std::string& data)
{
    try {
        const QPDFObjectHandle name = QPDFObjectHandle::newName(filter);
        if (!decodable(name))
            return std::nullopt;
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, data);
        stream.getDict().replaceKey("/Filter", name);
        Count count;
        if (!stream.pipeStreamData(&count, 0, qpdf_dl_specialized, true))
            return std::nullopt;
        return std::int64_t(count.bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace img::detail
