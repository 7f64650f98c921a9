// The general option sections TEST, TIMES, COUNT and OPT: test message, ring and wait
// times, daily limits, SIM card and system options. Byte-exact records and descriptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fields.h"
#include "le_types.h"

namespace nerim {

// The members lie in stored order, so none may be moved or resized on its own. The text is reached
// through the two methods, which convert between UTF-8 and the CP1250 bytes of the field.
struct TestRecord {
    static constexpr SectionId kSection = SectionId::Test;
    std::uint8_t testType;      // none, SMS, CLIP, status SMS, status e-mail
    std::uint8_t testSchedule;  // 0 every h:m, 1 daily at h:m, 2 by timer 1
    std::uint8_t testHour;
    std::uint8_t testMinute;
    std::uint8_t testTo;  // bit u: user (group) u + 1
    TextField<21> testText;
    LeU16 reserved26;  // 5; not edited
    LeU32 statusItems;
    Unused<8> unused32;

    std::string testTextUtf8() const { return getText(testText, TextEncoding::Cp1250); }
    // At most 20 of the 21 bytes take text, which leaves one for the closing NUL. The limit
    // matches chars(20) in testSectionLayout.
    void setTestText(std::string_view utf8) { setText(testText, utf8, TextEncoding::Cp1250, 20); }
};
// 5 single bytes + 21 text + 2 + 4 + 8 unused = 40. A member that changes width stops the build
// here instead of silently shifting the ones behind it.
static_assert(sizeof(TestRecord) == 40);
static_assert(offsetof(TestRecord, testText) == 5);
static_assert(offsetof(TestRecord, reserved26) == 26);
static_assert(offsetof(TestRecord, statusItems) == 28);

struct TimesRecord {
    static constexpr SectionId kSection = SectionId::Times;
    LeU16 ringTime;
    std::uint8_t clipTime;
    std::uint8_t smsWaitTime;
    Unused<4> unused4;
};
static_assert(sizeof(TimesRecord) == 8);
static_assert(offsetof(TimesRecord, smsWaitTime) == 3);

struct CountRecord {
    static constexpr SectionId kSection = SectionId::Count;
    std::uint8_t dailySms;
    std::uint8_t reserved1;  // 10; not edited
    std::uint8_t dailyCalls;
    // Fills offset 3, so that the two-byte dailyEmails starts at 4.
    Unused<1> unused3;
    LeU16 dailyEmails;
    std::uint8_t callQueue;
    std::uint8_t reserved7;  // 3; not edited
    Unused<4> unused8;
};
static_assert(sizeof(CountRecord) == 12);
static_assert(offsetof(CountRecord, dailyEmails) == 4);
static_assert(offsetof(CountRecord, callQueue) == 6);

// Holds texts, two packed flag bytes and plain numbers in one 80-byte image. Callers get the phone
// and code texts as UTF-8 through the methods, and reach single flags through flag and setFlag,
// where the enum type of the argument picks the byte.
struct OptRecord {
    static constexpr SectionId kSection = SectionId::Opt;
    // Kept as a type apart from FlagB because the values overlap: kNtpSync and kSmsSending are
    // both 8, and only the type tells flagsA from flagsB. Two flags joined with | become an int,
    // which neither overload accepts, so flags are set one at a time.
    enum FlagA : std::uint8_t {
        kPulseZone = 1 << 0,
        kSmsConfirm = 1 << 1,
        kSmsControl = 1 << 2,
        kNtpSync = 1 << 3,
        kSmsListOnly = 1 << 4,
        kNoOutputSmsConfirm = 1 << 5,
        kSmsEcho = 1 << 6,
        kBatteryTest = 1 << 7,
    };
    enum FlagB : std::uint8_t {
        kDtmfHashEndsVoice = 1 << 0,
        kNoLowSignalFailure = 1 << 1,
        kNoJammingMonitor = 1 << 2,
        kSmsSending = 1 << 3,
        kCalling = 1 << 4,
        kFacInactive = 1 << 5,
        kModemRestart24h = 1 << 6,
        kPrepaidControl = 1 << 7,
    };

    // Four characters and a NUL.
    TextField<5> pin;
    Unused<1> unused5;
    std::uint8_t flagsA;
    std::uint8_t flagsB;
    LeU16 acLossDelay;     // seconds
    LeU16 userRowsMinus2;  // Nerim only
    std::uint8_t summerTime;
    std::uint8_t callAnswer;
    std::uint8_t callAnswerTime;
    // Both phone fields are 17 bytes: 15 + 17 = 32 is where smsCentre starts, and 32 + 17 = 49 is
    // where the unused bytes follow.
    TextField<17> simNumber;
    TextField<17> smsCentre;
    Unused<7> unused49;
    std::uint8_t scriptMethod;      // the logic editor's: 0 wizard, 1 text
    std::uint8_t appCanEditScreen;  // the screen editor's
    std::uint8_t reserved58;        // 90; not edited
    // Ten bytes up to minCredit: a text of 10 characters carries no NUL, so that it can
    // never overwrite minCredit.
    TextField<10> ussdCode;
    std::uint8_t minCredit;
    std::uint8_t ussdReport;
    std::int8_t clockCorrection;  // s/24h
    std::int8_t timeZone;         // GMT offset
    std::uint8_t gsmTimeUpdate;
    std::uint8_t buzzerAlarms;
    std::uint8_t lcdBacklight;
    std::uint8_t redLedAlarms;
    std::uint8_t lcdScreen;
    std::uint8_t pushEnabled;
    Unused<1> unused79;

    // One less than the 17-byte phone fields, leaving room for the NUL; kUssdChars, by contrast,
    // fills its whole field.
    static constexpr std::size_t kPhoneChars = 16;
    static constexpr std::size_t kUssdChars = 10;
    std::string pinText() const { return getText(pin, TextEncoding::Cp1250); }
    std::string simNumberUtf8() const { return getText(simNumber, TextEncoding::Cp1250); }
    std::string smsCentreUtf8() const { return getText(smsCentre, TextEncoding::Cp1250); }
    // Use this rather than reading the field as a C string: a code of 10 characters has no NUL,
    // and a search for one would run on into minCredit.
    std::string ussdCodeUtf8() const { return getText(ussdCode, TextEncoding::Cp1250); }
    void setSimNumber(std::string_view t) {
        setText(simNumber, t, TextEncoding::Cp1250, kPhoneChars);
    }
    void setSmsCentre(std::string_view t) {
        setText(smsCentre, t, TextEncoding::Cp1250, kPhoneChars);
    }
    void setUssdCode(std::string_view t) { setText(ussdCode, t, TextEncoding::Cp1250, kUssdChars); }
    bool flag(FlagA f) const { return (flagsA & f) != 0; }
    bool flag(FlagB f) const { return (flagsB & f) != 0; }
    // Changes one bit and keeps the other seven: with flagsA 0x09, switching kNtpSync off gives
    // 0x09 & ~0x08 = 0x01. The cast is there because the operators work on int.
    void setFlag(FlagA f, bool on) {
        flagsA = static_cast<std::uint8_t>(on ? flagsA | f : flagsA & ~f);
    }
    void setFlag(FlagB f, bool on) {
        flagsB = static_cast<std::uint8_t>(on ? flagsB | f : flagsB & ~f);
    }
};
static_assert(sizeof(OptRecord) == 80);
static_assert(offsetof(OptRecord, flagsA) == 6);
static_assert(offsetof(OptRecord, acLossDelay) == 8);
static_assert(offsetof(OptRecord, userRowsMinus2) == 10);
static_assert(offsetof(OptRecord, summerTime) == 12);
static_assert(offsetof(OptRecord, simNumber) == 15);
static_assert(offsetof(OptRecord, smsCentre) == 32);
static_assert(offsetof(OptRecord, scriptMethod) == 56);
static_assert(offsetof(OptRecord, reserved58) == 58);
// Together with the next check this proves that ussdCode ends exactly where minCredit begins: 59 +
// 10 = 69.
static_assert(offsetof(OptRecord, ussdCode) == 59);
static_assert(offsetof(OptRecord, minCredit) == 69);
static_assert(offsetof(OptRecord, clockCorrection) == 71);
static_assert(offsetof(OptRecord, buzzerAlarms) == 74);
static_assert(offsetof(OptRecord, pushEnabled) == 78);

Layout testSectionLayout();
Layout timesSectionLayout();
Layout countSectionLayout();
Layout optSectionLayout();

}  // namespace nerim
