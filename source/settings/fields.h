// Each section's fields described once: where a field lies, how wide it is, how to read
// it and which values it takes. The JSON export and import, the field-level diff, the
// range checks and the editors all read these descriptions.
//
// Describing a field is one line, e.g.
//     l.add(NERIM_MEMBER(InputRecord, delayTime)).range(1, 1000000);
//     l.u8("callAnswerTime", 14).range(0, 60);
//     l.flag("smsControl", 6, 2);
// and a section is registered with one line in configuration/section_layouts.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "field_text.h"
#include "le_types.h"
#include "sections.h"

namespace nerim {

enum class FieldKind : std::uint8_t {
    Unsigned,  // 1, 2 or 4 bytes, little-endian
    Signed,    // 1, 2 or 4 bytes, two's complement
    Flag,      // one bit of an unsigned integer; shown as true/false
    Bits,      // bitCount bits of an unsigned integer from bit `shift`
    Mask,      // every bit of an unsigned integer; shown as the list of set bits (1-based)
    Text,      // NUL-terminated text in CP1250 or UTF-8
    Raw,       // bytes shown as hex
};

struct Field {
    std::string name;
    std::uint32_t offset = 0;
    std::uint16_t width = 0;  // bytes
    FieldKind kind = FieldKind::Unsigned;
    std::uint8_t shift = 0;     // Flag, Bits
    std::uint8_t bitCount = 0;  // Flag, Bits
    TextEncoding encoding = TextEncoding::Cp1250;
    std::uint16_t maxChars = 0;  // Text: what is stored at most; 0 = the field's width
    // Text: what the edit field takes when that differs from what is stored (the store cuts).
    std::uint16_t typedChars = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> valueRange;
    // How an editor shows an integer: stored * scale + bias, in steps of `step` stored units
    // (a year kept from 1900, a temperature kept in half degrees).
    std::int64_t step = 1;
    std::int64_t bias = 0;
    double scale = 1.0;
    // Raw, 4 bytes: an IEEE single whose editor takes realRange with `decimals` decimals.
    std::optional<std::pair<double, double>> realRange;
    std::uint8_t decimals = 0;
    std::vector<std::string> items;  // Unsigned/Bits: value by index; Mask: bit names
    std::string unit;
    // A password or key: text output leaves its value out unless asked to include it.
    bool isSecret = false;

    Field& range(std::int64_t lo, std::int64_t hi) {
        valueRange = std::pair{lo, hi};
        return *this;
    }
    Field& list(std::initializer_list<std::string_view> names);
    Field& list(const std::vector<std::string>& names);
    Field& utf8() {
        encoding = TextEncoding::Utf8;
        return *this;
    }
    Field& chars(std::uint16_t n) {
        maxChars = n;
        return *this;
    }
    Field& typed(std::uint16_t n) {
        typedChars = n;
        return *this;
    }
    Field& stepping(std::int64_t n) {
        step = n;
        return *this;
    }
    Field& shown(double factor, std::int64_t shownOffset = 0) {
        scale = factor;
        bias = shownOffset;
        return *this;
    }
    Field& real(double lo, double hi, int places = 1) {
        realRange = std::pair{lo, hi};
        decimals = static_cast<std::uint8_t>(places);
        return *this;
    }
    Field& secret() {
        isSecret = true;
        return *this;
    }
    Field& in(std::string_view unitName) {
        unit = std::string(unitName);  // a move: GCC 12 warns falsely on assign
        return *this;
    }

    bool isInteger() const { return kind != FieldKind::Text && kind != FieldKind::Raw; }
    bool isReal() const { return kind == FieldKind::Raw && width == 4 && realRange.has_value(); }
    // The bits of the little-endian integer that the field owns.
    std::uint64_t bitMask() const;
};

// Where a record member lies, for the one-line form NERIM_MEMBER(Record, member).
struct MemberRef {
    std::string_view name;
    std::size_t offset;
    std::size_t width;
    FieldKind kind;
};

template <class T>
constexpr FieldKind kindOf() {
    if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, LeU16> ||
                  std::is_same_v<T, LeU32>) {
        return FieldKind::Unsigned;
    } else if constexpr (std::is_same_v<T, std::int8_t> || std::is_same_v<T, LeI16> ||
                         std::is_same_v<T, LeI32>) {
        return FieldKind::Signed;
    } else if constexpr (requires { typename T::value_type; }) {
        if constexpr (std::is_same_v<typename T::value_type, char>) {
            return FieldKind::Text;
        } else {
            return FieldKind::Raw;
        }
    } else {
        return FieldKind::Raw;  // a sub-record; described by record()
    }
}

#define NERIM_MEMBER(Record, member)                                                             \
    ::nerim::MemberRef {                                                                         \
#member, offsetof(Record, member), sizeof(Record::member),                               \
            ::nerim::kindOf < std::remove_cvref_t < decltype(std::declval <Record>().member)>>() \
    }

class Layout;

// A sub-record (count 0, shown as an object) or count elements stride bytes apart (an
// array; elements count from 1 in paths, as the pages number them).
struct Group {
    std::string name;
    std::uint32_t offset = 0;
    std::uint16_t count = 0;
    std::uint16_t stride = 0;
    std::shared_ptr<const Layout> element;
};

class Layout {
public:
    using Member = std::variant<Field, Group>;

    Field& u8(std::string_view name, std::uint32_t offset) {
        return integer(name, offset, 1, false);
    }
    Field& u16(std::string_view name, std::uint32_t offset) {
        return integer(name, offset, 2, false);
    }
    Field& u32(std::string_view name, std::uint32_t offset) {
        return integer(name, offset, 4, false);
    }
    Field& i8(std::string_view name, std::uint32_t offset) {
        return integer(name, offset, 1, true);
    }
    Field& i16(std::string_view name, std::uint32_t offset) {
        return integer(name, offset, 2, true);
    }
    Field& i32(std::string_view name, std::uint32_t offset) {
        return integer(name, offset, 4, true);
    }
    // Bit `bit` of the unsigned integer of `width` bytes at offset.
    Field& flag(std::string_view name, std::uint32_t offset, int bit, int width = 1);
    Field& bits(std::string_view name, std::uint32_t offset, int width, int shift, int count);
    Field& mask(std::string_view name, std::uint32_t offset, int width = 1);
    Field& text(std::string_view name, std::uint32_t offset, int width);  // CP1250; .utf8()
    Field& raw(std::string_view name, std::uint32_t offset, int width);

    Field& add(const MemberRef& m);
    Field& flag(const MemberRef& m, int bit, std::string_view name);
    Field& mask(const MemberRef& m);

    void record(std::string_view name, std::uint32_t offset, Layout element);
    void record(const MemberRef& m, Layout element) {
        record(m.name, static_cast<std::uint32_t>(m.offset), std::move(element));
    }
    void repeat(std::string_view name, std::uint32_t offset, int count, int stride, Layout element);

    const std::vector<Member>& members() const { return members_; }
    // Bytes from the start of the layout to the end of its last field.
    std::size_t extent() const;

private:
    Field& integer(std::string_view name, std::uint32_t offset, int width, bool isSigned);
    Field& push(Field f);

    std::vector<Member> members_;
};

// A field by its dotted name without element numbers ("inputs.onViolation.text"), or nullptr.
const Field* findField(const Layout& layout, std::string_view dottedName);

// Reading and writing one field in the bytes of the record (or element) it belongs to.
std::uint64_t readUnsigned(const Field& f, std::span<const std::uint8_t> record);
std::int64_t readSigned(const Field& f, std::span<const std::uint8_t> record);
// Integer value of an integer field: Signed sign-extended, Bits/Flag shifted down.
std::int64_t readInteger(const Field& f, std::span<const std::uint8_t> record);
// Writes v into the field's bits, leaving the other bits of its bytes as they are. Returns
// false when v does not fit the field.
bool writeInteger(const Field& f, std::span<std::uint8_t> record, std::int64_t v);
std::int64_t fieldMinimum(const Field& f);
std::int64_t fieldMaximum(const Field& f);

// Visits every field of the layout with its path ("inputs[3].onViolation.text") and the
// bytes of the record or element it belongs to.
using FieldVisitor = std::function<void(const std::string& path, const Field& f,
                                        std::span<const std::uint8_t> element)>;
void forEachField(const Layout& layout, std::span<const std::uint8_t> bytes,
                  const std::string& prefix, const FieldVisitor& visit);

// The value of a field as a short text: numbers, list items, "on"/"off", "1,3", text.
std::string fieldDisplay(const Field& f, std::span<const std::uint8_t> element);

// What the editor of a field takes, in its own units: an integer's range from valueRange or
// the integer's width, a text's characters, a float's range.
struct EditorLimits {
    double minimum = 0, maximum = 0, step = 1;  // shown units
    int decimals = 0;
    int chars = 0;  // texts: what the edit field takes
};
EditorLimits editorLimits(const Field& f);
double shownValue(const Field& f, std::int64_t stored);
// The stored integer of a shown value, rounded to the nearest.
std::int64_t storedValue(const Field& f, double shown);
// The single-precision float of a 4-byte Raw field.
float readReal(const Field& f, std::span<const std::uint8_t> element);

// What a field holds beyond its editor's limits, as "path: value is outside lo..hi"; empty
// when the editor would take it. A field whose bytes are all zero is within: a module keeps
// zeroes in every section it was never given, and new configurations start so.
std::string limitFault(const std::string& path, const Field& f,
                       std::span<const std::uint8_t> element);

// Fields whose stored value lies outside what the editors accept, one message each.
std::vector<std::string> outOfRangeFields(const Layout& layout, std::span<const std::uint8_t> bytes,
                                          const std::string& prefix);

// Layout faults (a field past the size, two fields on the same bit, a list with a name
// twice), one message each; empty for a sound layout.
std::vector<std::string> checkLayout(const Layout& layout, std::size_t size);

}  // namespace nerim
