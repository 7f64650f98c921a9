// The firmware file reader on arbitrary text: checks, record reading and the image CRC.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updater/flash_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nerim::updater;
    const auto file = FlashFile::fromText(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.flsh");
    std::uint8_t record[kMaxRecordBytes];
    while (!file->atEnd()) {
        file->nextRecord(record, sizeof record);
    }
    if (file->problem().empty()) {
        file->computeImageCrc();
    }
    return 0;
}
