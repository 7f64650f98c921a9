/*
 * Converts between number entries and the comma-separated text the module exchanges, and between
 * the stored service number and its fixed-size field. Writing numbers the entries from 1 and
 * splits the text into messages at line ends. Reading goes by line position instead, and stops
 * quietly at the first line it cannot accept.
 */
#include "number_list_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace nerim {
namespace {

constexpr std::size_t kMaxLine = 54;
constexpr std::string_view kClosingLine = "1001,,,a\n";

template <std::size_t N>
std::string_view textOf(const TextField<N>& field) {
    // A field without a NUL is taken at its full size.
    return std::string_view(field.data(),
                            std::find(field.begin(), field.end(), '\0') - field.begin());
}

// The field ends with at least one NUL; at most `kept` bytes of the text.
template <std::size_t N>
void putText(TextField<N>& field, std::string_view text, std::size_t kept) {
    field.fill('\0');
    std::copy_n(text.begin(), std::min({text.size(), kept, N - 1}), field.begin());
}

}  // namespace

std::vector<std::vector<std::uint8_t>> numberListMessages(std::span<const NumberListEntry> entries,
                                                          std::size_t count) {
    // The count is cut to what the list and the span can hold, so a larger one is not an error.
    count = std::min({count, kNumberListCapacity, entries.size()});
    std::vector<std::vector<std::uint8_t>> messages;
    std::string collected;
    for (std::size_t i = 0; i < count; ++i) {
        const NumberListEntry& e = entries[i];
        // A group byte of 0 would end the text early at the module.
        const char g = e.group[0];
        const char group = g >= 'a' && g <= 'h' ? g : 'a';
        collected += std::to_string(i + 1) + ',' + std::string(textOf(e.name)) + ',' +
                     std::string(textOf(e.phone)) + ',' + group + '\n';
        // Tested after a whole line is added, so a message passes 4000 bytes slightly and no line
        // is split between two.
        if (collected.size() > kNumberChunkThreshold) {
            messages.emplace_back(collected.begin(), collected.end());
            collected.clear();
        }
    }
    // Sent even for 0 entries, where the only message is these 9 bytes and the NUL.
    collected += kClosingLine;
    collected += '\0';
    messages.emplace_back(collected.begin(), collected.end());
    return messages;
}

// Entries are filled by position: "7,Anna,123,b" on the first line goes to entry 0, and its 7 is
// only checked for being negative. The closing line gets no special treatment; if there is room it
// takes an entry and is counted.
std::size_t parseNumberListText(std::span<const std::uint8_t> text,
                                std::span<NumberListEntry> entries) {
    const auto* begin = reinterpret_cast<const char*>(text.data());
    std::string_view all(begin, std::find(begin, begin + text.size(), '\0') - begin);
    const std::size_t capacity = std::min(kNumberListCapacity, entries.size());
    std::size_t lines = 0;
    while (!all.empty() && lines < capacity) {
        const std::size_t end = all.find('\n');
        const std::string_view line = all.substr(0, end);
        all = end == std::string_view::npos ? std::string_view{} : all.substr(end + 1);
        // An overlong line ends parsing before it is counted, so its entry keeps its contents.
        if (line.size() > kMaxLine) {
            break;
        }
        NumberListEntry& entry = entries[lines];
        ++lines;
        // Name and phone are emptied first, so a line lacking them leaves no old text; the group
        // is kept unless the line brings one.
        putText(entry.name, {}, 0);
        putText(entry.phone, {}, 0);

        std::string_view fields[4];
        std::size_t found = 0;
        std::string_view rest = line;
        // Takes at most four fields; in "1,Anna,123,b,x" the fourth is "b" and the rest is
        // ignored.
        while (found < 4) {
            const std::size_t comma = rest.find(',');
            fields[found++] = rest.substr(0, comma);
            if (comma == std::string_view::npos) {
                break;
            }
            rest = rest.substr(comma + 1);
        }
        int number = 0;
        // Text that is not a number leaves 0, which passes the check below.
        std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), number);
        if (found >= 2) {
            putText(entry.name, fields[1], kNumberNameChars);
        }
        if (found >= 3) {
            putText(entry.phone, fields[2], kNumberPhoneChars);
        }
        if (found >= 4 && !fields[3].empty()) {
            entry.group[0] = fields[3][0];
        }
        // An incomplete line still counts and keeps the fields it had, but nothing after it is
        // read.
        if (found < 4 || number < 0) {
            break;
        }
    }
    return lines;
}

std::array<std::uint8_t, kServiceNumberField> serviceNumberField(const SettingsStore& store) {
    const std::string bytes =
        encodeFieldText(serviceNumber(store), TextEncoding::Cp1250, kServiceNumberField);
    std::array<std::uint8_t, kServiceNumberField> field{};
    // The copy relies on the encoded text being no longer than the field; the zeroed array
    // supplies the padding.
    std::memcpy(field.data(), bytes.data(), bytes.size());
    return field;
}

void setServiceNumberField(SettingsStore& store,
                           std::span<const std::uint8_t, kServiceNumberField> field) {
    const std::span<const char> text(reinterpret_cast<const char*>(field.data()), field.size());
    setServiceNumber(store, readFieldText(text, TextEncoding::Cp1250));
}

}  // namespace nerim
