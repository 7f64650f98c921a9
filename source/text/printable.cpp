/*
 * Walks the text once, passing printable ASCII and checked UTF-8 sequences through and escaping
 * the rest byte by byte.
 */
#include "printable.h"

#include <cstdint>

namespace nerim {
namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid; without this test the loop would
    // read past it.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        // C3 A9 starts with code 3 and becomes 3 * 64 + 0x29 = 0xE9.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by length: E0 80 80 decodes to 0, under the 0x800 that three bytes must
    // reach. C2 80 to C2 9F are well formed but stay below 0xA0, so they are refused as well.
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
        code < 0xA0) {
        return 0;
    }
    return length;
}

void appendEscaped(std::string& out, std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
}

}  // namespace

std::string printableText(std::string_view text, bool keepLines) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[at]);
        if ((b >= 0x20 && b < 0x7F) || (keepLines && (b == '\n' || b == '\t'))) {
            out += static_cast<char>(b);
            ++at;
        } else if (const std::size_t length = b >= 0x80 ? sequenceLength(text, at) : 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            // Just this byte is consumed, so a valid character right after a stray lead byte is
            // still found.
            appendEscaped(out, b);
            ++at;
        }
    }
    return out;
}

bool isPrintableText(std::string_view text) {
    return printableText(text) == text;
}

}  // namespace nerim
