/*
 * Checks the 12300-byte settings image: a header with a section directory, the section area from
 * byte 294 on, and a checksum at the end. A build copies the sections of a store to the places the
 * directory gives and stores the checksum; an apply finds the sections by name and copies them
 * back. The image also keeps its state from before the latest build, so a list of changes needs
 * two builds with an edit between them.
 */
#include "configuration/settings_image.h"

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "common/crc16.h"

namespace nerim {
namespace {

TEST(SettingsImage, FreshImageHasTheRegisteredDirectory) {
    SettingsImage image;
    EXPECT_EQ(image.imageSize(), 12300u);
    EXPECT_EQ(image.layoutVersion(), 14);
    EXPECT_EQ(image.firmwareVersion(), 0);
    EXPECT_EQ(image.hardwareVersion(), 0);
    ASSERT_EQ(image.sectionCount(), 19);
    struct Row {
        std::string_view name;
        std::uint16_t size, offset;
    };
    // Each offset is the one before plus that section's size and 8 more bytes: INPUT starts at 0 +
    // 584 + 8 = 592 and OUT at 592 + 1184 + 8 = 1784. USERS is registered twice, at 0 and at 3852,
    // so a name alone does not tell the entries apart.
    const Row table[] = {
        {"USERS", 584, 0},     {"INPUT", 1184, 592},   {"OUT", 816, 1784},  {"TEST", 40, 2608},
        {"TIMES", 8, 2656},    {"COUNT", 12, 2672},    {"SMTP", 172, 2692}, {"COMM", 40, 2872},
        {"OPT", 80, 2920},     {"GPRSCFG", 180, 3008}, {"TIMR", 648, 3196}, {"USERS", 584, 3852},
        {"ANINP", 400, 4444},  {"WIRE", 256, 4852},    {"EVNT", 784, 5116}, {"LOGTXT", 2048, 5908},
        {"SCREEN", 516, 7964}, {"LOGBIN", 3336, 8488}, {"PTQ1", 64, 11832},
    };
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const DirectoryEntry e = image.directoryEntry(i);
        EXPECT_EQ(e.name, table[i].name) << i;
        EXPECT_EQ(e.size, table[i].size) << i;
        EXPECT_EQ(e.offset, table[i].offset) << i;
    }
    const DirectoryEntry last = image.directoryEntry(18);
    EXPECT_EQ(kSectionAreaOffset + last.offset + last.size, 12190u);
}

TEST(SettingsImage, TwentyFirstSectionIsRefused) {
    SettingsImage image;
    EXPECT_TRUE(image.addSection("EXTRA", 4));
    EXPECT_EQ(image.sectionCount(), 20);
    const auto before = image.bytes();
    EXPECT_FALSE(image.addSection("MORE", 4));
    EXPECT_EQ(image.bytes(), before);
}

TEST(SettingsImage, BuildStoresCrcAndPacksByDirectory) {
    SettingsImage image;
    SettingsStore store;
    store.bytes(SectionId::Input)[5] = 0xAB;
    store.bytes(SectionId::Users)[0] = 0x11;
    ASSERT_EQ(image.buildFromSettings(store), 12300);
    EXPECT_EQ(image.bytes()[294 + 592 + 5], 0xAB);
    EXPECT_EQ(image.bytes()[294], 0x11);
    EXPECT_EQ(image.bytes()[294 + 3852], 0) << "second USERS area is never written";
    // The checksum runs over the first 12296 bytes, so the last four, which hold it, are not part
    // of their own sum.
    EXPECT_EQ(image.storedCrc(), crc16Xmodem(image.bytes().data(), 12296));
    EXPECT_EQ(image.computeCrc(), image.storedCrc());
}

// Over an image read from a blank (all zero) or damaged module, whatever its size field
// says, the build gives a whole image whose checksum holds.
TEST(SettingsImage, BuildOverAnImageWithAnySizeFieldIsWhole) {
    SettingsStore store;
    store.bytes(SectionId::Input)[5] = 0xAB;
    // Too small to cover the size field itself, one byte too large, past twice the image, and the
    // largest 32-bit value: none of them may serve as the length to build or sum.
    for (const std::uint32_t size : {0u, 3u, 12301u, 24601u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        SettingsImage image;
        // This wipes the directory too, so INPUT can land at 592 below only if the build writes
        // the directory anew.
        image.bytes() = {};
        writeLe32(image.bytes(), 0, size);
        ASSERT_EQ(image.buildFromSettings(store), 12300);
        EXPECT_EQ(image.imageSize(), 12300u);
        EXPECT_EQ(image.bytes()[294 + 592 + 5], 0xAB);
        EXPECT_EQ(image.storedCrc(), crc16Xmodem(image.bytes().data(), 12296));
        EXPECT_EQ(image.computeCrc(), image.storedCrc());
    }
}

// An edit made between two builds and the list length that must follow. The edit is a plain
// function pointer, so the lambdas cannot capture.
struct ChangeCase {
    const char* what;
    void (*edit)(SettingsStore&);
    std::uint16_t expected;
};

TEST(SettingsImage, ChangeListCases) {
    // The limits from both sides. 66 changes give 66 * 3 = 198 and one more is too many. Index
    // 8488 + 1511 = 9999 can still be listed, while 8488 + 1512 = 10000 cannot, and PTQ1 at 11832
    // lies beyond that from its first byte.
    const ChangeCase cases[] = {
        {"no change", [](SettingsStore&) {}, 0},
        {"one INPUT byte", [](SettingsStore& s) { s.bytes(SectionId::Input)[10] = 7; }, 3},
        {"66 bytes",
         [](SettingsStore& s) {
             for (int i = 0; i < 66; ++i)
                 s.bytes(SectionId::LogTxt)[i] = 'x';
         },
         198},
        {"67 bytes",
         [](SettingsStore& s) {
             for (int i = 0; i < 67; ++i)
                 s.bytes(SectionId::LogTxt)[i] = 'x';
         },
         kChangeListTooLong},
        {"one PTQ1 byte", [](SettingsStore& s) { s.bytes(SectionId::Ptq1)[0] = 1; },
         kChangeListTooLong},
        {"LOGBIN byte 1512 (index 10000)",
         [](SettingsStore& s) { s.bytes(SectionId::LogBin)[1512] = 1; }, kChangeListTooLong},
        {"LOGBIN byte 1511 (index 9999)",
         [](SettingsStore& s) { s.bytes(SectionId::LogBin)[1511] = 1; }, 3},
    };
    for (const auto& c : cases) {
        SettingsImage image;
        SettingsStore store;
        // A build for the other model leaves the PTQ1 area alone, and the PTQ1 case would then
        // report no change.
        store.model = DeviceModel::Quadrim;
        ASSERT_EQ(image.buildFromSettings(store), 12300);
        c.edit(store);
        ASSERT_EQ(image.buildFromSettings(store), 12300);
        ChangeList list;
        EXPECT_EQ(image.changesSince(list), c.expected) << c.what;
    }
}

TEST(SettingsImage, OneByteTripleIndexesFromSectionArea) {
    SettingsImage image;
    SettingsStore store;
    image.buildFromSettings(store);
    store.bytes(SectionId::Input)[300] = 0x5A;
    image.buildFromSettings(store);
    ChangeList list;
    ASSERT_EQ(image.changesSince(list), 3);
    // 592 + 300 = 892 = 0x037C, listed low byte first as 7C 03 and then the new value. The 294
    // header bytes are not counted, and the checksum, which changes too, adds no triple.
    const std::uint16_t index = 592 + 300;
    EXPECT_EQ(list, (ChangeList{static_cast<std::uint8_t>(index), index >> 8, 0x5A}));
}

TEST(SettingsImage, NerimBuildKeepsPtq1AreaAndSecondUsers) {
    SettingsImage image;
    const std::size_t ptq1 = 294 + 11832;
    const std::size_t users2 = 294 + 3852;
    image.bytes()[ptq1] = 0x42;
    image.bytes()[users2 + 100] = 0x99;
    SettingsStore store;
    store.bytes(SectionId::Ptq1)[0] = 0x01;
    ASSERT_EQ(image.buildFromSettings(store), 12300);
    EXPECT_EQ(image.bytes()[ptq1], 0x42);
    EXPECT_EQ(image.bytes()[ptq1], image.previousImage()[ptq1]);
    EXPECT_EQ(image.bytes()[users2 + 100], 0x99);

    ASSERT_TRUE(image.applyToSettings(store));
    ASSERT_EQ(image.buildFromSettings(store), 12300);
    EXPECT_EQ(image.bytes()[users2 + 100], 0x99);
}

TEST(SettingsImage, ApplyFollowsTheImagesOwnDirectory) {
    // A directory with other offsets: INPUT moved to the end of the section area.
    SettingsImage image;
    // A count of zero empties the directory, so the sections can be registered again from offset
    // 0. Without INPUT the others end at 10704, and INPUT goes 8 bytes on, to 10712.
    image.bytes()[kSectionCountOffset] = 0;
    for (SectionId id : kRegistrationOrder) {
        if (id != SectionId::Input)
            image.addSection(sectionName(id), sectionSize(id));
    }
    image.addSection("INPUT", 1184);
    const DirectoryEntry moved = image.directoryEntry(18);
    ASSERT_EQ(moved.name, "INPUT");
    image.bytes()[294 + moved.offset] = 0x77;
    SettingsStore store;
    ASSERT_TRUE(image.applyToSettings(store));
    EXPECT_EQ(store.bytes(SectionId::Input)[0], 0x77);
}

TEST(SettingsImage, EntryPastTheEndIsCopiedOnlyUpToTheEnd) {
    SettingsImage image;
    // Point SCREEN so that only its first 6 bytes lie inside the image.
    const std::size_t entry = kDirectoryOffset + 16 * kDirectoryEntrySize;
    // The offset becomes 12000, and 294 + 12000 = 12294 leaves 6 of SCREEN's 516 bytes before the
    // end at 12300.
    writeLe16(image.bytes(), entry + 8, static_cast<std::uint16_t>(12300 - 294 - 6));
    for (int i = 0; i < 6; ++i)
        image.bytes()[12294 + i] = static_cast<std::uint8_t>(0xE0 + i);
    SettingsStore store;
    for (auto& b : store.bytes(SectionId::Screen))
        b = 0x33;
    ASSERT_TRUE(image.applyToSettings(store));
    const auto screen = store.bytes(SectionId::Screen);
    EXPECT_EQ(screen[0], image.bytes()[12294]);
    EXPECT_EQ(screen[5], 0xE5);
    EXPECT_EQ(screen[6], 0x33) << "bytes past the image keep their contents";
}

TEST(SettingsImage, ApplyWithAMissingSectionChangesNothing) {
    SettingsImage image;
    image.bytes()[294 + 592] = 0x10;  // INPUT is applied first
    // Rename LOGBIN so it cannot be found.
    image.bytes()[kDirectoryOffset + 17 * kDirectoryEntrySize] = 'X';
    SettingsStore store;
    const SettingsStore before = store;
    // The mark in INPUT would show up in the store if sections were copied before the lookup of
    // LOGBIN failed, so a refused apply is all or nothing.
    EXPECT_FALSE(image.applyToSettings(store));
    EXPECT_EQ(store, before);
}

TEST(SettingsImage, ResetKeepsSectionAreaAndSetsVersions) {
    SettingsImage image;
    image.bytes()[294 + 10] = 0x5C;
    image.bytes()[kSectionCountOffset] = 3;
    image.reset(23, 11);
    EXPECT_EQ(image.sectionCount(), 19);
    EXPECT_EQ(image.firmwareVersion(), 23);
    EXPECT_EQ(image.hardwareVersion(), 11);
    EXPECT_EQ(image.bytes()[294 + 10], 0x5C);
}

}  // namespace
}  // namespace nerim
