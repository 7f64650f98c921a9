/*
 * Converts settings files between bytes on disk and SettingsFile values, and brings a loaded image
 * into the store. Loading goes through read, decode and apply: decoding finds the fields by layout
 * and decrypts the image, applying checks it and works on copies, so a refused file leaves the
 * caller's image and store as they were. Saving builds the image from the store, runs the same
 * apply step on scratch objects, and only then encodes and writes. Outcomes carry a FileResult, an
 * English detail and, in most refusals, faults made of a message key and its arguments.
 */
#include "settings_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/bytes.h"
#include "common/crc16.h"
#include "common/vmpc.h"
#include "os/file_writer.h"
#include "text/app_settings.h"

namespace nerim {
namespace {

// The key is the first 16 characters of this constant.
constexpr char kDefaultKeyText[] = "NerimKonfigPlik1!";
constexpr std::array<std::uint8_t, 8> kDefaultFixedIv = {0x4F, 0x72, 0x76, 0x31,
                                                         0x9C, 0x27, 0xE5, 0x0B};
// Decoding compares only this many leading bytes of the signature, so a file whose later signature
// bytes differ is still accepted.
constexpr std::size_t kMagicCompared = 3;

// Byte positions of the fields in one file layout; size is the length of a complete file.
struct FileOffsets {
    std::size_t moduleId, image, numberList, count, notes, size;
};
// The image takes 12300 bytes in both layouts (22 to 12322 here, 21 to 12321 below), and the count
// takes the 4 bytes before the notes.
constexpr FileOffsets kCurrent = {6, 22, 12322, 76318, 76322, kSettingsFileSize};
// There is no model byte, so the module ID starts one byte sooner. The 0 for numberList is never
// used, as decoding reads that list only in the current layout.
constexpr FileOffsets kEarlier = {5, 21, 0, 12321, 12325, kEarlierSettingsFileSize};

// Copies what the file holds of a field; the rest of the field stays zero.
void readField(std::span<const std::uint8_t> bytes, std::size_t at, std::span<std::uint8_t> out) {
    // The rest stays zero only if the caller passes a zeroed buffer. A 10-byte field at position
    // 95 of 100 bytes gets 5; one starting at or past the end gets none.
    if (at < bytes.size()) {
        const std::size_t n = std::min(out.size(), bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
    }
}

std::string_view modelName(DeviceModel model) {
    return model == DeviceModel::Quadrim ? "Quadrim" : "Nerim";
}

// The -1 for any other character is what fileSecretsFrom uses to tell a malformed value.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

FileSecrets defaultFileSecrets() {
    FileSecrets s{};
    std::memcpy(s.fileKey.data(), kDefaultKeyText, s.fileKey.size());
    s.fixedIv = kDefaultFixedIv;
    return s;
}

// Starts from the defaults and lets each setting replace its own part: an absent key keeps the
// default, a malformed one refuses the whole set instead of falling back.
std::optional<FileSecrets> fileSecretsFrom(const AppSettings& settings, std::string* error,
                                           TextFault* fault) {
    // The values are secrets: no reason repeats them.
    FileSecrets s = defaultFileSecrets();
    if (const auto key = settings.value("Security", "FileKey")) {
        if (key->size() < s.fileKey.size()) {
            return refuse(error, "[Security] FileKey needs at least 16 characters", fault,
                          {"IDS_ini_key_length", {"Security", "FileKey", "16"}});
        }
        // Characters beyond the key's size are ignored, so two longer values with the same first
        // 16 give the same key.
        std::memcpy(s.fileKey.data(), key->data(), s.fileKey.size());
    }
    if (const auto iv = settings.value("Security", "FixedIv")) {
        // The length is tested along with the digits because the loop below reads pairs by index
        // and shifts the results without looking for -1.
        if (iv->size() != 2 * s.fixedIv.size() ||
            !std::all_of(iv->begin(), iv->end(), [](char c) { return hexDigit(c) >= 0; })) {
            return refuse(error, "[Security] FixedIv needs exactly 16 hexadecimal digits", fault,
                          {"IDS_ini_hex_digits", {"Security", "FixedIv", "16"}});
        }
        // The first digit of a pair is the high half: "4A" gives 4 << 4 | 10, which is 0x4A.
        for (std::size_t i = 0; i < s.fixedIv.size(); ++i) {
            s.fixedIv[i] =
                static_cast<std::uint8_t>(hexDigit((*iv)[2 * i]) << 4 | hexDigit((*iv)[2 * i + 1]));
        }
    }
    return s;
}

// Ok has an empty key, as there is nothing to report; a value outside the enumeration falls
// through to the read error's key.
std::string_view messageKey(FileResult result) {
    switch (result) {
        case FileResult::Ok:
            return {};
        case FileResult::NotSettingsFile:
            return "IDS_538";
        case FileResult::ReadError:
            return "IDS_141";
        case FileResult::ChecksumError:
            return "IDS_6";
        case FileResult::NewerLayout:
            return "IDS_292";
        case FileResult::BuildFailed:
            return "IDS_556";
        case FileResult::WriteError:
            return "IDS_598";
    }
    return "IDS_141";
}

// Keeps the text before the first zero byte and at most kNotesFieldSize - 1 bytes of it, so the
// encoded field still ends in a zero.
std::string cutNotes(std::string_view utf8) {
    utf8 = utf8.substr(0, utf8.find('\0'));
    std::size_t n = std::min(utf8.size(), kNotesFieldSize - 1);
    // utf8[n] is the first byte dropped; if it has the form 10xxxxxx, the cut falls inside a
    // character. For a two-byte character at n-1 and n, n goes back by one and the whole character
    // is left out.
    if (n < utf8.size()) {
        // Back off to the lead byte of the character that would be split.
        while (n > 0 && (static_cast<std::uint8_t>(utf8[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    return std::string(utf8.substr(0, n));
}

// Writes the current layout whatever file.layout says. The buffer starts zeroed, so whatever the
// fields do not fill stays zero.
std::vector<std::uint8_t> encodeSettingsFile(const SettingsFile& file, const FileSecrets& secrets) {
    std::vector<std::uint8_t> out(kSettingsFileSize, 0);
    const FileOffsets& l = kCurrent;
    std::copy(kSettingsFileMagic.begin(), kSettingsFileMagic.end(), out.begin());
    out[5] = static_cast<std::uint8_t>(file.model);
    std::copy(file.moduleId.begin(), file.moduleId.end(), out.begin() + l.moduleId);
    // The cipher works in place and file is const, so a copy is encrypted. Decoding makes the same
    // call with the same secrets to get the plain image back.
    SettingsImage::Bytes image = file.image;
    vmpcCrypt(image, secrets.fileKey, secrets.fixedIv);
    std::copy(image.begin(), image.end(), out.begin() + l.image);
    std::copy(file.numberList.begin(), file.numberList.end(), out.begin() + l.numberList);
    // The same limits apply when decoding; a count of -3 is written as 0.
    const std::int32_t count = std::clamp(file.numberCount, 0, kMaxNumberCount);
    writeLe32(out, l.count, static_cast<std::uint32_t>(count));
    const std::string notes = cutNotes(file.notes);
    std::copy(notes.begin(), notes.end(), out.begin() + l.notes);
    return out;
}

// Splits the bytes into fields and decrypts the image without judging it; size and checksum are
// left to applySettingsFile. fileSize is the length on disk, which can exceed bytes.size() because
// the reader stops at kSettingsFileSize. Missing bytes are no error here: their fields stay zero.
DecodedFile decodeSettingsFile(std::span<const std::uint8_t> bytes, std::uint64_t fileSize,
                               const FileSecrets& secrets) {
    DecodedFile d;
    d.fileSize = fileSize;
    std::array<std::uint8_t, 6> head{};
    readField(bytes, 0, head);
    if (!std::equal(head.begin(), head.begin() + kMagicCompared, kSettingsFileMagic.begin())) {
        d.result = FileResult::NotSettingsFile;
        return d;
    }
    SettingsFile& f = d.file;
    const std::uint8_t afterMagic = head[5];
    // Byte 5 is the model in the current layout but the first module ID character in the earlier
    // one. At 0x30 ('0') or above it is taken as a character: 0x34 means Earlier at any file size,
    // while 0x01 means Current only if the file has at least kCurrentLayoutMinSize bytes.
    f.layout = afterMagic >= 0x30 || fileSize < kCurrentLayoutMinSize ? FileLayout::Earlier
                                                                      : FileLayout::Current;
    const FileOffsets& l = f.layout == FileLayout::Current ? kCurrent : kEarlier;
    d.layoutSize = l.size;
    if (f.layout == FileLayout::Current) {
        // A model the program does not know would make every model test disagree.
        if (afterMagic > static_cast<std::uint8_t>(DeviceModel::Quadrim)) {
            d.result = FileResult::ReadError;
            return d;
        }
        // An earlier file has no such byte, so its model keeps the initial value.
        f.model = static_cast<DeviceModel>(afterMagic);
        readField(bytes, l.numberList, f.numberList);
    }
    readField(bytes, l.moduleId, f.moduleId);
    readField(bytes, l.image, f.image);
    std::array<std::uint8_t, 4> count{};
    readField(bytes, l.count, count);
    f.numberCount = std::clamp(readLeI32(count, 0), 0, kMaxNumberCount);
    std::array<std::uint8_t, kNotesFieldSize> notes{};
    readField(bytes, l.notes, notes);
    const auto* text = reinterpret_cast<const char*>(notes.data());
    // The length is bounded because notes that fill the whole field have no closing zero.
    f.notes.assign(text, strnlen(text, notes.size()));
    // Wrong secrets are not noticed here; they show up in checkImage as a bad size or checksum.
    vmpcCrypt(f.image, secrets.fileKey, secrets.fixedIv);
    return d;
}

// Longer text is cut to the ID's size, shorter text is padded with zeros.
ModuleId moduleIdFrom(std::string_view text) {
    ModuleId id{};
    std::copy_n(text.begin(), std::min(text.size(), id.size()), id.begin());
    return id;
}

// Printable text up to the first zero is returned as it is. An unprintable byte before that zero
// discards the text and gives the whole array in hex, zeros included: 'A', 'B', 0 gives "AB", but
// 'A', 0x01 gives "4101" and two digits for each remaining byte.
std::string moduleIdText(const ModuleId& id) {
    std::string textual;
    for (std::uint8_t c : id) {
        if (c == 0) {
            break;
        }
        if (c < 0x20 || c > 0x7E) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            std::string bytes;
            for (std::uint8_t b : id) {
                bytes += kDigits[b >> 4];
                bytes += kDigits[b & 0xF];
            }
            return bytes;
        }
        textual += static_cast<char>(c);
    }
    return textual;
}

// The first four bytes hold the size, and the checksum covers that many bytes less four. The lower
// bound keeps size - 4 from wrapping around, the upper one keeps the checksum inside the image.
// The image must already be decrypted.
FileResult checkImage(const SettingsImage::Bytes& image) {
    const std::uint32_t size = readLe32(image, 0);
    if (size < 4 || size > kImageSize) {
        return FileResult::ReadError;
    }
    const std::uint16_t computed = crc16Xmodem(image.data(), size - 4);
    return computed == readLe16(image, kImageCrcOffset) ? FileResult::Ok
                                                        : FileResult::ChecksumError;
}

// Runs the checks in a fixed order: decoding result, model, size and checksum, layout version,
// sections. The first failure decides the outcome. image and store are assigned only after the
// last check, so a caller can go on with them after a refusal. Without a connected module, the
// file's own model and versions are used.
LoadOutcome applySettingsFile(const DecodedFile& decoded,
                              const std::optional<ConnectedModule>& connected, SettingsImage& image,
                              SettingsStore& store) {
    LoadOutcome out;
    const SettingsFile& f = decoded.file;
    if (decoded.result != FileResult::Ok) {
        out.result = decoded.result;
        const bool noSignature = decoded.result == FileResult::NotSettingsFile;
        out.detail =
            noSignature ? "no settings file signature" : "unknown model byte after the signature";
        out.faults = {{noSignature ? "IDS_file_no_signature" : "IDS_file_model_byte", {}}};
        return out;
    }
    // Tested before the checksum, so a file for the other model is reported as that even when its
    // image is damaged. This refusal carries refusedModel and no faults.
    if (connected && connected->model != f.model) {
        out.result = FileResult::ReadError;
        out.refusedModel = f.model;
        out.detail = "the file is for " + std::string(modelName(f.model)) +
                     ", the connected module is " + std::string(modelName(connected->model));
        return out;
    }
    out.result = checkImage(f.image);
    if (out.result != FileResult::Ok) {
        const std::string size = std::to_string(readLe32(f.image, 0));
        if (out.result == FileResult::ReadError) {
            out.detail =
                "image size " + size + " in the header is outside 4.." + std::to_string(kImageSize);
            out.faults = {{"IDS_file_image_size", {size, std::to_string(kImageSize)}}};
        } else {
            out.detail = "image checksum does not match";
            out.faults = {{"IDS_file_checksum", {}}};
        }
        // Added to the first reason, not put in its place: missing bytes can be what spoiled the
        // size or checksum. A short file whose image still checks out never gets here.
        if (decoded.fileSize < decoded.layoutSize) {
            const std::string has = std::to_string(decoded.fileSize);
            const std::string needs = std::to_string(decoded.layoutSize);
            out.detail += " (the file is short: " + has + " of " + needs + " bytes)";
            out.faults.push_back({"IDS_file_short", {has, needs}});
        }
        return out;
    }
    const std::uint8_t firmware = f.image[5], hardware = f.image[9], layout = f.image[4];
    // Set before the layout version is tested, so a NewerLayout outcome also tells which module
    // the file came from.
    if (!connected) {
        out.identity = FileIdentity{f.moduleId, firmware, hardware, layout};
    }
    if (layout > kSupportedLayoutVersion) {
        out.result = FileResult::NewerLayout;
        out.detail = "layout version " + std::to_string(layout) + ", supported up to " +
                     std::to_string(kSupportedLayoutVersion);
        out.faults = {{"IDS_file_newer_layout",
                       {std::to_string(layout), std::to_string(kSupportedLayoutVersion)}}};
        return out;
    }
    // Only the bytes are replaced; anything else the image object holds is carried over from the
    // caller's.
    SettingsImage loaded = image;
    loaded.bytes() = f.image;
    SettingsStore result = store;
    result.model = f.model;
    if (!loaded.applyToSettings(result)) {
        out.result = FileResult::ReadError;
        out.detail = "a section is missing from the image's directory";
        out.faults = {{"IDS_file_section_missing", {}}};
        return out;
    }
    // Comes after the sections were read out of the loaded bytes. A connected module's versions
    // take precedence over those in the file.
    loaded.reset(connected ? connected->firmwareVersion : firmware,
                 connected ? connected->hardwareVersion : hardware);
    image = loaded;
    store = std::move(result);
    out.result = FileResult::Ok;
    out.moduleId = f.moduleId;
    out.model = f.model;
    out.notes = f.notes;
    out.numberCount = f.numberCount;
    // For the other model, the outcome's number list keeps its initial value even if the file held
    // one.
    if (f.model == DeviceModel::Quadrim) {
        out.numberList = f.numberList;
    }
    return out;
}

// A dry run of the load on scratch objects. file.image is expected decrypted, and both sizes are
// set to a full file so that no failure is blamed on a short one.
LoadOutcome checkLoadable(const SettingsFile& file,
                          const std::optional<ConnectedModule>& connected) {
    DecodedFile whole;
    whole.file = file;
    whole.fileSize = whole.layoutSize = kSettingsFileSize;
    SettingsImage scratchImage;
    SettingsStore scratchStore;
    return applySettingsFile(whole, connected, scratchImage, scratchStore);
}

// With no connected module there is no model to disagree with, so either model passes.
LoadOutcome checkLoadable(const DecodedFile& decoded) {
    SettingsImage scratchImage;
    SettingsStore scratchStore;
    return applySettingsFile(decoded, std::nullopt, scratchImage, scratchStore);
}

LoadOutcome loadSettingsBytes(std::span<const std::uint8_t> bytes, std::uint64_t fileSize,
                              const FileSecrets& secrets,
                              const std::optional<ConnectedModule>& connected, SettingsImage& image,
                              SettingsStore& store) {
    return applySettingsFile(decodeSettingsFile(bytes, fileSize, secrets), connected, image, store);
}

// Reads at most kSettingsFileSize bytes but reports the file's real size, which decoding needs to
// choose the layout and to tell a short file.
std::optional<FileBytes> readSettingsFileBytes(const std::filesystem::path& path,
                                               std::string* error, TextFault* fault) {
    auto fail = [&](const std::string& why, const char* key) {
        return refuse(error, path.string() + ": " + why, fault, {key, {}});
    };
    std::error_code ec;
    // Symbolic links are followed, so a link to a regular file is accepted.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        return fail("no such file", "IDS_file_missing");
    }
    if (!std::filesystem::is_regular_file(status)) {
        return fail("not a regular file", "IDS_file_not_regular");
    }
    std::ifstream in(path, std::ios::binary);
    const auto size = std::filesystem::file_size(path, ec);
    if (!in || ec) {
        return fail("cannot open the file", "IDS_file_unopenable");
    }
    FileBytes fb;
    fb.size = size;
    fb.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kSettingsFileSize)));
    in.read(reinterpret_cast<char*>(fb.bytes.data()),
            static_cast<std::streamsize>(fb.bytes.size()));
    // Only bad() counts as a failure: reaching the end early, when the file shrank after its size
    // was taken, sets other flags, and gcount then trims the buffer to what arrived.
    if (in.bad()) {
        return fail("cannot read the file", "IDS_file_unreadable");
    }
    fb.bytes.resize(static_cast<std::size_t>(in.gcount()));
    return fb;
}

LoadOutcome loadSettingsFile(const std::filesystem::path& path, const FileSecrets& secrets,
                             const std::optional<ConnectedModule>& connected, SettingsImage& image,
                             SettingsStore& store) {
    std::string error;
    TextFault fault;
    const auto fb = readSettingsFileBytes(path, &error, &fault);
    // A read failure takes the same outcome form as a refused file, so callers handle just one
    // kind of result.
    if (!fb) {
        LoadOutcome out;
        out.result = FileResult::ReadError;
        out.detail = error;
        out.faults = {std::move(fault)};
        return out;
    }
    return loadSettingsBytes(fb->bytes, fb->size, secrets, connected, image, store);
}

SaveOutcome writeSettingsFile(const std::filesystem::path& path, const SettingsFile& file,
                              const FileSecrets& secrets) {
    SaveOutcome out;
    // Checked before anything is written, so a file already at path is not replaced by one that
    // would be refused on loading.
    if (const LoadOutcome loadable = checkLoadable(file); loadable.result != FileResult::Ok) {
        out.detail = path.string() + ": not written, it would not load: " + loadable.detail;
        out.faults = loadable.faults;
        return out;
    }
    const auto bytes = encodeSettingsFile(file, secrets);
    if (!writeFileAtomically(path, bytes, &out.detail)) {
        out.result = FileResult::WriteError;
        return out;
    }
    out.result = FileResult::Ok;
    out.size = bytes.size();
    return out;
}

// extras is taken by value and supplies the module ID, number list, count and notes; its layout,
// model and image are overwritten from the store and the freshly built image.
SaveOutcome saveSettings(const std::filesystem::path& path, SettingsFile extras,
                         SettingsImage& image, SettingsStore& store, SettingsPages* pages,
                         const FileSecrets& secrets) {
    // Anything but the full image size counts as a failed build, and nothing is written then.
    if (image.buildFromSettings(store, pages) != static_cast<int>(kImageSize)) {
        SaveOutcome out;
        out.result = FileResult::BuildFailed;
        out.detail = "a section could not be packed into the image";
        return out;
    }
    extras.layout = FileLayout::Current;
    extras.model = store.model;
    extras.image = image.bytes();
    return writeSettingsFile(path, extras, secrets);
}

}  // namespace nerim
