// JSON text of the settings export: the document is nlohmann's ordered value; the reader
// names the line and column of a fault and refuses what the format cannot mean (a member
// given twice), the writer keeps the export's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nerim {

using Json = nlohmann::ordered_json;

// What the reader takes. An export is under half a megabyte, a few levels deep, and its
// largest object (the unused bytes of the number list) has some thousands of members; the
// bounds keep a hostile text from taking the memory or, through the ordered object's linear
// lookup, the time.
inline constexpr std::size_t kMaxJsonTextBytes = std::size_t{4} << 20;
inline constexpr int kMaxJsonDepth = 200;
inline constexpr std::size_t kMaxJsonMembers = 8192;

// A whole document; a UTF-8 byte order mark before it is passed over. On failure: nullopt,
// and in error "line L, column C: what", columns counted in characters.
std::optional<Json> parseJson(std::string_view text, std::string* error);

// Two-space indentation; arrays of scalars stay on one line. A string that is not UTF-8
// throws nlohmann::json::type_error, or with error_handler_t::replace shows U+FFFD for each
// bad sequence: what is written is always valid JSON.
std::string writeJson(const Json& value,
                      Json::error_handler_t badText = Json::error_handler_t::strict);

// A whole number that fits in 64 signed bits; 5.0 or 1e3, as a hand edit may write them,
// count as well.
std::optional<std::int64_t> jsonInteger(const Json& value);

// The member of an object; nullptr when there is none or value is no object.
const Json* jsonMember(const Json& value, std::string_view key);

}  // namespace nerim
