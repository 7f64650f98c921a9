/*
 * Compares two settings files and lists what differs. The members outside the image come first,
 * then the raw image header, then each section in ID order, unpacked from both images. Fields of a
 * described section are compared by their displayed values, and bytes that no field covers are
 * compared raw afterwards, so a change there is reported too.
 */
#include "settings_diff.h"

#include <algorithm>
#include <cstdio>

#include "section_layouts.h"
#include "settings/fields.h"

namespace nerim {

namespace {

// Two lowercase digits per byte, in memory order: 0x0A, 0xFF gives "0aff".
std::string hexOf(std::span<const std::uint8_t> bytes) {
    std::string out;
    char two[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// A field taken out of its nested layout, with everything needed to compare it against the same
// field of another section.
struct VisitedField {
    std::string path;
    std::string display;
    std::size_t offset;  // within the section
    std::size_t width;
    bool secret;
};

std::vector<VisitedField> visit(const Layout& layout, std::span<const std::uint8_t> section) {
    std::vector<VisitedField> fields;
    forEachField(
        layout, section, "",
        [&](const std::string& path, const Field& f, std::span<const std::uint8_t> element) {
            // element is a view into section, so the pointer distance is where the element starts:
            // one at byte 40 with a field at offset 4 gives 44.
            const auto base = static_cast<std::size_t>(element.data() - section.data());
            fields.push_back(
                {path, fieldDisplay(f, element), base + f.offset, f.width, f.isSecret});
        });
    return fields;
}

void diffSection(std::string_view name, const Layout* layout, std::span<const std::uint8_t> a,
                 std::span<const std::uint8_t> b, std::vector<FieldChange>& out) {
    // Marks the bytes of every visited field, changed or not, so the raw pass below skips them. b
    // must be as long as a, whose positions index both.
    std::vector<bool> described(a.size(), false);
    if (layout) {
        const auto fa = visit(*layout, a);
        const auto fb = visit(*layout, b);
        // Both lists come from the same layout, so entry i is taken as the same field in each.
        for (std::size_t i = 0; i < fa.size() && i < fb.size(); ++i) {
            // The width is clipped at the section's end: 8 bytes at offset 60 of a 64-byte section
            // mark 4.
            std::fill_n(described.begin() + static_cast<std::ptrdiff_t>(fa[i].offset),
                        std::min(fa[i].width, a.size() - fa[i].offset), true);
            // Flags share bytes with their neighbours: the value decides, not the bytes.
            if (fa[i].display == fb[i].display) {
                continue;
            }
            if (fa[i].secret) {
                out.push_back({std::string(name) + "." + fa[i].path, {}, {}, true});
            } else {
                out.push_back({std::string(name) + "." + fa[i].path, fa[i].display, fb[i].display});
            }
        }
    }
    // Runs of differing bytes that no field describes.
    for (std::size_t i = 0; i < a.size();) {
        if (described[i] || a[i] == b[i]) {
            ++i;
            continue;
        }
        // A run ends at the first byte that is equal or described: if only bytes 3 and 4 differ,
        // one entry "unusedBytes[3]" holds two bytes from each side.
        std::size_t end = i;
        while (end < a.size() && !described[end] && a[end] != b[end]) {
            ++end;
        }
        out.push_back({std::string(name) + ".unusedBytes[" + std::to_string(i) + "]",
                       hexOf(a.subspan(i, end - i)), hexOf(b.subspan(i, end - i))});
        i = end;
    }
}

}  // namespace

std::vector<FieldChange> diffSettingsFiles(const SettingsFile& a, const SettingsFile& b) {
    std::vector<FieldChange> out;
    auto add = [&](std::string path, std::string before, std::string after) {
        if (before != after) {
            out.push_back({std::move(path), std::move(before), std::move(after)});
        }
    };
    add("model", a.model == DeviceModel::Quadrim ? "Quadrim" : "Nerim",
        b.model == DeviceModel::Quadrim ? "Quadrim" : "Nerim");
    add("moduleId", hexOf(a.moduleId), hexOf(b.moduleId));
    add("notes", a.notes, b.notes);
    add("numberCount", std::to_string(a.numberCount), std::to_string(b.numberCount));
    if (a.numberList != b.numberList) {
        // Empty texts on both sides mean only that the lists differ.
        out.push_back({"numberList", "", ""});
    }

    SettingsImage ia, ib;
    ia.bytes() = a.image;
    ib.bytes() = b.image;
    add("image.header", hexOf(std::span(a.image).first(kSectionAreaOffset)),
        hexOf(std::span(b.image).first(kSectionAreaOffset)));
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        const auto id = static_cast<SectionId>(i);
        // Both buffers get the section's full size, which gives diffSection the equal lengths it
        // needs.
        std::vector<std::uint8_t> ra(sectionSize(id)), rb(sectionSize(id));
        const bool inA = ia.unpackSection(sectionName(id), ra);
        const bool inB = ib.unpackSection(sectionName(id), rb);
        // A section found in just one image becomes a single entry, without its fields; one absent
        // from both gives none.
        if (inA != inB) {
            out.push_back({std::string(sectionName(id)), inA ? "present" : "missing",
                           inB ? "present" : "missing"});
            continue;
        }
        if (inA && ra != rb) {
            diffSection(sectionName(id), sectionLayout(id), ra, rb, out);
        }
    }
    return out;
}

}  // namespace nerim
