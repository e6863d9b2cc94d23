#pragma once
// A PDF content stream split into tokens as qpdf decodes it, a piece at a time, for the count of
// what a page draws (pdf_page_cost.cpp). Internal; only the drawing helper's PDF side uses it.

#include <qpdf/Pipeline.hh>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace img::detail {

enum class Token { Operator, Name, Number, String, Other };

// Splits decoded content into tokens as it arrives. Strings, arrays, dictionaries and comments
// are passed over (each an `Other`; a string as its length); the data of an inline image is
// skipped up to its EI. The data of an inline image whose size is known (imageNeeds) is counted as
// the renderer reads it (the bytes its rows take, whatever they hold, then up to an EI): one whose
// EI comes before them, or whose stream ends before them, is short. Coded data (a filter's) is
// kept and decoded at each EI met: it ends at the first EI where it decodes to its rows, and is
// short when none does.
class Tokens final : public Pipeline {
public:
    Tokens(std::function<void(Token, const std::string&)> token, std::function<void(size_t)> bytes);

    void write(unsigned char const* data, size_t len) override;
    void finish() override;
    // Between two streams of one page: a token never runs on from one into the next.
    void boundary();

    // Called while the ID of an inline image is given: its data must hold `bytes`, and `what`
    // names the image in what shortImage says. `decode`, for coded data, gives the bytes data
    // decodes to (std::nullopt: it cannot tell).
    using Decode = std::function<std::optional<std::int64_t>(const std::string&)>;
    void imageNeeds(std::int64_t bytes, std::string what, Decode decode = {});
    // Why an inline image met so far holds less than its rows take; empty when none did.
    const std::string& shortImage() const { return m_short; }

private:
    enum class State { Normal, Word, Comment, String, Escape, Hex, Angle, Close, Image };

    void give(Token kind, const std::string& text);
    void end();
    void put(char c);
    void imageShort(std::int64_t got);

    std::function<void(Token, const std::string&)> m_token;
    std::function<void(size_t)> m_bytes;
    State m_state = State::Normal;
    std::string m_word;
    int m_depth = 0;
    std::int64_t m_stringBytes = 0;
    int m_imageMatch = 0;
    std::int64_t m_imageBytes = 0;    // bytes since the inline image's ID and its one white space
    std::int64_t m_spaceAt = 0;       // of them, those before the last white space
    std::int64_t m_imageNeeds = -1;   // what its rows take; -1 when not known
    std::int64_t m_shortAt = -1;      // the data's bytes before the first EI met short of them
                                      // (of coded data: what they decode to)
    Decode m_decode;                  // set for coded data, which is kept in m_imageData
    std::string m_imageData;
    std::string m_imageWhat, m_short;
};

} // namespace img::detail
