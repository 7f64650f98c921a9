// The OUT section: four relay outputs with their switching sources, CLIP users and
// notifications. Byte-exact record with typed access and its field description.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fields.h"
#include "inputs.h"
#include "settings_store.h"

namespace nerim {

inline constexpr std::size_t kOutputCount = 4;
// Bits 0..7 users 1..8, bit 8 any number; the rest is cleared when the pages are shown.
inline constexpr std::uint16_t kClipUsersMask = 0x1FF;
inline constexpr std::int32_t kMaxOnTime = 16777215;

struct OutputRecord {
    TextField<21> name;  // UTF-8, at most 20 bytes
    TextField<21> smsOn;
    TextField<21> smsOff;
    TextField<5> dtmfOn;
    TextField<5> dtmfOff;
    std::uint8_t polarity;  // 0 NO, 1 NC
    std::uint8_t action;    // 0 MONO, 1 BI
    Unused<1> unused75;
    LeU16 switchedBy;
    LeU16 clipUsers;
    LeU16 reserved80;  // written as 0
    Unused<2> unused82;
    LeI32 onTime;  // seconds
    Unused<4> unused88;
    std::uint8_t smsNeedsCode;
    std::uint8_t clipConfirmSms;
    std::uint8_t clipByTimer1;
    std::uint8_t confirmArmPulses;
    Unused<4> unused96;
    InputNotification onSwitchOn;
    InputNotification onSwitchOff;

    static constexpr std::size_t kTextChars = 20;
    static constexpr std::size_t kDtmfChars = 4;
    std::string nameUtf8() const { return getText(name, TextEncoding::Utf8); }
    void setName(std::string_view utf8) { setText(name, utf8, TextEncoding::Utf8, kTextChars); }
    std::string smsOnUtf8() const { return getText(smsOn, TextEncoding::Cp1250); }
    std::string smsOffUtf8() const { return getText(smsOff, TextEncoding::Cp1250); }
    void setSmsOn(std::string_view utf8) { setText(smsOn, utf8, TextEncoding::Cp1250, kTextChars); }
    void setSmsOff(std::string_view utf8) {
        setText(smsOff, utf8, TextEncoding::Cp1250, kTextChars);
    }
    std::string dtmfOnText() const { return getText(dtmfOn, TextEncoding::Cp1250); }
    std::string dtmfOffText() const { return getText(dtmfOff, TextEncoding::Cp1250); }
    void setDtmfOn(std::string_view t) { setText(dtmfOn, t, TextEncoding::Cp1250, kDtmfChars); }
    void setDtmfOff(std::string_view t) { setText(dtmfOff, t, TextEncoding::Cp1250, kDtmfChars); }
};
static_assert(sizeof(OutputRecord) == 204);
static_assert(offsetof(OutputRecord, smsOn) == 21);
static_assert(offsetof(OutputRecord, smsOff) == 42);
static_assert(offsetof(OutputRecord, dtmfOn) == 63);
static_assert(offsetof(OutputRecord, dtmfOff) == 68);
static_assert(offsetof(OutputRecord, polarity) == 73);
static_assert(offsetof(OutputRecord, switchedBy) == 76);
static_assert(offsetof(OutputRecord, clipUsers) == 78);
static_assert(offsetof(OutputRecord, reserved80) == 80);
static_assert(offsetof(OutputRecord, onTime) == 84);
static_assert(offsetof(OutputRecord, smsNeedsCode) == 92);
static_assert(offsetof(OutputRecord, confirmArmPulses) == 95);
static_assert(offsetof(OutputRecord, onSwitchOn) == 100);
static_assert(offsetof(OutputRecord, onSwitchOff) == 152);

struct OutSection {
    static constexpr SectionId kSection = SectionId::Out;
    std::array<OutputRecord, kOutputCount> outputs;
};
static_assert(sizeof(OutSection) == 816);

// The sources of the "Turned ON by" list, bit by bit.
inline constexpr std::array<std::string_view, 16> kSwitchedBySources = {
    "SMS",
    "CLIP",
    "DTMF",
    "mobile app",
    "alarm",
    "arm indicator",
    "arm pulse",
    "disarm pulse",
    "arm/disarm pulse",
    "logic",
    "summary failure",
    "AC lost",
    "timer 1",
    "timer 2",
    "timer 3",
    "timer 4",
};

// Keeps only the CLIP bits the module knows, in every output (done whenever the pages are
// shown from the store).
void clipUsersOnRefresh(SettingsStore& store);
// The reserved word at byte 80 of every output goes to the module as zero.
void clearReservedOutputWords(SettingsStore& store);

Layout outSectionLayout();

}  // namespace nerim
