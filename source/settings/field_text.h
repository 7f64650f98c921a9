// Texts inside fixed record fields: CP1250 or UTF-8, NUL-terminated when shorter than the
// field, and the cutting rules of the editors (never half a character).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nerim {

enum class TextEncoding : std::uint8_t { Cp1250, Utf8 };

// The first n characters (code points) of a UTF-8 text.
std::string_view cutUtf8Chars(std::string_view utf8, std::size_t n);
// The longest prefix of at most n bytes that ends on a character boundary.
std::string_view cutUtf8Bytes(std::string_view utf8, std::size_t n);
std::size_t utf8Length(std::string_view utf8);
bool isValidUtf8(std::string_view text);

// The field's bytes for a UTF-8 text: converted to the encoding, at most maxBytes.
std::string encodeFieldText(std::string_view utf8, TextEncoding enc, std::size_t maxBytes);
// The field's text up to its NUL (or its whole width), as UTF-8.
std::string readFieldText(std::span<const char> field, TextEncoding enc);
// Writes at most min(maxBytes, field size) bytes of text, then zeros to the field's end
// (no NUL when the text fills the field).
void writeFieldText(std::span<char> field, std::string_view utf8, TextEncoding enc,
                    std::size_t maxBytes);
inline void writeFieldText(std::span<char> field, std::string_view utf8, TextEncoding enc) {
    writeFieldText(field, utf8, enc, field.size());
}

template <std::size_t N>
std::string getText(const std::array<char, N>& field, TextEncoding enc) {
    return readFieldText(std::span<const char>(field), enc);
}
template <std::size_t N>
void setText(std::array<char, N>& field, std::string_view utf8, TextEncoding enc,
             std::size_t maxBytes = N) {
    writeFieldText(std::span<char>(field), utf8, enc, maxBytes);
}

// ą→a, Ł→L and the other Polish letters to their base letters; everything else unchanged.
std::string replacePolishLetters(std::string_view utf8);

}  // namespace nerim
