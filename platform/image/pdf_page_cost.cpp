// The count of what a page draws. A damaged or hostile file can declare an image of 100000000
// rows over a few bytes, draw one image tens of thousands of times, save the graphics state
// millions of times without restoring it, or hold gigabytes of drawing instructions in a few
// kilobytes of compressed data. Every draw of an image counts its pixels again (a form drawn many
// times counts its whole cost each time); the operators, the bytes of drawing instructions and
// the nesting of saved states and forms are bounded; a page beyond any limit is refused. What the
// count cannot see (a pattern cell, a glyph, a codec) is bounded by the limits the drawing helper
// runs under.
#include "platform/image/pdf_page_cost.h"
#include "platform/image/bilevel.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace img::detail {
namespace {

constexpr double kMaxPagePixels = 8.0 * double(kMaxPixels);   // pixels of images drawn, all draws
constexpr double kMaxPageOperators = 2'000'000;
constexpr double kMaxPageBytes = 256.0 * 1024 * 1024;          // decoded drawing instructions
constexpr int kMaxNesting = 256;      // saved graphics states open at once
constexpr int kMaxFormDepth = 16;     // forms drawn within forms
constexpr size_t kMaxToken = 256;     // a longer word is kept only in part: no operator is that long

struct Cost {
    double pixels = 0;
    double operators = 0;
};

// Thrown to stop reading a stream once the page is refused.
struct Stop {};

enum class Token { Operator, Name, Number, Other };

// Splits decoded content into tokens as it arrives. Strings, arrays, dictionaries and comments
// are passed over (each an `Other`); the data of an inline image is skipped up to its EI.
class Tokens final : public Pipeline {
public:
    Tokens(std::function<void(Token, const std::string&)> token, std::function<void(size_t)> bytes)
        : Pipeline("page cost", nullptr), m_token(std::move(token)), m_bytes(std::move(bytes))
    {
    }

    void write(unsigned char const* data, size_t len) override
    {
        m_bytes(len);
        for (size_t i = 0; i < len; ++i)
            put(char(data[i]));
    }
    void finish() override { end(); }
    // Between two streams of one page: a token never runs on from one into the next.
    void boundary()
    {
        if (m_state == State::Word)
            end();
        else if (m_state == State::Comment || m_state == State::Angle)
            m_state = State::Normal;
    }

private:
    enum class State { Normal, Word, Comment, String, Escape, Hex, Angle, Close, Image };

    static bool space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
    static bool delimiter(char c)
    {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}'
               || c == '/' || c == '%';
    }

    void give(Token kind, const std::string& text)
    {
        m_token(kind, text);
        if (kind == Token::Operator && text == "ID") {
            m_state = State::Image;
            m_imageMatch = 0;
        }
    }

    void end()
    {
        if (m_state != State::Word)
            return;
        m_state = State::Normal;
        const std::string word = std::move(m_word);
        m_word.clear();
        const char c = word.empty() ? ' ' : word[0];
        if (c == '/')
            give(Token::Name, word);
        else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
            give(Token::Number, word);
        else if (word == "true" || word == "false" || word == "null")
            give(Token::Other, word);
        else
            give(Token::Operator, word);
    }

    void put(char c)
    {
        switch (m_state) {
        case State::Image:
            // The image's data ends at white space, "EI", then white space or a delimiter.
            if (m_imageMatch == 3 && (space(c) || delimiter(c))) {
                m_state = State::Normal;
                give(Token::Operator, "EI");
                return put(c);
            }
            if (m_imageMatch == 1 && c == 'E')
                m_imageMatch = 2;
            else if (m_imageMatch == 2 && c == 'I')
                m_imageMatch = 3;
            else
                m_imageMatch = space(c) ? 1 : 0;
            return;
        case State::Comment:
            if (c == '\n' || c == '\r')
                m_state = State::Normal;
            return;
        case State::String:
            if (c == '\\')
                m_state = State::Escape;
            else if (c == '(')
                ++m_depth;
            else if (c == ')' && --m_depth == 0) {
                m_state = State::Normal;
                give(Token::Other, {});
            }
            return;
        case State::Escape:
            m_state = State::String;
            return;
        case State::Hex:
            if (c == '>') {
                m_state = State::Normal;
                give(Token::Other, {});
            }
            return;
        case State::Angle:   // after one '<': a dictionary opens, or a hexadecimal string
            if (c == '<') {
                m_state = State::Normal;
                give(Token::Other, {});
            } else {
                m_state = State::Hex;
                put(c);
            }
            return;
        case State::Close:   // after one '>'
            m_state = State::Normal;
            give(Token::Other, {});
            if (c != '>')
                put(c);
            return;
        case State::Word:
            if (!space(c) && !delimiter(c)) {
                if (m_word.size() < kMaxToken)
                    m_word += c;
                return;
            }
            end();
            if (m_state != State::Normal)   // an inline image's data begins
                return;
            [[fallthrough]];
        case State::Normal:
            if (space(c))
                return;
            if (c == '%') {
                m_state = State::Comment;
            } else if (c == '(') {
                m_state = State::String;
                m_depth = 1;
            } else if (c == '<') {
                m_state = State::Angle;
            } else if (c == '>') {
                m_state = State::Close;
            } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
                give(Token::Other, {});
            } else {
                m_state = State::Word;
                m_word.assign(1, c);
            }
            return;
        }
    }

    std::function<void(Token, const std::string&)> m_token;
    std::function<void(size_t)> m_bytes;
    State m_state = State::Normal;
    std::string m_word;
    int m_depth = 0;
    int m_imageMatch = 0;
};

class PageCost {
public:
    QString refused;

    // The cost of the content streams `contents` drawn with `resources`, added to `cost`; the
    // forms they draw are counted once each, after the streams, by their own streams.
    void scan(const std::vector<QPDFObjectHandle>& contents, QPDFObjectHandle resources, Cost& cost, int formDepth)
    {
        Stream s;
        s.resources = resources;
        s.cost = &cost;
        Tokens tokens([&](Token kind, const std::string& text) { token(s, kind, text); },
                      [&](size_t bytes) { read(bytes); });
        for (QPDFObjectHandle stream : contents) {
            if (!refused.isEmpty())
                return;
            if (!stream.isStream())
                continue;
            try {
                stream.pipeStreamData(&tokens, 0, qpdf_dl_generalized, true);
            } catch (const Stop&) {
            }
            tokens.boundary();
        }
        if (refused.isEmpty())
            tokens.finish();
        for (const auto& [id, drawn] : s.forms) {
            if (!refused.isEmpty())
                return;
            const std::optional<Cost> form = formCost(id, drawn.form, resources, formDepth);
            if (!form)
                return;
            cost.pixels += form->pixels * drawn.times;
            cost.operators += form->operators * drawn.times;
            check(cost);
        }
    }

    // One image's size as its dictionary declares it, drawn once more.
    void image(std::optional<double> width, std::optional<double> height, Cost& cost)
    {
        if (!refused.isEmpty() || !width || !height)
            return;
        const double w = *width, h = *height;
        if (!(w <= 1e6 && h <= 1e6) || !pageFits(qint64(std::max(w, 1.0)), qint64(std::max(h, 1.0))))
            return refuse(QString("it holds an image of %1 x %2 pixels").arg(w, 0, 'f', 0).arg(h, 0, 'f', 0));
        cost.pixels += std::max(w, 0.0) * std::max(h, 0.0);
        check(cost);
    }

private:
    struct Drawn {
        QPDFObjectHandle form;
        double times = 0;
    };
    struct Stream {
        QPDFObjectHandle resources;
        Cost* cost = nullptr;
        std::map<QPDFObjGen, Drawn> forms;   // forms drawn, counted after the stream
        int nesting = 0;
        std::string lastName;
        bool inImage = false;
        std::string key;
        std::optional<double> width, height;
    };

    void refuse(const QString& why)
    {
        if (refused.isEmpty())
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
        if (!refused.isEmpty())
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
                s.key.clear();
            } else if (kind == Token::Name) {
                s.lastName = text;
                return;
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
        } else if (text == "ID" && s.inImage) {
            s.inImage = false;
            image(s.width, s.height, *s.cost);
        } else if (text == "Do" && !s.lastName.empty()) {
            drawObject(s, s.lastName);
        }
        s.lastName.clear();
        if (!refused.isEmpty())
            throw Stop{};
    }

    void read(size_t bytes)
    {
        m_bytes += double(bytes);
        if (m_bytes > kMaxPageBytes)
            refuse("its drawing instructions are larger than a page can take");
        if (!refused.isEmpty())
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
            return image(size("/Width"), size("/Height"), *s.cost);
        }
        if (subtype.getName() != "/Form")
            return;
        Drawn& drawn = s.forms[x.getObjGen()];
        drawn.form = x;
        drawn.times += 1;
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
        if (!refused.isEmpty())
            return std::nullopt;
        m_forms[id] = cost;
        return cost;
    }

    std::map<QPDFObjGen, Cost> m_forms;   // the cost of each form scanned, one drawing of it
    std::set<QPDFObjGen> m_open;          // the forms being scanned
    double m_bytes = 0;                   // drawing instructions read, all streams
};

} // namespace

QString pageTooCostly(QPDFPageObjectHelper& page)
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
        cost.scan(streams, page.getAttribute("/Resources", false), total, 0);
    } catch (const std::exception&) {
    }
    return cost.refused;
}

} // namespace img::detail
