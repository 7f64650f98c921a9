/*
 * Turns a settings file into a JSON document and back, driven by layouts that say where each field
 * of a record lies. Export writes the fields by name, rebuilds the bytes from that JSON and adds,
 * as runs of hex, the bytes the fields alone do not give back. Import starts from zeros, applies
 * the runs, writes the fields over them and computes the image's CRC anew. Header and directory
 * must be in place before the sections, because a section is packed where the directory says. The
 * first refused value ends the import.
 */
#include "settings_json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>

#include "common/bytes.h"
#include "common/cp1250.h"
#include "new_configuration.h"
#include "section_layouts.h"
#include "settings/device_model.h"
#include "settings/number_list.h"

namespace nerim {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string toHex(std::span<const std::uint8_t> b) {
    std::string out;
    out.reserve(b.size() * 2);
    for (const std::uint8_t x : b) {
        out += kHexDigits[x >> 4];
        out += kHexDigits[x & 15];
    }
    return out;
}

// Two digits a byte, in either case; an odd length or a stray character refuses the whole string.
// An empty string gives an empty vector, so callers that need a certain length check it
// themselves.
std::optional<std::vector<std::uint8_t>> fromHex(std::string_view s) {
    if (s.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        std::uint8_t v = 0;
        const auto r = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
        // from_chars stops at the first character it cannot use without reporting an error: for
        // "1g" it yields 1, and only the end pointer tells that the second digit was missing.
        if (r.ec != std::errc() || r.ptr != s.data() + i + 2) {
            return std::nullopt;
        }
        out.push_back(v);
    }
    return out;
}

// {"hex": ...}: the form the export gives to bytes no value of the field carries (a text
// that is not UTF-8, a value beyond the editors' limits), taken back as it is.
Json hexForm(std::span<const std::uint8_t> bytes) {
    Json out = Json::object();
    out["hex"] = toHex(bytes);
    return out;
}

// The "hex" member of a value in that form, else nullptr.
const Json* hexFormOf(const Json& v) {
    return v.is_object() && v.size() == 1 ? jsonMember(v, "hex") : nullptr;
}

// Gives false so that a caller can report and return in one statement. A null error drops the
// text, which the rebuild during an export makes use of.
bool fail(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
    return false;
}

// A value as a message shows it; a text that is not UTF-8 shows U+FFFD where it breaks.
std::string quoted(const Json& v) {
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ---- one field ------------------------------------------------------------------------

std::string_view rawText(const Field& f, std::span<const std::uint8_t> e) {
    return fieldText(std::string_view(reinterpret_cast<const char*>(e.data() + f.offset), f.width));
}

// A text goes out as a string only when that string can be turned back into the same bytes: it
// must be valid UTF-8 where the field asks for it, keep to the field's limits, and encode to
// exactly what is stored. A text that fails one of these goes out as hex.
Json textToJson(const Field& f, std::span<const std::uint8_t> e) {
    const std::string_view raw = rawText(f, e);
    const bool sound = (f.encoding == TextEncoding::Utf8 ? isValidUtf8(raw) : true) &&
                       limitFault({}, f, e).empty();
    if (sound) {
        const auto* p = reinterpret_cast<const char*>(e.data() + f.offset);
        std::string text = readFieldText(std::span<const char>(p, f.width), f.encoding);
        if (encodeFieldText(text, f.encoding, f.width) == raw) {
            return Json(std::move(text));
        }
    }
    // Bytes the text form cannot give back (undefined CP1250 codes, broken UTF-8) or a text
    // longer than the editor takes.
    const std::size_t n = std::min<std::size_t>(raw.size() + 1, f.width);
    // One byte after the text is taken along when the field has room, because the import adds no
    // terminator to the hex form. Five bytes of text in a field of 8 give 6 bytes; a text filling
    // all 8 gives 8.
    return hexForm(e.subspan(f.offset, n));
}

// A flag becomes true or false, a mask an array of its set bits, and a number that indexes the
// item list the item's text. A number past the list, or of a field without items, stays a number.
Json integerToJson(const Field& f, std::span<const std::uint8_t> e) {
    if (f.kind == FieldKind::Flag) {
        return Json(readInteger(f, e) != 0);
    }
    if (f.kind == FieldKind::Mask) {
        Json bits = Json::array();
        const std::uint64_t v = readUnsigned(f, e);
        for (unsigned bit = 0; bit < 8u * f.width; ++bit) {
            if ((v >> bit) & 1) {
                // Bits are counted from 1 in the document: a one-byte mask holding 5, without item
                // names, gives [1, 3]. A bit beyond the named ones is given by number even when
                // others in the array have names.
                bits.push_back(bit < f.items.size() ? Json(f.items[bit])
                                                    : Json(static_cast<int>(bit + 1)));
            }
        }
        return bits;
    }
    const std::int64_t v = readInteger(f, e);
    if (v >= 0 && static_cast<std::uint64_t>(v) < f.items.size()) {
        return Json(f.items[static_cast<std::size_t>(v)]);
    }
    return Json(v);
}

// A value beyond its editor's limits (a damaged or foreign file) is written as the field's
// bytes, {"hex": ...}: the import takes that form as it is, while a number or a text beyond
// the limits is refused.
Json keptBytes(const Field& f, std::span<const std::uint8_t> e) {
    return hexForm(e.subspan(f.offset, f.width));
}

Json fieldToJson(const Field& f, std::span<const std::uint8_t> e) {
    // Text is left out here because textToJson checks the limits itself and picks a hex form that
    // ends with the text, not with the field.
    if (f.kind != FieldKind::Text && !limitFault({}, f, e).empty()) {
        return keptBytes(f, e);
    }
    switch (f.kind) {
        case FieldKind::Text:
            return textToJson(f, e);
        case FieldKind::Raw:
            return Json(toHex(e.subspan(f.offset, f.width)));
        default:
            return integerToJson(f, e);
    }
}

std::optional<std::int64_t> itemIndex(const Field& f, const std::string& name) {
    const auto it = std::find(f.items.begin(), f.items.end(), name);
    if (it == f.items.end()) {
        return std::nullopt;
    }
    return it - f.items.begin();
}

std::string itemChoices(const Field& f) {
    std::string out;
    for (const auto& item : f.items) {
        out += (out.empty() ? "\"" : ", \"") + item + "\"";
    }
    return out;
}

// Reverse of integerToJson, and wider than it: a flag may also come as a number, and a field with
// items as an item's text or a plain number. Nothing is written until the whole JSON value has
// been understood; writeInteger then refuses a value that does not fit.
bool integerFromJson(const Field& f, const Json& v, std::span<std::uint8_t> e,
                     const std::string& path, std::string* error) {
    std::int64_t value = 0;
    if (f.kind == FieldKind::Mask) {
        if (!v.is_array()) {
            return fail(error, path + ": expected an array of bit numbers");
        }
        std::uint64_t bits = 0;
        for (const Json& b : v) {
            std::int64_t bit = -1;
            // A number outside 1..8 * width leaves bit at -1, as does a name not in the list, so
            // both end in the same message. Naming a bit twice does no harm, since the bits are
            // joined with OR.
            if (const auto n = jsonInteger(b);
                n && *n >= 1 && *n <= 8 * static_cast<std::int64_t>(f.width)) {
                bit = *n - 1;
            } else if (b.is_string()) {
                bit = itemIndex(f, b.get_ref<const std::string&>()).value_or(-1);
            }
            if (bit < 0) {
                return fail(error, path + ": " + quoted(b) + " is not a bit of this field (1.." +
                                       std::to_string(8 * f.width) +
                                       (f.items.empty() ? "" : " or " + itemChoices(f)) + ")");
            }
            bits |= 1ull << bit;
        }
        value = static_cast<std::int64_t>(bits);
    } else if (f.kind == FieldKind::Flag && v.is_boolean()) {
        value = v.get<bool>() ? 1 : 0;
    } else if (v.is_string() && !f.items.empty()) {
        const auto index = itemIndex(f, v.get_ref<const std::string&>());
        if (!index) {
            return fail(error, path + ": " + quoted(v) + " is not one of " + itemChoices(f));
        }
        value = *index;
    } else if (const auto n = jsonInteger(v)) {
        value = *n;
    } else {
        return fail(error, path + ": expected " +
                               (f.kind == FieldKind::Flag ? std::string("true or false")
                                : f.items.empty()         ? std::string("an integer")
                                                  : "an integer or one of " + itemChoices(f)));
    }
    if (!writeInteger(f, e, value)) {
        return fail(error, path + ": " + std::to_string(value) + " does not fit (" +
                               std::to_string(fieldMinimum(f)) + ".." +
                               std::to_string(fieldMaximum(f)) + ")");
    }
    return true;
}

// Writes a text or its hex form into the field. Bytes behind the text and its terminator are left
// as they are, so what the unused-byte runs put there beforehand survives.
bool textFromJson(const Field& f, const Json& v, std::span<std::uint8_t> e, const std::string& path,
                  std::string* error) {
    std::string bytes;
    if (v.is_string()) {
        const auto& text = v.get_ref<const std::string&>();
        if (text.find('\0') != std::string::npos) {
            return fail(error, path + ": a text may not hold a NUL character");
        }
        if (!isValidUtf8(text)) {
            return fail(error, path + ": " + quoted(v) + " is not UTF-8 text");
        }
        // Encoded without a width limit, so that a text too long for the field reaches the size
        // check below and is refused instead of being cut.
        bytes = encodeFieldText(text, f.encoding, std::string::npos);
        // Windows-1250 has no place for some characters; they would be stored as '?'.
        if (readFieldText(std::span<const char>(bytes.data(), bytes.size()), f.encoding) != text) {
            return fail(error, path + ": " + quoted(v) +
                                   " holds characters the field cannot store (Windows-1250)");
        }
    } else if (const Json* hex = hexFormOf(v); hex && hex->is_string()) {
        const auto raw = fromHex(hex->get_ref<const std::string&>());
        if (!raw) {
            return fail(error, path + ": \"hex\" must be pairs of hex digits");
        }
        bytes.assign(raw->begin(), raw->end());
    } else {
        return fail(error, path + ": expected a string or {\"hex\": \"...\"}");
    }
    if (bytes.size() > f.width) {
        return fail(error, path + ": " + std::to_string(bytes.size()) +
                               " bytes do not fit the field of " + std::to_string(f.width));
    }
    std::memcpy(e.data() + f.offset, bytes.data(), bytes.size());
    // "abc" in a field of 8 takes three bytes and a zero at the fourth; the last four keep what
    // they held. A text that fills the field has no terminator, and the hex form gets none because
    // its bytes are taken as given.
    if (bytes.size() < f.width && v.is_string()) {
        e[f.offset + bytes.size()] = 0;
    }
    return true;
}

// {"hex": ...} of an integer or a float: the field's bytes as they were exported.
bool keptBytesFromJson(const Field& f, const Json& hex, std::span<std::uint8_t> e,
                       const std::string& path, std::string* error) {
    const auto raw = hex.is_string() ? fromHex(hex.get_ref<const std::string&>()) : std::nullopt;
    if (!raw || raw->size() != f.width) {
        return fail(error,
                    path + ": \"hex\" must hold " + std::to_string(2 * f.width) + " hex digits");
    }
    if (f.kind == FieldKind::Raw) {
        std::copy(raw->begin(), raw->end(), e.begin() + f.offset);
        return true;
    }
    // Only the field's own bits; a flag's neighbours keep theirs.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < raw->size() && i < 8; ++i) {
        v |= static_cast<std::uint64_t>((*raw)[i]) << (8 * i);
    }
    const std::uint64_t mask = f.bitMask();
    std::uint64_t now = 0;
    for (std::size_t i = 0; i < f.width && i < 8; ++i) {
        now |= static_cast<std::uint64_t>(e[f.offset + i]) << (8 * i);
    }
    // The field's bits come from the document, the others from the record. With a mask of 04, a
    // byte F3 and an incoming 04 the result is F7; incoming bits outside the mask are dropped.
    now = (now & ~mask) | (v & mask);
    for (std::size_t i = 0; i < f.width && i < 8; ++i) {
        e[f.offset + i] = static_cast<std::uint8_t>(now >> (8 * i));
    }
    return true;
}

// Picks the reader by kind and then applies the editors' limits. The hex form of a field that is
// not text returns before that check, which is what lets an exported value beyond the limits come
// back. The field may already be overwritten when a refusal follows, so a caller has to discard
// the record on false.
bool fieldFromJson(const Field& f, const Json& v, std::span<std::uint8_t> e,
                   const std::string& path, std::string* error) {
    if (const Json* hex = hexFormOf(v); hex && f.kind != FieldKind::Text) {
        return keptBytesFromJson(f, *hex, e, path, error);
    }
    switch (f.kind) {
        case FieldKind::Text:
            if (!textFromJson(f, v, e, path, error)) {
                return false;
            }
            // The hex form carries bytes no text gives back; it is taken as it is.
            if (v.is_string()) {
                if (std::string fault = limitFault(path, f, e); !fault.empty()) {
                    return fail(error, fault);
                }
            }
            return true;
        case FieldKind::Raw: {
            const auto raw =
                v.is_string() ? fromHex(v.get_ref<const std::string&>()) : std::nullopt;
            if (!raw || raw->size() != f.width) {
                return fail(error,
                            path + ": expected " + std::to_string(2 * f.width) + " hex digits");
            }
            std::copy(raw->begin(), raw->end(), e.begin() + f.offset);
            break;
        }
        default:
            if (!integerFromJson(f, v, e, path, error)) {
                return false;
            }
            break;
    }
    // Values the editors would refuse are refused here too, so that a file written by hand
    // cannot carry them into a module.
    if (std::string fault = limitFault(path, f, e); !fault.empty()) {
        return fail(error, fault);
    }
    return true;
}

// ---- layouts --------------------------------------------------------------------------

bool allZero(std::span<const std::uint8_t> b) {
    return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

// Walks the members in layout order: a field gives one value, a group with count 0 a nested
// object, another group an array. Offsets inside a group count from its own start, which is why
// each call gets a subspan. Bytes that belong to no field are not shown here; recordToJson and
// settingsFileToJson find them by rebuilding.
Json layoutToJson(const Layout& layout, std::span<const std::uint8_t> bytes) {
    Json out = Json::object();
    for (const Layout::Member& m : layout.members()) {
        if (const auto* f = std::get_if<Field>(&m)) {
            out[f->name] = fieldToJson(*f, bytes);
            continue;
        }
        const Group& g = std::get<Group>(m);
        if (g.count == 0) {
            out[g.name] = layoutToJson(*g.element, bytes.subspan(g.offset));
            continue;
        }
        // Trailing elements that are all zero are left out; the import zero-fills them.
        const std::size_t extent = g.element->extent();
        std::size_t used = g.count;
        // Only the tail is trimmed, as an element's place in the array is its index: with four
        // elements of which only the third is set, three are written. The test covers the
        // element's extent, not the stride, so padding between elements does not keep an empty one
        // in the array.
        while (used > 0 && allZero(bytes.subspan(g.offset + (used - 1) * g.stride, extent))) {
            --used;
        }
        Json arr = Json::array();
        for (std::size_t i = 0; i < used; ++i) {
            arr.push_back(layoutToJson(*g.element, bytes.subspan(g.offset + i * g.stride)));
        }
        out[g.name] = std::move(arr);
    }
    return out;
}

// Where a secret left out of an export (null) takes its value from: a fresh record of the
// section, at the same offsets.
// The record is made only when a secret asks for it.
struct SecretDefaults {
    std::function<std::span<const std::uint8_t>()> record;
    std::vector<std::string>* warnings = nullptr;
    std::size_t offset = 0;

    // offset grows with each nesting level, so a field's own offset works on the fresh record as
    // it does on the one being filled.
    SecretDefaults at(std::size_t more) const { return {record, warnings, offset + more}; }
    std::span<const std::uint8_t> fresh() const { return record().subspan(offset); }
};

// Fills a secret given as null from the fresh record. Without defaults the null is refused, since
// there is no value to put there. The warning names the path, not the value.
bool secretFromDefault(const Field& f, std::span<std::uint8_t> bytes, const std::string& path,
                       const SecretDefaults* defaults, std::string* error) {
    if (!defaults) {
        return fail(error, path + ": left out of the export (null); it needs the value");
    }
    const std::span<const std::uint8_t> fresh = defaults->fresh();
    if (f.isInteger()) {
        writeInteger(f, bytes, readInteger(f, fresh));
    } else {
        std::copy_n(fresh.begin() + f.offset, f.width, bytes.begin() + f.offset);
    }
    if (defaults->warnings) {
        defaults->warnings->push_back(path +
                                      ": left out of the export; a new configuration's "
                                      "default is kept");
    }
    return true;
}

// Goes through the JSON keys, not the layout, so an unknown key is refused by name, and a field
// the document leaves out keeps the bytes already in the record: zeros or what a run put there.
// allowedExtra lets one foreign key pass on the outermost level; nested calls hand on none. It
// stops at the first refusal, with earlier fields already written.
bool layoutFromJson(const Layout& layout, const Json& json, std::span<std::uint8_t> bytes,
                    const std::string& path, std::string* error, std::string_view allowedExtra = {},
                    const SecretDefaults* defaults = nullptr) {
    if (!json.is_object()) {
        return fail(error,
                    (path.empty() ? std::string("the document") : path) + ": expected an object");
    }
    const std::string dot = path.empty() ? "" : path + ".";
    for (const auto& [key, value] : json.items()) {
        if (key == allowedExtra) {
            continue;
        }
        const Layout::Member* member = nullptr;
        for (const Layout::Member& m : layout.members()) {
            const std::string& name = std::holds_alternative<Field>(m) ? std::get<Field>(m).name
                                                                       : std::get<Group>(m).name;
            if (name == key) {
                member = &m;
                break;
            }
        }
        if (!member) {
            return fail(error, dot + key + ": no such field");
        }
        if (const auto* f = std::get_if<Field>(member)) {
            const bool ok = f->isSecret && value.is_null()
                                ? secretFromDefault(*f, bytes, dot + key, defaults, error)
                                : fieldFromJson(*f, value, bytes, dot + key, error);
            if (!ok) {
                return false;
            }
            continue;
        }
        const Group& g = std::get<Group>(*member);
        if (g.count == 0) {
            const SecretDefaults inner = defaults ? defaults->at(g.offset) : SecretDefaults{};
            // The pointer handed on is null when there are no defaults; the empty SecretDefaults
            // above has no record to call.
            if (!layoutFromJson(*g.element, value, bytes.subspan(g.offset), dot + key, error, {},
                                defaults ? &inner : nullptr)) {
                return false;
            }
            continue;
        }
        // Fewer elements than the group holds are fine, as the export drops empty ones at the end;
        // the rest keep the record's bytes. A longer array would run past the group.
        if (!value.is_array() || value.size() > g.count) {
            return fail(error, dot + key + ": expected an array of at most " +
                                   std::to_string(g.count) + " elements");
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            const std::size_t at = g.offset + i * g.stride;
            const SecretDefaults inner = defaults ? defaults->at(at) : SecretDefaults{};
            if (!layoutFromJson(*g.element, value[i], bytes.subspan(at),
                                dot + key + "[" + std::to_string(i + 1) + "]", error, {},
                                defaults ? &inner : nullptr)) {
                return false;
            }
        }
    }
    return true;
}

// Every secret field of the layout as null, and its bytes in `hidden` (same offsets) set
// to what the rebuild put there, so that no unused-bytes run carries a part of it.
void leaveOutSecrets(const Layout& layout, Json& json, std::span<std::uint8_t> hidden,
                     std::span<const std::uint8_t> rebuilt) {
    for (const Layout::Member& m : layout.members()) {
        if (const auto* f = std::get_if<Field>(&m)) {
            if (f->isSecret) {
                json[f->name] = Json();
                std::copy_n(rebuilt.begin() + f->offset, f->width, hidden.begin() + f->offset);
            }
            continue;
        }
        const Group& g = std::get<Group>(m);
        Json& inner = json[g.name];
        if (g.count == 0) {
            leaveOutSecrets(*g.element, inner, hidden.subspan(g.offset), rebuilt.subspan(g.offset));
            continue;
        }
        // Elements left out of the array are all zero: nothing secret in them.
        for (std::size_t i = 0; i < inner.size(); ++i) {
            const std::size_t at = g.offset + i * g.stride;
            leaveOutSecrets(*g.element, inner[i], hidden.subspan(at), rebuilt.subspan(at));
        }
    }
}

// Runs of bytes where actual differs from what the fields alone rebuild; short equal
// stretches between two runs are taken into the run.
Json unusedRuns(std::span<const std::uint8_t> actual, std::span<const std::uint8_t> rebuilt,
                std::size_t skipFrom = 0, std::size_t skipTo = 0) {
    // Two differing bytes share a run when they are at most 8 apart. With differences at 10, 18
    // and 30, the first run has the key "10" and holds bytes 10 to 18, and the second is "30" with
    // one byte.
    constexpr std::size_t kJoinGap = 8;
    Json runs = Json::object();
    std::size_t i = 0;
    const std::size_t n = actual.size();
    // Bytes in the skip range are treated as equal, so they start no run; settingsFileToJson uses
    // this for the stored CRC, which the import computes itself.
    auto differs = [&](std::size_t k) {
        return actual[k] != rebuilt[k] && !(k >= skipFrom && k < skipTo);
    };
    while (i < n) {
        if (!differs(i)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        std::size_t lastDiff = i;
        while (end < n && end - lastDiff <= kJoinGap) {
            if (differs(end)) {
                lastDiff = end;
            }
            ++end;
        }
        runs[std::to_string(i)] = toHex(actual.subspan(i, lastDiff + 1 - i));
        i = lastDiff + 1;
    }
    return runs;
}

// Each key is a decimal offset, each value the hex bytes to put there. It has to run before the
// fields are written, so that a field wins where the two overlap. A record without runs is valid.
bool applyUnusedRuns(const Json* runs, std::span<std::uint8_t> bytes, const std::string& path,
                     std::string* error) {
    if (!runs) {
        return true;
    }
    const std::string where = path + "." + std::string(kUnusedBytesKey);
    if (!runs->is_object()) {
        return fail(error, where + ": expected an object of offset: hex");
    }
    for (const auto& [key, value] : runs->items()) {
        std::size_t offset = 0;
        const auto r = std::from_chars(key.data(), key.data() + key.size(), offset);
        const auto raw =
            value.is_string() ? fromHex(value.get_ref<const std::string&>()) : std::nullopt;
        if (r.ec != std::errc() || r.ptr != key.data() + key.size() || !raw) {
            return fail(error, where + "." + key + ": expected a decimal offset and hex digits");
        }
        // offset is compared first so that size - offset cannot wrap; a sum of the two could
        // overflow on a huge offset. In 100 bytes, offset 98 with 2 bytes fits and with 3 does
        // not.
        if (offset > bytes.size() || raw->size() > bytes.size() - offset) {
            return fail(error, where + "." + key + ": runs past the end (" +
                                   std::to_string(bytes.size()) + " bytes)");
        }
        std::copy(raw->begin(), raw->end(), bytes.begin() + offset);
    }
    return true;
}

bool recordFromJsonWith(const Layout* layout, const Json& json, std::span<std::uint8_t> bytes,
                        const std::string& path, std::string* error,
                        const SecretDefaults* defaults) {
    // Zeros first, then the runs, then the fields: what neither of them names ends up zero, and a
    // text written by its field leaves the run's bytes behind its terminator alone.
    std::fill(bytes.begin(), bytes.end(), 0);
    if (!json.is_object()) {
        return fail(error, path + ": expected an object");
    }
    if (!applyUnusedRuns(jsonMember(json, kUnusedBytesKey), bytes, path, error)) {
        return false;
    }
    // Without a layout only the unused-bytes key is accepted, so all content has to come as runs.
    static const Layout kNothing;
    return layoutFromJson(layout ? *layout : kNothing, json, bytes, path, error, kUnusedBytesKey,
                          defaults);
}

// ---- the image ------------------------------------------------------------------------

Layout imageHeaderLayout() {
    // Bytes 6 to 8, 10 to 13 and the last two of each directory entry have no field; the export
    // carries them as unused runs when they are not zero. The CRC has none either, since
    // buildImage computes it.
    Layout entry;
    entry.text("name", 0, 8);
    entry.u16("offset", 8);
    entry.u16("size", 10);
    Layout l;
    l.u32("imageSize", 0);
    l.u8("layoutVersion", 4);
    l.u8("firmwareVersion", 5);
    l.u8("hardwareVersion", 9);
    l.repeat("directory", kDirectoryOffset, kDirectoryEntries, kDirectoryEntrySize,
             std::move(entry));
    l.u8("sectionCount", kSectionCountOffset);
    return l;
}

const Layout& headerLayout() {
    static const Layout l = imageHeaderLayout();
    return l;
}

// The image as the header fields and the section objects describe it, before its unused
// bytes; CRC over the result.
bool buildImage(const Json& header, const Json& sections, const Json* unused,
                SettingsImage::Bytes& out, std::string* error,
                const std::function<const SettingsStore&()>& fresh = {},
                std::vector<std::string>* warnings = nullptr) {
    SettingsImage image;
    // The constructor writes a default header and directory; they are wiped so that only what the
    // document says remains.
    image.clear();
    auto& bytes = image.bytes();
    // The directory fields have to be in the image before the loop below, since packSection looks
    // each name up there.
    if (!applyUnusedRuns(unused, bytes, "header", error) ||
        !layoutFromJson(headerLayout(), header, bytes, "header", error, kUnusedBytesKey)) {
        return false;
    }
    if (!sections.is_object()) {
        return fail(error, "sections: expected an object");
    }
    for (const auto& [name, value] : sections.items()) {
        const auto id = sectionByName(name);
        if (!id) {
            return fail(error, "sections." + name + ": no such section");
        }
        std::vector<std::uint8_t> record(sectionSize(*id), 0);
        const SecretDefaults defaults{[&fresh, id = *id] { return fresh().bytes(id); }, warnings};
        if (!recordFromJsonWith(sectionLayout(*id), value, record,
                                "sections." + std::string(sectionName(*id)), error,
                                fresh ? &defaults : nullptr)) {
            return false;
        }
        // A section the directory lacks has no place in the image, so the import is refused
        // instead of losing its values.
        if (!image.packSection(name, record)) {
            return fail(error, "sections." + name + ": the directory has no entry of that name");
        }
    }
    // An image size outside 4..12300 gives no CRC, and the two bytes keep whatever a run put
    // there. A smaller valid size narrows the bytes covered, yet the CRC still goes to offset
    // 12296.
    if (const auto crc = image.computeCrc()) {
        writeLe16(bytes, kImageCrcOffset, *crc);
    }
    out = bytes;
    return true;
}

// Notes that are not UTF-8 (written by a program that used another encoding) keep their
// bytes in the hex form.
Json notesToJson(const std::string& notes) {
    if (isValidUtf8(notes)) {
        return Json(notes);
    }
    return hexForm({reinterpret_cast<const std::uint8_t*>(notes.data()), notes.size()});
}

// Takes a string or the hex form. At most 7999 bytes pass, one less than the field, and a NUL is
// refused in both forms; only a string has to be UTF-8, as the hex form is there for bytes that
// are not.
std::optional<std::string> notesFromJson(const Json& v) {
    std::string notes;
    if (v.is_string()) {
        notes = v.get<std::string>();
    } else if (const Json* hex = hexFormOf(v); hex && hex->is_string()) {
        const auto raw = fromHex(hex->get_ref<const std::string&>());
        if (!raw) {
            return std::nullopt;
        }
        notes.assign(raw->begin(), raw->end());
    } else {
        return std::nullopt;
    }
    if (notes.size() >= kNotesFieldSize || notes.find('\0') != std::string::npos ||
        (v.is_string() && !isValidUtf8(notes))) {
        return std::nullopt;
    }
    return notes;
}

// Offset and width of every password or key field of a layout, elements of arrays included.
void secretSpans(const Layout& layout, std::size_t base,
                 std::vector<std::pair<std::size_t, std::size_t>>& out) {
    for (const Layout::Member& m : layout.members()) {
        if (const auto* f = std::get_if<Field>(&m)) {
            if (f->isSecret) {
                out.emplace_back(base + f->offset, f->width);
            }
            continue;
        }
        const Group& g = std::get<Group>(m);
        // A plain group counts as one element, so the same loop serves both. With base 0, a group
        // at 100 with three elements 20 bytes apart and a secret 8 wide at 4 gives (104, 8), (124,
        // 8) and (144, 8).
        const std::size_t count = g.count == 0 ? 1 : g.count;
        for (std::size_t i = 0; i < count; ++i) {
            secretSpans(*g.element, base + g.offset + i * g.stride, out);
        }
    }
}

// Sections in directory order, each once.
std::vector<SectionId> sectionsOf(const SettingsImage& image) {
    std::vector<SectionId> out;
    const std::size_t count = std::min<std::size_t>(image.sectionCount(), kDirectoryEntries);
    for (std::size_t i = 0; i < count; ++i) {
        const auto id = sectionByName(image.directoryEntry(i).name);
        // Unknown names are passed over; what they hold goes out in the header's runs. Of two
        // entries with one name the first counts, the same one findEntry picks.
        if (id && std::find(out.begin(), out.end(), *id) == out.end()) {
            out.push_back(*id);
        }
    }
    return out;
}

// The ID as text, or as hex when the text form cannot give back its bytes.
Json moduleIdToJson(const ModuleId& moduleId) {
    // Runs the ID through a layout of one text field to learn whether the text covers it. Leftover
    // bytes behind the terminator show up as unused runs, and then all 16 bytes go out as 32 hex
    // digits.
    Layout idLayout;
    idLayout.text("moduleId", 0, kModuleIdSize);
    const Json id = recordToJson(&idLayout, moduleId);
    return jsonMember(id, kUnusedBytesKey) ? Json(toHex(moduleId)) : *jsonMember(id, "moduleId");
}

// The field a path names within a layout ("inputs[2].delayTime", elements counted from 1),
// and the bytes its offsets count from.
std::optional<std::pair<const Field*, std::span<const std::uint8_t>>> fieldAt(
    const Layout& layout, std::span<const std::uint8_t> bytes, std::string_view path) {
    // For "inputs[2].delayTime" the name ends at the bracket, the 2 moves the start by one stride,
    // and the call repeats with "delayTime" on that element. A name the layout does not have gives
    // nullopt, as does a path that ends on a group, since only a field has a value to show.
    const auto end = std::min(path.find_first_of(".["), path.size());
    const std::string_view name = path.substr(0, end);
    for (const Layout::Member& m : layout.members()) {
        if (const auto* f = std::get_if<Field>(&m)) {
            if (f->name == name && end == path.size()) {
                return std::pair{f, bytes};
            }
            continue;
        }
        const Group& g = std::get<Group>(m);
        if (g.name != name) {
            continue;
        }
        std::string_view rest = path.substr(end);
        std::size_t at = g.offset;
        if (g.count != 0) {
            const auto close = rest.find(']');
            if (!rest.starts_with('[') || close == rest.npos) {
                return std::nullopt;
            }
            std::size_t n = 0;
            const auto [stop, ec] = std::from_chars(rest.data() + 1, rest.data() + close, n);
            // The digits must fill the brackets and lie in 1..count, so n - 1 below cannot wrap.
            if (ec != std::errc() || stop != rest.data() + close || n < 1 || n > g.count) {
                return std::nullopt;
            }
            at += (n - 1) * g.stride;
            rest.remove_prefix(close + 1);
        }
        if (!rest.starts_with('.') || at > bytes.size()) {
            return std::nullopt;
        }
        return fieldAt(*g.element, bytes.subspan(at), rest.substr(1));
    }
    return std::nullopt;
}

// The image with every byte where a password or key would lie taken from rebuilt: in each
// section's usual place, in every entry of its name, and in any entry of a name no section
// has that is large enough to be a renamed one. No run of unused bytes then carries a secret of a
// section that the directory lacks or renames.
SettingsImage::Bytes withoutStraySecrets(const SettingsImage& actual,
                                         const SettingsImage::Bytes& rebuilt) {
    SettingsImage usual;
    usual.registerSections();
    SettingsImage::Bytes masked = actual.bytes();
    const auto mask = [&](const std::vector<std::pair<std::size_t, std::size_t>>& spans,
                          std::size_t start) {
        for (const auto& [offset, width] : spans) {
            for (std::size_t k = start + offset; k < start + offset + width && k < kImageSize;
                 ++k) {
                masked[k] = rebuilt[k];
            }
        }
    };
    const std::size_t count = std::min<std::size_t>(actual.sectionCount(), kDirectoryEntries);
    for (std::size_t u = 0; u < usual.sectionCount(); ++u) {
        const DirectoryEntry home = usual.directoryEntry(u);
        const Layout* layout = sectionLayout(*sectionByName(home.name));
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        if (layout) {
            secretSpans(*layout, 0, spans);
        }
        std::size_t extent = 0;
        for (const auto& [offset, width] : spans) {
            // The end of the farthest secret: spans (4, 8) and (40, 16) give 56, and an entry must
            // be at least that large to be masked at its own place.
            extent = std::max(extent, offset + width);
        }
        if (spans.empty()) {
            continue;
        }
        mask(spans, kSectionAreaOffset + home.offset);
        for (std::size_t i = 0; i < count; ++i) {
            const DirectoryEntry e = actual.directoryEntry(i);
            const auto named = sectionByName(e.name);
            // Entries of its own name too: only the first of them is shown as the section.
            if ((!named || named == sectionByName(home.name)) && e.size >= extent) {
                mask(spans, kSectionAreaOffset + e.offset);
            }
        }
    }
    return masked;
}

}  // namespace

// Answers one path: four names of the file itself, or a section name, a dot and the field path
// within it. The record is read from where the directory places it, and the value has the same
// JSON form as in the export. nullopt covers an unknown section, one without a layout or missing
// from the directory, and an unknown field.
std::optional<Json> settingsValueAt(const SettingsFile& file, std::string_view path) {
    if (path == "model") {
        return Json(std::string(modelName(file.model)));
    }
    if (path == "moduleId") {
        return moduleIdToJson(file.moduleId);
    }
    if (path == "notes") {
        return notesToJson(file.notes);
    }
    if (path == "numberCount") {
        return Json(file.numberCount);
    }
    const auto dot = path.find('.');
    const auto id = sectionByName(path.substr(0, dot));
    if (!id || dot == path.npos || !sectionLayout(*id)) {
        return std::nullopt;
    }
    SettingsImage image;
    image.bytes() = file.image;
    std::vector<std::uint8_t> record(sectionSize(*id), 0);
    if (!image.unpackSection(sectionName(*id), record)) {
        return std::nullopt;
    }
    const auto field = fieldAt(*sectionLayout(*id), record, path.substr(dot + 1));
    if (!field) {
        return std::nullopt;
    }
    return fieldToJson(*field->first, field->second);
}

// Shows the fields, reads that JSON back into zeroed bytes and lists what still differs, so that
// bytes no field describes can be restored as well. Without a layout, everything that is not zero
// goes out as runs.
Json recordToJson(const Layout* layout, std::span<const std::uint8_t> bytes, SecretFields secrets) {
    Json out = layout ? layoutToJson(*layout, bytes) : Json::object();
    std::vector<std::uint8_t> rebuilt(bytes.size(), 0);
    std::vector<std::uint8_t> actual(bytes.begin(), bytes.end());
    if (layout) {
        // The rebuild comes before the secrets are taken out: no defaults are passed, so a null
        // would be refused and stop it half-way.
        layoutFromJson(*layout, out, rebuilt, "", nullptr);
        if (secrets == SecretFields::LeftOut) {
            leaveOutSecrets(*layout, out, actual, rebuilt);
        }
    }
    Json runs = unusedRuns(actual, rebuilt);
    if (!runs.empty()) {
        out[kUnusedBytesKey] = std::move(runs);
    }
    return out;
}

bool recordFromJson(const Layout* layout, const Json& json, std::span<std::uint8_t> bytes,
                    const std::string& path, std::string* error) {
    return recordFromJsonWith(layout, json, bytes, path, error, nullptr);
}

Json sectionToJson(SectionId id, std::span<const std::uint8_t> bytes, SecretFields secrets) {
    return recordToJson(sectionLayout(id), bytes, secrets);
}

// fresh serves null secrets only when it has the record's size; otherwise no defaults are handed
// on and a null is refused.
bool sectionFromJson(SectionId id, const Json& json, std::span<std::uint8_t> bytes,
                     std::string* error, std::span<const std::uint8_t> fresh,
                     std::vector<std::string>* warnings) {
    const SecretDefaults defaults{[fresh] { return fresh; }, warnings};
    return recordFromJsonWith(sectionLayout(id), json, bytes,
                              "sections." + std::string(sectionName(id)), error,
                              fresh.size() == bytes.size() ? &defaults : nullptr);
}

// The sections are first exported with their secrets and built into an image, and the header's
// runs are what that image lacks against the file, such as bytes in the gaps between sections or
// under unknown or repeated entries. When secrets are to be left out, the sections are then
// exported a second time, and that form replaces the first.
Json settingsFileToJson(const SettingsFile& file, SecretFields secrets) {
    Json doc = Json::object();
    doc["format"] = kSettingsJsonFormat;
    doc["formatVersion"] = kSettingsJsonVersion;
    doc["model"] = std::string(modelName(file.model));

    doc["moduleId"] = moduleIdToJson(file.moduleId);

    SettingsImage image;
    image.bytes() = file.image;
    // layoutToJson and not recordToJson: compared on its own, the header would list the whole
    // section area as unused bytes.
    Json header = layoutToJson(headerLayout(), file.image);
    Json sections = Json::object();
    for (const SectionId sid : sectionsOf(image)) {
        std::vector<std::uint8_t> record(sectionSize(sid), 0);
        image.unpackSection(sectionName(sid), record);
        sections[sectionName(sid)] = sectionToJson(sid, record, SecretFields::Included);
    }
    SettingsImage::Bytes rebuilt{};
    buildImage(header, sections, nullptr, rebuilt, nullptr);
    const SettingsImage::Bytes shown =
        secrets == SecretFields::Included ? file.image : withoutStraySecrets(image, rebuilt);
    // The two CRC bytes are skipped, so a stored CRC that does not match is not carried over; the
    // import puts a computed one in its place.
    Json runs = unusedRuns(shown, rebuilt, kImageCrcOffset, kImageCrcOffset + 2);
    if (!runs.empty()) {
        header[kUnusedBytesKey] = std::move(runs);
    }
    if (secrets == SecretFields::LeftOut) {
        // After the header's own runs were found against the whole sections.
        for (const SectionId sid : sectionsOf(image)) {
            std::vector<std::uint8_t> record(sectionSize(sid), 0);
            image.unpackSection(sectionName(sid), record);
            sections[sectionName(sid)] = sectionToJson(sid, record, SecretFields::LeftOut);
        }
    }
    doc["header"] = std::move(header);
    doc["sections"] = std::move(sections);

    doc["numberCount"] = file.numberCount;
    static const Layout numbers = numberListLayout();
    doc["numberList"] = recordToJson(&numbers, file.numberList, secrets);
    doc["notes"] = notesToJson(file.notes);
    return doc;
}

// Checks the document's frame first, then fills the file in an order that matters: the model has
// to be known before the sections, as it selects the defaults for left-out secrets. The first
// refusal returns nullopt. The layout stays Current, the value SettingsFile starts with.
std::optional<SettingsFile> settingsFileFromJson(const Json& doc, std::string* error,
                                                 std::vector<std::string>* warnings) {
    if (!doc.is_object()) {
        fail(error, "the document: expected an object");
        return std::nullopt;
    }
    const Json* format = jsonMember(doc, "format");
    if (!format || *format != kSettingsJsonFormat) {
        fail(error, "format: expected \"" + std::string(kSettingsJsonFormat) + "\"");
        return std::nullopt;
    }
    const Json* version = jsonMember(doc, "formatVersion");
    if (!version || jsonInteger(*version) != kSettingsJsonVersion) {
        fail(error, "formatVersion: expected " + std::to_string(kSettingsJsonVersion));
        return std::nullopt;
    }
    static constexpr std::string_view kKeys[] = {"format",      "formatVersion", "model",
                                                 "moduleId",    "header",        "sections",
                                                 "numberCount", "numberList",    "notes"};
    // Unknown members are refused before missing ones are looked for, so a misspelled name is
    // reported as such and not as a gap.
    for (const auto& [key, value] : doc.items()) {
        if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) {
            fail(error, key + ": no such member");
            return std::nullopt;
        }
    }
    for (const std::string_view key : kKeys) {
        if (!jsonMember(doc, key)) {
            fail(error, std::string(key) + ": missing");
            return std::nullopt;
        }
    }

    SettingsFile file;
    const Json& model = doc.at("model");
    if (model == "Nerim") {
        file.model = DeviceModel::Nerim;
    } else if (model == "Quadrim") {
        file.model = DeviceModel::Quadrim;
    } else {
        fail(error, "model: expected \"Nerim\" or \"Quadrim\"");
        return std::nullopt;
    }

    const Json& id = doc.at("moduleId");
    // The hex form of moduleIdToJson is told from a text by its length: a 16-byte field cannot
    // hold 32 hex digits as text. A string of that length with other characters goes on to the
    // text path, which decides whether it fits.
    const auto idBytes =
        id.is_string() && id.get_ref<const std::string&>().size() == 2 * kModuleIdSize
            ? fromHex(id.get_ref<const std::string&>())
            : std::nullopt;
    if (idBytes) {
        std::copy(idBytes->begin(), idBytes->end(), file.moduleId.begin());
    } else {
        Layout idLayout;
        idLayout.text("moduleId", 0, kModuleIdSize);
        Json wrapped = Json::object();
        // Wrapped in an object so that the text field's own checks apply; with the empty path the
        // messages begin with "moduleId".
        wrapped["moduleId"] = id;
        if (!recordFromJson(&idLayout, wrapped, file.moduleId, "", error)) {
            return std::nullopt;
        }
    }

    // Secrets left out of the export take a new configuration's defaults.
    std::optional<SettingsStore> fresh;
    // Made at most once, on the first null secret, and then shared by the sections; file.model
    // must be set by then.
    const auto freshStore = [&]() -> const SettingsStore& {
        if (!fresh) {
            newConfiguration(fresh.emplace(), file.model);
        }
        return *fresh;
    };
    const Json& header = doc.at("header");
    if (!header.is_object() ||
        !buildImage(header, doc.at("sections"), jsonMember(header, kUnusedBytesKey), file.image,
                    error, freshStore, warnings)) {
        // A header that is no object never reaches buildImage, so no message has been written yet.
        if (error && error->empty()) {
            *error = "header: expected an object";
        }
        return std::nullopt;
    }

    const auto count = jsonInteger(doc.at("numberCount"));
    if (!count || *count < 0 || *count > kMaxNumberCount) {
        fail(error, "numberCount: expected an integer 0.." + std::to_string(kMaxNumberCount));
        return std::nullopt;
    }
    file.numberCount = static_cast<std::int32_t>(*count);

    static const Layout numbers = numberListLayout();
    if (!recordFromJson(&numbers, doc.at("numberList"), file.numberList, "numberList", error)) {
        return std::nullopt;
    }
    auto notes = notesFromJson(doc.at("notes"));
    if (!notes) {
        fail(error, "notes: expected a UTF-8 text or {\"hex\": \"...\"} of at most " +
                        std::to_string(kNotesFieldSize - 1) + " bytes, without NUL");
        return std::nullopt;
    }
    file.notes = std::move(*notes);
    return file;
}

// Lists values beyond their limits without refusing them; the hex form lets such values through
// the import, and here they can still be reported. Sections without a layout are skipped, and the
// section name is handed on as the start of each path.
std::vector<std::string> settingsRangeWarnings(const SettingsFile& file) {
    std::vector<std::string> out;
    SettingsImage image;
    image.bytes() = file.image;
    for (const SectionId sid : sectionsOf(image)) {
        if (const Layout* layout = sectionLayout(sid)) {
            std::vector<std::uint8_t> record(sectionSize(sid), 0);
            image.unpackSection(sectionName(sid), record);
            auto more = outOfRangeFields(*layout, record, std::string(sectionName(sid)));
            out.insert(out.end(), more.begin(), more.end());
        }
    }
    return out;
}

}  // namespace nerim
