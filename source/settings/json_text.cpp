#include "json_text.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_set>
#include <vector>

namespace nerim {
namespace {

// Line and column of the byte the parser read last.
class TextPosition {
public:
    void pass(char c) {
        if (afterNewline_) {
            ++line_;
            column_ = 0;
        }
        // Continuation bytes belong to the character their lead byte began; a stray one
        // counts as a character of its own.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80 && continuations_ > 0) {
            --continuations_;
        } else {
            ++column_;
            continuations_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        }
        afterNewline_ = c == '\n';
    }

    std::string describe() const {
        return "line " + std::to_string(line_) + ", column " +
               std::to_string(std::max<std::size_t>(column_, 1));
    }

private:
    std::size_t line_ = 1;
    std::size_t column_ = 0;
    int continuations_ = 0;
    bool afterNewline_ = false;
};

// Hands the text to the parser, counting each byte as the parser moves past it: the
// parser's callback and its errors carry no position of their own we could rely on.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, TextPosition* position) : at_(at), position_(position) {}

    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        position_->pass(*at_);
        ++at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    TextPosition* position_;
};

// A fault the parser itself accepts, found by the callback.
struct Refusal {
    std::string what;
};

// Duplicate members, depth and object size, checked as the parser reports each event.
class Guard {
public:
    bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                if (depth >= kMaxJsonDepth) {
                    throw Refusal{"nested deeper than " + std::to_string(kMaxJsonDepth) +
                                  " levels"};
                }
                if (event == Json::parse_event_t::object_start) {
                    keys_.emplace_back();
                }
                break;
            case Json::parse_event_t::key: {
                auto& seen = keys_.back();
                if (seen.size() >= kMaxJsonMembers) {
                    throw Refusal{"an object of more than " + std::to_string(kMaxJsonMembers) +
                                  " members"};
                }
                if (!seen.insert(parsed.get_ref<const std::string&>()).second) {
                    throw Refusal{"member " + parsed.dump() + " appears twice"};
                }
                break;
            }
            case Json::parse_event_t::object_end:
                keys_.pop_back();
                break;
            default:
                break;
        }
        return true;
    }

private:
    // The member names of each object being read, innermost last.
    std::vector<std::unordered_set<std::string>> keys_;
};

// The library's message without its "[json.exception...]" tag and its own position.
std::string faultText(const nlohmann::json::exception& e) {
    std::string_view what = e.what();
    if (const auto tag = what.find("] "); what.starts_with('[') && tag != what.npos) {
        what.remove_prefix(tag + 2);
    }
    if (const auto colon = what.find(": "); what.starts_with("parse error") && colon != what.npos) {
        what.remove_prefix(colon + 2);
    }
    return std::string(what);
}

void write(std::string& out, const Json& value, std::size_t depth) {
    const auto newline = [&out](std::size_t level) {
        out += '\n';
        out.append(2 * level, ' ');
    };
    if (value.is_object() && !value.empty()) {
        out += '{';
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += it == value.begin() ? "" : ",";
            newline(depth + 1);
            out += Json(it.key()).dump();
            out += ": ";
            write(out, it.value(), depth + 1);
        }
        newline(depth);
        out += '}';
    } else if (value.is_array() && !value.empty()) {
        // Arrays of scalars stay on one line: masks and short lists read better so.
        const bool flat = std::none_of(value.begin(), value.end(),
                                       [](const Json& item) { return item.is_structured(); });
        out += '[';
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += it == value.begin() ? "" : flat ? ", " : ",";
            if (!flat) {
                newline(depth + 1);
            }
            write(out, *it, depth + 1);
        }
        if (!flat) {
            newline(depth);
        }
        out += ']';
    } else {
        out += value.dump();
    }
}

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::string* error) {
    const auto fail = [error](const std::string& what) -> std::optional<Json> {
        if (error) {
            *error = what;
        }
        return std::nullopt;
    };
    if (text.size() > kMaxJsonTextBytes) {
        return fail("the text has " + std::to_string(text.size()) + " bytes, more than the " +
                    std::to_string(kMaxJsonTextBytes) + " a settings document may have");
    }
    TextPosition position;
    try {
        return Json::parse(CountingIterator(text.data(), &position),
                           CountingIterator(text.data() + text.size(), &position), Guard());
    } catch (const Refusal& r) {
        return fail(position.describe() + ": " + r.what);
    } catch (const nlohmann::json::exception& e) {
        return fail(position.describe() + ": " + faultText(e));
    }
}

std::string writeJson(const Json& value) {
    std::string out;
    write(out, value, 0);
    return out;
}

std::optional<std::int64_t> jsonInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Below 2^63 in magnitude, so that the conversion is exact.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 0x1p63) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

const Json* jsonMember(const Json& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

}  // namespace nerim
