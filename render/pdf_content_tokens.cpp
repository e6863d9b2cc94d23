#include "render/pdf_content_tokens.h"

#include <utility>

namespace img::detail {
namespace {

constexpr size_t kMaxToken = 256;   // a longer word is kept only in part: no operator is that long
// White space writers put between an inline image's data and its EI.
constexpr std::int64_t kImageSlack = 8;
// Coded inline data longer than this is left to the renderer (an inline image is meant to be small).
constexpr size_t kMaxCodedImage = size_t(16) << 20;

bool space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool delimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
}

} // namespace

Tokens::Tokens(std::function<void(Token, const std::string&)> token, std::function<void(size_t)> bytes)
    : Pipeline("page cost", nullptr), m_token(std::move(token)), m_bytes(std::move(bytes))
{
}

void Tokens::write(unsigned char const* data, size_t len)
{
    m_bytes(len);
    for (size_t i = 0; i < len; ++i)
        put(char(data[i]));
}

void Tokens::finish()
{
    boundary();
}

void Tokens::boundary()
{
    if (m_state == State::Word)
        end();
    else if (m_state == State::Comment || m_state == State::Angle)
        m_state = State::Normal;
    else if (m_state == State::Image) {   // the stream ended in the image's data
        if (m_shortAt >= 0)
            imageShort(m_shortAt);
        else if (!m_decode)
            imageShort(m_imageBytes);
        else if (const std::optional<std::int64_t> got = m_decode(m_imageData))
            imageShort(*got);
        m_state = State::Normal;
    }
}

void Tokens::imageNeeds(std::int64_t bytes, std::string what, Decode decode)
{
    m_imageNeeds = bytes;
    m_imageWhat = std::move(what);
    m_decode = std::move(decode);
}

void Tokens::give(Token kind, const std::string& text)
{
    const bool image = kind == Token::Operator && text == "ID";
    if (image) {
        m_imageMatch = 0;
        m_imageBytes = 0;
        m_imageNeeds = m_shortAt = -1;
        m_decode = {};
        m_imageData.clear();
    }
    m_token(kind, text);
    if (image)
        m_state = State::Image;
}

// The inline image's data ended after `got` bytes.
void Tokens::imageShort(std::int64_t got)
{
    if (m_imageNeeds >= 0 && got < m_imageNeeds && m_short.empty())
        m_short = "an inline image of " + m_imageWhat + " holds " + std::to_string(got) + " of the "
                  + std::to_string(m_imageNeeds) + " bytes its rows take";
}

void Tokens::end()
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

void Tokens::put(char c)
{
    switch (m_state) {
    case State::Image:
        // The image's data ends at white space, "EI", then white space or a delimiter, once it
        // holds what its rows take.
        if (m_imageMatch == 3 && (space(c) || delimiter(c)) && m_decode) {
            // Coded data: an EI where it decodes to its rows ends it (an EI before may be one
            // the coded bytes happen to hold).
            const std::optional<std::int64_t> got = m_decode(m_imageData.substr(0, size_t(m_spaceAt)));
            if (!got || *got >= m_imageNeeds) {
                m_state = State::Normal;
                give(Token::Operator, "EI");
                return put(c);
            }
            if (m_shortAt < 0)
                m_shortAt = *got;
        } else if (m_imageMatch == 3 && (space(c) || delimiter(c))) {
            if (m_imageNeeds < 0 || m_spaceAt >= m_imageNeeds) {
                // An EI well after the rows' bytes, when one came before them: the data ended
                // at that one, and the renderer took what follows it for rows.
                if (m_shortAt >= 0 && m_spaceAt > m_imageNeeds + kImageSlack)
                    imageShort(m_shortAt);
                m_state = State::Normal;
                give(Token::Operator, "EI");
                return put(c);
            }
            if (m_shortAt < 0)
                m_shortAt = m_spaceAt;
        }
        if (m_imageMatch == 1 && c == 'E') {
            m_imageMatch = 2;
        } else if (m_imageMatch == 2 && c == 'I') {
            m_imageMatch = 3;
        } else if (space(c)) {
            m_imageMatch = 1;
            m_spaceAt = m_imageBytes;
        } else {
            m_imageMatch = 0;
        }
        ++m_imageBytes;
        if (m_decode && m_imageData.size() < kMaxCodedImage)
            m_imageData += c;
        else if (m_decode) {   // too long to keep: the renderer is left to read it
            m_decode = {};
            m_imageNeeds = m_shortAt = -1;
            m_imageData.clear();
        }
        return;
    case State::Comment:
        if (c == '\n' || c == '\r')
            m_state = State::Normal;
        return;
    case State::String:
        if (c == '\\') {
            m_state = State::Escape;
            return;
        }
        if (c == '(')
            ++m_depth;
        else if (c == ')' && --m_depth == 0) {
            m_state = State::Normal;
            give(Token::String, std::to_string(m_stringBytes));
            return;
        }
        ++m_stringBytes;
        return;
    case State::Escape:
        m_state = State::String;
        ++m_stringBytes;
        return;
    case State::Hex:
        if (c == '>') {
            m_state = State::Normal;
            give(Token::String, std::to_string((m_stringBytes + 1) / 2));
        } else if (!space(c)) {
            ++m_stringBytes;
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
            m_stringBytes = 0;
        } else if (c == '<') {
            m_state = State::Angle;
            m_stringBytes = 0;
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
} // namespace img::detail
