/*
 * Describes the input and user records field by field, so that the generic code in fields.cpp can
 * read, show and check them. Offsets and widths come from the C++ members, and each section is one
 * repeated element whose stride is the record's size. The notification description is built once
 * for violation and once for restore.
 */
#include "inputs.h"

namespace nerim {

Layout notificationLayout() {
    Layout l;
    l.mask(NERIM_MEMBER(InputNotification, smsTo));
    l.mask(NERIM_MEMBER(InputNotification, callTo));
    l.mask(NERIM_MEMBER(InputNotification, emailTo));
    l.add(NERIM_MEMBER(InputNotification, text)).chars(30);
    l.add(NERIM_MEMBER(InputNotification, voiceMessages));
    l.add(NERIM_MEMBER(InputNotification, tcpCode));
    // These are bit numbers; the Flag enum in InputNotification holds the matching values 1, 2 and
    // 4, so change both together.
    l.flag(NERIM_MEMBER(InputNotification, flags), 0, "flashSms");
    l.flag(NERIM_MEMBER(InputNotification, flags), 1, "addStatus");
    l.flag(NERIM_MEMBER(InputNotification, flags), 2, "push");
    l.add(NERIM_MEMBER(InputNotification, pushClass))
        .list({"burglar alarm", "technical alarm", "arming/disarming", "failure", "information"});
    return l;
}

Layout inputSectionLayout() {
    Layout input;
    input.add(NERIM_MEMBER(InputRecord, name)).utf8().chars(20);
    // The stored number is the index in the list, so add new types at the end to keep existing
    // configurations readable.
    input.add(NERIM_MEMBER(InputRecord, type))
        .list({"Info", "24H", "INSTANT", "Quiet", "ARM/DISARM"});
    input.add(NERIM_MEMBER(InputRecord, delayTime)).range(1, 1000000);
    input.add(NERIM_MEMBER(InputRecord, lockMinutes)).range(0, 10000).in("min");
    input.add(NERIM_MEMBER(InputRecord, polarity)).list({"NO", "NC", "off"});
    // isAnalog() relies on the analog types being at 2 and 3.
    input.add(NERIM_MEMBER(InputRecord, hardwareType))
        .list({"binary (-)", "binary (+) 12V", "analog 0-10V", "analog 4-20mA"});
    input.add(NERIM_MEMBER(InputRecord, delayUnit)).list({"ms", "s"});
    input.add(NERIM_MEMBER(InputRecord, userCannotLock)).range(0, 1);
    input.record(NERIM_MEMBER(InputRecord, onViolation), notificationLayout());
    input.record(NERIM_MEMBER(InputRecord, onRestore), notificationLayout());

    Layout l;
    l.repeat("inputs", 0, kInputCount, sizeof(InputRecord), std::move(input));
    return l;
}

// The four unused bytes at the end are not described; the stride of 73 still skips them.
Layout usersSectionLayout() {
    Layout user;
    user.add(NERIM_MEMBER(UserRecord, name)).chars(20);
    user.add(NERIM_MEMBER(UserRecord, phone));
    user.add(NERIM_MEMBER(UserRecord, email)).chars(30);
    user.add(NERIM_MEMBER(UserRecord, group));

    Layout l;
    l.repeat("users", 0, kUserCount, sizeof(UserRecord), std::move(user));
    return l;
}

}  // namespace nerim
