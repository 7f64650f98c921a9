/*
 * Cuts, checks, encodes and decodes the texts kept in fixed-width record fields. The UTF-8
 * functions step through a text with charBytes, which reports at least one byte even for malformed
 * input, so their loops always advance and stay inside the text. Writing a field encodes and cuts
 * first, then clears the field and copies the bytes in.
 */
#include "field_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/cp1250.h"

namespace nerim {
namespace {

// Length of the UTF-8 sequence that starts with lead, 0 for a byte that cannot start one.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // The high bits of the lead byte give the length: 0xC4 >> 5 is 6, so it starts a two-byte
    // sequence. Continuation bytes (0x80..0xBF) match none of the tests and end at 0.
    if ((lead >> 5) == 0x6) {
        return 2;
    }
    if ((lead >> 4) == 0xE) {
        return 3;
    }
    if ((lead >> 3) == 0x1E) {
        return 4;
    }
    return 0;
}

// Bytes of the character at i; a stray byte counts as one character.
std::size_t charBytes(std::string_view s, std::size_t i) {
    const std::size_t n = sequenceLength(static_cast<unsigned char>(s[i]));
    // A sequence broken off by the end of the text also counts as a single stray byte, which keeps
    // the loop below from reading past the end. The caller must pass an i inside the text.
    if (n == 0 || i + n > s.size()) {
        return 1;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return n;
}

}  // namespace

// The result is a view into the argument, so the argument's storage must outlive it.
std::string_view cutUtf8Chars(std::string_view utf8, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t c = 0; c < n && i < utf8.size(); ++c) {
        i += charBytes(utf8, i);
    }
    return utf8.substr(0, i);
}

std::string_view cutUtf8Bytes(std::string_view utf8, std::size_t n) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t len = charBytes(utf8, i);
        // A character that would cross the limit is left out whole: "aą" takes 3 bytes, so with n
        // = 2 only "a" remains.
        if (i + len > n) {
            break;
        }
        i += len;
    }
    return utf8.substr(0, i);
}

std::size_t utf8Length(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); i += charBytes(utf8, i)) {
        ++count;
    }
    return count;
}

bool isValidUtf8(std::string_view text) {
    // The smallest code point that needs 1, 2, 3 or 4 bytes; a smaller value in a sequence of that
    // length is overlong.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = sequenceLength(lead);
        if (n == 0 || charBytes(text, i) != n) {
            return false;
        }
        // Strips the length bits from the lead byte. For n = 2 the mask is 0xFF >> 3 = 0x1F, so
        // the bytes C4 85 give 4, then (4 << 6) | 5 = 0x105, the letter ą.
        char32_t cp = lead & (n == 1 ? 0x7Fu : 0xFFu >> (n + 1));
        for (std::size_t k = 1; k < n; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF: no reader takes them.
        if (cp < kSmallest[n - 1] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string encodeFieldText(std::string_view utf8, TextEncoding enc, std::size_t maxBytes) {
    if (enc == TextEncoding::Utf8) {
        return std::string(cutUtf8Bytes(utf8, maxBytes));
    }
    std::string bytes = utf8ToCp1250(utf8);
    // CP1250 has one byte per character, so cutting by bytes cannot split one here.
    bytes.resize(std::min(bytes.size(), maxBytes));
    return bytes;
}

std::string readFieldText(std::span<const char> field, TextEncoding enc) {
    const std::string_view raw = fieldText(std::string_view(field.data(), field.size()));
    return enc == TextEncoding::Utf8 ? std::string(raw) : cp1250ToUtf8(raw);
}

void writeFieldText(std::span<char> field, std::string_view utf8, TextEncoding enc,
                    std::size_t maxBytes) {
    // Limiting to the field's size keeps the memcpy below inside the field. The bytes are in a
    // string of their own before the field is cleared, so utf8 may even be a view of the field
    // itself.
    const std::string bytes = encodeFieldText(utf8, enc, std::min(maxBytes, field.size()));
    // Without the fill, the tail of a longer old text would remain behind a shorter new one.
    std::fill(field.begin(), field.end(), '\0');
    std::memcpy(field.data(), bytes.data(), bytes.size());
}

std::string replacePolishLetters(std::string_view utf8) {
    struct Pair {
        std::string_view from;
        char to;
    };
    static constexpr std::array<Pair, 18> kPairs = {{
        {"ą", 'a'},
        {"ć", 'c'},
        {"ę", 'e'},
        {"ś", 's'},
        {"ó", 'o'},
        {"ń", 'n'},
        {"ł", 'l'},
        {"ź", 'z'},
        {"ż", 'z'},
        {"Ą", 'A'},
        {"Ć", 'C'},
        {"Ę", 'E'},
        {"Ó", 'O'},
        {"Ń", 'N'},
        {"Ł", 'L'},
        {"Ż", 'Z'},
        {"Ź", 'Z'},
        {"Ś", 'S'},
    }};
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // Comparing whole characters keeps a match from starting in the middle of one. Each
        // replacement turns one character into one, so the length in characters stays the same
        // while the byte count can shrink; stray bytes are copied through.
        const std::size_t len = charBytes(utf8, i);
        const std::string_view ch = utf8.substr(i, len);
        const auto* hit =
            std::find_if(kPairs.begin(), kPairs.end(), [&](const Pair& p) { return p.from == ch; });
        if (hit != kPairs.end()) {
            out += hit->to;
        } else {
            out += ch;
        }
        i += len;
    }
    return out;
}

}  // namespace nerim
