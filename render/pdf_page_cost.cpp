// The count of what a page draws. A damaged or hostile file can declare an image of 100000000
// rows over a few bytes, draw one image tens of thousands of times, save the graphics state
// millions of times without restoring it, or hold gigabytes of drawing instructions in a few
// kilobytes of compressed data. Every draw of an image counts its pixels again (a form drawn many
// times counts its whole cost each time); the operators, the bytes of drawing instructions and
// the nesting of saved states and forms are bounded; a page beyond any limit is refused. Pattern
// cells, Type 3 glyphs and annotations' appearances are counted as forms (a glyph as often as it is
// shown). What the count cannot foresee (how often a cell repeats, what a codec or a clip path
// costs) is bounded by the limits the drawing helper runs under.
#include "render/pdf_page_cost.h"
#include "render/pdf_page_images.h"
#include "render/pdf_content_tokens.h"
#include "platform/image/page_limits.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace img::detail {
namespace {

constexpr double kMaxPagePixels = 8.0 * double(kMaxPixels);   // pixels of images drawn, all draws
constexpr double kMaxPageOperators = 2'000'000;
constexpr double kMaxPageBytes = 256.0 * 1024 * 1024;          // decoded drawing instructions
constexpr int kMaxNesting = 256;      // saved graphics states open at once
constexpr int kMaxFormDepth = 16;     // forms drawn within forms

struct Cost {
    double pixels = 0;
    double operators = 0;
};

// Thrown to stop reading a stream once the page is refused.
struct Stop {};

// A size as a whole number: rounded half away from zero, all its digits; "nan", "inf" or "-inf"
// for no number.
std::string whole(double v)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, std::round(v), std::chars_format::fixed, 0);
    return error == std::errc() ? std::string(text, end) : std::string();
}

// What an inline image's dictionary says of its data, for the bytes its rows take when they can
// be told here: of a colour space of known components, coded by no filter or by one filter named
// alone without parameters.
struct InlineImage {
    std::optional<double> bitsPerComponent;
    int components = 0;   // 0: not known
    bool mask = false, filtered = false, parameters = false;
    std::string filter;   // the one filter's name; empty when there is none or it is not a name

    void entry(const std::string& key, std::optional<double> number, const std::string& text)
    {
        if (key == "/BPC" || key == "/BitsPerComponent")
            bitsPerComponent = number;
        else if (key == "/IM" || key == "/ImageMask")
            mask = text == "true";
        else if (key == "/F" || key == "/Filter") {
            filtered = true;
            filter = text.substr(0, 1) == "/" ? text : std::string();
        } else if (key == "/DP" || key == "/DecodeParms")
            parameters = true;
        else if (key == "/CS" || key == "/ColorSpace")
            components = text == "/G" || text == "/DeviceGray" ? 1
                         : text == "/RGB" || text == "/DeviceRGB" ? 3
                         : text == "/CMYK" || text == "/DeviceCMYK" ? 4 : 0;
    }

    std::optional<std::int64_t> bytes(std::optional<double> width, std::optional<double> height) const
    {
        const double bits = mask ? 1 : bitsPerComponent.value_or(0);
        const int comps = mask ? 1 : components;
        if ((filtered && (filter.empty() || parameters)) || comps == 0 || !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) || !width || !height
            || !(*width >= 1 && *height >= 1 && *width <= 1e6 && *height <= 1e6) || *width != std::floor(*width)
            || *height != std::floor(*height))
            return std::nullopt;
        return std::int64_t(std::ceil(*width * comps * bits / 8.0)) * std::int64_t(*height);
    }
};

class PageCost {
public:
    std::string refused;
    std::string damaged;   // why an image it draws cannot be drawn whole

    // The cost of the content streams `contents` drawn with `resources`, added to `cost`; the
    // forms they draw are counted once each, after the streams, by their own streams.
    void scan(const std::vector<QPDFObjectHandle>& contents, QPDFObjectHandle resources, Cost& cost, int formDepth)
    {
        Stream s;
        s.resources = resources;
        s.cost = &cost;
        Tokens tokens([&](Token kind, const std::string& text) { token(s, kind, text); },
                      [&](size_t bytes) { read(bytes); });
        s.tokens = &tokens;
        for (QPDFObjectHandle stream : contents) {
            if (!refused.empty())
                return;
            if (!stream.isStream())
                continue;
            try {
                stream.pipeStreamData(&tokens, 0, qpdf_dl_generalized, true);
            } catch (const Stop&) {
            }
            tokens.boundary();
        }
        if (refused.empty())
            tokens.finish();
        if (damaged.empty())
            damaged = tokens.shortImage();
        drawForms(s.forms, cost, formDepth);
        if (refused.empty())
            countShown(s.shows, cost, formDepth);
    }

    // The page's annotations, each appearance drawn once.
    void annotations(QPDFObjectHandle page, QPDFObjectHandle resources, Cost& cost)
    {
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray())
            return;
        std::map<QPDFObjGen, Drawn> forms;
        const int count = annots.getArrayNItems();
        for (int i = 0; i < count && refused.empty(); ++i) {
            QPDFObjectHandle annot = annots.getArrayItem(i);
            QPDFObjectHandle ap = annot.isDictionary() ? annot.getKey("/AP") : QPDFObjectHandle::newNull();
            if (!ap.isDictionary())
                continue;
            for (const char* kind : {"/N", "/R", "/D"}) {
                QPDFObjectHandle appearance = ap.getKey(kind);
                std::vector<QPDFObjectHandle> streams;
                if (appearance.isStream())
                    streams.push_back(appearance);
                else if (appearance.isDictionary())
                    for (auto [state, stream] : appearance.ditems())
                        if (stream.isStream())
                            streams.push_back(stream);
                for (QPDFObjectHandle& stream : streams)
                    drawn(forms, stream, resources, 1);
            }
        }
        drawForms(forms, cost, 0);
    }

    // One image's size as its dictionary declares it, drawn once more.
    void image(std::optional<double> width, std::optional<double> height, Cost& cost)
    {
        if (!refused.empty() || !width || !height)
            return;
        const double w = *width, h = *height;
        if (!(w <= 1e6 && h <= 1e6) || !pageFits(std::int64_t(std::max(w, 1.0)), std::int64_t(std::max(h, 1.0))))
            return refuse("it holds an image of " + whole(w) + " x " + whole(h) + " pixels");
        cost.pixels += std::max(w, 0.0) * std::max(h, 0.0);
        check(cost);
    }

private:
    // A form, a tiling pattern's cell or a Type 3 glyph: a stream drawn with its own resources
    // or those of what draws it.
    struct Drawn {
        QPDFObjectHandle form;
        QPDFObjectHandle resources;
        double times = 0;
    };

    static void drawn(std::map<QPDFObjGen, Drawn>& forms, QPDFObjectHandle stream, QPDFObjectHandle resources,
                      double times)
    {
        Drawn& d = forms[stream.getObjGen()];
        d.form = stream;
        d.resources = resources;
        d.times += times;
    }

    void drawForms(const std::map<QPDFObjGen, Drawn>& forms, Cost& cost, int formDepth)
    {
        for (const auto& [id, d] : forms) {
            if (!refused.empty())
                return;
            const std::optional<Cost> form = formCost(id, d.form, d.resources, formDepth);
            if (!form)
                return;
            cost.pixels += form->pixels * d.times;
            cost.operators += form->operators * d.times;
            check(cost);
        }
    }
    struct Shown {
        QPDFObjectHandle font;
        QPDFObjectHandle resources;
        double glyphs = 0;
    };
    struct Stream {
        QPDFObjectHandle resources;
        std::map<QPDFObjGen, Shown> shows;   // Type 3 glyphs shown, counted after the stream
        Cost* cost = nullptr;
        std::map<QPDFObjGen, Drawn> forms;   // forms drawn, counted after the stream
        int nesting = 0;
        std::string lastName;
        std::string operandName;     // the last name among the operands of the coming operator
        double glyphs = 0;           // string bytes among them
        QPDFObjectHandle type3;      // the Type 3 font text is shown in
        Tokens* tokens = nullptr;
        bool inImage = false;
        std::string key;
        std::optional<double> width, height;
        InlineImage image;   // what the inline image's dictionary says of its data
    };

    void refuse(const std::string& why)
    {
        if (refused.empty())
            refused = why;
    }

    void check(const Cost& cost)
    {
        if (cost.pixels > kMaxPagePixels)
            refuse("it draws more image pixels than a page can show");
        else if (cost.operators > kMaxPageOperators)
            refuse("it holds more drawing operators than a page can take");
    }

    static std::optional<double> number(const std::string& text)
    {
        try {
            size_t used = 0;
            const double v = std::stod(text, &used);
            return used == text.size() ? std::optional<double>(v) : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    void token(Stream& s, Token kind, const std::string& text)
    {
        if (!refused.empty())
            throw Stop{};
        if (kind != Token::Operator) {
            if (s.inImage) {
                if (kind == Token::Name && s.key.empty()) {
                    s.key = text;
                    return;
                }
                if (s.key == "/W" || s.key == "/Width")
                    s.width = kind == Token::Number ? number(text) : std::nullopt;
                else if (s.key == "/H" || s.key == "/Height")
                    s.height = kind == Token::Number ? number(text) : std::nullopt;
                else
                    s.image.entry(s.key, kind == Token::Number ? number(text) : std::nullopt, text);
                s.key.clear();
            } else if (kind == Token::Name) {
                s.lastName = s.operandName = text;
                return;
            } else if (kind == Token::String) {
                s.glyphs += number(text).value_or(0);
            }
            s.lastName.clear();
            return;
        }
        s.cost->operators += 1;
        if (s.cost->operators > kMaxPageOperators)
            refuse("it holds more drawing operators than a page can take");
        else if (text == "q") {
            if (++s.nesting > kMaxNesting)
                refuse("it saves its graphics state more deeply than a page can take");
        } else if (text == "Q") {
            s.nesting = std::max(0, s.nesting - 1);
        } else if (text == "BI") {
            s.inImage = true;
            s.key.clear();
            s.width = s.height = std::nullopt;
            s.image = InlineImage{};
        } else if (text == "ID" && s.inImage) {
            s.inImage = false;
            image(s.width, s.height, *s.cost);
            if (const std::optional<std::int64_t> bytes = s.image.bytes(s.width, s.height); bytes && refused.empty()) {
                Tokens::Decode decode;
                if (s.image.filtered)
                    decode = [filter = s.image.filter](const std::string& data) { return decodedInlineBytes(filter, data); };
                s.tokens->imageNeeds(*bytes, whole(*s.width) + " x " + whole(*s.height), std::move(decode));
            }
        } else if (text == "Do" && !s.lastName.empty()) {
            drawObject(s, s.lastName);
        } else if ((text == "scn" || text == "SCN") && !s.lastName.empty()) {
            pattern(s, s.lastName);
        } else if (text == "Tf") {
            s.type3 = type3Font(s, s.operandName);
        } else if ((text == "Tj" || text == "TJ" || text == "'" || text == "\"") && s.type3.isDictionary()) {
            showGlyphs(s);
        }
        s.lastName.clear();
        s.operandName.clear();
        s.glyphs = 0;
        if (!refused.empty())
            throw Stop{};
    }

    void read(size_t bytes)
    {
        m_bytes += double(bytes);
        if (m_bytes > kMaxPageBytes)
            refuse("its drawing instructions are larger than a page can take");
        if (!refused.empty())
            throw Stop{};
    }

    void drawObject(Stream& s, const std::string& name)
    {
        QPDFObjectHandle xobjects = s.resources.isDictionary() ? s.resources.getKey("/XObject") : QPDFObjectHandle::newNull();
        if (!xobjects.isDictionary())
            return;
        QPDFObjectHandle x = xobjects.getKey(name);
        if (!x.isStream())
            return;
        QPDFObjectHandle dict = x.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (!subtype.isName())
            return;
        if (subtype.getName() == "/Image") {
            auto size = [&](const char* key) -> std::optional<double> {
                QPDFObjectHandle v = dict.getKey(key);
                if (v.isNull())
                    return 0.0;
                return v.isNumber() ? std::optional<double>(v.getNumericValue()) : std::nullopt;
            };
            image(size("/Width"), size("/Height"), *s.cost);
            // Its data only once its size is one a page may draw.
            if (refused.empty() && damaged.empty() && m_images.insert(x.getObjGen()).second)
                damaged = shortImageData(x);
            return;
        }
        if (subtype.getName() != "/Form")
            return;
        drawn(s.forms, x, s.resources, 1);
    }

    static QPDFObjectHandle resource(Stream& s, const char* kind, const std::string& name)
    {
        QPDFObjectHandle all = s.resources.isDictionary() ? s.resources.getKey(kind) : QPDFObjectHandle::newNull();
        return all.isDictionary() ? all.getKey(name) : QPDFObjectHandle::newNull();
    }

    // A tiling pattern's cell is drawn as a form (its count does not know how often it repeats).
    void pattern(Stream& s, const std::string& name)
    {
        QPDFObjectHandle p = resource(s, "/Pattern", name);
        if (p.isStream())
            drawn(s.forms, p, s.resources, 1);
    }

    QPDFObjectHandle type3Font(Stream& s, const std::string& name)
    {
        QPDFObjectHandle font = resource(s, "/Font", name);
        if (!font.isDictionary())
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle subtype = font.getKey("/Subtype");
        return subtype.isName() && subtype.getName() == "/Type3" ? font : QPDFObjectHandle::newNull();
    }

    // Text in a Type 3 font: counted after the stream (see showGlyphs).
    void showGlyphs(Stream& s)
    {
        if (s.glyphs <= 0)
            return;
        Shown& shown = s.shows[s.type3.getObjGen()];
        shown.font = s.type3;
        shown.resources = s.resources;
        shown.glyphs += s.glyphs;
    }

    // Every glyph shown may be the font's costliest, each drawn as a form.
    void countShown(const std::map<QPDFObjGen, Shown>& shows, Cost& cost, int formDepth)
    {
        for (auto [id, shown] : shows) {
            QPDFObjectHandle procs = shown.font.getKey("/CharProcs");
            if (!procs.isDictionary())
                continue;
            QPDFObjectHandle own = shown.font.getKey("/Resources");
            const QPDFObjectHandle resources = own.isDictionary() ? own : shown.resources;
            Cost costliest;
            for (auto [glyph, proc] : procs.ditems()) {
                if (!proc.isStream())
                    continue;
                const std::optional<Cost> one = formCost(proc.getObjGen(), proc, resources, formDepth);
                if (!one)
                    return;
                costliest.pixels = std::max(costliest.pixels, one->pixels);
                costliest.operators = std::max(costliest.operators, one->operators);
            }
            cost.pixels += costliest.pixels * shown.glyphs;
            cost.operators += costliest.operators * shown.glyphs;
            check(cost);
            if (!refused.empty())
                return;
        }
    }

    // One drawing of the form `form`, worked out once.
    std::optional<Cost> formCost(QPDFObjGen id, QPDFObjectHandle form, QPDFObjectHandle resources, int formDepth)
    {
        if (const auto known = m_forms.find(id); known != m_forms.end())
            return known->second;
        if (formDepth >= kMaxFormDepth || m_open.count(id)) {
            refuse("it draws forms within forms more deeply than a page can take");
            return std::nullopt;
        }
        QPDFObjectHandle own = form.getDict().getKey("/Resources");
        Cost cost;
        m_open.insert(id);
        scan({form}, own.isDictionary() ? own : resources, cost, formDepth + 1);
        m_open.erase(id);
        if (!refused.empty())
            return std::nullopt;
        m_forms[id] = cost;
        return cost;
    }

    std::map<QPDFObjGen, Cost> m_forms;   // the cost of each form scanned, one drawing of it
    std::set<QPDFObjGen> m_open;          // the forms being scanned
    std::set<QPDFObjGen> m_images;        // the images whose data was checked
    double m_bytes = 0;                   // drawing instructions read, all streams
};

} // namespace

std::string pageTooCostly(QPDFPageObjectHelper& page, std::string* damaged)
{
    PageCost cost;
    Cost total;
    try {
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        std::vector<QPDFObjectHandle> streams;
        if (contents.isArray())
            streams = contents.getArrayAsVector();
        else
            streams.push_back(contents);
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        cost.scan(streams, resources, total, 0);
        if (cost.refused.empty())
            cost.annotations(page.getObjectHandle(), resources, total);
    } catch (const std::exception&) {
    }
    if (damaged)
        *damaged = cost.damaged;
    return cost.refused;
}

} // namespace img::detail
