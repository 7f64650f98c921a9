/*
 * Tests how settings files are encoded, enciphered, checked, saved and loaded, and how backups of
 * a module's settings are named and stored. Helpers fill a store with patterned bytes, build an
 * image with a valid checksum from it and wrap that in a file of the current or the earlier
 * layout; a test then damages one part or passes it on as it is. Files are decoded first and the
 * image is checked after that, so a file can decode well and still be refused. Tests that touch
 * the disk work in a folder of their own. Byte offsets are written out as numbers, so a change of
 * layout has to be followed here too.
 */
#include "configuration/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/bytes.h"
#include "common/crc16.h"
#include "common/vmpc.h"
#include "configuration/collect_rules.h"
#include "configuration/new_configuration.h"
#include "configuration/settings_backup.h"
#include "text/app_settings.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Owns a fresh folder for as long as the object lives. The destructor deletes the folder with
// everything in it, so paths taken from it must not be used after the object goes out of scope.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "nerim-file-XXXXXX").string();
        // mkdtemp replaces the six X's inside the string it is given, which is why the pattern is
        // a writable local string and not a literal.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads the raw bytes up to the end of the file. A file that cannot be opened gives an empty
// vector and no error, so callers compare the size or the content.
Bytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every section filled with a pattern of its own, so that a byte in the wrong place shows.
SettingsStore patternedStore(DeviceModel model) {
    SettingsStore store;
    store.model = model;
    for (std::size_t s = 0; s < kSectionIdCount; ++s) {
        auto bytes = store.bytes(static_cast<SectionId>(s));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The sum wraps at 256: byte 3 of section 2 is 2 * 31 + 3 * 7 + 1 = 84, while the same
            // byte of section 3 is 115. The + 1 keeps the first byte of section 0 from being zero.
            bytes[i] = static_cast<std::uint8_t>(s * 31 + i * 7 + 1);
        }
    }
    return store;
}

// Makes everything in a file except the image and the model, which keep their defaults until the
// caller or the save sets them. The count is taken as given, even out of range, so that clamping
// can be tested.
SettingsFile extras(std::int32_t count, std::string notes) {
    SettingsFile f;
    // The copy below has no length check: the ID must not be longer than moduleId, and these are
    // exactly 16 characters.
    const std::string id = "NRM0123456789ABC";
    std::copy(id.begin(), id.end(), f.moduleId.begin());
    for (std::size_t i = 0; i < f.numberList.size(); ++i) {
        f.numberList[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    f.numberCount = count;
    f.notes = std::move(notes);
    return f;
}

// A valid plain image as a module would hold it, with the given header versions.
SettingsImage::Bytes validImage(std::uint8_t layout, std::uint8_t firmware, std::uint8_t hardware) {
    SettingsImage image;
    image.reset(firmware, hardware);
    SettingsStore store = patternedStore(DeviceModel::Nerim);
    image.buildFromSettings(store);
    // Byte 4 of the header is the layout version. It lies in the range the checksum covers, so the
    // checksum has to be computed after this change; otherwise a test of an unsupported version
    // would fail on the checksum instead.
    image.bytes()[4] = layout;
    writeLe16(image.bytes(), kImageCrcOffset, crc16Xmodem(image.bytes().data(), kImageSize - 4));
    return image.bytes();
}

// A file of the earlier layout, as the older program wrote it.
Bytes earlierLayoutFile(const std::string& id, const SettingsImage::Bytes& plain,
                        std::int32_t count, const std::string& notes) {
    // The layout is the magic at 0, the module ID at 5, the image at 21, the count at 12321 and
    // the notes at 12325. There is no model byte. The zero fill also ends the notes with a NUL.
    Bytes file(kEarlierSettingsFileSize, 0);
    std::copy(kSettingsFileMagic.begin(), kSettingsFileMagic.end(), file.begin());
    std::copy(id.begin(), id.end(), file.begin() + 5);
    // vmpcCrypt works in place, so a copy is enciphered and the caller's plain image stays usable
    // for comparison.
    SettingsImage::Bytes image = plain;
    const FileSecrets s = defaultFileSecrets();
    vmpcCrypt(image, s.fileKey, s.fixedIv);
    std::copy(image.begin(), image.end(), file.begin() + 21);
    writeLe32(file, 12321, static_cast<std::uint32_t>(count));
    std::copy(notes.begin(), notes.end(), file.begin() + 12325);
    return file;
}

// Stands for a load with no module connected, where the versions come from the file's own header.
const std::optional<ConnectedModule> kNoModule;

// PTQ1 travels for Quadrim only.
void expectSameSections(const SettingsStore& a, const SettingsStore& b) {
    // Compares section by section so that a failure names the section. PTQ1 is skipped unless the
    // first store is a Quadrim one; the model itself is compared last.
    for (std::size_t s = 0; s < kSectionIdCount; ++s) {
        const auto id = static_cast<SectionId>(s);
        if (id != SectionId::Ptq1 || a.model == DeviceModel::Quadrim) {
            EXPECT_TRUE(std::ranges::equal(a.bytes(id), b.bytes(id))) << sectionName(id);
        }
    }
    EXPECT_EQ(a.model, b.model);
}

TEST(SettingsFile, SaveAndLoadRoundTripByteForByte) {
    for (DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        SCOPED_TRACE(static_cast<int>(model));
        TempFolder dir;
        const fs::path first = dir.path() / "first.nmc";
        const fs::path second = dir.path() / "second.nmc";
        SettingsImage image;
        // Only the header versions are set here. The sections get into the image during
        // saveSettings, which builds it from the store in place; the comparison with the loaded
        // image at the end relies on that.
        image.reset(23, 10);
        SettingsStore store = patternedStore(model);
        // Letters of more than one byte and a line break show that the notes are kept as raw
        // bytes.
        const SettingsFile saved = extras(37, "Zażółć gęślą jaźń\nline two");
        const SaveOutcome save =
            saveSettings(first, saved, image, store, nullptr, defaultFileSecrets());
        ASSERT_EQ(save.result, FileResult::Ok) << save.detail;
        EXPECT_EQ(save.size, kSettingsFileSize);
        const Bytes firstBytes = readAll(first);
        ASSERT_EQ(firstBytes.size(), kSettingsFileSize);
        // The current layout has five bytes of magic, the model byte at 5 and 16 bytes of module
        // ID at 6, so the image starts at 22.
        EXPECT_EQ(firstBytes[5], static_cast<std::uint8_t>(model));
        EXPECT_FALSE(
            std::equal(image.bytes().begin(), image.bytes().begin() + 64, firstBytes.begin() + 22))
            << "the image is stored enciphered";

        SettingsImage loadedImage;
        SettingsStore loadedStore;
        // Starts with the opposite model, so a load that forgot to set it could not pass by luck.
        loadedStore.model = model == DeviceModel::Nerim ? DeviceModel::Quadrim : DeviceModel::Nerim;
        const LoadOutcome load =
            loadSettingsFile(first, defaultFileSecrets(), kNoModule, loadedImage, loadedStore);
        ASSERT_EQ(load.result, FileResult::Ok) << load.detail;
        // A save writes the store with the rules of every image build.
        SettingsStore collected = store;
        applyCollectRules(collected);
        expectSameSections(loadedStore, collected);
        EXPECT_EQ(load.model, model);
        EXPECT_EQ(load.moduleId, saved.moduleId);
        EXPECT_EQ(load.notes, saved.notes);
        EXPECT_EQ(load.numberCount, 37);
        // The list is handed back for Quadrim only; for Nerim the optional stays empty although
        // the file has bytes in that place.
        EXPECT_EQ(load.numberList.has_value(), model == DeviceModel::Quadrim);
        if (load.numberList) {
            EXPECT_EQ(*load.numberList, saved.numberList);
        }
        ASSERT_TRUE(load.identity);
        EXPECT_EQ(load.identity->firmwareVersion, 23);
        EXPECT_EQ(load.identity->hardwareVersion, 10);
        EXPECT_EQ(loadedImage.bytes(), image.bytes());

        // Saved again from what was loaded: the same file.
        SettingsFile again = extras(load.numberCount, load.notes);
        again.moduleId = load.moduleId;
        if (!load.numberList) {
            // Without the original list these bytes would differ and the comparison of the whole
            // files would fail.
            again.numberList = saved.numberList;  // a Nerim file carries whatever the list holds
        }
        ASSERT_EQ(
            saveSettings(second, again, loadedImage, loadedStore, nullptr, defaultFileSecrets())
                .result,
            FileResult::Ok);
        // Equal bytes also show that nothing random or taken from the clock goes into a file: the
        // same content and secrets give the same result.
        EXPECT_EQ(readAll(second), firstBytes);
    }
}

TEST(SettingsFile, EarlierLayoutLoadsAsNerimWithNotes) {
    const auto plain = validImage(14, 21, 10);
    const Bytes file = earlierLayoutFile("0123456789ABCDEF", plain, 3, "stare notatki");
    SettingsImage image;
    SettingsStore store;
    // The earlier layout names no model, so the load has to switch this store to Nerim by itself.
    store.model = DeviceModel::Quadrim;
    const LoadOutcome out =
        loadSettingsBytes(file, file.size(), defaultFileSecrets(), kNoModule, image, store);
    ASSERT_EQ(out.result, FileResult::Ok) << out.detail;
    EXPECT_EQ(out.model, DeviceModel::Nerim);
    EXPECT_EQ(store.model, DeviceModel::Nerim);
    EXPECT_EQ(std::string(out.moduleId.begin(), out.moduleId.end()), "0123456789ABCDEF");
    EXPECT_EQ(out.notes, "stare notatki");
    EXPECT_EQ(out.numberCount, 3);
    EXPECT_FALSE(out.numberList);
    // The image was built from the pattern: it carries the rules of every build.
    EXPECT_EQ(store, [] {
        SettingsStore s = patternedStore(DeviceModel::Nerim);
        applyCollectRules(s);
        // The pattern fills PTQ1 as well, but a Nerim image does not carry that section, so the
        // loaded store is expected to hold zeros there.
        std::fill(s.bytes(SectionId::Ptq1).begin(), s.bytes(SectionId::Ptq1).end(), 0);
        return s;
    }());
}

TEST(SettingsFile, LayoutFollowsTheByteAfterTheMagicAndTheSize) {
    struct Case {
        std::uint8_t afterMagic;
        std::size_t size;
        FileLayout layout;
    };
    // A small value after the magic is a model byte only if the file is also large enough for the
    // current layout. 0x30 is the digit '0', a usual first character of an ID. One byte below the
    // minimum size, the same 0x01 already means the earlier layout.
    const Case cases[] = {
        {0x00, kSettingsFileSize, FileLayout::Current},
        {0x01, kSettingsFileSize, FileLayout::Current},
        {0x01, kCurrentLayoutMinSize, FileLayout::Current},
        {0x30, kSettingsFileSize, FileLayout::Earlier},
        {'Z', kSettingsFileSize, FileLayout::Earlier},
        {0x01, kCurrentLayoutMinSize - 1, FileLayout::Earlier},
        {0x00, kEarlierSettingsFileSize, FileLayout::Earlier},
    };
    for (const Case& c : cases) {
        Bytes file(c.size, 0);
        std::copy(kSettingsFileMagic.begin(), kSettingsFileMagic.end(), file.begin());
        file[5] = c.afterMagic;
        // Apart from the magic and the byte after it the file is all zeros, so its image is
        // useless, yet decoding reports Ok: the image is not judged at this stage.
        const DecodedFile d = decodeSettingsFile(file, defaultFileSecrets());
        EXPECT_EQ(d.result, FileResult::Ok);
        EXPECT_EQ(d.file.layout, c.layout) << int(c.afterMagic) << " " << c.size;
        if (c.layout == FileLayout::Earlier) {
            EXPECT_EQ(d.file.moduleId[0], c.afterMagic) << "the byte starts the module ID";
            EXPECT_EQ(d.file.model, DeviceModel::Nerim);
        }
    }
}

TEST(SettingsFile, EarlierLayoutWithAControlByteIdLoads) {
    // 0x01 could also be a model byte, so here only the size tells the layouts apart. The string
    // is made in two parts because a hex escape takes in all the hex digits after it, and the
    // digits of the ID would become part of it.
    const std::string id = std::string("\x01", 1) + "23456789ABCDEF0";
    const Bytes file = earlierLayoutFile(id, validImage(14, 0, 0), 0, "x");
    SettingsImage image;
    SettingsStore store;
    const LoadOutcome out =
        loadSettingsBytes(file, file.size(), defaultFileSecrets(), kNoModule, image, store);
    ASSERT_EQ(out.result, FileResult::Ok) << out.detail;
    EXPECT_EQ(out.moduleId[0], 0x01);
    EXPECT_EQ(out.notes, "x");
}

TEST(SettingsFile, NumberCountIsClampedOnReadAndWrite) {
    struct Case {
        std::int32_t stored, read;
    };
    // The count is held to 0..1000: 5000 becomes 1000 and -5 becomes 0, while 12 passes unchanged.
    for (const Case c : {Case{5000, 1000}, Case{1000, 1000}, Case{-5, 0}, Case{12, 12}}) {
        Bytes file = encodeSettingsFile(extras(0, ""), defaultFileSecrets());
        // Writes the raw value over the encoder's output, because the encoder clamps too and would
        // hide what the decoder does. The count is stored in plain form, so it can be patched
        // without the key.
        writeLe32(file, 76318, static_cast<std::uint32_t>(c.stored));
        EXPECT_EQ(decodeSettingsFile(file, defaultFileSecrets()).file.numberCount, c.read);
        const Bytes encoded = encodeSettingsFile(extras(c.stored, ""), defaultFileSecrets());
        EXPECT_EQ(readLeI32(encoded, 76318), c.read);
    }
}

// A loaded Nerim file in image and store, to see that a failing load changes neither.
struct Loaded {
    SettingsImage image;
    SettingsStore store;
};

// Builds the image from the same store, so the two agree. Tests copy the whole struct before a
// load and compare with the copy afterwards.
Loaded loadedState(DeviceModel model) {
    Loaded l;
    l.store = patternedStore(model);
    l.image.buildFromSettings(l.store);
    return l;
}

// The image goes in plain and encodeSettingsFile enciphers it. Its checksum is right for any
// layoutVersion, so a version that is too new is refused for the version alone.
Bytes nerimFile(std::uint8_t layoutVersion = 14) {
    SettingsFile f = extras(4, "n");
    f.image = validImage(layoutVersion, 20, 10);
    return encodeSettingsFile(f, defaultFileSecrets());
}

TEST(SettingsFile, FailuresLeaveImageAndStoreAsTheyWere) {
    struct Case {
        const char* what;
        Bytes file;
        std::optional<ConnectedModule> connected;
        FileResult result;
        std::string_view key;
        bool identityShown;
    };
    Bytes badCrc = nerimFile();
    // The image starts at 22, so this flips one bit of image byte 1000 and leaves the stored
    // checksum as it was.
    badCrc[22 + 1000] ^= 0x40;  // a stream cipher: one byte of the image changes
    Bytes newer = nerimFile(15);
    Bytes badModel = nerimFile();
    badModel[5] = 7;
    Bytes shortFile = nerimFile();
    // The cut falls inside the image, which would reach to 22 + 12300 = 12322.
    shortFile.resize(5000);
    const Bytes foreign = {'P', 'K', 3, 4, 0, 0, 0, 0};
    const Bytes tiny = {'N', 'e'};
    const ConnectedModule quadrim{DeviceModel::Quadrim, 30, 12};
    // The identity is expected only for the newer layout, where the header can be read and its
    // versions can be shown. In the other cases no versions are reported.
    const Case cases[] = {
        {"wrong CRC", badCrc, std::nullopt, FileResult::ChecksumError, "IDS_6", false},
        {"newer layout", newer, std::nullopt, FileResult::NewerLayout, "IDS_292", true},
        {"Nerim file, Quadrim connected", nerimFile(), quadrim, FileResult::ReadError, "IDS_141",
         false},
        {"unknown model byte", badModel, std::nullopt, FileResult::ReadError, "IDS_141", false},
        {"short file", shortFile, std::nullopt, FileResult::ChecksumError, "IDS_6", false},
        {"foreign file", foreign, std::nullopt, FileResult::NotSettingsFile, "IDS_538", false},
        {"two bytes", tiny, std::nullopt, FileResult::NotSettingsFile, "IDS_538", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l = loadedState(DeviceModel::Quadrim);
        const Loaded before = l;
        const LoadOutcome out = loadSettingsBytes(c.file, c.file.size(), defaultFileSecrets(),
                                                  c.connected, l.image, l.store);
        // A short file may fail either image check, depending on the deciphered zeros.
        if (std::string_view(c.what) == "short file") {
            EXPECT_TRUE(out.result == FileResult::ChecksumError ||
                        out.result == FileResult::ReadError);
        } else {
            EXPECT_EQ(out.result, c.result);
            EXPECT_EQ(out.messageKey(), c.key);
        }
        EXPECT_EQ(out.identity.has_value(), c.identityShown);
        EXPECT_EQ(l.store, before.store);
        // The Nerim files would turn this Quadrim store into a Nerim one, so a load that set the
        // model before finishing its checks would show here.
        EXPECT_EQ(l.store.model, DeviceModel::Quadrim);
        EXPECT_EQ(l.image.bytes(), before.image.bytes());
        EXPECT_EQ(l.image.previousImage(), before.image.previousImage());
    }
}

TEST(SettingsFile, LoadedHeaderIsResetWithTheKnownVersions) {
    // Version 13 is older than the supported 14: such a file loads, and the image in memory is
    // then marked as 14.
    const Bytes file = nerimFile(13);
    for (const bool connected : {false, true}) {
        Loaded l = loadedState(DeviceModel::Nerim);
        // The previous image must survive a load that succeeds as well, not just a failing one.
        const auto previous = l.image.previousImage();
        const std::optional<ConnectedModule> module =
            connected ? std::optional(ConnectedModule{DeviceModel::Nerim, 31, 12}) : std::nullopt;
        const LoadOutcome out =
            loadSettingsBytes(file, file.size(), defaultFileSecrets(), module, l.image, l.store);
        ASSERT_EQ(out.result, FileResult::Ok) << out.detail;
        EXPECT_EQ(out.identity.has_value(), !connected);
        if (out.identity) {
            EXPECT_EQ(out.identity->layoutVersion, 13);
        }
        EXPECT_EQ(l.image.layoutVersion(), 14);
        // The versions of a connected module win over those in the file: 31 and 12 instead of 20
        // and 10. Without a module the file's versions are kept and also reported as the identity.
        EXPECT_EQ(l.image.firmwareVersion(), connected ? 31 : 20);
        EXPECT_EQ(l.image.hardwareVersion(), connected ? 12 : 10);
        EXPECT_EQ(l.image.previousImage(), previous);
    }
}

TEST(SettingsFile, NotesAreCutAtACharacterBoundary) {
    struct Case {
        std::string notes;
        std::size_t storedLength;
    };
    // The notes hold at most 7999 bytes plus a NUL. 7998 letters and a two-byte "ż" make 8000, so
    // the cut goes back to 7998 and leaves no half character.
    const std::string a7997(7997, 'a'), a7998(7998, 'a');
    const Case cases[] = {
        {a7997 + "ż", 7999},    // two bytes that just fit
        {a7998 + "ż", 7998},    // the second byte would not fit: the whole letter goes
        {a7997 + "€", 7997},    // three bytes, one too many
        {a7998 + "a", 7999},    // plain text up to the last byte before the NUL
        {"krótko\0ukryte", 7},  // the field ends at a NUL
        {std::string(9000, 'x'), 7999},
    };
    for (const Case& c : cases) {
        const Bytes file = encodeSettingsFile(extras(0, c.notes), defaultFileSecrets());
        const DecodedFile d = decodeSettingsFile(file, defaultFileSecrets());
        EXPECT_EQ(d.file.notes.size(), c.storedLength);
        EXPECT_EQ(d.file.notes, c.notes.substr(0, c.storedLength));
        // The notes start at 76322, right after the four-byte count at 76318. The longest text
        // puts its NUL at 76322 + 7999.
        EXPECT_EQ(file[76322 + c.storedLength], 0);
    }
}

// The replacement itself is proven in the file writer's tests; here, how a failure reads.
TEST(SettingsFile, AFailedSaveIsAWriteErrorNamingTheFile) {
    TempFolder dir;
    // A folder in the way of the file, and a folder that does not exist.
    fs::create_directory(dir.path() / "taken.nmc");
    // The inner folder keeps taken.nmc from being empty, so a plain remove of that path would fail
    // too. That it still exists at the end shows that the failed save left it alone.
    fs::create_directory(dir.path() / "taken.nmc" / "inside");
    SettingsFile file = extras(2, "new");
    // The image has to be one that loads: writeSettingsFile refuses others before it gets to the
    // disk, and the test would then see the wrong failure.
    file.image = validImage(14, 20, 10);
    for (const fs::path& p : {dir.path() / "taken.nmc", dir.path() / "missing" / "x.nmc"}) {
        const SaveOutcome out = writeSettingsFile(p, file, defaultFileSecrets());
        EXPECT_EQ(out.result, FileResult::WriteError);
        EXPECT_EQ(out.messageKey(), "IDS_598");
        EXPECT_NE(out.detail.find(p.string()), std::string::npos) << out.detail;
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken.nmc" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

// An image read from a module or built from JSON is saved only when the file loads again;
// otherwise the file already at the path stays as it was.
TEST(SettingsFile, WhatWouldNotLoadIsNeverWritten) {
    // Takes the image by value and returns a copy with a fresh checksum, so the fault inside it is
    // reached instead of a checksum error.
    const auto withCrc = [](SettingsImage::Bytes image) {
        writeLe16(image, kImageCrcOffset, crc16Xmodem(image.data(), kImageSize - 4));
        return image;
    };
    SettingsImage::Bytes badCrc = validImage(14, 20, 10);
    badCrc[500] ^= 0x01;
    SettingsImage::Bytes sizeZero = validImage(14, 20, 10);
    // The size is the first field of the header. The checksum is not renewed here, yet the size is
    // what gets reported, so the size has to be checked before the checksum.
    writeLe32(sizeZero, 0, 0);
    SettingsImage::Bytes sizeTooLarge = validImage(14, 20, 10);
    writeLe32(sizeTooLarge, 0, 99999);
    // LOGBIN's directory entry renamed: the section is missing, the checksum is right.
    SettingsImage::Bytes noSection = validImage(14, 20, 10);
    noSection[kDirectoryOffset + 17 * kDirectoryEntrySize] = 'X';
    struct Case {
        const char* what;
        SettingsImage::Bytes image;
        FileResult result;
        std::string detail;
        const char* fault;  // the UI text key the window words it by
    };
    const Case cases[] = {
        {"wrong checksum", badCrc, FileResult::ChecksumError, "image checksum does not match",
         "IDS_file_checksum"},
        {"image size 0", sizeZero, FileResult::ReadError,
         "image size 0 in the header is outside 4..12300", "IDS_file_image_size"},
        {"image size 99999", sizeTooLarge, FileResult::ReadError,
         "image size 99999 in the header is outside 4..12300", "IDS_file_image_size"},
        {"layout 255", validImage(255, 20, 10), FileResult::NewerLayout,
         "layout version 255, supported up to 14", "IDS_file_newer_layout"},
        {"missing section", withCrc(noSection), FileResult::ReadError,
         "a section is missing from the image's directory", "IDS_file_section_missing"},
        {"all zero", SettingsImage::Bytes{}, FileResult::ReadError,
         "image size 0 in the header is outside 4..12300", "IDS_file_image_size"},
    };
    TempFolder dir;
    const fs::path path = dir.path() / "kept.nmc";
    SettingsFile good = extras(1, "kept");
    good.image = validImage(14, 20, 10);
    // A good file has to be at the path first; the loop then shows that each refused save leaves
    // its bytes unchanged.
    ASSERT_EQ(writeSettingsFile(path, good, defaultFileSecrets()).result, FileResult::Ok);
    const Bytes before = readAll(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsFile file = extras(1, "new");
        file.image = c.image;
        // checkLoadable gives the reason a load would give. The save below reports WriteError
        // instead and carries that reason in its detail and as its single fault.
        const LoadOutcome loadable = checkLoadable(file);
        EXPECT_EQ(loadable.result, c.result);
        EXPECT_EQ(loadable.detail, c.detail);
        const SaveOutcome saved = writeSettingsFile(path, file, defaultFileSecrets());
        EXPECT_EQ(saved.result, FileResult::WriteError);
        EXPECT_EQ(saved.detail, path.string() + ": not written, it would not load: " + c.detail);
        ASSERT_EQ(saved.faults.size(), 1u);
        EXPECT_EQ(saved.faults[0].key, c.fault);
        EXPECT_EQ(readAll(path), before);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST(SettingsFile, MissingFileIsAReadError) {
    TempFolder dir;
    Loaded l = loadedState(DeviceModel::Nerim);
    const Loaded before = l;
    const LoadOutcome out = loadSettingsFile(dir.path() / "none.nmc", defaultFileSecrets(),
                                             kNoModule, l.image, l.store);
    // A file that is not there gives the same message key as an unreadable one; only the detail
    // names the path.
    EXPECT_EQ(out.messageKey(), "IDS_141");
    EXPECT_NE(out.detail.find("none.nmc"), std::string::npos);
    EXPECT_EQ(l.store, before.store);
}

TEST(SettingsFile, SecretsComeFromTheAppSettings) {
    std::string error;
    // With no settings given, the built-in secrets are used and this is not an error.
    const auto defaults = fileSecretsFrom(AppSettings{}, &error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->fileKey, defaultFileSecrets().fileKey);
    EXPECT_EQ(defaults->fixedIv, defaultFileSecrets().fixedIv);

    // The key here has 17 letters and only the first 16 are used. The IV is 16 hex digits, read in
    // pairs into 8 bytes.
    const auto own = fileSecretsFrom(
        AppSettings::parse("[Security]\nFileKey=ABCDEFGHIJKLMNOPQ\nFixedIv=0011223344556677\n"),
        &error);
    ASSERT_TRUE(own);
    EXPECT_EQ(std::string(own->fileKey.begin(), own->fileKey.end()), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(own->fixedIv,
              (std::array<std::uint8_t, 8>{0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    // A file saved with other values does not open with the defaults.
    const Bytes file = encodeSettingsFile(
        [] {
            SettingsFile f = extras(0, "");
            f.image = validImage(14, 0, 0);
            return f;
        }(),
        *own);
    // A wrong key does not make decoding fail, it only yields a garbled image, so it takes
    // checkImage to notice.
    EXPECT_NE(checkImage(decodeSettingsFile(file, defaultFileSecrets()).file.image),
              FileResult::Ok);
    EXPECT_EQ(checkImage(decodeSettingsFile(file, *own).file.image), FileResult::Ok);

    // A key of five letters, an IV of four bytes instead of eight, and an IV whose last pair is
    // not hex. Each must be refused as a whole, without falling back to the defaults.
    for (const char* bad : {"[Security]\nFileKey=short\n", "[Security]\nFixedIv=00112233\n",
                            "[Security]\nFixedIv=00112233445566zz\n"}) {
        // Cleared on each round so that a message from the round before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(fileSecretsFrom(AppSettings::parse(bad), &error)) << bad;
        EXPECT_NE(error.find("[Security]"), std::string::npos);
    }
}

TEST(SettingsBackup, FileNameKeepsToTheModuleIdAndTime) {
    ModuleId id{};
    // Copies 11 bytes without a NUL; the rest of the ID stays zero. The two dots, both slashes and
    // the space each become an underscore, so an ID cannot lead the name into another folder.
    std::memcpy(id.data(), "../NRM 01/x", 11);
    const auto when = std::chrono::system_clock::from_time_t(1709280000);
    const std::string name = backupFileName(id, when);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_TRUE(name.starts_with("___NRM_01_x_")) << name;
    EXPECT_TRUE(name.ends_with(".nmc"));
    // An ID of zeros has no characters to show, so the word "module" takes its place.
    EXPECT_TRUE(backupFileName(ModuleId{}, when).starts_with("module_"));
}

TEST(SettingsBackup, KeepsTheModulesSettingsUnderItsNameAndNeverReplacesABackup) {
    TempFolder temp;
    SettingsStore store;
    newConfiguration(store, DeviceModel::Quadrim);
    // One marked byte, set after the new configuration is made, shows later that the backup holds
    // this store's settings and not just defaults.
    store.bytes(SectionId::Out)[3] = 0x5A;
    SettingsImage image;
    ASSERT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
    // Neither of the two folders exists yet; the backup has to create both.
    const BackupPlace place{temp.path() / "new" / "backups", defaultFileSecrets()};
    const ModuleId id = moduleIdFrom("QDR0000000000042");
    // The note says what the file is in the language the user reads.
    setUiLanguage(Language::German);

    std::string why;
    const auto first = saveSettingsBackup(image.bytes(), DeviceModel::Quadrim, id, place, &why);
    ASSERT_TRUE(first) << why;
    // The same ID and settings again straight away, most likely within the same second, so the
    // time alone cannot be relied on to make the names differ.
    const auto second = saveSettingsBackup(image.bytes(), DeviceModel::Quadrim, id, place, &why);
    ASSERT_TRUE(second) << why;
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), place.folder);
    EXPECT_TRUE(first->filename().string().starts_with("QDR0000000000042_"));

    for (const fs::path& file : {*first, *second}) {
        SettingsImage loadedImage;
        SettingsStore loadedStore;
        const LoadOutcome loaded =
            loadSettingsFile(file, place.secrets, std::nullopt, loadedImage, loadedStore);
        ASSERT_EQ(loaded.result, FileResult::Ok) << file << ": " << loaded.detail;
        EXPECT_EQ(loaded.moduleId, id);
        EXPECT_EQ(loaded.model, DeviceModel::Quadrim);
        EXPECT_EQ(loadedStore.bytes(SectionId::Out)[3], 0x5A);
        EXPECT_EQ(loaded.notes,
                  "Sicherung der Moduleinstellungen vor dem Schreiben der Einstellungen");
    }
    // The language is shared by the whole process, so it is set to Polish for tests that run
    // later.
    setUiLanguage(Language::Polish);
}

TEST(SettingsBackup, AFolderThatCannotBeMadeIsNamedAndNothingIsWritten) {
    TempFolder temp;
    // A path below a regular file cannot be created whatever rights the user has, so the failure
    // does not depend on who runs the test. The temporary stream closes at the end of the
    // statement.
    std::ofstream(temp.path() / "plain") << "a file, not a folder";
    const BackupPlace place{temp.path() / "plain" / "backups", defaultFileSecrets()};
    std::string why;
    EXPECT_FALSE(
        saveSettingsBackup(SettingsImage::Bytes{}, DeviceModel::Nerim, ModuleId{}, place, &why));
    EXPECT_NE(why.find(place.folder.string()), std::string::npos) << why;
}

TEST(SettingsBackup, FolderIsTheAppSettingsOrElseTheUsersData) {
    TempFolder temp;
    AppSettings chosen;
    chosen.setValue("Backup", "Folder", (temp.path() / "kept").string());
    // A folder from the settings is used exactly as given, with nothing appended; the default
    // below adds its own two subfolders.
    EXPECT_EQ(backupDirectory(chosen), temp.path() / "kept");

    const char* before = ::getenv("XDG_DATA_HOME");
    // setenv may invalidate the pointer from getenv, so the text is copied first. Afterwards the
    // pointer is only tested for null.
    const std::string saved = before ? before : "";
    ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    EXPECT_EQ(backupDirectory(AppSettings{}), temp.path() / "NerimManager" / "backups");
    // A variable that was not set has to be removed again; setting it to an empty string would
    // leave a different environment for later tests.
    if (before) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace nerim
