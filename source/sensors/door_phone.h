// The PTQ1 section of Quadrim modules: the door-phone gateway's call forwarding, bolt code,
// door-phone maker with its audio presets, and the door-call notification.
#pragma once

#include "settings/fields.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nerim {

namespace ptq1 {
inline constexpr std::size_t kForwarding = 0, kDelay = 1, kDtmf = 2, kMaker = 7, kSpeakerGain = 8,
                             kMicGain = 9, kEcho = 10, kResistance = 11, kNotification = 12;
inline constexpr std::size_t kDtmfWidth = 5, kDtmfChars = 4;
// Written after the call notification is edited; their meaning is the gateway's.
inline constexpr std::size_t kMarkA = 61, kMarkB = 62;
inline constexpr std::uint8_t kMarkAValue = 107, kMarkBValue = 60;
}  // namespace ptq1

struct DoorPhoneMaker {
    std::string_view name;  // as the radio group lists it (English)
    std::uint8_t resistance, echo, speakerGain, micGain;
};

inline constexpr std::array<DoorPhoneMaker, 10> kDoorPhoneMakers = {{
    {"Vidos", 2, 98, 50, 8},
    {"Commax", 1, 35, 70, 8},
    {"Abaxo", 1, 41, 50, 7},
    {"Leelen", 2, 102, 50, 6},
    {"Kenwei", 2, 42, 30, 7},
    {"PROCOMM digital", 2, 48, 60, 6},
    {"Competition", 1, 80, 50, 9},
    {"Eura", 2, 30, 25, 7},
    {"PROCOMM analog", 2, 246, 20, 5},
    {"Kenwei new series", 2, 158, 45, 7},
}};

struct DoorPhoneEditor {
    int forwarding = 0;  // 0 always, 1 while I8 violated, 2 while armed
    int delay = 0;       // seconds, 0..30
    std::string dtmf;    // bolt code, up to 4 characters
    int maker = 0;
    int speakerGain = 50;  // 1..100
    int micGain = 8;       // 0..16
    int echo = 98;         // 0..255
    int resistance = 2;    // 0 very small, 1 small, 2 big
};

void collectDoorPhone(const DoorPhoneEditor& editor, std::span<std::uint8_t> section);
DoorPhoneEditor showDoorPhone(std::span<const std::uint8_t> section);
// All zero, then the presets of the first maker.
void doorPhoneDefaults(std::span<std::uint8_t> section);

// Choosing a maker loads its four presets; the user may change them afterwards.
void chooseDoorPhoneMaker(DoorPhoneEditor& editor, int maker);

std::span<std::uint8_t> doorCallNotification(std::span<std::uint8_t> section);
// Run after the notification editor closes on the door-call block.
void markDoorCallNotificationEdited(std::span<std::uint8_t> section);

Layout ptq1SectionLayout();

}  // namespace nerim
