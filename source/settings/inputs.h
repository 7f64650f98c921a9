// The INPUT and USERS sections: eight zone inputs with their notifications, and the phone
// book of eight users. Byte-exact records with typed access and their field descriptions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "field_text.h"
#include "fields.h"
#include "le_types.h"

namespace nerim {

// Also the repeat count in the section's layout. The size checks below fail if the count changes
// alone.
inline constexpr std::size_t kInputCount = 8;
inline constexpr std::size_t kUserCount = 8;

// Whom the module informs, and how, about one event; shared by inputs, outputs, system
// events and sensors.
struct InputNotification {
    // Bit values to combine with flags, not bit numbers.
    enum Flag : std::uint8_t { kFlashSms = 1, kAddStatus = 2, kPush = 4 };

    std::uint8_t smsTo;
    std::uint8_t callTo;
    std::uint8_t emailTo;
    TextField<31> text;
    TextField<5> voiceMessages;
    // The number in an unused member's name is its offset in the record: voiceMessages starts at
    // 34 and takes 5 bytes, so this one lies at 39.
    Unused<1> unused39;
    TextField<2> tcpCode;
    Unused<2> unused42;
    std::uint8_t flags;
    Unused<3> unused45;
    LeI32 pushClass;

    std::string textUtf8() const { return getText(text, TextEncoding::Cp1250); }
    bool flag(Flag f) const { return (flags & f) != 0; }
    void setFlag(Flag f, bool on) {
        // Changes one bit and keeps the others: 7 without kAddStatus is 7 & ~2 = 5. The operands
        // are promoted to int, hence the cast back.
        flags = static_cast<std::uint8_t>(on ? flags | f : flags & ~f);
    }
};
// The members add up to 52 with no padding. These checks stop the build if a changed type or order
// would move a field away from its place in the stored bytes.
static_assert(sizeof(InputNotification) == 52);
static_assert(offsetof(InputNotification, text) == 3);
static_assert(offsetof(InputNotification, voiceMessages) == 34);
static_assert(offsetof(InputNotification, tcpCode) == 40);
static_assert(offsetof(InputNotification, flags) == 44);
static_assert(offsetof(InputNotification, pushClass) == 48);

struct InputRecord {
    TextField<22> name;  // UTF-8, at most 20 bytes
    LeU16 type;
    LeU32 delayTime;
    LeU16 lockMinutes;
    Unused<6> unused30;
    std::uint8_t polarity;
    std::uint8_t hardwareType;  // inputs 7 and 8 only
    std::uint8_t delayUnit;     // 0 ms, 1 s
    std::uint8_t userCannotLock;
    Unused<4> unused40;
    InputNotification onViolation;
    InputNotification onRestore;

    static constexpr std::size_t kNameBytes = 20;
    std::string nameUtf8() const { return getText(name, TextEncoding::Utf8); }
    // The limit of 20 is less than the field's 22 bytes and matches chars(20) in
    // inputSectionLayout().
    void setName(std::string_view utf8) { setText(name, utf8, TextEncoding::Utf8, kNameBytes); }
    // Hardware types 2 and 3 make inputs 7 and 8 analog.
    bool isAnalog() const { return hardwareType == 2 || hardwareType == 3; }
};
static_assert(sizeof(InputRecord) == 148);
static_assert(offsetof(InputRecord, type) == 22);
static_assert(offsetof(InputRecord, delayTime) == 24);
static_assert(offsetof(InputRecord, lockMinutes) == 28);
static_assert(offsetof(InputRecord, polarity) == 36);
static_assert(offsetof(InputRecord, hardwareType) == 37);
static_assert(offsetof(InputRecord, delayUnit) == 38);
static_assert(offsetof(InputRecord, userCannotLock) == 39);
// The two notifications follow each other: 44 + 52 = 96, and 96 + 52 = 148, the whole record.
static_assert(offsetof(InputRecord, onViolation) == 44);
static_assert(offsetof(InputRecord, onRestore) == 96);

struct InputSection {
    static constexpr SectionId kSection = SectionId::Input;
    std::array<InputRecord, kInputCount> inputs;
};
// Eight records of 148 bytes with nothing before, between or after them.
static_assert(sizeof(InputSection) == 1184);

struct UserRecord {
    TextField<21> name;   // CP1250, at most 20 characters
    TextField<16> phone;  // NUL only when shorter than 16
    TextField<31> email;
    TextField<1> group;  // 'a'..'h'
    Unused<4> unused69;

    std::string nameUtf8() const { return getText(name, TextEncoding::Cp1250); }
    std::string phoneUtf8() const { return getText(phone, TextEncoding::Cp1250); }
    std::string emailUtf8() const { return getText(email, TextEncoding::Cp1250); }
    // The single byte has no room for a terminator, so it is read and set directly instead of
    // through getText() and setText().
    char groupLetter() const { return group[0]; }
    void setGroup(char letter) { group[0] = letter; }
    void setName(std::string_view utf8) { setText(name, utf8, TextEncoding::Cp1250, 20); }
    // Passes no limit, unlike the name and email, because a phone number may fill all 16 bytes.
    void setPhone(std::string_view utf8) { setText(phone, utf8, TextEncoding::Cp1250); }
    void setEmail(std::string_view utf8) { setText(email, utf8, TextEncoding::Cp1250, 30); }
};
// 21 + 16 + 31 + 1 + 4 = 73. The odd size only works in an array while no member needs alignment.
static_assert(sizeof(UserRecord) == 73);
static_assert(offsetof(UserRecord, phone) == 21);
static_assert(offsetof(UserRecord, email) == 37);
static_assert(offsetof(UserRecord, group) == 68);

struct UsersSection {
    static constexpr SectionId kSection = SectionId::Users;
    std::array<UserRecord, kUserCount> users;
};
// Eight times 73. The layout's extent() is 580, as it stops at the last described field, so take
// the section's size from here.
static_assert(sizeof(UsersSection) == 584);

// Field descriptions.
Layout notificationLayout();
// Offsets count from the section's first byte, so the bytes passed along with this layout must
// start there too.
Layout inputSectionLayout();
Layout usersSectionLayout();

}  // namespace nerim
