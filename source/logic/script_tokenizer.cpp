/*
 * Turns script text into tokens on demand. Each call to next() skips blanks and comments from the
 * current position, picks the token kind from the first one or two characters, and leaves the
 * position just after what it took. That position is the only state that changes between calls, so
 * seeking back to a token's start reads the same token again and repeats any error it reported.
 * Errors go to the sink and do not stop the scan.
 */
#include "script_tokenizer.h"

#include <array>
#include <cctype>
#include <utility>

#include "script_errors.h"

namespace nerim {

namespace {

// Matched against words already lower-cased, so "While" and "WHILE" both find the entry "while";
// entries must stay in lower case.
constexpr std::array<std::pair<std::string_view, Keyword>, 9> kKeywords = {{
    {"if", Keyword::If},
    {"else", Keyword::Else},
    {"for", Keyword::For},
    {"do", Keyword::Do},
    {"while", Keyword::While},
    {"char", Keyword::Char},
    {"int", Keyword::Int},
    {"return", Keyword::Return},
    {"end", Keyword::End},
}};

bool isBlank(char c) {
    // CR and LF are skipped like blanks: blank lines and CR LF line ends carry no meaning.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool ScriptTokenizer::isDelimiterChar(char c) {
    static constexpr std::string_view kDelimiters = " !;,+-<>'/*%^=()|&~\t\r";
    return c == '\0' || kDelimiters.find(c) != std::string_view::npos;
}

// When there is no zero byte, find gives npos and substr keeps the whole text. Only a view is
// held, so the caller's text must outlive the tokenizer.
ScriptTokenizer::ScriptTokenizer(std::string_view text, ErrorSink onError)
    : text_(text.substr(0, text.find('\0'))), onError_(std::move(onError)) {}

Token ScriptTokenizer::next() {
    Token t;
    for (;;) {
        while (!atEnd() && isBlank(text_[pos_])) {
            ++pos_;
        }
        // Set again on each pass, so after a skipped comment it marks the token itself and not the
        // comment.
        t.start = pos_;
        if (atEnd()) {
            t.type = TokenType::End;
            return t;
        }
        const char c = text_[pos_];
        const char c2 = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        if (c == '{' || c == '}') {
            t.type = TokenType::Block;
            t.ch = c;
            t.text = std::string(1, c);
            ++pos_;
            return t;
        }
        if (c == '/' && c2 == '*') {
            const auto close = text_.find("*/", pos_ + 2);
            if (close == std::string_view::npos) {
                pos_ = text_.size();
                onError_(kErrSyntax);
                continue;
            }
            pos_ = close + 2;
            continue;
        }
        static constexpr std::array<std::pair<std::string_view, Op>, 6> kTwoChar = {{
            {"<=", Op::Le},
            {">=", Op::Ge},
            {"==", Op::Eq},
            {"!=", Op::Ne},
            {"&&", Op::AndAnd},
            {"||", Op::OrOr},
        }};
        // Longer operators come first: "<=" must become Le, not Lt followed by "=".
        for (const auto& [chars, op] : kTwoChar) {
            if (c == chars[0] && c2 == chars[1]) {
                t.type = TokenType::Delimiter;
                t.op = op;
                t.text = std::string(chars);
                pos_ += 2;
                return t;
            }
        }
        // Only op is set and ch stays 0, so these match is(Op::Lt) or is(Op::Gt), never is('<').
        if (c == '<' || c == '>') {
            t.type = TokenType::Delimiter;
            t.op = c == '<' ? Op::Lt : Op::Gt;
            t.text = std::string(1, c);
            ++pos_;
            return t;
        }
        if (std::string_view("+-*^/%=;(),'|&!~").find(c) != std::string_view::npos) {
            t.type = TokenType::Delimiter;
            t.ch = c;
            t.text = std::string(1, c);
            ++pos_;
            return t;
        }
        if (c == '"') {
            ++pos_;
            const std::size_t from = pos_;
            while (!atEnd() && text_[pos_] != '"' && text_[pos_] != '\r') {
                ++pos_;
            }
            t.type = TokenType::String;
            t.text = std::string(text_.substr(from, pos_ - from));
            if (!atEnd() && text_[pos_] == '"') {
                ++pos_;
            } else {
                onError_(kErrSyntax);
            }
            // An overlong string is reported but still returned in full.
            if (t.text.size() > kMaxTokenChars) {
                onError_(kErrRuntime);
            }
            return t;
        }
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        if (!digit && !letter) {
            // Stepping on before the report keeps the loop from meeting the same character
            // forever.
            ++pos_;  // starts no token: reported and skipped
            onError_(kErrSyntax);
            continue;
        }
        const std::size_t from = pos_;
        while (!atEnd() && !isDelimiterChar(text_[pos_])) {
            ++pos_;
        }
        t.text = std::string(text_.substr(from, pos_ - from));
        if (t.text.size() > kMaxTokenChars) {
            onError_(kErrRuntime);
        }
        if (digit) {
            t.type = TokenType::Number;
            // For example, 4294967295 becomes -1. The digit loop stops at the first non-digit, so
            // "12ab" is one token with the number 12.
            std::uint32_t v = 0;  // wraps like the 32-bit arithmetic of the language
            for (char d : t.text) {
                if (!std::isdigit(static_cast<unsigned char>(d))) {
                    break;
                }
                v = v * 10u + static_cast<std::uint32_t>(d - '0');
            }
            t.number = static_cast<std::int32_t>(v);
            return t;
        }
        for (char& ch : t.text) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        t.type = TokenType::Identifier;
        for (const auto& [word, kw] : kKeywords) {
            if (t.text == word) {
                t.type = TokenType::Keyword;
                t.keyword = kw;
            }
        }
        return t;
    }
}

}  // namespace nerim
