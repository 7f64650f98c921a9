#include "number_list_text.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

namespace nerim {
namespace {

constexpr std::size_t kMaxLine = 54;
constexpr std::size_t kNameKept = 30;
constexpr std::size_t kPhoneKept = 16;
constexpr std::string_view kClosingLine = "1001,,,a\n";

std::string_view fieldOf(std::span<const std::uint8_t> entry, std::size_t at, std::size_t width) {
    const auto* p = reinterpret_cast<const char*>(entry.data() + at);
    return std::string_view(p, std::find(p, p + width, '\0') - p);
}

void putField(std::span<std::uint8_t> entry, std::size_t at, std::size_t width,
              std::string_view text, std::size_t kept) {
    std::fill_n(entry.begin() + static_cast<std::ptrdiff_t>(at), width, 0);
    const std::size_t n = std::min({text.size(), kept, width - 1});
    std::copy_n(text.begin(), n, entry.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::vector<std::vector<std::uint8_t>> numberListMessages(std::span<const std::uint8_t> entries,
                                                          std::size_t count) {
    count = std::min({count, kNumberEntryCount, entries.size() / kNumberEntrySize});
    std::vector<std::vector<std::uint8_t>> messages;
    std::string collected;
    for (std::size_t i = 0; i < count; ++i) {
        const auto e = entries.subspan(i * kNumberEntrySize, kNumberEntrySize);
        // A group byte of 0 would end the text early at the module.
        const std::uint8_t g = e[kNumberGroupOffset];
        const char group = g >= 'a' && g <= 'h' ? static_cast<char>(g) : 'a';
        collected += std::to_string(i + 1) + ',' +
                     std::string(fieldOf(e, kNumberNameOffset, kNumberNameField)) + ',' +
                     std::string(fieldOf(e, kNumberPhoneOffset, kNumberPhoneField)) + ',' + group +
                     '\n';
        if (collected.size() > kNumberChunkThreshold) {
            messages.emplace_back(collected.begin(), collected.end());
            collected.clear();
        }
    }
    collected += kClosingLine;
    collected += '\0';
    messages.emplace_back(collected.begin(), collected.end());
    return messages;
}

std::size_t parseNumberListText(std::span<const std::uint8_t> text,
                                std::span<std::uint8_t> entries) {
    const auto* begin = reinterpret_cast<const char*>(text.data());
    std::string_view all(begin, std::find(begin, begin + text.size(), '\0') - begin);
    const std::size_t capacity = std::min(kNumberEntryCount, entries.size() / kNumberEntrySize);
    std::size_t lines = 0;
    while (!all.empty() && lines < capacity) {
        const std::size_t end = all.find('\n');
        const std::string_view line = all.substr(0, end);
        all = end == std::string_view::npos ? std::string_view{} : all.substr(end + 1);
        if (line.size() > kMaxLine) {
            break;
        }
        auto entry = entries.subspan(lines * kNumberEntrySize, kNumberEntrySize);
        ++lines;
        putField(entry, kNumberNameOffset, kNumberNameField, {}, 0);
        putField(entry, kNumberPhoneOffset, kNumberPhoneField, {}, 0);

        std::string_view fields[4];
        std::size_t found = 0;
        std::string_view rest = line;
        while (found < 4) {
            const std::size_t comma = rest.find(',');
            fields[found++] = rest.substr(0, comma);
            if (comma == std::string_view::npos) {
                break;
            }
            rest = rest.substr(comma + 1);
        }
        int number = 0;
        std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), number);
        if (found >= 2) {
            putField(entry, kNumberNameOffset, kNumberNameField, fields[1], kNameKept);
        }
        if (found >= 3) {
            putField(entry, kNumberPhoneOffset, kNumberPhoneField, fields[2], kPhoneKept);
        }
        if (found >= 4 && !fields[3].empty()) {
            entry[kNumberGroupOffset] = static_cast<std::uint8_t>(fields[3][0]);
        }
        if (found < 4 || number < 0) {
            break;
        }
    }
    return lines;
}

}  // namespace nerim
