// The SCREEN section: the twelve tiles the mobile application shows, their widget types and
// properties, the conversions between a tile's property page and its record, and the
// default screens of both models.
#pragma once

#include "settings/fields.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/sections.h"

namespace nerim {

struct WidgetRecord {
    std::uint8_t type;  // also the tile's image
    std::uint8_t left;  // the tile's place in the editor's list, pixels (low 8 bits)
    std::uint8_t top;
    std::uint8_t zero;
    std::array<std::uint8_t, 21> description;  // UTF-8, at most 20 bytes, NUL-terminated
    std::array<std::uint8_t, 10> unused1;
    std::uint8_t a, b, c, d;  // properties, by type
    std::array<std::uint8_t, 4> unused2;
};

inline constexpr int kTileCount = 12;
// The tiles are laid out in rows of three, tile 0 top left.
inline constexpr int kTileColumns = 3;
inline constexpr int kWidgetTypeCount = 30;

struct ScreenRecord {
    static constexpr SectionId kSection = SectionId::Screen;
    std::array<WidgetRecord, kTileCount> tiles;
};
static_assert(sizeof(WidgetRecord) == 43 && sizeof(ScreenRecord) == 516);

// The UI text key of a type's name ("IDS_149" for the output variants); type 28 has the
// plain name "Quadrim" and 29 an empty one, so they have no key.
std::string_view widgetTypeKey(int type);
std::string widgetTypeName(int type);

// The property page a type shows.
enum class PropertyLayout {
    None,
    CodeRequired,  // 1, 2
    OutputList,    // 4
    Zone,          // 5
    ZoneList,      // 6
    AnalogInput,   // 11
    Output,        // 12..22
    OutputGroup,   // 23, 24
};
PropertyLayout propertyLayout(int type);

// The controls of the property pages; each layout uses its own part.
struct PropertyPage {
    PropertyLayout layout = PropertyLayout::None;
    bool codeRequired = false;
    std::array<bool, 4> outputs{};  // check lists of outputs 1..4
    std::array<bool, 8> inputs{};   // check list of inputs 1..8
    int input = 1;                  // spin 1..8
    bool lockInput = false;
    int analogChannel = 0;  // 0 AI1, 1 AI2
    int output = 1;         // spin 1..4
    bool showInput = false;
};

// Filling a page also writes the type into byte 0 of the record.
PropertyPage showProperties(WidgetRecord& tile, int type);
void storeProperties(const PropertyPage& page, WidgetRecord& tile);

std::string tileDescription(const WidgetRecord& tile);
// At most 20 bytes of UTF-8, cut at a character boundary, NUL-terminated.
void setTileDescription(WidgetRecord& tile, std::string_view utf8);
// The Delete key: an empty tile; its property bytes stay.
void clearTile(WidgetRecord& tile);

// Left and top pixel of tile i's place: 3 × 4 tiles in a 276 × 335 list, 10 px margins,
// 18 px between tiles.
struct TilePosition {
    std::uint8_t left, top;
};
TilePosition tilePosition(int tile);
// Moving a tile onto another's place: the two trade places, each with its type, properties
// and description; the place bytes follow at confirm.
void swapTiles(ScreenRecord& screen, int a, int b);
// The place next to tile's in the 3 × 4 grid, a step of (columns, rows); -1 past an edge.
int neighbourTile(int tile, int columns, int rows);
// "Confirm": every tile gets its place and a zero byte 3.
void confirmScreen(ScreenRecord& screen);

// The whole section zeroed, then the model's twelve default tiles.
ScreenRecord defaultScreen(DeviceModel model);

Layout screenSectionLayout();

}  // namespace nerim
