/*
 * Covers number classification, member lookup, comparison, writing and reading of JSON values.
 * dump starts dumpTo at depth 0, which recurses through items_ and members_ and appends to one
 * shared string. parse runs a Reader, a recursive descent parser whose functions share one
 * position, pos_, and one message, error_; a function that fails returns nullopt, its callers pass
 * that up, and document hands the message out. Integers travel through int_ in both directions, so
 * large ones come back exactly.
 */
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace nerim {

// Classifies the double once, so that the rest of the class can go by isInteger_: 3.0 gets int_ 3
// and prints as 3, while 2.5 leaves int_ at 0 and prints from double_.
Json::Json(double v) : type_(Type::Number), double_(v) {
    // The bound lies just under 2^63, about 9.223e18, because casting a double outside the int64
    // range is undefined. isfinite keeps NaN and infinity away from the cast.
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.2e18) {
        int_ = static_cast<std::int64_t>(v);
    } else {
        // isInteger_ starts as true in the class, so this branch has to clear it.
        isInteger_ = false;
    }
}

// Linear scan. The pointer leads into members_, so adding a member may invalidate it. A value that
// is no object has an empty members_ and gives nullptr.
const Json* Json::find(std::string_view key) const {
    for (const auto& [k, v] : members_) {
        if (k == key) {
            return &v;
        }
    }
    return nullptr;
}

// Makes the value an object whatever it was before, so even a lookup through it changes a null or
// a number; find looks without changing. The reference holds until another key is added, which may
// move the vector's elements.
Json& Json::operator[](std::string_view key) {
    type_ = Type::Object;
    for (auto& [k, v] : members_) {
        if (k == key) {
            return v;
        }
    }
    // The new member is null until the caller assigns through the reference.
    members_.emplace_back(std::string(key), Json());
    return members_.back().second;
}

bool Json::operator==(const Json& o) const {
    if (type_ != o.type_) {
        return false;
    }
    switch (type_) {
        case Type::Null:
            return true;
        case Type::Bool:
            return bool_ == o.bool_;
        case Type::Number:
            // Two integers compare by int_, since beyond 2^53 different integers can share one
            // double_. Json(5.0) equals Json(5), as the constructor classified both as integers.
            return isInteger_ == o.isInteger_ &&
                   (isInteger_ ? int_ == o.int_ : double_ == o.double_);
        case Type::String:
            return string_ == o.string_;
        case Type::Array:
            return items_ == o.items_;
        case Type::Object:
            // The vectors compare element by element, so the same members in another order make a
            // different object.
            return members_ == o.members_;
    }
    return false;
}

// The names bring their article, ready to be put into a sentence. They are string literals, so the
// returned view stays valid.
std::string_view jsonTypeName(Json::Type t) {
    switch (t) {
        case Json::Type::Null:
            return "null";
        case Json::Type::Bool:
            return "a boolean";
        case Json::Type::Number:
            return "a number";
        case Json::Type::String:
            return "a string";
        case Json::Type::Array:
            return "an array";
        case Json::Type::Object:
            return "an object";
    }
    return "?";
}

namespace {

void writeString(std::string& out, std::string_view s) {
    out += '"';
    for (const char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // char may be signed; without the cast the bytes of UTF-8 sequences would be
                // negative and be escaped as control characters.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Indent 2 at depth 3 gives a line break and six spaces. A negative indent writes nothing, which
// is what makes the compact form.
void newline(std::string& out, int indent, int depth) {
    if (indent >= 0) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent * depth), ' ');
    }
}

}  // namespace

// depth is the level of this value itself: its children are indented at depth + 1, and the closing
// bracket goes back to depth.
void Json::dumpTo(std::string& out, int indent, int depth) const {
    switch (type_) {
        case Type::Null:
            out += "null";
            return;
        case Type::Bool:
            out += bool_ ? "true" : "false";
            return;
        case Type::Number: {
            // Room enough: an int64 takes at most 20 characters and %.17g at most 24.
            char buf[32];
            if (isInteger_) {
                // to_chars writes no closing NUL, so the length has to come from r.ptr.
                const auto r = std::to_chars(buf, buf + sizeof buf, int_);
                out.append(buf, r.ptr);
            } else {
                // Seventeen significant digits let a double read back as the same value; the price
                // is that 0.1 shows as 0.10000000000000001.
                std::snprintf(buf, sizeof buf, "%.17g", double_);
                out += buf;
            }
            return;
        }
        case Type::String:
            writeString(out, string_);
            return;
        case Type::Array: {
            // Arrays of scalars stay on one line: masks and short lists read better so.
            bool flat = true;
            // An empty array stays flat and comes out as [].
            for (const Json& v : items_) {
                flat = flat && !v.isArray() && !v.isObject();
            }
            out += '[';
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (i > 0) {
                    // A flat array separates by a space, [1, 2, 3]. Otherwise a line break follows
                    // the comma, and a space would be left hanging at the end of the line.
                    out += flat && indent >= 0 ? ", " : ",";
                }
                if (!flat) {
                    newline(out, indent, depth + 1);
                }
                items_[i].dumpTo(out, indent, depth + 1);
            }
            if (!flat && !items_.empty()) {
                newline(out, indent, depth);
            }
            out += ']';
            return;
        }
        case Type::Object:
            out += '{';
            for (std::size_t i = 0; i < members_.size(); ++i) {
                if (i > 0) {
                    out += ',';
                }
                newline(out, indent, depth + 1);
                writeString(out, members_[i].first);
                out += indent >= 0 ? ": " : ":";
                members_[i].second.dumpTo(out, indent, depth + 1);
            }
            // Without this test an empty object would be split over two lines instead of being
            // written as {}.
            if (!members_.empty()) {
                newline(out, indent, depth);
            }
            out += '}';
            return;
    }
}

std::string Json::dump(int indent) const {
    std::string out;
    dumpTo(out, indent, 0);
    return out;
}

namespace {

// Reads one text. The functions for objects, arrays, strings and numbers start with pos_ on the
// first byte of their construct and on success leave it just past the last.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<Json> document(std::string* error) {
        auto v = value(0);
        if (v) {
            skipSpace();
            // Space may follow the value, but nothing else: "1 2" is refused here, as is "truex",
            // where literal stops after the word.
            if (pos_ != text_.size()) {
                fail("unexpected text after the JSON value");
                v.reset();
            }
        }
        // error is left untouched on success and may be null.
        if (!v && error) {
            *error = error_;
        }
        return v;
    }

private:
    // value, object and array call each other for each level of nesting, so this bounds the stack
    // a text can use.
    static constexpr int kMaxDepth = 200;

    // The first message stays: it is the one closest to the cause, and later calls must not
    // replace it.
    void fail(std::string_view what) {
        if (!error_.empty()) {
            return;
        }
        std::size_t line = 1, col = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        error_ = "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " +
                 std::string(what);
    }

    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // Moves pos_ only on a match. When fewer bytes are left than word has, substr is shorter and
    // the comparison fails.
    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    // Chooses by the first byte after spaces. Strings, objects and arrays are recognised by their
    // opening character, the three words by comparison, numbers by a minus or a digit.
    std::optional<Json> value(int depth) {
        // The outermost value has depth 0, so depth 200 is still read and 201 refused.
        if (depth > kMaxDepth) {
            fail("nesting too deep");
            return std::nullopt;
        }
        skipSpace();
        if (pos_ >= text_.size()) {
            fail("unexpected end of text");
            return std::nullopt;
        }
        const char c = text_[pos_];
        if (c == '{') {
            return object(depth);
        }
        if (c == '[') {
            return array(depth);
        }
        if (c == '"') {
            auto s = string();
            if (!s) {
                return std::nullopt;
            }
            return Json(std::move(*s));
        }
        if (literal("true")) {
            return Json(true);
        }
        if (literal("false")) {
            return Json(false);
        }
        if (literal("null")) {
            return Json(nullptr);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            return number();
        }
        fail(std::string("unexpected character '") + c + "'");
        return std::nullopt;
    }

    std::optional<Json> object(int depth) {
        ++pos_;
        Json obj = Json::object();
        skipSpace();
        // The empty object is settled before the loop, because the loop demands a name. For the
        // same reason a comma before the closing brace, as in {"a":1,}, is refused.
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return obj;
        }
        while (true) {
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '"') {
                fail("expected a member name in quotes");
                return std::nullopt;
            }
            auto key = string();
            if (!key) {
                return std::nullopt;
            }
            // Tested before the value is read, so the reported position lies right after the
            // second name. operator[] below would otherwise overwrite the first value silently.
            if (obj.find(*key)) {
                fail("member \"" + *key + "\" appears twice");
                return std::nullopt;
            }
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != ':') {
                fail("expected ':'");
                return std::nullopt;
            }
            ++pos_;
            auto v = value(depth + 1);
            if (!v) {
                return std::nullopt;
            }
            obj[*key] = std::move(*v);
            skipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return obj;
            }
            fail("expected ',' or '}'");
            return std::nullopt;
        }
    }

    // Works as object does; after a comma value must find something, so [1,] fails at the bracket.
    std::optional<Json> array(int depth) {
        ++pos_;
        Json arr = Json::array();
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return arr;
        }
        while (true) {
            auto v = value(depth + 1);
            if (!v) {
                return std::nullopt;
            }
            arr.push(std::move(*v));
            skipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return arr;
            }
            fail("expected ',' or ']'");
            return std::nullopt;
        }
    }

    // Encodes a code point in one to four bytes: U+20AC takes the three-byte branch and gives E2
    // 82 AC. Surrogates must be sorted out beforehand, as string does.
    static void appendUtf8(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::optional<char32_t> hex4() {
        if (pos_ + 4 > text_.size()) {
            fail("incomplete \\u escape");
            return std::nullopt;
        }
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<char32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<char32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<char32_t>(c - 'A' + 10);
            } else {
                fail("bad \\u escape");
                return std::nullopt;
            }
        }
        return v;
    }

    std::optional<std::string> string() {
        ++pos_;
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character inside a string");
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last byte leaves the loop and ends as an unterminated string.
            if (pos_ >= text_.size()) {
                break;
            }
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto cp = hex4();
                    if (!cp) {
                        return std::nullopt;
                    }
                    // Characters beyond U+FFFF come as two escapes, a high and a low surrogate:
                    // D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    if (*cp >= 0xD800 && *cp < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
                        pos_ += 2;
                        auto low = hex4();
                        if (!low) {
                            return std::nullopt;
                        }
                        if (*low < 0xDC00 || *low > 0xDFFF) {
                            fail("bad surrogate pair");
                            return std::nullopt;
                        }
                        *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (*cp >= 0xD800 && *cp <= 0xDFFF) {
                        fail("lone surrogate in \\u escape");
                        return std::nullopt;
                    }
                    appendUtf8(out, *cp);
                    break;
                }
                default:
                    fail(std::string("unknown escape '\\") + e + "'");
                    return std::nullopt;
            }
        }
        fail("unterminated string");
        return std::nullopt;
    }

    // Checks the JSON grammar by hand before converting, because strtod alone would also take
    // forms such as "1." or hexadecimal.
    std::optional<Json> number() {
        const std::size_t start = pos_;
        if (text_[pos_] == '-') {
            ++pos_;
        }
        // Passes over a run of digits and returns its length, so that 0 tells the callers a
        // required digit is missing.
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
                ++pos_;
            }
            return pos_ - from;
        };
        const std::size_t intStart = pos_;
        // "0" and "0.5" pass, "01" does not. The count is tested first, so text_[intStart] is read
        // only when a digit is there.
        if (digits() == 0 || (text_[intStart] == '0' && pos_ - intStart > 1)) {
            fail("malformed number");
            return std::nullopt;
        }
        bool integral = true;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            integral = false;
            if (digits() == 0) {
                fail("malformed number");
                return std::nullopt;
            }
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            integral = false;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
                ++pos_;
            }
            if (digits() == 0) {
                fail("malformed number");
                return std::nullopt;
            }
        }
        const std::string_view s = text_.substr(start, pos_ - start);
        if (integral) {
            std::int64_t v = 0;
            // An integer beyond 64 bits fails here and goes on as a double: 9223372036854775808 is
            // kept that way, without isInteger_.
            const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            if (r.ec == std::errc()) {
                return Json(v);
            }
        }
        // strtod needs a closing NUL, which a view into the text does not have, hence the copy.
        // 5.0 and 1e3 also come this way and become integers in the Json constructor.
        const double v = std::strtod(std::string(s).c_str(), nullptr);
        if (!std::isfinite(v)) {
            // JSON has no infinity: a number this large could not be written back.
            fail("number out of range");
            return std::nullopt;
        }
        return Json(v);
    }

    // A view: the caller's text must outlive the Reader.
    std::string_view text_;
    std::size_t pos_ = 0;
    // Empty as long as nothing has failed; fail relies on that.
    std::string error_;
};

}  // namespace

// The Reader lives for this call only, and the returned value owns its strings, so text may go
// afterwards.
std::optional<Json> Json::parse(std::string_view text, std::string* error) {
    return Reader(text).document(error);
}

}  // namespace nerim
