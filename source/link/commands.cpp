/*
 * Translates between the module's byte layouts and the program's values. Request builders return a
 * vector that starts with the command code, followed by little-endian numbers and zero-padded text
 * fields. On the way back, identity, status and text replies are decoded from fixed offsets, with
 * text converted from code page 1250 to UTF-8. The end of the file prepares the network monitor
 * text and decides how much of the settings image has to be written.
 */
#include "commands.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "common/bytes.h"
#include "common/cp1250.h"

namespace nerim {

// Only an empty reply is refused. A shorter one is padded with zeros, so its missing fields read
// as 0 or empty text; bytes beyond kIdentitySize are ignored.
std::optional<ModuleIdentity> ModuleIdentity::parse(std::span<const std::uint8_t> reply) {
    if (reply.empty()) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kIdentitySize> b{};
    std::copy_n(reply.begin(), std::min(reply.size(), b.size()), b.begin());
    ModuleIdentity id;
    id.model = b[0] == 0 ? DeviceModel::Nerim : DeviceModel::Quadrim;
    id.firmwareVersion = b[1];
    id.hardwareVersion = b[2];
    id.layoutVersion = b[3];
    id.moduleId = std::string(
        fieldText(std::string_view(reinterpret_cast<const char*>(b.data() + 4), kModuleIdField)));
    return id;
}

// The bytes are assembled as a little-endian integer first, so the result does not depend on the
// host's byte order; memcpy then reinterprets the bits without breaking aliasing rules.
float ModuleStatus::floatAt(std::size_t at) const {
    const std::uint32_t bits = readLe32(raw, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The low four bits are a signed number from -8 to 7: 0x07 gives 7, 0x08 gives -8 and 0x0F gives
// -1. The upper four bits are dropped.
int ModuleStatus::signalLevel() const {
    const int v = raw[50] & 0x0F;
    return v >= 8 ? v - 16 : v;
}

std::string ModuleStatus::operatorName() const {
    return cp1250ToUtf8(
        fieldText(std::string_view(reinterpret_cast<const char*>(raw.data() + 54), 10)));
}

std::uint16_t ModuleStatus::dcMillivolts() const {
    return readLe16(raw, 64);
}

// The year is stored as an offset from 2000, so a byte of 24 gives 2024.
std::array<int, 6> ModuleStatus::clock() const {
    return {2000 + raw[70], raw[71], raw[72], raw[73], raw[74], raw[75]};
}

std::vector<std::uint8_t> plainRequest(Command c) {
    return {static_cast<std::uint8_t>(c)};
}

// The request always has 1 + field bytes. "AB" in a field of 10 gives the code, two letters and
// eight zeros. Longer text is cut, and text that fills the field has no terminating zero.
std::vector<std::uint8_t> textRequest(Command c, std::string_view text, std::size_t field) {
    std::vector<std::uint8_t> r(1 + field, 0);
    r[0] = static_cast<std::uint8_t>(c);
    std::copy_n(text.begin(), std::min(text.size(), field), r.begin() + 1);
    return r;
}

// The smaller of the two limits applies: with characters 5 and field 8 at most five characters are
// sent, and the request is still 9 bytes long.
std::vector<std::uint8_t> smsRequest(Command c, std::string_view utf8, std::size_t characters,
                                     std::size_t field) {
    // One byte per character in the code page: cutting the converted text cuts characters.
    const std::string text = utf8ToCp1250(utf8);
    return textRequest(c, std::string_view(text).substr(0, std::min(characters, field)), field);
}

std::vector<std::uint8_t> byteRequest(Command c, std::uint8_t parameter) {
    return {static_cast<std::uint8_t>(c), parameter};
}

// Shares the layout of writeChangesRequest and replaces only the code, so a change to that layout
// alters both requests.
std::vector<std::uint8_t> writeSettingsRequest(std::uint16_t crc) {
    auto r = writeChangesRequest(static_cast<std::uint16_t>(kImageSize), crc);
    r[0] = static_cast<std::uint8_t>(Command::WriteSettings);
    return r;
}

// The length sits at offset 1 and the CRC at offset 3, low byte first: a length of 300 (0x012C) is
// sent as 2C 01.
std::vector<std::uint8_t> writeChangesRequest(std::uint16_t length, std::uint16_t crc) {
    std::vector<std::uint8_t> r(5);
    r[0] = static_cast<std::uint8_t>(Command::WriteChanges);
    writeLe16(r, 1, length);
    writeLe16(r, 3, crc);
    return r;
}

std::vector<std::uint8_t> setClockRequest() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // The fields of tm need shifting: tm_year counts from 1900, so 124 becomes 24; tm_mon counts
    // from 0, so January becomes 1; tm_wday has Sunday as 0, which becomes 1. The time is local,
    // not UTC.
    return {static_cast<std::uint8_t>(Command::SetClock),
            static_cast<std::uint8_t>(local.tm_year + 1900 - 2000),
            static_cast<std::uint8_t>(local.tm_mon + 1),
            static_cast<std::uint8_t>(local.tm_mday),
            static_cast<std::uint8_t>(local.tm_hour),
            static_cast<std::uint8_t>(local.tm_min),
            static_cast<std::uint8_t>(local.tm_sec),
            static_cast<std::uint8_t>(ms & 0xFF),
            static_cast<std::uint8_t>(local.tm_wday + 1)};
}

std::vector<std::uint8_t> voiceRequest(std::uint16_t length, std::string_view fileName) {
    std::vector<std::uint8_t> r(3 + kVoiceNameField, 0);
    r[0] = static_cast<std::uint8_t>(Command::WriteVoiceFile);
    writeLe16(r, 1, length);
    // One byte of the field is held back, so even a cut name ends in a zero.
    std::copy_n(fileName.begin(), std::min(fileName.size(), kVoiceNameField - 1), r.begin() + 3);
    return r;
}

std::vector<std::uint8_t> numberListRequest(std::uint16_t count,
                                            std::span<const std::uint8_t> serviceNumber) {
    std::vector<std::uint8_t> r(3 + kServiceNumberField, 0);
    r[0] = static_cast<std::uint8_t>(Command::WriteNumberList);
    writeLe16(r, 1, count);
    // Here the whole field may be used, so a number of full length has no zero after it.
    std::copy_n(serviceNumber.begin(), std::min(serviceNumber.size(), kServiceNumberField),
                r.begin() + 3);
    return r;
}

std::string replyText(std::span<const std::uint8_t> reply) {
    return cp1250ToUtf8(
        fieldText(std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size())));
}

std::string cleanNetMonitorText(std::span<const std::uint8_t> received, int result,
                                std::string_view stamp) {
    // A result of 0 or below carries no text. The other two checks keep the view below inside both
    // the capacity and the bytes really there.
    if (result <= 0 || result > static_cast<int>(kNetMonitorCapacity) ||
        static_cast<std::size_t>(result) > received.size()) {
        return {};
    }
    // The last byte received becomes the terminator.
    std::string text(fieldText(std::string_view(reinterpret_cast<const char*>(received.data()),
                                                static_cast<std::size_t>(result) - 1)));
    // The order matters, since each match leaves a space that a later pattern can use:
    // "+QENG:1,1\r" first becomes " 1,1\r", which the last pattern then reduces to a single space.
    for (std::string_view noise : {"+QENG:", "\"", "OK\r\n", "AT+QENG?\r", " 1,1\r"}) {
        for (std::size_t at = text.find(noise); at != std::string::npos;
             at = text.find(noise, at + 1)) {
            text.replace(at, noise.size(), " ");
        }
    }
    return std::string(stamp) + cp1250ToUtf8(text);
}

std::string netMonitorStamp(std::time_t when, Language lang) {
    // The C library's %x is the C locale's month-first date whatever the UI language.
    const char* format = " %d.%m.%Y %H:%M:%S";
    // Every format starts with a space and gives at most 20 characters for four-digit years, well
    // within the buffer.
    if (lang == Language::English || lang == Language::Italian) {
        format = " %d/%m/%Y %H:%M:%S";
    } else if (lang == Language::Swedish) {
        format = " %Y-%m-%d %H:%M:%S";
    }
    std::tm local{};
    localtime_r(&when, &local);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, format, &local);
    return std::string(buf, n);
}

// A forced write returns the plan as constructed, without comparing anything. A change list that
// is too long ends with the same kind.
WritePlan planSettingsWrite(const SettingsImage& image, bool forceFull, bool moduleDemandsFull) {
    WritePlan plan;
    if (forceFull || moduleDemandsFull) {
        return plan;
    }
    const std::uint16_t length = image.changesSince(plan.changes);
    if (length == 0) {
        plan.kind = WriteKind::NothingChanged;
    } else if (length != kChangeListTooLong) {
        plan.kind = WriteKind::Changes;
    } else {
        // Drops whatever the comparison collected, so the plan carries a change list only when its
        // kind is Changes.
        plan.changes.clear();
    }
    return plan;
}

}  // namespace nerim
