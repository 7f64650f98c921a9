/*
 * Builds descriptions of packed little-endian records and reads, writes, prints and checks bytes
 * through them. A Layout gathers Field and Group entries, and a Group holds the Layout of its own
 * element, so the functions that go through a whole layout call themselves for each sub-record.
 * Offsets count from the start of the enclosing element: forEachField narrows the bytes before it
 * calls the visitor, and the read functions add only the field's own offset. The byte readers do
 * no bounds check, so checkLayout should find no fault for a layout and its section size before
 * the layout is used on that many bytes.
 */
#include "fields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <set>

namespace nerim {

// Replaces any earlier choices instead of adding to them. Position carries the meaning: a value,
// or a bit number for a mask, is looked up as an index into items.
Field& Field::list(std::initializer_list<std::string_view> names) {
    items.clear();
    items.reserve(names.size());
    for (const std::string_view n : names) {
        items.emplace_back(n);
    }
    return *this;
}

Field& Field::list(const std::vector<std::string>& names) {
    items = names;
    return *this;
}

std::uint64_t Field::bitMask() const {
    // Shifting a 64-bit value by 64 is undefined, so full widths get their mask without a shift;
    // the same holds for bitCount below.
    const std::uint64_t all = width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
    if (kind == FieldKind::Flag || kind == FieldKind::Bits) {
        // Three bits from bit 4 in one byte give (8 - 1) << 4 = 0x70.
        return ((bitCount >= 64 ? ~0ull : (1ull << bitCount) - 1) << shift) & all;
    }
    return all;
}

Field& Layout::push(Field f) {
    members_.emplace_back(std::move(f));
    // The reference points into members_, and the next entry added may reallocate that vector.
    // Finish the chained calls such as .range() in the same statement and don't keep the
    // reference.
    return std::get<Field>(members_.back());
}

// The other field builders come through here and then change the kind, so name, offset and width
// are set in one place.
Field& Layout::integer(std::string_view name, std::uint32_t offset, int width, bool isSigned) {
    Field f;
    f.name = name;
    f.offset = offset;
    f.width = static_cast<std::uint16_t>(width);
    f.kind = isSigned ? FieldKind::Signed : FieldKind::Unsigned;
    return push(std::move(f));
}

// The argument order differs from bits(): here the bit comes before the width, there the width
// comes first.
Field& Layout::flag(std::string_view name, std::uint32_t offset, int bit, int width) {
    return bits(name, offset, width, bit, 1);
}

Field& Layout::bits(std::string_view name, std::uint32_t offset, int width, int shift, int count) {
    Field& f = integer(name, offset, width, false);
    // A single bit becomes a Flag even when bits() is called directly, so it is displayed as "on"
    // or "off" and not as a number.
    f.kind = count == 1 ? FieldKind::Flag : FieldKind::Bits;
    f.shift = static_cast<std::uint8_t>(shift);
    f.bitCount = static_cast<std::uint8_t>(count);
    return f;
}

// bitCount stays 0 because bitMask() gives a Mask all bits of its width.
Field& Layout::mask(std::string_view name, std::uint32_t offset, int width) {
    Field& f = integer(name, offset, width, false);
    f.kind = FieldKind::Mask;
    return f;
}

Field& Layout::text(std::string_view name, std::uint32_t offset, int width) {
    Field& f = integer(name, offset, width, false);
    f.kind = FieldKind::Text;
    return f;
}

Field& Layout::raw(std::string_view name, std::uint32_t offset, int width) {
    Field& f = integer(name, offset, width, false);
    f.kind = FieldKind::Raw;
    return f;
}

Field& Layout::add(const MemberRef& m) {
    Field& f = integer(m.name, static_cast<std::uint32_t>(m.offset), static_cast<int>(m.width),
                       m.kind == FieldKind::Signed);
    // integer() knows only signed and unsigned, so the member's real kind, which may be Text or
    // Raw, is put in afterwards.
    f.kind = m.kind;
    return f;
}

// Takes its own name because several flags can share one member; the member supplies only offset
// and width.
Field& Layout::flag(const MemberRef& m, int bit, std::string_view name) {
    return flag(name, static_cast<std::uint32_t>(m.offset), bit, static_cast<int>(m.width));
}

Field& Layout::mask(const MemberRef& m) {
    return mask(m.name, static_cast<std::uint32_t>(m.offset), static_cast<int>(m.width));
}

void Layout::record(std::string_view name, std::uint32_t offset, Layout element) {
    // Count 0 marks a single sub-record, which gets no element number in paths. The element is
    // moved into a shared const Layout, so copies of the outer layout share it and it can't be
    // changed through them.
    members_.emplace_back(
        Group{std::string(name), offset, 0, 0, std::make_shared<const Layout>(std::move(element))});
}

// Count and stride are kept in 16 bits. A count of 0 would be taken for a single sub-record, so
// pass at least 1.
void Layout::repeat(std::string_view name, std::uint32_t offset, int count, int stride,
                    Layout element) {
    members_.emplace_back(Group{std::string(name), offset, static_cast<std::uint16_t>(count),
                                static_cast<std::uint16_t>(stride),
                                std::make_shared<const Layout>(std::move(element))});
}

// Measures to the end of the furthest field, not of the last one added, and leaves out undescribed
// bytes at the end. Eight users 73 bytes apart whose last field ends at byte 69 give 7 * 73 + 69 =
// 580.
std::size_t Layout::extent() const {
    std::size_t end = 0;
    for (const Member& m : members_) {
        if (const auto* f = std::get_if<Field>(&m)) {
            end = std::max<std::size_t>(end, f->offset + f->width);
        } else {
            const Group& g = std::get<Group>(m);
            // A single sub-record has count 0 but still takes up room once; without this, n - 1
            // would wrap around.
            const std::size_t n = std::max<std::size_t>(g.count, 1);
            end = std::max(end, g.offset + (n - 1) * g.stride + g.element->extent());
        }
    }
    return end;
}

const Field* findField(const Layout& layout, std::string_view dotted) {
    const auto dot = dotted.find('.');
    // Without a dot, substr takes the whole name, and only a Field can match; with a dot, only a
    // Group can. "inputs" alone therefore gives nullptr, while "inputs.name" searches the
    // element's layout for "name".
    const std::string_view head = dotted.substr(0, dot);
    for (const Layout::Member& m : layout.members()) {
        if (const auto* f = std::get_if<Field>(&m)) {
            if (dot == std::string_view::npos && f->name == head) {
                return f;
            }
        } else if (const auto* g = std::get_if<Group>(&m)) {
            if (dot != std::string_view::npos && g->name == head && g->element) {
                return findField(*g->element, dotted.substr(dot + 1));
            }
        }
    }
    return nullptr;
}

// Puts the value together byte by byte, lowest first, so the result doesn't depend on the host's
// byte order or on alignment. The record must reach at least to offset + width.
std::uint64_t readUnsigned(const Field& f, std::span<const std::uint8_t> record) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < f.width && i < 8; ++i) {
        v |= static_cast<std::uint64_t>(record[f.offset + i]) << (8 * i);
    }
    return v;
}

std::int64_t readSigned(const Field& f, std::span<const std::uint8_t> record) {
    const std::uint64_t v = readUnsigned(f, record);
    const unsigned bitsWide = 8u * f.width;
    // Copies the sign bit into the higher bits. One byte 0xFE reads as 254, its bit 7 is set, and
    // filling bits 8 to 63 gives -2. A 64-bit value needs no filling, and shifting by 64 would be
    // undefined.
    if (bitsWide < 64 && (v >> (bitsWide - 1)) != 0) {
        return static_cast<std::int64_t>(v | (~0ull << bitsWide));
    }
    return static_cast<std::int64_t>(v);
}

std::int64_t readInteger(const Field& f, std::span<const std::uint8_t> record) {
    switch (f.kind) {
        case FieldKind::Signed:
            return readSigned(f, record);
        case FieldKind::Flag:
        case FieldKind::Bits:
            // Masking first drops neighbouring fields in the same bytes: 0xAF with mask 0x70 and
            // shift 4 gives 0x20 >> 4 = 2.
            return static_cast<std::int64_t>((readUnsigned(f, record) & f.bitMask()) >> f.shift);
        default:
            return static_cast<std::int64_t>(readUnsigned(f, record));
    }
}

std::int64_t fieldMinimum(const Field& f) {
    if (f.kind == FieldKind::Signed) {
        // Two bytes give -(1 << 15) = -32768.
        return -(std::int64_t{1} << (8 * f.width - 1));
    }
    return 0;
}

std::int64_t fieldMaximum(const Field& f) {
    if (f.kind == FieldKind::Signed) {
        return (std::int64_t{1} << (8 * f.width - 1)) - 1;
    }
    // For Flag and Bits this is the largest value before shifting, so three bits give 7 wherever
    // they lie. Other unsigned kinds have shift 0 and give the maximum of their full width.
    return static_cast<std::int64_t>(f.bitMask() >> f.shift);
}

// Tests against what the bits can hold, not against valueRange, so a value outside the editor's
// range can still be written. On false the record is unchanged.
bool writeInteger(const Field& f, std::span<std::uint8_t> record, std::int64_t v) {
    if (v < fieldMinimum(f) || v > fieldMaximum(f)) {
        return false;
    }
    const std::uint64_t mask = f.bitMask();
    const std::uint64_t old = readUnsigned(f, record);
    const std::uint64_t bitsValue = (static_cast<std::uint64_t>(v) << f.shift) & mask;
    // Keeps the neighbours' bits: writing 2 to three bits at shift 4 of 0xFF gives 0x8F | 0x20 =
    // 0xAF.
    const std::uint64_t now = (old & ~mask) | bitsValue;
    for (std::size_t i = 0; i < f.width; ++i) {
        record[f.offset + i] = static_cast<std::uint8_t>(now >> (8 * i));
    }
    return true;
}

// Goes through the layout depth first, in the order the fields were described. The visitor gets
// bytes that start at the field's own element but run on to the end of the data, so the field's
// offset can be used as it is.
void forEachField(const Layout& layout, std::span<const std::uint8_t> bytes,
                  const std::string& prefix, const FieldVisitor& visit) {
    const std::string dot = prefix.empty() ? "" : prefix + ".";
    for (const Layout::Member& m : layout.members()) {
        if (const auto* f = std::get_if<Field>(&m)) {
            visit(dot + f->name, *f, bytes);
            continue;
        }
        const Group& g = std::get<Group>(m);
        if (g.count == 0) {
            forEachField(*g.element, bytes.subspan(g.offset), dot + g.name, visit);
            continue;
        }
        for (std::size_t i = 0; i < g.count; ++i) {
            // Paths count from 1 but offsets from 0: with a stride of 148, "inputs[3]" starts at 2
            // * 148 = 296.
            const std::size_t at = g.offset + i * g.stride;
            forEachField(*g.element, bytes.subspan(at),
                         dot + g.name + "[" + std::to_string(i + 1) + "]", visit);
        }
    }
}

namespace {

// Two lowercase digits for each byte, high half first and without separators, in stored order.
std::string hexOf(std::span<const std::uint8_t> b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t x : b) {
        out += kDigits[x >> 4];
        out += kDigits[x & 15];
    }
    return out;
}

}  // namespace

// Shows integers as stored, without scale and bias; shownValue() converts to the editor's units.
std::string fieldDisplay(const Field& f, std::span<const std::uint8_t> element) {
    switch (f.kind) {
        case FieldKind::Text: {
            const auto* p = reinterpret_cast<const char*>(element.data() + f.offset);
            return "\"" + readFieldText(std::span<const char>(p, f.width), f.encoding) + "\"";
        }
        case FieldKind::Raw:
            return hexOf(element.subspan(f.offset, f.width));
        case FieldKind::Flag:
            return readInteger(f, element) ? "on" : "off";
        case FieldKind::Mask: {
            const std::uint64_t v = readUnsigned(f, element);
            std::string out;
            for (unsigned bit = 0; bit < 8u * f.width; ++bit) {
                if ((v >> bit) & 1) {
                    out += out.empty() ? "" : ",";
                    // Unnamed bits are numbered from 1, so 0x05 without items gives "1,3". A mask
                    // with no bit set shows "-".
                    out += bit < f.items.size() ? f.items[bit] : std::to_string(bit + 1);
                }
            }
            return out.empty() ? "-" : out;
        }
        default: {
            const std::int64_t v = readInteger(f, element);
            std::string out = std::to_string(v);
            // A value without a matching item is shown as the bare number, so bad data stays
            // visible. With items "Info" and "24H", 1 becomes "1 (24H)" and 7 stays "7".
            if (v >= 0 && static_cast<std::size_t>(v) < f.items.size()) {
                out += " (" + f.items[static_cast<std::size_t>(v)] + ")";
            }
            return f.unit.empty() ? out : out + " " + f.unit;
        }
    }
}

EditorLimits editorLimits(const Field& f) {
    EditorLimits l;
    if (f.kind == FieldKind::Text) {
        // The first non-zero limit wins: what may be typed, then what is stored, then the field's
        // width.
        l.chars = f.typedChars ? f.typedChars : f.maxChars ? f.maxChars : f.width;
    } else if (f.isReal()) {
        l.minimum = f.realRange->first;
        l.maximum = f.realRange->second;
        l.decimals = f.decimals;
        // One unit of the last decimal shown: one decimal gives a step of 0.1.
        l.step = std::pow(10.0, -f.decimals);
    } else if (f.isInteger()) {
        // The stored limits go through shownValue(), so range() is given in stored units even when
        // the editor shows scaled ones.
        const std::int64_t lo = f.valueRange ? f.valueRange->first : fieldMinimum(f);
        const std::int64_t hi = f.valueRange ? f.valueRange->second : fieldMaximum(f);
        l.minimum = shownValue(f, lo);
        l.maximum = shownValue(f, hi);
        l.step = static_cast<double>(f.step) * f.scale;
        // Enough decimals for the scale: 0.5 shows one.
        for (double s = f.scale; l.decimals < 6 && std::abs(s - std::round(s)) > 1e-9; s *= 10) {
            // A scale of 0.25 goes through 2.5 to 25 and gets two decimals; one third does not
            // become whole and stops at six.
            ++l.decimals;
        }
    }
    return l;
}

// With scale 1 and bias 1900, a stored 95 is shown as 1995.
double shownValue(const Field& f, std::int64_t stored) {
    return static_cast<double>(stored) * f.scale + static_cast<double>(f.bias);
}

std::int64_t storedValue(const Field& f, double shown) {
    // Reverses shownValue(), so scale must not be 0: 21.5 at scale 0.5 gives 43. Halves round away
    // from zero. The result is not range checked; writeInteger() does that.
    return std::llround((shown - static_cast<double>(f.bias)) / f.scale);
}

float readReal(const Field& f, std::span<const std::uint8_t> element) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(readUnsigned(f, element)));
}

namespace {

std::string numberText(double v) {
    // Whole numbers are printed in full, since %g would turn 1000000 into 1e+06. The 1e15 bound
    // keeps the cast within 64 bits.
    if (v == std::round(v) && std::abs(v) < 1e15) {
        return std::to_string(static_cast<std::int64_t>(v));
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

}  // namespace

std::string limitFault(const std::string& path, const Field& f, std::span<const std::uint8_t> e) {
    if (f.kind == FieldKind::Text) {
        const auto* p = reinterpret_cast<const char*>(e.data() + f.offset);
        const std::string t = readFieldText(std::span<const char>(p, f.width), f.encoding);
        // Only maxChars counts here; with 0 the text is not checked, and typedChars plays no part.
        if (f.maxChars > 0 && utf8Length(t) > f.maxChars) {
            return path + ": \"" + t + "\" has more than " + std::to_string(f.maxChars) +
                   " characters";
        }
        return {};
    }
    if (f.isReal()) {
        // Tests the stored bits, so a float never set passes even when its range doesn't include
        // 0.
        if (readUnsigned(f, e) == 0) {
            return {};
        }
        const float v = readReal(f, e);
        // Written as a negation so that NaN, for which both comparisons are false, is reported
        // too.
        if (!(v >= f.realRange->first && v <= f.realRange->second)) {
            return path + ": " + (std::isnan(v) ? std::string("NaN") : numberText(v)) +
                   " is outside " + numberText(f.realRange->first) + ".." +
                   numberText(f.realRange->second);
        }
        return {};
    }
    if (!f.isInteger() || !f.valueRange) {
        return {};
    }
    const std::int64_t v = readInteger(f, e);
    // Zero passes even when the range starts above it, as with a delay of 1..1000000 that was
    // never set.
    if (v != 0 && (v < f.valueRange->first || v > f.valueRange->second)) {
        return path + ": " + std::to_string(v) + " is outside " +
               std::to_string(f.valueRange->first) + ".." + std::to_string(f.valueRange->second);
    }
    return {};
}

std::vector<std::string> outOfRangeFields(const Layout& layout, std::span<const std::uint8_t> bytes,
                                          const std::string& prefix) {
    std::vector<std::string> out;
    forEachField(layout, bytes, prefix,
                 [&](const std::string& path, const Field& f, std::span<const std::uint8_t> e) {
                     if (std::string fault = limitFault(path, f, e); !fault.empty()) {
                         out.push_back(std::move(fault));
                         return;
                     }
                     // Without an explicit range, the list sets the limit. Masks are left out
                     // because their items name bits, not values.
                     if (f.isInteger() && f.kind != FieldKind::Mask && f.kind != FieldKind::Flag &&
                         !f.valueRange && !f.items.empty()) {
                         const std::int64_t v = readInteger(f, e);
                         // The cast turns a negative value into a very large one, so a signed
                         // field holding -1 is reported by the same comparison.
                         if (static_cast<std::uint64_t>(v) >= f.items.size()) {
                             out.push_back(path + ": " + std::to_string(v) + " is not one of the " +
                                           std::to_string(f.items.size()) + " choices");
                         }
                     }
                 });
    return out;
}

namespace {

// used has one byte for each byte of the section, with a bit set once a field has claimed it. base
// turns offsets inside an element into offsets in the section.
void collectBits(const Layout& layout, std::size_t base, const std::string& prefix,
                 std::vector<std::pair<std::size_t, std::string>>& owners,
                 std::vector<std::uint8_t>& used, std::vector<std::string>& faults) {
    const std::string dot = prefix.empty() ? "" : prefix + ".";
    for (const Layout::Member& m : layout.members()) {
        if (const auto* f = std::get_if<Field>(&m)) {
            const std::string path = dot + f->name;
            const std::size_t start = base + f->offset;
            if (f->width == 0 || start + f->width > used.size()) {
                faults.push_back(path + " lies outside the section");
                // Going on would index past the end of used.
                continue;
            }
            if (f->isInteger() && f->width != 1 && f->width != 2 && f->width != 4) {
                faults.push_back(path + " has an integer width of " + std::to_string(f->width));
            }
            // A set drops repeats, so a smaller size means that a name occurs twice.
            std::set<std::string> names(f->items.begin(), f->items.end());
            if (names.size() != f->items.size()) {
                faults.push_back(path + " lists a name twice");
            }
            const std::uint64_t mask = f->isInteger() ? f->bitMask() : ~0ull;
            for (std::size_t i = 0; i < f->width; ++i) {
                // Compares bits and not whole bytes, so flags 0, 1 and 2 can share one byte. Text
                // and raw fields claim all eight bits of each byte.
                const auto bitsHere =
                    static_cast<std::uint8_t>(f->isInteger() ? (mask >> (8 * i)) & 0xFF : 0xFF);
                if (used[start + i] & bitsHere) {
                    faults.push_back(path + " overlaps another field at byte " +
                                     std::to_string(start + i));
                    // One message per field is enough; a long text would otherwise report each
                    // shared byte.
                    break;
                }
                used[start + i] |= bitsHere;
            }
            continue;
        }
        const Group& g = std::get<Group>(m);
        if (g.count == 0) {
            collectBits(*g.element, base + g.offset, dot + g.name, owners, used, faults);
            continue;
        }
        // Single sub-records are handled above because their stride of 0 would fail this test.
        if (g.stride < g.element->extent()) {
            faults.push_back(dot + g.name + " has elements wider than its stride");
        }
        for (std::size_t i = 0; i < g.count; ++i) {
            collectBits(*g.element, base + g.offset + i * g.stride,
                        dot + g.name + "[" + std::to_string(i + 1) + "]", owners, used, faults);
        }
    }
}

}  // namespace

// Each array element is checked at its real position, so a fault in the element's own description
// is reported once per element.
std::vector<std::string> checkLayout(const Layout& layout, std::size_t size) {
    std::vector<std::pair<std::size_t, std::string>> owners;
    std::vector<std::uint8_t> used(size, 0);
    std::vector<std::string> faults;
    collectBits(layout, 0, "", owners, used, faults);
    return faults;
}

}  // namespace nerim
