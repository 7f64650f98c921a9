// The module's command codes, the records it answers with, and the request layouts.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/settings_image.h"
#include "settings/sections.h"
#include "text/ui_text.h"

namespace nerim {

enum class Command : std::uint8_t {
    Identify = 1,
    WriteSettings = 2,
    ReadSettings = 3,
    ReadEvents = 4,
    EraseEvents = 5,
    SetClock = 13,
    TestEmail = 15,
    NetMonitorOn = 16,
    NetMonitorOff = 17,
    SetPin = 18,
    TestSms = 19,
    VirtualSms = 25,
    EndForUpdate = 31,
    BoardTest = 32,
    LockTest = 33,
    GetStatus = 36,
    OutputOn = 44,
    OutputOff = 45,
    ModemRestart = 46,
    ModuleRestart = 47,
    WriteChanges = 48,
    EndRemote = 59,
    WriteModuleId = 76,
    EndSession = 77,
    InputTest = 78,
    WriteVoiceFile = 79,
    WriteNumberList = 82,
    ReadNumberList = 83,
    ReadLogs = 84,
    DeleteLogs = 85,
    ClearNumberList = 86,
};

constexpr int code(Command c) {
    return static_cast<int>(c);
}

// Sizes on the wire.
inline constexpr std::size_t kIdentitySize = 20;
inline constexpr std::size_t kStatusCapacity = 150;
inline constexpr std::size_t kStatusSize = 80;
inline constexpr std::size_t kNetMonitorCapacity = 512;
inline constexpr std::size_t kTextReplyCapacity = 1024;
inline constexpr std::size_t kPasswordField = 6;
inline constexpr std::size_t kTestTextField = 50;
// The test SMS leaves the field's last byte for the closing NUL.
inline constexpr std::size_t kTestSmsLength = kTestTextField - 1;
inline constexpr std::size_t kVirtualSmsField = 160;
inline constexpr std::size_t kModuleIdField = 16;
inline constexpr std::size_t kVoiceNameField = 9;
inline constexpr std::size_t kServiceNumberField = 16;
inline constexpr std::size_t kVoicePart = 1024;
// The module's own layout versions above this need a newer program.
inline constexpr std::uint8_t kNewestKnownLayout = 14;
inline constexpr std::uint8_t kOldestFirmware = 20;

struct ModuleIdentity {
    DeviceModel model = DeviceModel::Nerim;
    std::uint8_t firmwareVersion = 0;  // times ten
    std::uint8_t hardwareVersion = 0;  // times ten
    std::uint8_t layoutVersion = 0;
    std::string moduleId;  // 16 ASCII characters as sent (up to a NUL)

    // Needs at least one byte; missing bytes read as zero.
    static std::optional<ModuleIdentity> parse(std::span<const std::uint8_t> reply);
};

// The status reply as received (the first 80 bytes are meaningful).
struct ModuleStatus {
    std::array<std::uint8_t, kStatusCapacity> raw{};

    std::uint8_t byte(std::size_t at) const { return raw[at]; }
    bool bit(std::size_t at, int bitIndex) const { return (raw[at] >> bitIndex) & 1; }
    float floatAt(std::size_t at) const;

    std::uint8_t inputStates() const { return raw[0]; }
    std::uint8_t inputAlarms() const { return raw[1]; }
    std::uint8_t outputStates() const { return raw[2]; }
    std::span<const std::uint8_t, 3> failureFlags() const {
        return std::span<const std::uint8_t, 3>(raw.data() + 3, 3);
    }
    bool fullWriteDemanded() const { return bit(4, 6); }
    bool alarm() const { return bit(7, 0); }
    bool armed() const { return bit(7, 1); }
    float analog(int channel) const { return floatAt(12 + 12 * static_cast<std::size_t>(channel)); }
    float temperature() const { return floatAt(40); }
    std::uint8_t modemFlags() const { return raw[48]; }
    bool loggedIn() const { return bit(48, 1); }
    std::uint8_t connectionFlags() const { return raw[49]; }
    bool netMonitorFollows() const { return bit(49, 7); }
    int signalLevel() const;  // signed low 4 bits of byte 50
    int rssiDbm() const { return static_cast<std::int8_t>(raw[51]); }
    bool emailSending() const { return raw[53] != 0; }
    std::string operatorName() const;  // UTF-8
    std::uint16_t dcMillivolts() const;
    bool acMissing() const { return bit(68, 2); }
    bool doorPhoneDetected() const { return bit(68, 5); }
    bool clockSet() const { return raw[70] != 0; }
    // year, month, day, hour, minute, second (year as 2000 + byte)
    std::array<int, 6> clock() const;
};

// Requests.
std::vector<std::uint8_t> plainRequest(Command c);
// The code byte, then text (already in the module's code page) in a NUL-padded field.
std::vector<std::uint8_t> textRequest(Command c, std::string_view text, std::size_t field);
// The request of an SMS text typed by people (UTF-8): in the module's code page, cut after
// `characters` of its characters, so that no character arrives halved.
std::vector<std::uint8_t> smsRequest(Command c, std::string_view utf8, std::size_t characters,
                                     std::size_t field);
std::vector<std::uint8_t> byteRequest(Command c, std::uint8_t parameter);
std::vector<std::uint8_t> writeSettingsRequest(std::uint16_t crc);
std::vector<std::uint8_t> writeChangesRequest(std::uint16_t length, std::uint16_t crc);
// The PC's local time as the module's clock fields.
std::vector<std::uint8_t> setClockRequest();
std::vector<std::uint8_t> voiceRequest(std::uint16_t length, std::string_view fileName);
std::vector<std::uint8_t> numberListRequest(std::uint16_t count,
                                            std::span<const std::uint8_t> serviceNumber);

// A text reply: the bytes up to the first NUL, converted to UTF-8.
std::string replyText(std::span<const std::uint8_t> reply);

// The net-monitor text after a status reply, cleaned of the modem's noise and prefixed
// with stamp; empty for a result of 0 or outside 0..512.
std::string cleanNetMonitorText(std::span<const std::uint8_t> received, int result,
                                std::string_view stamp);
// The local date and time of `when` as the language writes them, after a space.
std::string netMonitorStamp(std::time_t when, Language lang);

// How the next settings write goes out.
enum class WriteKind { Full, Changes, NothingChanged };
struct WritePlan {
    WriteKind kind = WriteKind::Full;
    ChangeList changes;
};
WritePlan planSettingsWrite(const SettingsImage& image, bool forceFull, bool moduleDemandsFull);

}  // namespace nerim
