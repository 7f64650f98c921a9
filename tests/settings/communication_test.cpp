/*
 * Checks how the editor structures of the communication page become section bytes and come back.
 * Most tests fill an editor, let a collect function write it into a zeroed section buffer, look at
 * single bytes, and read the buffer again with the matching show function. Some put marker bytes
 * into the buffer first, to see what a collect or a default overwrites and what it keeps. The rest
 * cover the default codes taken from the application settings, the generated transmission key, and
 * the rules by which one choice on the page switches others off.
 */
#include "settings/communication.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "common/bytes.h"

namespace nerim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes section(SectionId id) {
    return Bytes(sectionSize(id), 0);
}

// Protocol 1 stores the code as a little-endian number, protocol 0 as characters padded with
// zeros. Thus 1234, which is 0x04D2, becomes D2 04 00 00, while the text 7 becomes 37 00 00 00.
// Showing has to return what was typed in both cases, so it depends on the protocol byte of the
// same section.
TEST(ObjectCode, StoredByTheProtocolOfTheCollect) {
    struct Case {
        int protocol;
        std::string typed;
        std::array<std::uint8_t, 4> bytes;
        std::string shown;
    };
    const Case cases[] = {
        {1, "1234", {0xD2, 0x04, 0x00, 0x00}, "1234"},
        {1, "65535", {0xFF, 0xFF, 0x00, 0x00}, "65535"},
        {0, "12AB", {0x31, 0x32, 0x41, 0x42}, "12AB"},
        {0, "7", {0x37, 0x00, 0x00, 0x00}, "7"},
    };
    for (const Case& c : cases) {
        GprsEditor e;
        e.protocol = c.protocol;
        e.objectCode = c.typed;
        Bytes s = section(SectionId::GprsCfg);
        collectGprsCfg(e, s);
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), s.begin() + gprscfg::kObjectCode))
            << c.typed;
        EXPECT_EQ(s[gprscfg::kProtocol], c.protocol);
        // The four bytes lie right before the key: a code of four characters has no room for
        // a terminator and must not spill.
        EXPECT_EQ(s[gprscfg::kStationKey], 0);
        EXPECT_EQ(showGprsCfg(s).objectCode, c.shown);
    }
}

TEST(ObjectCode, KronosNumberShownAsTextUnderOrvaneRms) {
    GprsEditor e;
    e.protocol = 1;
    e.objectCode = "16706";  // 0x4142: "BA"
    Bytes s = section(SectionId::GprsCfg);
    collectGprsCfg(e, s);
    // Just the protocol byte changes. The code bytes stay 42 41 00 00, low byte first, so read as
    // text they give B and then A.
    s[gprscfg::kProtocol] = 0;
    EXPECT_EQ(showGprsCfg(s).objectCode, "BA");
}

TEST(GprsCfg, FieldsRoundTripAndTextsStayInTheirSlots) {
    GprsEditor e;
    e.monitoring = true;
    e.apnName = std::string(40, 'n');  // cut to 30
    e.apnUser = "user";
    e.apnPassword = "pass";
    e.protocol = 0;
    e.objectCode = "AB12";
    e.stationKey = "0123456789abcdefXYZ";  // cut to 16
    e.stationIp = "192.168.100.200";
    e.backupIp = "10.0.0.1";
    e.stationPort = "9000";
    e.backupPort = "9001";
    e.workingMode = 2;
    e.packetEncryption = true;
    e.testPeriod = 600;
    e.testCode = "Z9";
    Bytes s = section(SectionId::GprsCfg);
    collectGprsCfg(e, s);
    EXPECT_EQ(readLe16(s, gprscfg::kTestPeriod), 600);
    // Of the 40 letters typed 30 are kept, in bytes 0 to 29, so byte 30 has to be the terminator.
    EXPECT_EQ(s[gprscfg::kApnName + 30], 0);
    EXPECT_EQ(s[gprscfg::kTestCode], 'Z');
    EXPECT_EQ(s[gprscfg::kTestCode + 1], '9');

    const GprsEditor shown = showGprsCfg(s);
    EXPECT_EQ(shown.apnName, std::string(30, 'n'));
    EXPECT_EQ(shown.stationKey, "0123456789abcdef");
    EXPECT_TRUE(shown.monitoring);
    EXPECT_EQ(shown.apnUser, "user");
    EXPECT_EQ(shown.apnPassword, "pass");
    EXPECT_EQ(shown.objectCode, "AB12");
    EXPECT_EQ(shown.stationIp, "192.168.100.200");
    EXPECT_EQ(shown.backupIp, "10.0.0.1");
    EXPECT_EQ(shown.stationPort, "9000");
    EXPECT_EQ(shown.backupPort, "9001");
    EXPECT_EQ(shown.workingMode, 2);
    EXPECT_TRUE(shown.packetEncryption);
    EXPECT_EQ(shown.testCode, "Z9");
}

TEST(GprsCfg, OneCharacterTestCodeIsTwoZeroBytes) {
    GprsEditor e;
    e.testCode = "X";
    Bytes s = section(SectionId::GprsCfg);
    // The markers prove that a code of the wrong length clears both bytes; on a zeroed buffer a
    // collect that skipped the field would pass too.
    s[gprscfg::kTestCode] = 0x55;
    s[gprscfg::kTestCode + 1] = 0x55;
    collectGprsCfg(e, s);
    EXPECT_EQ(s[gprscfg::kTestCode], 0);
    EXPECT_EQ(s[gprscfg::kTestCode + 1], 0);
}

// Polish letters are each mapped to one ASCII letter, while other characters beyond ASCII, such as
// Č and the degree sign, pass through unchanged.
TEST(PolishLetters, ReplacedByPlainLetters) {
    EXPECT_EQ(replacePolishLetters("Łódź"), "Lodz");
    EXPECT_EQ(replacePolishLetters("zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ"), "zazolc gesla jazn ACELNOSZZ");
    EXPECT_EQ(replacePolishLetters("Čech 1°"), "Čech 1°");
}

TEST(Smtp, ObjectNameStoredWithPlainLettersAndCut) {
    SmtpEditor e;
    e.objectName = "Łódź";
    Bytes s = section(SectionId::Smtp);
    collectSmtp(e, DeviceModel::Nerim, s);
    // The length 5 makes the NUL after Lodz part of the comparison; a string built from the bare
    // literal would end before it.
    EXPECT_EQ(std::string(s.begin() + smtp::kObjectName, s.begin() + smtp::kObjectName + 5),
              std::string("Lodz\0", 5));

    e.objectName = "Źródło wody pitnej nr 12";
    // Letters are replaced before the name is cut to 20 bytes. Three letters of this name take two
    // bytes each in UTF-8, so a cut made first would leave just 17 letters, ending at "pitne".
    collectSmtp(e, DeviceModel::Nerim, s);
    EXPECT_EQ(showSmtp(s).objectName, "Zrodlo wody pitnej n");
}

TEST(Smtp, QuadrimNeverSendsThroughTheRelayAccount) {
    SmtpEditor e;
    e.viaBridge = true;
    e.port = 587;
    e.security = 2;
    e.active = true;
    e.smsOnFailure = true;
    e.server = "smtp.example.com";
    Bytes s = section(SectionId::Smtp);
    // One editor is collected for both models into the same buffer: Quadrim stores 0 although the
    // relay account is chosen, and Nerim then stores 1. The editor's own choice is therefore not
    // changed by the first collect.
    collectSmtp(e, DeviceModel::Quadrim, s);
    EXPECT_EQ(s[smtp::kViaBridge], 0);
    collectSmtp(e, DeviceModel::Nerim, s);
    EXPECT_EQ(s[smtp::kViaBridge], 1);
    const SmtpEditor shown = showSmtp(s);
    EXPECT_EQ(shown.port, 587);
    EXPECT_EQ(shown.security, 2);
    EXPECT_TRUE(shown.active);
    EXPECT_TRUE(shown.smsOnFailure);
    EXPECT_EQ(shown.server, "smtp.example.com");
}

TEST(Comm, MobileAccessByteAndLogFields) {
    CommEditor e;
    e.mobileAccess = true;
    e.mobileAccessType = 1;  // on the application's demand
    e.logByEmail = true;
    e.logAi2 = true;
    e.logEntries = 1500;
    e.logInterval = 15;
    e.sendHour = 23;
    e.sendMinute = 45;
    e.commPassword = "ABC123";
    e.transmissionKey = "0123456789abcdef";
    e.userPassword = "9876";
    Bytes s = section(SectionId::Comm);
    s[comm::kLogFlags] = 0x80;  // a bit the page does not edit
    collectComm(e, s);
    // Off is stored as 0 and on as the access type plus one, so type 1 becomes 2 here and is shown
    // as 1 again below.
    EXPECT_EQ(s[comm::kMobileAccess], 2);
    // The two chosen log options add up to 0x09; with the kept bit 0x80 that makes 0x89. A collect
    // that wrote the whole byte anew would lose the high bit.
    EXPECT_EQ(s[comm::kLogFlags], 0x89);
    EXPECT_EQ(readLe16(s, comm::kLogEntries), 1500);
    EXPECT_EQ(readLe16(s, comm::kLogInterval), 15);
    // Six and four characters fill their fields up to the terminator.
    EXPECT_EQ(s[comm::kCommPassword + 6], 0);
    EXPECT_EQ(s[comm::kTransmissionKey + 16], 0);
    EXPECT_EQ(s[comm::kUserPassword + 4], 0);

    const CommEditor shown = showComm(s);
    EXPECT_TRUE(shown.mobileAccess);
    EXPECT_EQ(shown.mobileAccessType, 1);
    EXPECT_EQ(shown.commPassword, "ABC123");
    EXPECT_EQ(shown.transmissionKey, "0123456789abcdef");
    EXPECT_EQ(shown.userPassword, "9876");
    EXPECT_EQ(shown.sendHour, 23);
    EXPECT_EQ(shown.sendMinute, 45);
    EXPECT_TRUE(shown.logByEmail && shown.logAi2 && !shown.logAi1 && !shown.logTemperature);

    e.mobileAccess = false;
    collectComm(e, s);
    EXPECT_EQ(s[comm::kMobileAccess], 0);
    s[comm::kMobileAccess] = 0xFF;  // negative: off
    EXPECT_FALSE(showComm(s).mobileAccess);
}

TEST(Comm, DefaultsKeepTheOtherBytes) {
    Bytes s = section(SectionId::Comm);
    // Values unlike the defaults tell two kinds of field apart: access 1 and hour 7 outlive the
    // defaults, while the interval 99 is reset to 0.
    s[comm::kMobileAccess] = 1;
    s[comm::kSendHour] = 7;
    s[comm::kLogInterval] = 99;
    commDefaults(s, {"654321", "4321"});
    const CommEditor e = showComm(s);
    EXPECT_TRUE(e.configBySms);
    EXPECT_TRUE(e.remoteProgramming);
    EXPECT_EQ(e.commPassword, "654321");
    EXPECT_EQ(e.userPassword, "4321");
    EXPECT_EQ(e.transmissionKey.size(), 16u);
    EXPECT_EQ(e.logEntries, 1000);
    EXPECT_EQ(e.logInterval, 0);
    EXPECT_TRUE(e.mobileAccess);
    EXPECT_EQ(e.sendHour, 7);
}

TEST(Comm, DefaultCodesComeFromTheSecuritySettings) {
    const DefaultCodes builtIn = builtInDefaultCodes();
    EXPECT_EQ(builtIn.commPassword.size(), 6u);
    EXPECT_EQ(builtIn.userPassword.size(), 4u);
    EXPECT_EQ(defaultCodes(AppSettings::parse("")).commPassword, builtIn.commPassword);

    const AppSettings own =
        AppSettings::parse("[Security]\nDefaultCommPassword=A1B2C3\nDefaultUserPassword=7777\n");
    EXPECT_EQ(defaultCodes(own).commPassword, "A1B2C3");
    EXPECT_EQ(defaultCodes(own).userPassword, "7777");

    // Codes the module could not take are not used.
    const AppSettings bad =
        AppSettings::parse("[Security]\nDefaultCommPassword=1234567\nDefaultUserPassword=12 4\n");
    // 1234567 is one character longer than a communication password, and "12 4" has the right
    // length but contains a space, so both fall back to the built-in codes.
    EXPECT_EQ(defaultCodes(bad).commPassword, builtIn.commPassword);
    EXPECT_EQ(defaultCodes(bad).userPassword, builtIn.userPassword);
}

TEST(TransmissionKey, SixteenLowercaseHexDigitsThatDifferEachTime) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string key = generateTransmissionKey();
        ASSERT_EQ(key.size(), 16u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
        // A repeated key would not enlarge the set, so its final size counts the different keys.
        seen.insert(key);
    }
    // Keys made in the same millisecond must not repeat, as a tick-seeded generator's would.
    EXPECT_EQ(seen.size(), 64u);
}

// The relay account is offered once both e-mail and mobile access are on, and choosing it locks
// the SMTP fields. Clicking the GPRS group on clears mobile access, which also clears the relay
// choice and unlocks those fields. All calls act on one state object, so each step needs the ones
// before it.
TEST(CommPageRules, RelayMailAccountFollowsMobileAccessAndEmail) {
    CommPageState st;
    st.emailActiveToggled(true);
    EXPECT_FALSE(st.viaBridgeEnabled);
    st.mobileAccessToggled(true);
    EXPECT_TRUE(st.viaBridgeEnabled);
    st.viaBridge = true;
    EXPECT_FALSE(st.smtpEditable());
    // Monitoring and mobile access exclude each other.
    st.gprsGroupClicked(true);
    EXPECT_FALSE(st.mobileAccess);
    EXPECT_FALSE(st.viaBridge);
    EXPECT_FALSE(st.viaBridgeEnabled);
    EXPECT_TRUE(st.smtpEditable());
    st.prepaidOrLogGroupClicked();
    EXPECT_FALSE(st.gprsMonitoring);
}

}  // namespace
}  // namespace nerim
