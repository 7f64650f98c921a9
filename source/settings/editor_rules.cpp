/*
 * Turns what the settings pages hold into record bytes and back, mostly as pairs of a storing and
 * a showing function. Texts are cut by characters while still UTF-8 and then encoded into their
 * fields. Functions that take the SettingsStore read a whole section into a local copy, change
 * some fields and set it back, so fields they leave alone keep their values. What differs between
 * the models is asked from modelTraits.
 */
#include "editor_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/cp1250.h"
#include "device_model.h"
#include "options.h"
#include "text/sms_centres.h"

namespace nerim {

std::array<char, 2> tcpCodeFromCell(std::string_view cell) {
    // The cut comes before the conversion because it counts characters: a Polish letter takes two
    // bytes in UTF-8 but one in CP1250.
    const std::string bytes = utf8ToCp1250(cutUtf8Chars(cell, 2));
    if (bytes.size() < 2) {
        return {0, 0};
    }
    return {bytes[0], bytes[1]};
}

std::array<char, 5> voiceMessagesFromCell(std::string_view cell) {
    std::array<char, 5> out{};
    std::size_t n = 0;
    // The cut comes before the filter, so separators use up the 9 characters too. "1,2,3,4,5" just
    // fits and gives five codes, while "1, 2, 3, 4" is cut after the third blank and gives "123".
    for (const char raw : cutUtf8Chars(cell, 9)) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
        const bool accepted =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == 'm' || c == '<';
        if (accepted && n < out.size()) {
            out[n++] = c;
        }
    }
    return out;
}

// Stops at the first zero byte, so '1', 'm', 0, 0, 0 becomes "1,m". Five codes make 9 characters,
// which is exactly what voiceMessagesFromCell reads back.
std::string voiceMessagesToCell(const std::array<char, 5>& codes) {
    std::string out;
    for (const char c : codes) {
        if (c == 0) {
            break;
        }
        if (!out.empty()) {
            out += ',';
        }
        out += c;
    }
    return out;
}

std::uint8_t recipientMask(const std::array<bool, 8>& checked) {
    std::uint8_t mask = 0;
    for (std::size_t u = 0; u < checked.size(); ++u) {
        // Bit u stands for column u: with the first and third boxes checked the mask is 1 + 4 =
        // 0x05. recipientChecks reads the bits in the same order.
        mask = static_cast<std::uint8_t>(mask | (checked[u] ? 1u << u : 0u));
    }
    return mask;
}

std::array<bool, 8> recipientChecks(std::uint8_t mask) {
    std::array<bool, 8> out{};
    for (std::size_t u = 0; u < out.size(); ++u) {
        out[u] = ((mask >> u) & 1) != 0;
    }
    return out;
}

void storeNotification(const NotificationEditor& e, InputNotification& r) {
    r.smsTo = recipientMask(e.smsTo);
    r.callTo = recipientMask(e.callTo);
    r.emailTo = recipientMask(e.emailTo);
    // Both helpers run in one expression because cutUtf8Chars returns a view into the temporary
    // string from replacePolishLetters. The std::string copies the characters before that
    // temporary is destroyed; keeping only the view would leave it dangling.
    const std::string text(cutUtf8Chars(replacePolishLetters(e.text), kNotificationTextChars));
    setText(r.text, text, TextEncoding::Cp1250, kNotificationTextChars);
    // A cell with fewer than two characters yields two zeros, which overwrite a code stored
    // earlier.
    const auto tcp = tcpCodeFromCell(e.tcpCode);
    std::copy(tcp.begin(), tcp.end(), r.tcpCode.begin());
    const auto voice = voiceMessagesFromCell(e.voiceMessages);
    std::copy(voice.begin(), voice.end(), r.voiceMessages.begin());
    r.setFlag(InputNotification::kFlashSms, e.flashSms);
    r.setFlag(InputNotification::kAddStatus, e.addStatus);
    r.setFlag(InputNotification::kPush, e.push);
    r.pushClass = e.pushClass;
}

NotificationEditor showNotification(const InputNotification& r) {
    NotificationEditor e;
    e.smsTo = recipientChecks(r.smsTo);
    e.callTo = recipientChecks(r.callTo);
    e.emailTo = recipientChecks(r.emailTo);
    e.text = r.textUtf8();
    e.tcpCode = getText(r.tcpCode, TextEncoding::Cp1250);
    std::array<char, 5> voice{};
    std::copy(r.voiceMessages.begin(), r.voiceMessages.end(), voice.begin());
    e.voiceMessages = voiceMessagesToCell(voice);
    e.flashSms = r.flag(InputNotification::kFlashSms);
    e.addStatus = r.flag(InputNotification::kAddStatus);
    e.push = r.flag(InputNotification::kPush);
    e.pushClass = r.pushClass;
    return e;
}

SpinRange delayTimeRange(std::uint8_t delayUnit) {
    // Unit 1 means seconds; every other value is treated as milliseconds.
    return delayUnit == 1 ? SpinRange{1, 10000, 1} : SpinRange{100, 1000000, 100};
}

bool delayTimeAccepted(std::uint8_t delayUnit, std::int64_t value) {
    // Only the limits are compared, not the step: 150 ms is accepted although the step is 100.
    return accepts(delayTimeRange(delayUnit), value);
}

std::string inputNameCell(std::string_view typed) {
    return std::string(cutUtf8Chars(typed, kInputNameChars));
}

std::string violationTextForName(std::string_view name, std::size_t inputNumber) {
    // The number is appended before the cut, so a long name can push it out. A name of 20
    // characters, the most inputNameCell leaves, still fits: with " (12)" it makes 25 of the 30.
    // "Łazienka" with input 3 gives "Lazienka (3)".
    const std::string text =
        replacePolishLetters(std::string(name) + " (" + std::to_string(inputNumber) + ")");
    return std::string(cutUtf8Chars(text, kNotificationTextChars));
}

std::string inputTreeLabel(std::size_t inputNumber, std::string_view name) {
    return "I" + std::to_string(inputNumber) + ". " + std::string(name);
}

std::string outputTreeLabel(std::size_t outputNumber, std::string_view name) {
    return "O" + std::to_string(outputNumber) + ". " + std::string(name);
}

InputClipboard copyInput(const InputRecord& in) {
    // The values are matched to the members of InputClipboard by position, so this order must
    // follow the declaration there.
    return {in.name,     in.type,      in.delayTime,   in.lockMinutes,
            in.polarity, in.delayUnit, in.onViolation, in.onRestore};
}

// Must list the same fields as copyInput. A field missing from the clipboard keeps the value of
// the input pasted into.
void pasteInput(const InputClipboard& clip, InputRecord& in) {
    in.name = clip.name;
    in.type = clip.type;
    in.delayTime = clip.delayTime;
    in.lockMinutes = clip.lockMinutes;
    in.polarity = clip.polarity;
    in.delayUnit = clip.delayUnit;
    in.onViolation = clip.onViolation;
    in.onRestore = clip.onRestore;
}

void storeUsersGrid(const std::vector<UserRow>& rows, SettingsStore& store) {
    // Starting from the stored section keeps the phone bytes when the model has no phones, and the
    // users for whom no row was passed.
    auto users = store.get<UsersSection>();
    const bool phones = modelTraits(store.model).usersHavePhones;
    // Rows beyond kUserCount are ignored, and fewer rows than users is allowed.
    for (std::size_t u = 0; u < kUserCount && u < rows.size(); ++u) {
        UserRecord& r = users.users[u];
        r.setName(rows[u].name);
        if (phones) {
            r.setPhone(rows[u].phone);
        }
        r.setEmail(rows[u].email);
        r.setGroup(rows[u].group);
    }
    store.set(users);
    storeUserRowCount(store);
}

void storeUserRowCount(SettingsStore& store) {
    if (modelTraits(store.model).writesUserRowCount) {
        auto opt = store.get<OptRecord>();
        // With the 9 rows of the grid this writes 7, however many rows were passed to
        // storeUsersGrid.
        opt.userRowsMinus2 = kUsersGridRows - 2;
        store.set(opt);
    }
}

// The model is not asked here, so for Quadrim the phone cells show whatever the phone fields hold.
std::vector<UserRow> showUsersGrid(const SettingsStore& store) {
    const auto users = store.get<UsersSection>();
    std::vector<UserRow> rows;
    for (const UserRecord& r : users.users) {
        rows.push_back({r.nameUtf8(), r.phoneUtf8(), r.emailUtf8(), r.groupLetter()});
    }
    return rows;
}

std::string pinFromField(std::string_view field) {
    std::string digits;
    for (const char c : field) {
        // Blanks and underscores are dropped wherever they stand: "1 2_34" gives "1234", while
        // "12_4" leaves three digits and is refused with an empty result.
        if (c != ' ' && c != '_') {
            digits += c;
        }
    }
    const bool ok = digits.size() == 4 && std::all_of(digits.begin(), digits.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    return ok ? digits : std::string();
}

std::string ussdFromExample(std::string_view item) {
    // Without a space find returns npos and the whole item is taken. "*100# Sami Swoi" gives
    // "*100#".
    return std::string(item.substr(0, item.find(' ')));
}

std::optional<std::size_t> smsCentreItemFor(const SmsCentres& centres, std::string_view number) {
    if (number.empty()) {
        return 0;
    }
    // Item 0 stands for the empty number, so the search starts at 1. If several items share a
    // number, the first one is returned.
    for (std::size_t k = 1; k < centres.items.size(); ++k) {
        if (centres.numberForItem(k) == number) {
            return k;
        }
    }
    return std::nullopt;
}

}  // namespace nerim
