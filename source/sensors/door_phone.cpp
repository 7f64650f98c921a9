/*
 * Moves the door-phone settings between the PTQ1 section and DoorPhoneEditor, and supplies the
 * presets of each maker. showDoorPhone reads bytes as they are, while collectDoorPhone limits
 * numbers to their ranges when writing. The notification block is not part of the editor: it is
 * reached through doorCallNotification and marked after editing.
 */
#include "sensors/door_phone.h"

#include <algorithm>

#include "settings/communication.h"
#include "settings/inputs.h"
#include "settings/system_events.h"

namespace nerim {

using namespace ptq1;

namespace {

// Limits before narrowing: 300 with a range of 0..30 becomes 30, whereas a bare cast would give
// 44.
std::uint8_t byteIn(int value, int low, int high) {
    return static_cast<std::uint8_t>(std::clamp(value, low, high));
}

}  // namespace

void collectDoorPhone(const DoorPhoneEditor& e, std::span<std::uint8_t> s) {
    s[kForwarding] = byteIn(e.forwarding, 0, 2);
    s[kDelay] = byteIn(e.delay, 0, 30);
    storeCp1250Text(s.subspan(kDtmf, kDtmfWidth), e.dtmf, kDtmfChars);
    // The stored value is an index into kDoorPhoneMakers, so the upper limit follows the size of
    // the table.
    s[kMaker] = byteIn(e.maker, 0, static_cast<int>(kDoorPhoneMakers.size()) - 1);
    s[kResistance] = byteIn(e.resistance, 0, 2);
    s[kEcho] = byteIn(e.echo, 0, 255);
    s[kMicGain] = byteIn(e.micGain, 0, 16);
    s[kSpeakerGain] = byteIn(e.speakerGain, 1, 100);
}

DoorPhoneEditor showDoorPhone(std::span<const std::uint8_t> s) {
    DoorPhoneEditor e;
    e.forwarding = s[kForwarding];
    e.delay = s[kDelay];
    e.dtmf = loadCp1250Text(s.subspan(kDtmf, kDtmfWidth));
    e.maker = s[kMaker];
    e.speakerGain = s[kSpeakerGain];
    e.micGain = s[kMicGain];
    e.echo = s[kEcho];
    e.resistance = s[kResistance];
    return e;
}

void doorPhoneDefaults(std::span<std::uint8_t> s) {
    // Zeroing also selects maker 0, forwarding 0 and no delay, and it clears the notification
    // block with its marks. The presets must therefore be written after it.
    std::fill(s.begin(), s.end(), 0);
    const DoorPhoneMaker& first = kDoorPhoneMakers[0];
    s[kSpeakerGain] = first.speakerGain;
    s[kMicGain] = first.micGain;
    s[kEcho] = first.echo;
    s[kResistance] = first.resistance;
}

void chooseDoorPhoneMaker(DoorPhoneEditor& e, int maker) {
    // An index outside the table, such as -1, leaves the editor as it was.
    if (maker < 0 || maker >= static_cast<int>(kDoorPhoneMakers.size())) {
        return;
    }
    const DoorPhoneMaker& m = kDoorPhoneMakers[maker];
    // Only the editor changes here; the section gets the presets when collectDoorPhone runs.
    e.maker = maker;
    e.echo = m.echo;
    e.resistance = m.resistance;
    e.micGain = m.micGain;
    e.speakerGain = m.speakerGain;
}

std::span<std::uint8_t> doorCallNotification(std::span<std::uint8_t> s) {
    return s.subspan(kNotification, kNotificationSize);
}

void markDoorCallNotificationEdited(std::span<std::uint8_t> s) {
    // The marks at 61 and 62 are bytes 49 and 50 of the block that starts at 12. Anything that
    // rewrites those bytes later erases them, so they are written last.
    s[kMarkA] = kMarkAValue;
    s[kMarkB] = kMarkBValue;
}

Layout ptq1SectionLayout() {
    Layout l;
    l.u8("forwarding", kForwarding)
        .list({"active always", "active while I8 violated", "active while armed"});
    l.u8("delay", kDelay).range(0, 30).in("s");
    l.text("dtmf", kDtmf, kDtmfWidth).chars(kDtmfChars);
    std::vector<std::string> makers;
    makers.reserve(std::size(kDoorPhoneMakers));
    // Taking the labels from the table in its order keeps each list position equal to the index
    // stored in kMaker.
    for (const DoorPhoneMaker& m : kDoorPhoneMakers) {
        makers.emplace_back(m.name);
    }
    l.u8("maker", kMaker).list(makers);
    l.u8("speakerGain", kSpeakerGain).range(1, 100);
    l.u8("micGain", kMicGain).range(0, 16);
    l.u8("echo", kEcho);
    l.u8("resistance", kResistance).list({"very small", "small", "big"});
    // Bytes 61 and 62 lie inside this block; the module reads them as its own marks.
    l.record("callNotification", kNotification, notificationLayout());
    return l;
}

}  // namespace nerim
