// The sections that let the module reach the outside world and be reached: GPRSCFG
// (monitoring station and APN), SMTP (e-mail) and COMM (passwords, keys, mobile access, log
// e-mail), with the conversions between their editors and their bytes.
#pragma once

#include "settings/fields.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "settings/field_text.h"
#include "settings/sections.h"
#include "text/app_settings.h"

namespace nerim {

// ---- Texts inside records -------------------------------------------------------------

// Stores UTF-8 text as CP1250, cut to maxChars, NUL-terminated and zero-filled to the end
// of the field (maxChars is at most field.size() - 1, except where a field holds a text
// without terminator, which passes maxChars == field.size()).
void storeCp1250Text(std::span<std::uint8_t> field, std::string_view utf8, std::size_t maxChars);
// The text up to the first NUL (or the whole field), as UTF-8.
std::string loadCp1250Text(std::span<const std::uint8_t> field);

// ---- GPRSCFG --------------------------------------------------------------------------

namespace gprscfg {
inline constexpr std::size_t kMonitoring = 0, kApnName = 1, kApnUser = 33, kApnPassword = 65,
                             kObjectCode = 100, kStationKey = 104, kStationIp = 122,
                             kBackupIp = 138, kStationPort = 154, kBackupPort = 160,
                             kWorkingMode = 166, kPacketEncryption = 167, kTestPeriod = 168,
                             kProtocol = 170, kTestCode = 171;
inline constexpr std::size_t kApnWidth = 32, kApnChars = 30, kKeyWidth = 18, kKeyChars = 16,
                             kIpWidth = 16, kIpChars = 15, kPortWidth = 6, kPortChars = 5;
}  // namespace gprscfg

enum class StationProtocol : std::uint8_t { OrvaneRms = 0, KronosNet = 1 };

struct GprsEditor {
    bool monitoring = false;
    std::string apnName, apnUser, apnPassword;
    // The grid's text: up to 4 characters for Orvane RMS, a decimal 0..65535 for Kronos NET.
    std::string objectCode;
    std::string stationKey;
    std::string stationIp, backupIp;
    std::string stationPort, backupPort;  // decimal texts, as the module reads them
    int workingMode = 0;                  // 0 GPRS, 1 GPRS and SMS, 2 SMS on GPRS problem
    bool packetEncryption = false;
    int testPeriod = 0;  // seconds
    int protocol = 0;    // StationProtocol
    std::string testCode;
};

void collectGprsCfg(const GprsEditor& editor, std::span<std::uint8_t> section);
GprsEditor showGprsCfg(std::span<const std::uint8_t> section);
void gprsCfgDefaults(std::span<std::uint8_t> section);

// The object code's four bytes under a protocol, and back.
void storeObjectCode(std::span<std::uint8_t> fourBytes, std::string_view text, int protocol);
std::string showObjectCode(std::span<const std::uint8_t> fourBytes, int protocol);

// ---- SMTP -----------------------------------------------------------------------------

namespace smtp {
inline constexpr std::size_t kServer = 0, kUser = 32, kPassword = 64, kSender = 96,
                             kObjectName = 128, kPort = 160, kActive = 162, kSmsOnFailure = 163,
                             kSecurity = 164, kViaBridge = 165;
inline constexpr std::size_t kTextWidth = 32, kTextChars = 30, kObjectNameWidth = 21,
                             kObjectNameChars = 20;
}  // namespace smtp

struct SmtpEditor {
    std::string server, user, password, sender;
    std::string objectName;
    int port = 0;
    bool active = false;
    bool smsOnFailure = false;
    int security = 0;  // 0 none, 1 TLS, 2 STARTTLS
    bool viaBridge = false;
};

// Quadrim modules cannot send through the relay's mail account: byte 165 stays 0 for them.
void collectSmtp(const SmtpEditor& editor, DeviceModel model, std::span<std::uint8_t> section);
// That rule alone, for a section no editor collected.
void clearViaBridgeUnlessSupported(DeviceModel model, std::span<std::uint8_t> section);
SmtpEditor showSmtp(std::span<const std::uint8_t> section);

// ---- COMM -----------------------------------------------------------------------------

namespace comm {
inline constexpr std::size_t kConfigBySms = 0, kRemoteProgramming = 1, kCommPassword = 2,
                             kTransmissionKey = 9, kUserPassword = 26, kMobileAccess = 31,
                             kLogFlags = 32, kLogEntries = 34, kLogInterval = 36, kSendHour = 38,
                             kSendMinute = 39;
inline constexpr std::size_t kCommPasswordWidth = 7, kCommPasswordChars = 6, kKeyWidth = 17,
                             kKeyChars = 16, kUserPasswordWidth = 5, kUserPasswordChars = 4;
inline constexpr std::uint8_t kLogByEmail = 0x01, kLogTemperature = 0x02, kLogAi1 = 0x04,
                              kLogAi2 = 0x08;
inline constexpr int kLogEntriesMin = 10, kLogEntriesMax = 1500, kLogIntervalMax = 1440;
}  // namespace comm

struct CommEditor {
    bool configBySms = false;
    bool remoteProgramming = false;
    std::string commPassword;
    std::string transmissionKey;
    std::string userPassword;
    bool mobileAccess = false;
    int mobileAccessType = 0;  // 0 always after restart, 1 on the application's demand
    bool logByEmail = false, logTemperature = false, logAi1 = false, logAi2 = false;
    int logEntries = 1000;
    int logInterval = 0;  // minutes, 0 = no logging
    int sendHour = 0, sendMinute = 0;
};

void collectComm(const CommEditor& editor, std::span<std::uint8_t> section);
CommEditor showComm(std::span<const std::uint8_t> section);
// The TransmissionKey alone; the rest of the section stays as it is.
void storeTransmissionKey(std::span<std::uint8_t> section, const std::string& key);

// The program's default codes; they are app settings ([Security]) with built-in defaults.
struct DefaultCodes {
    std::string commPassword;  // 6 characters
    std::string userPassword;  // 4 characters
};
DefaultCodes builtInDefaultCodes();
// [Security] DefaultCommPassword and DefaultUserPassword of the app settings; a value that
// is not 1..6 (1..4) letters or digits is not used and the built-in code stands.
DefaultCodes defaultCodes(const AppSettings& settings);

// Permissions on, the default codes, a fresh TransmissionKey, 1000 log entries, no
// logging; the other bytes keep their values.
void commDefaults(std::span<std::uint8_t> section, const DefaultCodes& codes);

// 16 lowercase hex digits from 8 bytes of the kernel's cryptographic random source: the key
// enciphers the relay traffic, so it must not be guessable from the time it was made.
std::string generateTransmissionKey();

// ---- Rules between the controls of the communication page -----------------------------

struct CommPageState {
    bool gprsMonitoring = false;
    bool mobileAccess = false;
    bool emailActive = false;
    bool viaBridge = false;
    bool viaBridgeEnabled = true;

    // Whether the SMTP grid and the security choice can be edited.
    bool smtpEditable() const { return !viaBridge; }

    void gprsGroupClicked(bool checked);
    // The PREPAID account group or the log e-mail group was clicked.
    void prepaidOrLogGroupClicked();
    void mobileAccessToggled(bool checked);
    void emailActiveToggled(bool checked);
};

// Field descriptions of the three sections.
Layout gprsCfgSectionLayout();
Layout smtpSectionLayout();
Layout commSectionLayout();

}  // namespace nerim
