/*
 * Converts the GPRSCFG, SMTP and COMM sections to and from their editors, and provides their
 * defaults and field descriptions. Each show function decodes bytes into an editor and the
 * matching collect function writes them back, with text passing through the CP1250 helpers at the
 * top. COMM defaults also take access codes from the application settings and a freshly generated
 * transmission key. CommPageState holds the rules by which GPRS monitoring, mobile access and
 * e-mail controls affect one another; it touches no section.
 */
#include "settings/communication.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "common/bytes.h"
#include "common/cp1250.h"
#include "settings/device_model.h"

namespace nerim {

namespace {

// A decimal number of the text, or fallback when it is none.
int parseInt(std::string_view text, int fallback) {
    // std::from_chars does not skip leading spaces, so they are removed first.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the digits is ignored, so "12ab" gives 12. Empty text, a leading plus sign or a
    // number too large for int gives the fallback.
    return ec == std::errc() && end != text.data() ? value : fallback;
}

std::uint8_t flag(bool b) {
    return b ? 1 : 0;
}

}  // namespace

// The field size and maxChars are separate limits: a 5-byte field with 4 characters leaves a byte
// over, while the object code uses all four of its bytes.
void storeCp1250Text(std::span<std::uint8_t> field, std::string_view utf8, std::size_t maxChars) {
    writeFieldText(std::span<char>(reinterpret_cast<char*>(field.data()), field.size()), utf8,
                   TextEncoding::Cp1250, maxChars);
}

std::string loadCp1250Text(std::span<const std::uint8_t> field) {
    return readFieldText(
        std::span<const char>(reinterpret_cast<const char*>(field.data()), field.size()),
        TextEncoding::Cp1250);
}

// ---- GPRSCFG --------------------------------------------------------------------------

void storeObjectCode(std::span<std::uint8_t> fourBytes, std::string_view text, int protocol) {
    if (protocol == static_cast<int>(StationProtocol::KronosNet)) {
        // "1234" is stored as D2 04 00 00 and "70000" is limited to 65535. Text that is no number,
        // or one that overflows int, becomes 0.
        const int number = std::clamp(parseInt(text, 0), 0, 65535);
        writeLe32(fourBytes, 0, static_cast<std::uint32_t>(number));
    } else {
        // Exactly the characters typed, no terminator inside the four bytes.
        storeCp1250Text(fourBytes, text, 4);
    }
}

// The protocol must be the one the code was stored under, as the bytes do not tell which form they
// hold: the characters "1234" read as a number would show 875770417.
std::string showObjectCode(std::span<const std::uint8_t> fourBytes, int protocol) {
    if (protocol == static_cast<int>(StationProtocol::KronosNet)) {
        return std::to_string(readLe32(fourBytes, 0));
    }
    return loadCp1250Text(fourBytes.first(4));
}

void collectGprsCfg(const GprsEditor& e, std::span<std::uint8_t> s) {
    using namespace gprscfg;
    storeCp1250Text(s.subspan(kApnName, kApnWidth), e.apnName, kApnChars);
    storeCp1250Text(s.subspan(kApnUser, kApnWidth), e.apnUser, kApnChars);
    storeCp1250Text(s.subspan(kApnPassword, kApnWidth), e.apnPassword, kApnChars);
    s[kMonitoring] = flag(e.monitoring);
    s[kProtocol] = static_cast<std::uint8_t>(e.protocol);
    // Uses the same protocol value as the byte written just before, so that showGprsCfg decodes
    // the code in the form it was stored.
    storeObjectCode(s.subspan(kObjectCode, 4), e.objectCode, e.protocol);
    storeCp1250Text(s.subspan(kStationKey, kKeyWidth), e.stationKey, kKeyChars);
    storeCp1250Text(s.subspan(kStationIp, kIpWidth), e.stationIp, kIpChars);
    storeCp1250Text(s.subspan(kStationPort, kPortWidth), e.stationPort, kPortChars);
    storeCp1250Text(s.subspan(kBackupIp, kIpWidth), e.backupIp, kIpChars);
    storeCp1250Text(s.subspan(kBackupPort, kPortWidth), e.backupPort, kPortChars);
    writeLe16(s, kTestPeriod, static_cast<std::uint16_t>(std::clamp(e.testPeriod, 0, 65535)));
    // A code of fewer than two characters means "no test code": two zero bytes.
    const std::string code = utf8ToCp1250(e.testCode);
    // The length is that of the CP1250 text, where a Polish letter counts as one byte instead of
    // two. "A" therefore gives two zero bytes, and "ABC" keeps only A and B.
    s[kTestCode] = code.size() < 2 ? 0 : static_cast<std::uint8_t>(code[0]);
    s[kTestCode + 1] = code.size() < 2 ? 0 : static_cast<std::uint8_t>(code[1]);
    s[kPacketEncryption] = flag(e.packetEncryption);
    s[kWorkingMode] = static_cast<std::uint8_t>(e.workingMode);
}

GprsEditor showGprsCfg(std::span<const std::uint8_t> s) {
    using namespace gprscfg;
    GprsEditor e;
    e.monitoring = s[kMonitoring] != 0;
    e.apnName = loadCp1250Text(s.subspan(kApnName, kApnWidth));
    e.apnUser = loadCp1250Text(s.subspan(kApnUser, kApnWidth));
    e.apnPassword = loadCp1250Text(s.subspan(kApnPassword, kApnWidth));
    e.protocol = s[kProtocol];
    // Needs e.protocol, so the protocol byte has to be read first.
    e.objectCode = showObjectCode(s.subspan(kObjectCode, 4), e.protocol);
    e.stationKey = loadCp1250Text(s.subspan(kStationKey, kKeyWidth));
    e.stationIp = loadCp1250Text(s.subspan(kStationIp, kIpWidth));
    e.backupIp = loadCp1250Text(s.subspan(kBackupIp, kIpWidth));
    e.stationPort = loadCp1250Text(s.subspan(kStationPort, kPortWidth));
    e.backupPort = loadCp1250Text(s.subspan(kBackupPort, kPortWidth));
    e.workingMode = s[kWorkingMode];
    e.packetEncryption = s[kPacketEncryption] != 0;
    e.testPeriod = readLe16(s, kTestPeriod);
    e.testCode = loadCp1250Text(s.subspan(kTestCode, 2));
    return e;
}

void gprsCfgDefaults(std::span<std::uint8_t> section) {
    // All zero leaves monitoring and packet encryption off and the test code absent.
    std::fill(section.begin(), section.end(), 0);
}

// ---- SMTP -----------------------------------------------------------------------------

void collectSmtp(const SmtpEditor& e, DeviceModel model, std::span<std::uint8_t> s) {
    using namespace smtp;
    storeCp1250Text(s.subspan(kServer, kTextWidth), e.server, kTextChars);
    storeCp1250Text(s.subspan(kUser, kTextWidth), e.user, kTextChars);
    storeCp1250Text(s.subspan(kPassword, kTextWidth), e.password, kTextChars);
    storeCp1250Text(s.subspan(kSender, kTextWidth), e.sender, kTextChars);
    // Limited before narrowing, so 70000 is stored as 65535 instead of wrapping to 4464.
    writeLe16(s, kPort, static_cast<std::uint16_t>(std::clamp(e.port, 0, 65535)));
    storeCp1250Text(s.subspan(kObjectName, kObjectNameWidth), replacePolishLetters(e.objectName),
                    kObjectNameChars);
    s[kSmsOnFailure] = flag(e.smsOnFailure);
    s[kActive] = flag(e.active);
    s[kSecurity] = static_cast<std::uint8_t>(e.security);
    s[kViaBridge] = flag(e.viaBridge);
    // Has to follow the write of kViaBridge above, which would otherwise put the editor's choice
    // back on a model without the bridge account.
    clearViaBridgeUnlessSupported(model, s);
}

// Only ever clears the flag; on a model that has the bridge account the stored choice stays.
// applyCollectRules uses it as well, for a store whose section did not come through collectSmtp.
void clearViaBridgeUnlessSupported(DeviceModel model, std::span<std::uint8_t> s) {
    if (!modelTraits(model).bridgeEmailAccount) {
        s[smtp::kViaBridge] = 0;
    }
}

SmtpEditor showSmtp(std::span<const std::uint8_t> s) {
    using namespace smtp;
    SmtpEditor e;
    e.server = loadCp1250Text(s.subspan(kServer, kTextWidth));
    e.user = loadCp1250Text(s.subspan(kUser, kTextWidth));
    e.password = loadCp1250Text(s.subspan(kPassword, kTextWidth));
    e.sender = loadCp1250Text(s.subspan(kSender, kTextWidth));
    e.objectName = loadCp1250Text(s.subspan(kObjectName, kObjectNameWidth));
    e.port = readLe16(s, kPort);
    // Any nonzero byte counts as on here and in the other flags; collectSmtp then writes it back
    // as 1.
    e.active = s[kActive] != 0;
    e.smsOnFailure = s[kSmsOnFailure] != 0;
    e.security = s[kSecurity];
    e.viaBridge = s[kViaBridge] != 0;
    return e;
}

// ---- COMM -----------------------------------------------------------------------------

void collectComm(const CommEditor& e, std::span<std::uint8_t> s) {
    using namespace comm;
    storeCp1250Text(s.subspan(kCommPassword, kCommPasswordWidth), e.commPassword,
                    kCommPasswordChars);
    storeTransmissionKey(s, e.transmissionKey);
    storeCp1250Text(s.subspan(kUserPassword, kUserPasswordWidth), e.userPassword,
                    kUserPasswordChars);
    s[kConfigBySms] = flag(e.configBySms);
    s[kRemoteProgramming] = flag(e.remoteProgramming);
    // One byte holds both the switch and the type: 0 is off, type 0 is stored as 1 and type 1 as
    // 2. showComm subtracts the 1 again.
    s[kMobileAccess] = e.mobileAccess ? static_cast<std::uint8_t>(e.mobileAccessType + 1) : 0;
    // The upper four bits are not the editor's and are kept: a stored 0xA5 contributes 0xA0, and
    // the four log switches fill in the lower half.
    std::uint8_t flags = s[kLogFlags] & 0xF0;
    flags |= (e.logByEmail ? kLogByEmail : 0) | (e.logTemperature ? kLogTemperature : 0) |
             (e.logAi1 ? kLogAi1 : 0) | (e.logAi2 ? kLogAi2 : 0);
    s[kLogFlags] = flags;
    // A count the editor left as stored stays, even below the floor (a zeroed section).
    if (e.logEntries != readLeI16(s, kLogEntries)) {
        // Reached only when the count differs from the stored one, so a value typed below the
        // minimum is raised to it.
        writeLe16(
            s, kLogEntries,
            static_cast<std::uint16_t>(std::clamp(e.logEntries, kLogEntriesMin, kLogEntriesMax)));
    }
    // Unlike the entry count, the interval is limited on each collect, even if it was left
    // unchanged.
    writeLe16(s, kLogInterval,
              static_cast<std::uint16_t>(std::clamp(e.logInterval, 0, kLogIntervalMax)));
    s[kSendHour] = static_cast<std::uint8_t>(std::clamp(e.sendHour, 0, 23));
    s[kSendMinute] = static_cast<std::uint8_t>(std::clamp(e.sendMinute, 0, 59));
}

// Shared by collectComm and commDefaults, so a typed key and a generated one are stored with the
// same width and limit.
void storeTransmissionKey(std::span<std::uint8_t> s, const std::string& key) {
    storeCp1250Text(s.subspan(comm::kTransmissionKey, comm::kKeyWidth), key, comm::kKeyChars);
}

CommEditor showComm(std::span<const std::uint8_t> s) {
    using namespace comm;
    CommEditor e;
    e.configBySms = s[kConfigBySms] != 0;
    e.remoteProgramming = s[kRemoteProgramming] != 0;
    e.commPassword = loadCp1250Text(s.subspan(kCommPassword, kCommPasswordWidth));
    e.transmissionKey = loadCp1250Text(s.subspan(kTransmissionKey, kKeyWidth));
    e.userPassword = loadCp1250Text(s.subspan(kUserPassword, kUserPasswordWidth));
    // The byte is read as signed: 0 or less means no mobile access.
    // NOLINTNEXTLINE(bugprone-signed-char-misuse)
    const int access = static_cast<std::int8_t>(s[kMobileAccess]);
    e.mobileAccess = access > 0;
    // A stored 2 gives type 1. A byte of 0xFF reads as -1 and counts as off, and then the type
    // falls back to 0.
    e.mobileAccessType = access > 0 ? access - 1 : 0;
    e.logByEmail = (s[kLogFlags] & kLogByEmail) != 0;
    e.logTemperature = (s[kLogFlags] & kLogTemperature) != 0;
    e.logAi1 = (s[kLogFlags] & kLogAi1) != 0;
    e.logAi2 = (s[kLogFlags] & kLogAi2) != 0;
    // Read as signed, exactly as in the comparison in collectComm. If the two readings differed,
    // an untouched count with the top bit set would look changed and be limited.
    e.logEntries = readLeI16(s, kLogEntries);
    e.logInterval = readLeI16(s, kLogInterval);
    e.sendHour = s[kSendHour];
    e.sendMinute = s[kSendMinute];
    return e;
}

// The fallback for defaultCodes: the communication password comes first, then the user password.
DefaultCodes builtInDefaultCodes() {
    return {"123456", "1234"};
}

namespace {

std::string validCode(const std::optional<std::string>& value, std::size_t maxChars,
                      const std::string& builtIn) {
    // A code is taken whole or not at all: a missing, empty or too long one, or one with any
    // character that is not a letter or digit, is replaced by the built-in code and not shortened.
    // "12 34" fails because of the space.
    const bool valid = value && !value->empty() && value->size() <= maxChars &&
                       std::all_of(value->begin(), value->end(), [](char c) {
                           // std::isalnum is undefined for negative arguments, which a plain char
                           // above 127 can be, hence the cast.
                           return std::isalnum(static_cast<unsigned char>(c)) != 0;
                       });
    return valid ? *value : builtIn;
}

}  // namespace

DefaultCodes defaultCodes(const AppSettings& settings) {
    const DefaultCodes builtIn = builtInDefaultCodes();
    // Each code is checked on its own, so one bad setting does not discard the other.
    return {validCode(settings.value("Security", "DefaultCommPassword"), comm::kCommPasswordChars,
                      builtIn.commPassword),
            validCode(settings.value("Security", "DefaultUserPassword"), comm::kUserPasswordChars,
                      builtIn.userPassword)};
}

// Sets only the fields below; mobile access, the log flags and the sending time keep what the
// section held. Start from a zeroed section if those must be cleared too.
void commDefaults(std::span<std::uint8_t> s, const DefaultCodes& codes) {
    using namespace comm;
    s[kConfigBySms] = 1;
    s[kRemoteProgramming] = 1;
    storeCp1250Text(s.subspan(kCommPassword, kCommPasswordWidth), codes.commPassword,
                    kCommPasswordChars);
    storeCp1250Text(s.subspan(kUserPassword, kUserPasswordWidth), codes.userPassword,
                    kUserPasswordChars);
    // Each call makes a new key, so setting defaults again replaces the previous one. Generation
    // can throw, in which case the fields above are already written and the log settings below are
    // not.
    storeTransmissionKey(s, generateTransmissionKey());
    writeLe16(s, kLogEntries, 1000);
    writeLe16(s, kLogInterval, 0);
}

std::string generateTransmissionKey() {
    std::array<std::uint8_t, 8> bytes{};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than requested, so the loop goes on from the first
    // unfilled byte until all eight are there.
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // A signal interrupted the call before any bytes were delivered; this is no failure,
            // so the call is repeated.
            if (errno == EINTR) {
                continue;
            }
            // Without the kernel's source no key can be trusted; never fall back to a clock.
            throw std::runtime_error("no cryptographic random source for the transmission key");
        }
        filled += static_cast<std::size_t>(got);
    }
    // Eight bytes make 16 hexadecimal digits, plus the terminating zero. The %02x format keeps
    // leading zeros, so byte 0x0A gives "0a" and the key length never varies.
    char text[17];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
    return text;
}

// ---- Rules between controls -----------------------------------------------------------

void CommPageState::gprsGroupClicked(bool checked) {
    gprsMonitoring = checked;
    // Mobile access is dropped whether the group was checked or unchecked. Going through
    // mobileAccessToggled also applies its e-mail rule: with e-mail active, the bridge choice is
    // cleared and disabled.
    mobileAccessToggled(false);
}

void CommPageState::prepaidOrLogGroupClicked() {
    gprsMonitoring = false;
    // The bridge choice survives only while mobile access is on; viaBridgeEnabled is left alone.
    if (!mobileAccess) {
        viaBridge = false;
    }
}

void CommPageState::mobileAccessToggled(bool checked) {
    mobileAccess = checked;
    if (checked) {
        // Makes the bridge option available without selecting it; viaBridge keeps its value.
        viaBridgeEnabled = true;
    } else if (emailActive) {
        // Happens only while e-mail is active. With e-mail off, both bridge fields stay as they
        // are, and emailActiveToggled works out the availability again when e-mail is switched on.
        viaBridge = false;
        viaBridgeEnabled = false;
    }
}

void CommPageState::emailActiveToggled(bool checked) {
    emailActive = checked;
    if (checked) {
        // Catches up with mobile access changes made while e-mail was off. Only the availability
        // is set, not viaBridge, and switching e-mail off changes neither.
        viaBridgeEnabled = mobileAccess;
    }
}

// ---- Field descriptions ---------------------------------------------------------------

Layout gprsCfgSectionLayout() {
    using namespace gprscfg;
    Layout l;
    l.u8("monitoring", kMonitoring).range(0, 1);
    l.text("apnName", kApnName, kApnWidth).chars(kApnChars).typed(kApnWidth);
    l.text("apnUser", kApnUser, kApnWidth).chars(kApnChars).typed(kApnWidth);
    l.text("apnPassword", kApnPassword, kApnWidth).chars(kApnChars).typed(kApnWidth).secret();
    // Four characters or a number, by the protocol.
    l.raw("objectCode", kObjectCode, 4);
    l.text("stationKey", kStationKey, kKeyWidth).chars(kKeyChars);
    l.text("stationIp", kStationIp, kIpWidth).chars(kIpChars);
    l.text("backupIp", kBackupIp, kIpWidth).chars(kIpChars);
    l.text("stationPort", kStationPort, kPortWidth).chars(kPortChars);
    l.text("backupPort", kBackupPort, kPortWidth).chars(kPortChars);
    // The labels stand in the order of the stored values, starting at 0; the same holds for the
    // protocol list below and for the security list of SMTP.
    l.u8("workingMode", kWorkingMode)
        .list(
            {"GPRS transmission", "GPRS and SMS transmission", "SMS transmission if GPRS problem"});
    l.u8("packetEncryption", kPacketEncryption).range(0, 1);
    l.u16("testPeriod", kTestPeriod).range(15, 600).stepping(10).in("s");
    l.u8("protocol", kProtocol).list({"Orvane RMS", "Kronos NET"});
    // Exactly the two bytes collectGprsCfg writes, with no room for a terminator.
    l.text("testCode", kTestCode, 2);
    return l;
}

Layout smtpSectionLayout() {
    using namespace smtp;
    Layout l;
    l.text("server", kServer, kTextWidth).chars(kTextChars).typed(kTextChars + 1);
    l.text("user", kUser, kTextWidth).chars(kTextChars).typed(kTextChars + 1);
    l.text("password", kPassword, kTextWidth).chars(kTextChars).typed(kTextChars + 1).secret();
    l.text("sender", kSender, kTextWidth).chars(kTextChars).typed(kTextChars + 1);
    l.text("objectName", kObjectName, kObjectNameWidth).chars(kObjectNameChars);
    // No range is given, as the full 16 bits are accepted, matching the 0..65535 limit in
    // collectSmtp.
    l.u16("port", kPort);
    l.u8("active", kActive).range(0, 1);
    l.u8("smsOnFailure", kSmsOnFailure).range(0, 1);
    l.u8("security", kSecurity).list({"no encryption", "TLS", "STARTTLS"});
    l.u8("viaBridge", kViaBridge).range(0, 1);
    return l;
}

Layout commSectionLayout() {
    using namespace comm;
    Layout l;
    l.u8("configBySms", kConfigBySms).range(0, 1);
    l.u8("remoteProgramming", kRemoteProgramming).range(0, 1);
    l.text("commPassword", kCommPassword, kCommPasswordWidth).chars(kCommPasswordChars).secret();
    l.text("transmissionKey", kTransmissionKey, kKeyWidth).chars(kKeyChars).secret();
    l.text("userPassword", kUserPassword, kUserPasswordWidth).chars(kUserPasswordChars).secret();
    // The positions match the stored byte, where 0 is off and the others are the editor's access
    // type plus 1.
    l.u8("mobileAccess", kMobileAccess).list({"off", "always after restart", "on App demand"});
    // Bits 0 to 3 form the lower half of the byte, the part collectComm rewrites.
    l.flag("logByEmail", kLogFlags, 0);
    l.flag("logTemperature", kLogFlags, 1);
    l.flag("logAi1", kLogFlags, 2);
    l.flag("logAi2", kLogFlags, 3);
    // Signed like the reads in showComm and collectComm, with the same limits that collectComm
    // applies to a changed count.
    l.i16("logEntries", kLogEntries).range(kLogEntriesMin, kLogEntriesMax);
    l.i16("logInterval", kLogInterval).range(0, kLogIntervalMax).in("min");
    l.u8("sendHour", kSendHour).range(0, 23);
    l.u8("sendMinute", kSendMinute).range(0, 59);
    return l;
}

}  // namespace nerim
