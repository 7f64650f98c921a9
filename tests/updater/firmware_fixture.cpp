/*
 * Builds a firmware file together with the bytes and CRC that flashing it should give. The binary
 * passes through objcopy to become HEX text, which then gets an extra boot-flash record and the
 * trailing text lines.
 */
#include "firmware_fixture.h"

#include <cstdio>
#include <stdexcept>

#include "common/crc16.h"

namespace nerim::updater::test {

Firmware makeFirmware(const TempDir& dir, std::size_t size, int product,
                      std::optional<std::uint16_t> crcOverride) {
    Firmware fw;
    fw.binary.resize(size);
    // The fixed seed makes equal sizes give equal bytes, so two calls can be compared.
    std::uint32_t x = 0x12345678;
    for (auto& b : fw.binary) {
        x = x * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    // Frame control bytes in plenty, so that escaping is exercised.
    for (std::size_t i = 0; i + 2 < size; i += 97) {
        fw.binary[i] = 0x01;
        fw.binary[i + 1] = 0x04;
        fw.binary[i + 2] = 0x10;
    }
    // The names are fixed: a second call with the same dir overwrites the first call's files.
    const std::string bin = dir.file("fw.bin");
    const std::string hex = dir.file("fw.hex");
    writeFile(bin, std::string(fw.binary.begin(), fw.binary.end()));
    const auto objcopy = runProgram(
        {"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", "0x1D000000", bin, hex},
        std::chrono::seconds(30));
    if (objcopy.exitCode != 0) {
        throw std::runtime_error("objcopy failed: " + objcopy.err);
    }

    std::string text = readFile(hex);
    const std::string eof = ":00000001FF";
    // The end record must stay last among the HEX records, so it is cut off here and put back
    // after the boot-flash record.
    const auto at = text.rfind(eof);
    if (at == std::string::npos) {
        throw std::runtime_error("objcopy wrote no end record");
    }
    text.erase(at);
    text += hexRecord(4, 0, {0x1F, 0xC0}) + "\r\n";
    text += hexRecord(0, 0x0000, std::vector<std::uint8_t>(16, 0x5A)) + "\r\n";
    text += eof + "\r\n";

    std::vector<std::uint8_t> flash = fw.binary;
    flash.insert(flash.end(), size % 4, 0xFF);
    fw.crc = crc16Xmodem(flash.data(), flash.size());
    char crcLine[16];
    // Only the written line takes the override; fw.crc keeps the right value.
    std::snprintf(crcLine, sizeof crcLine, "=%04X", crcOverride.value_or(fw.crc));
    text += "?2.07\r\n+" + std::to_string(product) + "\r\n" + crcLine + "\r\n";
    fw.path = dir.file("fw.flsh");
    writeFile(fw.path, text);
    return fw;
}

}  // namespace nerim::updater::test
