// What the settings pages do to a value between the widget and the record: cutting,
// filtering, masks, ranges. The pages call these; no rule lives in a widget.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inputs.h"
#include "settings_store.h"

namespace nerim {

struct SmsCentres;

// ---- notifications ------------------------------------------------------------------

// The TCP code cell: its first two characters, or two zero bytes when it holds fewer.
std::array<char, 2> tcpCodeFromCell(std::string_view cell);
// The voice-message cell: its first 9 characters, lower-cased, keeping "0".."f", "m" and
// "<", at most 5; the rest of the 5 bytes zero.
std::array<char, 5> voiceMessagesFromCell(std::string_view cell);
// Shown as the codes separated by ",".
std::string voiceMessagesToCell(const std::array<char, 5>& codes);
// Recipient check boxes (column u = user or group u + 1) and the mask bits.
std::uint8_t recipientMask(const std::array<bool, 8>& checked);
std::array<bool, 8> recipientChecks(std::uint8_t mask);

// The editor form of a notification panel.
struct NotificationEditor {
    std::array<bool, 8> smsTo{}, callTo{}, emailTo{};
    std::string text;  // as typed
    std::string tcpCode;
    std::string voiceMessages;
    bool flashSms = false, addStatus = false, push = false;
    int pushClass = 0;
};
inline constexpr std::size_t kNotificationTextChars = 30;
// Stores the panel: Polish letters replaced, text cut to 30, TCP and voice rules; the
// unused bytes of the record keep their values.
void storeNotification(const NotificationEditor& editor, InputNotification& record);
NotificationEditor showNotification(const InputNotification& record);

// ---- inputs -------------------------------------------------------------------------

inline constexpr std::size_t kInputNameChars = 20;
struct SpinRange {
    std::int64_t min, max, step;
};
// Delay time: unit s 1..10000 step 1; unit ms 100..1000000 step 100.
SpinRange delayTimeRange(std::uint8_t delayUnit);
// What the spin editor accepts for the delay time in this unit.
bool delayTimeAccepted(std::uint8_t delayUnit, std::int64_t value);
// The name cell: at most 20 characters.
std::string inputNameCell(std::string_view typed);
// The violation text that follows a name edit: "<name> (<k>)", Polish letters replaced,
// cut to 30 characters; k counts from 1.
std::string violationTextForName(std::string_view name, std::size_t inputNumber);
// "I3. Door": the tree list entry; outputs "O2. Gate".
std::string inputTreeLabel(std::size_t inputNumber, std::string_view name);
std::string outputTreeLabel(std::size_t outputNumber, std::string_view name);
// List texts shown for a value beyond the list.
inline constexpr std::string_view kUnknownListValue = "????";

// Copy and paste of an input: everything the page shows except userCannotLock (and the
// hardware type, which the page does not copy either).
struct InputClipboard {
    TextField<22> name;
    LeU16 type;
    LeU32 delayTime;
    LeU16 lockMinutes;
    std::uint8_t polarity;
    std::uint8_t delayUnit;
    InputNotification onViolation;
    InputNotification onRestore;
};
InputClipboard copyInput(const InputRecord& input);
void pasteInput(const InputClipboard& clip, InputRecord& input);

// ---- users --------------------------------------------------------------------------

struct UserRow {
    std::string name, phone, email;
    char group = 'a';
};
// Rows the Nerim users grid has: a header and 8 users.
inline constexpr int kUsersGridRows = 9;
// The users grid stored into USERS (rows 1..8); for Quadrim the phone fields keep their
// bytes (user 1's holds the service number). Then storeUserRowCount.
void storeUsersGrid(const std::vector<UserRow>& rows, SettingsStore& store);
std::vector<UserRow> showUsersGrid(const SettingsStore& store);
// For Nerim OPT byte 10 takes the users grid's fixed row count minus 2; Quadrim keeps it.
void storeUserRowCount(SettingsStore& store);

// ---- options ------------------------------------------------------------------------

// The PIN field: stored only when it holds exactly 4 digits (blanks of the mask ignored).
std::string pinFromField(std::string_view field);
// The USSD example list; choosing an item puts its text up to the first space in the field.
inline constexpr std::array<std::string_view, 8> kUssdExamples = {
    "*124*# Orange", "*100# PlusGSM", "*101# T-Mobile",  "*111# wRodzinie",
    "*127*1# NJU",   "*108# Heyah",   "*100# Sami Swoi", "*101# Play",
};
std::string ussdFromExample(std::string_view item);
// The SMS-centre list item that shows a stored number: 0 for an empty number, the item
// whose number equals it, nullopt when none does.
std::optional<std::size_t> smsCentreItemFor(const SmsCentres& centres, std::string_view number);
// The other editors take their limits from the field descriptions (fields.h).
inline bool accepts(const SpinRange& r, std::int64_t v) {
    return v >= r.min && v <= r.max;
}

}  // namespace nerim
