// The module's event memory: the 64-byte event record, the list read from the module, the
// table of event names and the decoding of one record into the texts of its grid row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/sections.h"
#include "text/ui_text.h"

namespace nerim {

// The event codes a module writes to its memory; 38 and 57 are not used.
enum class EventCode : std::int8_t {
    ZoneAlarm = 1,
    ZoneRestored = 2,
    Armed = 3,
    Disarmed = 4,
    Zone24hAlarm = 5,
    QuietZoneAlarm = 6,
    InfoZoneViolated = 7,
    ZonesLocked = 8,
    ZonesUnlocked = 9,
    RemoteOutputSet = 10,
    RemoteOutputCleared = 11,
    RemoteStatusRequest = 12,
    TransmissionCounterReset = 13,
    NotificationNumberChanged = 14,
    EmailNumberChanged = 15,
    TransmissionTest = 16,
    Programming = 17,
    SettingsChangedBySms = 18,
    SmsCodeChanged = 19,
    LowNetworkLevel = 20,
    NetworkLevelOk = 21,
    NotRegistered = 22,
    Registered = 23,
    GprsService = 24,
    GsmJamming = 25,
    ModuleRestart = 26,
    ClockError = 27,
    ClockSet = 28,
    AcSupply = 29,
    BatteryDischarged = 30,
    Battery = 31,
    LowSupplyVoltage = 32,
    SupplyVoltageOk = 33,
    SettingsChecksumError = 34,
    SettingsBackupRestored = 35,
    AuxOverload = 36,
    SensorSupplyOverload = 37,
    ThreeSmsFailed = 39,
    VoiceConnectionError = 40,
    EmailSent = 41,
    EmailError = 42,
    VoiceCallStarted = 43,
    AlarmCallAnswered = 44,
    NotificationEndedByHash = 45,
    IncomingCall = 46,
    IncomingCallReceived = 47,
    IncomingCallCancelled = 48,
    Callback = 49,
    HighBThreshold = 50,
    ModemLost = 51,
    ModemRestored = 52,
    ModemRestart = 53,
    SimCardError = 54,
    PinError = 55,
    SmsLock = 56,
    EmailLock = 58,
    CallLock = 59,
    TemperatureSensor = 60,
    SensorHighA = 61,
    SensorLowA = 62,
    SensorHighB = 63,
    SensorLowB = 64,
    Temperature = 65,
    ThresholdAlarm = 66,
    AnalogHighA = 67,
    AnalogHighB = 68,
    AnalogLowA = 69,
    AnalogLowB = 70,
    GradientAlarm = 71,
    AnalogValue = 72,
    ServerConnectionError = 73,
    PacketSendError = 74,
    ServerConnected = 75,
    ServerConnectionFailure = 76,
    ScriptError = 77,
    SelfNamed = 78,
    RemoteLogin = 79,
    RemoteLogout = 80,
    SmsSending = 81,
    SmsError = 82,
    PhoneNumberDeleted = 83,
    PhoneNumberAdded = 84,
    DoorPhoneButton = 85,
};

struct EventRecord {
    static constexpr std::size_t kSize = 64;
    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t marker() const { return bytes[0]; }
    std::uint8_t year() const { return bytes[1]; }
    std::uint8_t month() const { return bytes[2]; }
    std::uint8_t day() const { return bytes[3]; }
    std::uint8_t hour() const { return bytes[4]; }
    std::uint8_t minute() const { return bytes[5]; }
    std::uint8_t second() const { return bytes[6]; }
    std::int8_t code() const { return static_cast<std::int8_t>(bytes[7]); }
    std::uint8_t detail() const { return bytes[9]; }
    std::uint8_t detail2() const { return bytes[10]; }
};

// The records read from the module, in list order. The module's memory holds at most
// kCapacity records; a read never yields more.
struct EventList {
    static constexpr std::size_t kCapacity = 1200;
    std::vector<EventRecord> records;

    // The first `count` records of a raw buffer of 64-byte records (fewer when the buffer
    // is shorter, none for a negative count).
    static EventList fromBytes(std::span<const std::uint8_t> raw, std::int32_t count);
};

// Event code -> name in one language: the event codes in code order, then three entries
// of code 0 without a name. Code 78 names itself from its record.
class EventNameTable {
public:
    static EventNameTable build(Language lang);
    // The name of the first entry with this code, nullptr when no entry has it.
    const std::string* find(std::int8_t code) const;

    // The table: code and IDS_ key, in order; the key is empty for code 78 and for the
    // three closing code-0 entries.
    struct Entry {
        std::int8_t code;
        std::string_view key;
    };
    static std::span<const Entry> entries();

private:
    std::vector<std::pair<std::int8_t, std::string>> names_;
};

// The four texts of a record's row. `named` is false for a code without a table entry:
// such a row shows nothing but, for the list-begin marker, its date.
struct DecodedEvent {
    bool named = false;
    std::string date;
    std::string name;
    std::string source;
    std::string info;
};

// Texts are taken in `lang`; code 46 differs between the two device models.
DecodedEvent decodeEvent(const EventRecord& record, const EventNameTable& names, DeviceModel model,
                         Language lang);

}  // namespace nerim
