/*
 * Checks the twelve tiles of a screen, from their defaults to the bytes they take in the settings
 * store. A property page is filled from a tile record by showProperties, edited and written back
 * by storeProperties; the tile's type decides which of the fields a to d are used and how. Further
 * tests cover the description's byte limit, the positions set by confirmScreen and the lookup of
 * type names.
 */
#include "screens/screen.h"

#include <gtest/gtest.h>

#include "settings/settings_store.h"

namespace nerim {
namespace {

TEST(DefaultScreen, TilesOfBothModels) {
    const std::uint8_t nerimTypes[kTileCount] = {17, 6, 26, 18, 7, 10, 14, 3, 8, 12, 9, 27};
    for (const DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        const ScreenRecord s = defaultScreen(model);
        for (int i = 0; i < kTileCount; ++i) {
            const WidgetRecord& t = s.tiles[i];
            // Tile 9 is the one place where the models' types differ: 12 on Nerim, 28 on Quadrim.
            const std::uint8_t expected =
                i == 9 && model == DeviceModel::Quadrim ? 28 : nerimTypes[i];
            EXPECT_EQ(t.type, expected) << i;
            EXPECT_EQ(t.left, 0);
            EXPECT_EQ(t.top, 0);
            EXPECT_EQ(t.zero, 0);
            EXPECT_EQ(tileDescription(t), "") << i;
        }
        EXPECT_EQ(s.tiles[0].a, 1);
        EXPECT_EQ(s.tiles[0].b, 1);
        EXPECT_EQ(s.tiles[1].a, 0xFF);
        EXPECT_EQ(s.tiles[1].b, 1);
        EXPECT_EQ(s.tiles[3].a, 2);
        EXPECT_EQ(s.tiles[6].a, 3);
        EXPECT_EQ(s.tiles[9].a, model == DeviceModel::Quadrim ? 0 : 4);
        EXPECT_EQ(s.tiles[2].a, 0);
    }
    // Through the store, the section's bytes are the records'.
    SettingsStore store;
    store.set(defaultScreen(DeviceModel::Quadrim));
    // A tile record takes 43 bytes with its type first, so tile 9 starts at byte 387. Field a lies
    // 35 bytes in, which puts that of tile 1 at byte 78. Reordering or resizing the record would
    // change the stored section.
    EXPECT_EQ(store.bytes(SectionId::Screen)[9 * 43], 28);
    EXPECT_EQ(store.bytes(SectionId::Screen)[1 * 43 + 35], 0xFF);
}

TEST(WidgetProperties, ShowAndStoreEachLayout) {
    WidgetRecord t{};
    // Each output has one bit, the first in bit 0: 0x05 ticks the first and third. Ticking the
    // fourth adds 8 and gives 0x0D.
    t.a = 0x05;
    PropertyPage p = showProperties(t, 4);
    // Showing a page also writes the chosen type into the record, so showProperties is not a pure
    // read.
    EXPECT_EQ(t.type, 4);
    EXPECT_EQ(p.layout, PropertyLayout::OutputList);
    EXPECT_EQ(p.outputs, (std::array<bool, 4>{true, false, true, false}));
    p.outputs[3] = true;
    storeProperties(p, t);
    EXPECT_EQ(t.a, 0x0D);

    // In this layout a is the output, b the code flag, c the input flag and d the input number.
    WidgetRecord out{};
    out.a = 3;
    out.b = 1;
    out.c = 1;
    out.d = 8;
    p = showProperties(out, 15);
    EXPECT_EQ(p.layout, PropertyLayout::Output);
    EXPECT_EQ(p.output, 3);
    EXPECT_TRUE(p.codeRequired);
    EXPECT_TRUE(p.showInput);
    EXPECT_EQ(p.input, 8);
    p.input = 2;
    p.codeRequired = false;
    storeProperties(p, out);
    EXPECT_EQ(out.d, 2);
    EXPECT_EQ(out.b, 0);

    // Here the output bits are in b, since a holds the code flag: 0x0A is bits 1 and 3, the second
    // and fourth outputs.
    WidgetRecord group{};
    group.a = 1;
    group.b = 0x0A;
    p = showProperties(group, 24);
    EXPECT_TRUE(p.codeRequired);
    EXPECT_EQ(p.outputs, (std::array<bool, 4>{false, true, false, true}));

    WidgetRecord zone{};
    zone.a = 0;  // outside the spin's 1..8
    // The page raises the stored 0 to 1, and storing then writes that 1 to the record even though
    // the input itself was not edited.
    p = showProperties(zone, 5);
    EXPECT_EQ(p.input, 1);
    p.lockInput = true;
    storeProperties(p, zone);
    EXPECT_EQ(zone.a, 1);
    EXPECT_EQ(zone.b, 1);

    WidgetRecord zones{};
    p = showProperties(zones, 6);
    // The first and eighth inputs are bits 0 and 7, which makes 0x81.
    p.inputs = {true, false, false, false, false, false, false, true};
    storeProperties(p, zones);
    EXPECT_EQ(zones.a, 0x81);

    // Types without properties store nothing.
    WidgetRecord plain{};
    plain.a = 0x42;
    p = showProperties(plain, 7);
    EXPECT_EQ(p.layout, PropertyLayout::None);
    storeProperties(p, plain);
    EXPECT_EQ(plain.a, 0x42);
    EXPECT_EQ(propertyLayout(25), PropertyLayout::None);
    EXPECT_EQ(propertyLayout(11), PropertyLayout::AnalogInput);
}

TEST(TileDescription, CutToTwentyBytesOnACharacterBoundary) {
    WidgetRecord t{};
    setTileDescription(t, "Brama wjazdowa garażu");  // ż would take bytes 19 and 20
    EXPECT_EQ(tileDescription(t), "Brama wjazdowa gara");
    // The two Polish letters Ś and ł take two bytes each, so 18 characters make 21 bytes. The cut
    // falls between single-byte letters and exactly 20 bytes stay, followed by the zero at index
    // 20.
    setTileDescription(t, "Światło w łazience");  // 21 bytes
    EXPECT_EQ(tileDescription(t), "Światło w łazienc");
    EXPECT_EQ(t.description[20], 0);
    setTileDescription(t, "Dom");
    EXPECT_EQ(tileDescription(t), "Dom");
    EXPECT_EQ(t.description[3], 0);
    // The previous text had its last letter here, so this shows that a shorter text clears the
    // rest of the field.
    EXPECT_EQ(t.description[19], 0);

    t.type = 14;
    t.a = 3;
    // Clearing resets the type and the description but leaves the property fields, as a still
    // being 3 shows.
    clearTile(t);
    EXPECT_EQ(t.type, 0);
    EXPECT_EQ(tileDescription(t), "");
    EXPECT_EQ(t.a, 3);
}

TEST(TilePositions, ThreeColumnsFourRowsInTheList) {
    ScreenRecord s = defaultScreen(DeviceModel::Nerim);
    s.tiles[4].zero = 9;
    // Positions are zero in the default screen and are filled in only by this call, which also
    // resets the field zero.
    confirmScreen(s);
    const std::uint8_t lefts[3] = {10, 101, 193};
    // The position is a single byte, so the last row's 260 is stored as 4.
    const std::uint8_t tops[4] = {10, 93, 177, 260 & 0xFF};
    for (int i = 0; i < kTileCount; ++i) {
        EXPECT_EQ(s.tiles[i].left, lefts[i % 3]) << i;
        EXPECT_EQ(s.tiles[i].top, tops[i / 3]) << i;
        EXPECT_EQ(s.tiles[i].zero, 0);
    }
}

TEST(WidgetTypes, NamesByKey) {
    EXPECT_EQ(widgetTypeKey(0), "IDS_81");
    EXPECT_EQ(widgetTypeKey(12), "IDS_149");
    // Types 12 and 22 share one key, so a key does not identify a type.
    EXPECT_EQ(widgetTypeKey(22), "IDS_149");
    EXPECT_EQ(widgetTypeKey(27), "IDS_66a");
    EXPECT_EQ(widgetTypeName(28), "Quadrim");
    EXPECT_EQ(widgetTypeName(29), "");
    EXPECT_EQ(widgetTypeKey(30), "");
}

}  // namespace
}  // namespace nerim
