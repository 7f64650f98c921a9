/*
 * Converts the bytes of tile records to and from what an editor shows, and builds, rearranges and
 * describes the whole section. The type selects a PropertyLayout, and that layout decides what the
 * bytes a to d mean: showProperties() decodes them into a page and storeProperties() encodes the
 * page back. A tile's index alone fixes its place on the grid. Moves therefore swap whole records,
 * and confirmScreen() has to run afterwards to bring the stored places back in line.
 */
#include "screens/screen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#include "settings/field_text.h"
#include "text/ui_text.h"

namespace nerim {

namespace {

// Indexed by the stored type byte, so an entry inserted in the middle would rename the types after
// it. Types 12 to 22 share one key, and the last two entries, 28 and 29, are empty.
constexpr std::array<std::string_view, kWidgetTypeCount> kTypeKeys = {
    "IDS_81",  "IDS_140", "IDS_146", "IDS_228", "IDS_151", "IDS_00",  "IDS_154", "IDS_11",
    "IDS_158", "IDS_160", "IDS_161", "IDS_164", "IDS_149", "IDS_149", "IDS_149", "IDS_149",
    "IDS_149", "IDS_149", "IDS_149", "IDS_149", "IDS_149", "IDS_149", "IDS_149", "IDS_22",
    "IDS_33",  "IDS_44",  "IDS_55",  "IDS_66a", "",        "",
};
constexpr int kQuadrimType = 28;

// Item k goes to bit k: outputs 1 and 3 checked give binary 101, which is 5. A byte has room for
// eight checks.
std::uint8_t maskOf(std::span<const bool> checks) {
    std::uint8_t mask = 0;
    for (std::size_t k = 0; k < checks.size(); ++k) {
        if (checks[k]) {
            mask = static_cast<std::uint8_t>(mask | (1u << k));
        }
    }
    return mask;
}

// Bits from N upwards are ignored, so 0xFF read as four outputs checks all four and is stored
// again as 0x0F.
template <std::size_t N>
std::array<bool, N> checksOf(std::uint8_t mask) {
    std::array<bool, N> checks{};
    for (std::size_t k = 0; k < N; ++k) {
        checks[k] = (mask >> k) & 1;
    }
    return checks;
}

// A spin editor shows a value outside its range at the nearer limit.
int spin(std::uint8_t value, int low, int high) {
    return std::clamp<int>(value, low, high);
}

}  // namespace

std::string_view widgetTypeKey(int type) {
    return type >= 0 && type < kWidgetTypeCount ? kTypeKeys[type] : std::string_view();
}

std::string widgetTypeName(int type) {
    // Caught before the table lookup, where this type's empty key would give an empty name.
    if (type == kQuadrimType) {
        return "Quadrim";
    }
    const std::string_view key = widgetTypeKey(type);
    return key.empty() ? std::string() : uiText(key);
}

PropertyLayout propertyLayout(int type) {
    switch (type) {
        case 1:
        case 2:
            return PropertyLayout::CodeRequired;
        case 4:
            return PropertyLayout::OutputList;
        case 5:
            return PropertyLayout::Zone;
        case 6:
            return PropertyLayout::ZoneList;
        case 11:
            return PropertyLayout::AnalogInput;
        case 23:
        case 24:
            return PropertyLayout::OutputGroup;
        default:
            return type >= 12 && type <= 22 ? PropertyLayout::Output : PropertyLayout::None;
    }
}

PropertyPage showProperties(WidgetRecord& tile, int type) {
    // The property bytes are not reset on a change of type, so the new layout reads what the old
    // one left. A zone list with a = 0xFF that becomes type 12 shows output 4, the upper limit of
    // the spin.
    tile.type = static_cast<std::uint8_t>(type);
    PropertyPage page;
    page.layout = propertyLayout(type);
    switch (page.layout) {
        case PropertyLayout::CodeRequired:
            page.codeRequired = tile.a != 0;
            break;
        case PropertyLayout::OutputList:
            page.outputs = checksOf<4>(tile.a);
            break;
        case PropertyLayout::Zone:
            page.input = spin(tile.a, 1, 8);
            page.lockInput = tile.b != 0;
            break;
        case PropertyLayout::ZoneList:
            page.inputs = checksOf<8>(tile.a);
            break;
        case PropertyLayout::AnalogInput:
            // Values other than 1 show as channel 0, and storing the page then writes 0.
            page.analogChannel = tile.a == 1 ? 1 : 0;
            break;
        case PropertyLayout::Output:
            page.output = spin(tile.a, 1, 4);
            page.codeRequired = tile.b != 0;
            page.showInput = tile.c != 0;
            page.input = spin(tile.d, 1, 8);
            break;
        case PropertyLayout::OutputGroup:
            page.codeRequired = tile.a != 0;
            page.outputs = checksOf<4>(tile.b);
            break;
        case PropertyLayout::None:
            break;
    }
    return page;
}

void storeProperties(const PropertyPage& page, WidgetRecord& tile) {
    // The page's layout decides, not tile.type, so the page must come from showProperties() for
    // the same tile and type. Bytes the layout does not use keep their values.
    switch (page.layout) {
        case PropertyLayout::CodeRequired:
            tile.a = page.codeRequired ? 1 : 0;
            break;
        case PropertyLayout::OutputList:
            tile.a = maskOf(page.outputs);
            break;
        case PropertyLayout::Zone:
            tile.a = static_cast<std::uint8_t>(page.input);
            tile.b = page.lockInput ? 1 : 0;
            break;
        case PropertyLayout::ZoneList:
            tile.a = maskOf(page.inputs);
            break;
        case PropertyLayout::AnalogInput:
            tile.a = static_cast<std::uint8_t>(page.analogChannel);
            break;
        case PropertyLayout::Output:
            tile.a = static_cast<std::uint8_t>(page.output);
            tile.b = page.codeRequired ? 1 : 0;
            tile.c = page.showInput ? 1 : 0;
            tile.d = static_cast<std::uint8_t>(page.input);
            break;
        case PropertyLayout::OutputGroup:
            // Here the code flag is in a and the outputs in b, whereas the Output layout has the
            // output in a and the flag in b.
            tile.a = page.codeRequired ? 1 : 0;
            tile.b = maskOf(page.outputs);
            break;
        case PropertyLayout::None:
            break;
    }
}

std::string tileDescription(const WidgetRecord& tile) {
    // Up to the NUL; a record without one is read on into the unused bytes, 30 at most.
    char raw[sizeof(WidgetRecord)];
    // The text may run past the 21 bytes of description, so the whole record is copied and read as
    // one char array. The 30 bytes from offset 4 end within unused1.
    std::memcpy(raw, &tile, sizeof raw);
    const std::string_view text(raw + offsetof(WidgetRecord, description), 30);
    return std::string(text.substr(0, text.find('\0')));
}

void setTileDescription(WidgetRecord& tile, std::string_view utf8) {
    // Clearing first supplies the terminating NUL and leaves no remains of a longer old text.
    // Nineteen ASCII letters followed by a two-byte character make 21 bytes, so that character is
    // dropped whole and 19 bytes are stored.
    tile.description.fill(0);
    const std::string_view cut = cutUtf8Bytes(utf8, tile.description.size() - 1);
    std::memcpy(tile.description.data(), cut.data(), cut.size());
}

void clearTile(WidgetRecord& tile) {
    tile.type = 0;
    tile.description.fill(0);
}

TilePosition tilePosition(int tile) {
    constexpr double kWidth = 276, kHeight = 335, kMargin = 10, kGap = 18;
    constexpr int kRows = kTileCount / kTileColumns;
    // Gives (276 - 20 - 36) / 3 = 73.33 wide and (335 - 20 - 54) / 4 = 65.25 high. The fractions
    // are kept until the final rounding, so errors do not add up across the grid.
    constexpr double kTileWidth = (kWidth - 2 * kMargin - (kTileColumns - 1) * kGap) / kTileColumns;
    constexpr double kTileHeight = (kHeight - 2 * kMargin - (kRows - 1) * kGap) / kRows;
    const int row = tile / kTileColumns, column = tile % kTileColumns;
    const long left = std::lround(kMargin + column * (kTileWidth + kGap));
    const long top = std::lround(kMargin + row * (kTileHeight + kGap));
    // Tile 5, in row 1 and column 2, gets left 193 and top 93. In the last row top is 260, which
    // does not fit a byte and is stored as 4.
    return {static_cast<std::uint8_t>(left & 0xFF), static_cast<std::uint8_t>(top & 0xFF)};
}

void swapTiles(ScreenRecord& screen, int a, int b) {
    if (a < 0 || b < 0 || a >= kTileCount || b >= kTileCount) {
        return;
    }
    // The place bytes travel with the records, so both tiles hold each other's place until
    // confirmScreen() runs.
    std::swap(screen.tiles[a], screen.tiles[b]);
}

int neighbourTile(int tile, int columns, int rows) {
    const int column = tile % kTileColumns + columns;
    const int row = tile / kTileColumns + rows;
    // Column and row are checked separately because the index alone would wrap: one step right
    // from tile 2 must give -1, not tile 3. One step down from tile 4 gives 7.
    if (tile < 0 || tile >= kTileCount || column < 0 || column >= kTileColumns || row < 0 ||
        row >= kTileCount / kTileColumns) {
        return -1;
    }
    return row * kTileColumns + column;
}

void confirmScreen(ScreenRecord& screen) {
    for (int i = 0; i < kTileCount; ++i) {
        const TilePosition p = tilePosition(i);
        screen.tiles[i].left = p.left;
        screen.tiles[i].top = p.top;
        screen.tiles[i].zero = 0;
    }
}

ScreenRecord defaultScreen(DeviceModel model) {
    struct Tile {
        std::uint8_t type, a, b;
    };
    const bool quadrim = model == DeviceModel::Quadrim;
    // Listed in index order, two to a source line, while the grid has three columns: the first
    // grid row is types 17, 6 and 26. Only tile 9 depends on the model, being type 28 for Quadrim
    // and otherwise type 12 set to output 4.
    const Tile tiles[kTileCount] = {
        {17, 1, 1}, {6, 0xFF, 1},
        {26, 0, 0}, {18, 2, 0},
        {7, 0, 0},  {10, 0, 0},
        {14, 3, 0}, {3, 0, 0},
        {8, 0, 0},  quadrim ? Tile{kQuadrimType, 0, 0} : Tile{12, 4, 0},
        {9, 0, 0},  {27, 0, 0},
    };
    // Zeroing leaves left and top at 0 for all tiles; confirmScreen() fills them in.
    ScreenRecord screen{};
    for (int i = 0; i < kTileCount; ++i) {
        screen.tiles[i].type = tiles[i].type;
        screen.tiles[i].a = tiles[i].a;
        screen.tiles[i].b = tiles[i].b;
    }
    return screen;
}

Layout screenSectionLayout() {
    Layout tile;
    tile.add(NERIM_MEMBER(WidgetRecord, type)).range(0, kWidgetTypeCount - 1);
    tile.add(NERIM_MEMBER(WidgetRecord, left));
    tile.add(NERIM_MEMBER(WidgetRecord, top));
    // A byte array, so it is described as the text it holds.
    tile.text("description", offsetof(WidgetRecord, description), sizeof(WidgetRecord::description))
        .utf8()
        .chars(20);
    tile.add(NERIM_MEMBER(WidgetRecord, a));
    tile.add(NERIM_MEMBER(WidgetRecord, b));
    tile.add(NERIM_MEMBER(WidgetRecord, c));
    tile.add(NERIM_MEMBER(WidgetRecord, d));
    Layout l;
    // The tiles follow one another from offset 0 in steps of 43 bytes. The zero byte and the two
    // unused arrays have no field in the layout.
    l.repeat("tiles", 0, kTileCount, sizeof(WidgetRecord), std::move(tile));
    return l;
}

}  // namespace nerim
