/*
 * Tidies the stored output records and describes their layout. The two store functions work alike:
 * they take a copy of the whole output section, change one member in each output and write the
 * section back, so the store sees nothing before the final set. They touch different members, so
 * their order doesn't matter, and repeating either changes nothing more. The layout function needs
 * no store.
 */
#include "outputs.h"

namespace nerim {

void clipUsersOnRefresh(SettingsStore& store) {
    auto out = store.get<OutSection>();
    for (OutputRecord& o : out.outputs) {
        o.clipUsers = static_cast<std::uint16_t>(o.clipUsers & kClipUsersMask);
    }
    store.set(out);
}

void clearReservedOutputWords(SettingsStore& store) {
    auto out = store.get<OutSection>();
    for (OutputRecord& o : out.outputs) {
        o.reserved80 = 0;
    }
    store.set(out);
}

Layout outSectionLayout() {
    Layout o;
    o.add(NERIM_MEMBER(OutputRecord, name)).utf8().chars(20);
    o.add(NERIM_MEMBER(OutputRecord, smsOn)).chars(20);
    o.add(NERIM_MEMBER(OutputRecord, smsOff)).chars(20);
    o.add(NERIM_MEMBER(OutputRecord, dtmfOn)).chars(4);
    o.add(NERIM_MEMBER(OutputRecord, dtmfOff)).chars(4);
    o.add(NERIM_MEMBER(OutputRecord, polarity)).list({"NO", "NC"});
    o.add(NERIM_MEMBER(OutputRecord, action)).list({"MONO", "BI"});
    // The names come from the shared source table, so its order decides which bit each one labels.
    o.mask(NERIM_MEMBER(OutputRecord, switchedBy))
        .list(std::vector<std::string>(kSwitchedBySources.begin(), kSwitchedBySources.end()));
    // Users 1 to 8 are bits 0 to 7 and "any" is bit 8, hence a field wider than a byte.
    o.mask(NERIM_MEMBER(OutputRecord, clipUsers))
        .list({"1", "2", "3", "4", "5", "6", "7", "8", "any"});
    o.add(NERIM_MEMBER(OutputRecord, reserved80));
    o.add(NERIM_MEMBER(OutputRecord, onTime)).range(0, kMaxOnTime).in("s");
    o.add(NERIM_MEMBER(OutputRecord, smsNeedsCode)).range(0, 1);
    o.add(NERIM_MEMBER(OutputRecord, clipConfirmSms)).range(0, 1);
    o.add(NERIM_MEMBER(OutputRecord, clipByTimer1)).range(0, 1);
    o.add(NERIM_MEMBER(OutputRecord, confirmArmPulses)).range(0, 1);
    o.record(NERIM_MEMBER(OutputRecord, onSwitchOn), notificationLayout());
    o.record(NERIM_MEMBER(OutputRecord, onSwitchOff), notificationLayout());

    Layout l;
    // Output i starts at i * sizeof(OutputRecord). The description is moved in, so o must not be
    // used afterwards.
    l.repeat("outputs", 0, kOutputCount, sizeof(OutputRecord), std::move(o));
    return l;
}

}  // namespace nerim
