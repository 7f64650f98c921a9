// The firmware file (.flsh): Intel HEX records plus version, product and CRC lines. Read
// once into memory and checked, then read record by record for the write commands and
// folded into the program-flash image for the verify command.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nerim::updater {

// Program flash as the bootloader's CRC sees it: 5 MiB from KSEG0 address 0x9D000000.
inline constexpr std::uint32_t kFlashImageBase = 0x9D000000;
inline constexpr std::uint32_t kFlashImageSize = 0x500000;
// Boot flash and configuration words start here; they are not part of the image.
inline constexpr std::uint32_t kBootFlashBase = 0x9FC00000;
// A record line holds at most this many data bytes.
inline constexpr std::size_t kMaxRecordData = 124;
// Count, address (2), type, data, checksum.
inline constexpr std::size_t kMaxRecordBytes = kMaxRecordData + 5;
// Far beyond any real firmware (5 MiB of data is about 14 MiB of text).
inline constexpr std::size_t kMaxFlashFileSize = 64 * 1024 * 1024;

struct ImageCrc {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint16_t crc = 0;
};

class FlashFile {
public:
    // Reads the file at path; null when it cannot be read (missing, not a regular file,
    // larger than kMaxFlashFileSize), with the reason in whyNot.
    static std::unique_ptr<FlashFile> open(const std::string& path, std::string* whyNot = nullptr);
    // The same from text already in memory (path is only remembered).
    static std::unique_ptr<FlashFile> fromText(std::string_view text, std::string path = {});

    FlashFile(const FlashFile&) = delete;
    FlashFile& operator=(const FlashFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& fileVersion() const { return fileVersion_; }
    int productNumber() const { return productNumber_; }
    // The last "=" line read, if any.
    std::optional<std::uint16_t> expectedCrc() const { return expectedCrc_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }
    bool hasVersion() const { return hasVersion_; }

    // Empty when every record is well formed, every data record lies in program flash or
    // boot flash, and at least one byte goes to program flash; else a message naming the
    // line.
    const std::string& problem() const { return problem_; }

    // Back to the first line; the record counter becomes 0.
    void rewind();
    // Reads the next line. A HEX record goes into buffer as bytes (checksum included) and
    // its length is returned; an "=" line sets the expected CRC; anything else, the end of
    // the file, or a record longer than capacity give 0.
    std::size_t nextRecord(std::uint8_t* buffer, std::size_t capacity);
    bool atEnd() const { return nextLine_ >= lines_.size(); }
    // Records read since the last rewind; read by the progress display on another thread.
    int recordsRead() const { return recordsRead_.load(); }

    // Start (KSEG0), length and CRC-16 of the programmed part of the program flash.
    ImageCrc computeImageCrc();
    // The result of the last computeImageCrc.
    std::optional<ImageCrc> lastImageCrc() const { return lastImageCrc_; }

private:
    FlashFile() = default;
    void scan();
    void checkRecords();
    // Calls visit(kseg0Address, data) for every data record, with the bases applied.
    template <typename Visit>
    void forEachDataRecord(Visit visit);

    std::string path_;
    std::vector<std::string> lines_;
    std::string fileVersion_ = "unknown";
    bool hasVersion_ = false;
    int productNumber_ = 1;
    std::optional<std::uint16_t> expectedCrc_;
    std::string problem_;
    std::size_t nextLine_ = 0;
    std::atomic<int> recordsRead_{0};
    std::optional<ImageCrc> lastImageCrc_;
};

// Decodes the record line ":LLAAAATT...CC"; nullopt with a reason when it is malformed.
struct HexRecordError {
    std::string reason;
};
std::optional<std::vector<std::uint8_t>> decodeHexRecord(std::string_view line,
                                                         HexRecordError* error = nullptr);

}  // namespace nerim::updater
