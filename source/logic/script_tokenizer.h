// Splits logic script text into tokens, one at a time from a position that the
// interpreter may move back: words are lower-cased, operators become codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace nerim {

enum class TokenType : std::uint8_t { Delimiter, Identifier, Number, String, Block, Keyword, End };

enum class Keyword : std::uint8_t { None, If, Else, For, Do, While, Char, Int, Return, End };

// Two-character operators and the lone < and >, held as codes so that no operator can be
// taken for a name.
enum class Op : std::uint8_t { None, Lt, Le, Gt, Ge, Eq, Ne, AndAnd, OrOr };

struct Token {
    TokenType type = TokenType::End;
    Keyword keyword = Keyword::None;
    Op op = Op::None;
    char ch = 0;       // the character of a one-character delimiter or a brace
    std::string text;  // word (lower case), number digits or string contents
    std::int32_t number = 0;
    std::size_t start = 0;  // where the token begins in the text

    bool is(char c) const {
        return (type == TokenType::Delimiter || type == TokenType::Block) && op == Op::None &&
               ch == c;
    }
    bool is(Keyword k) const { return type == TokenType::Keyword && keyword == k; }
    bool is(Op o) const { return type == TokenType::Delimiter && op == o; }
};

inline constexpr std::size_t kMaxTokenChars = 79;

class ScriptTokenizer {
public:
    // Reports an error number at the tokenizer's position.
    using ErrorSink = std::function<void(int error)>;

    // text ends at its first zero byte or at its end, whichever comes first.
    ScriptTokenizer(std::string_view text, ErrorSink onError);

    Token next();
    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
    std::string_view text() const { return text_; }
    bool atEnd() const { return pos_ >= text_.size(); }
    // The character at the position (0 at the end) and one step on, for 'c' constants.
    char peekChar() const { return atEnd() ? '\0' : text_[pos_]; }
    void advanceChar() {
        if (!atEnd()) {
            ++pos_;
        }
    }

    static bool isDelimiterChar(char c);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    ErrorSink onError_;
};

}  // namespace nerim
