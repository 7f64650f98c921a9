/*
 * Builds the field descriptions of the four option records declared in the header. Each function
 * fills a local Layout member by member with value names, ranges, units and text lengths, then
 * returns it by value. No settings are read or changed and nothing is shared between the
 * functions, so they can be called in any order. Padding members are left out, while the reserved
 * ones are listed without limits.
 */
#include "options.h"

namespace nerim {

Layout testSectionLayout() {
    Layout l;
    l.add(NERIM_MEMBER(TestRecord, testType))
        .list({"none", "SMS", "CLIP", "status SMS", "status e-mail"});
    // A name's place in the list is the stored number, counted from 0: testSchedule 1 is "daily
    // at". Inserting a name in the middle would change the meaning of values already stored.
    l.add(NERIM_MEMBER(TestRecord, testSchedule)).list({"every", "daily at", "by timer 1"});
    l.add(NERIM_MEMBER(TestRecord, testHour));
    l.add(NERIM_MEMBER(TestRecord, testMinute)).range(0, 59);
    // The bits get no names here. Bit u stands for user u + 1, so 0x05 selects users 1 and 3.
    l.mask(NERIM_MEMBER(TestRecord, testTo));
    l.add(NERIM_MEMBER(TestRecord, testText)).chars(20);
    l.add(NERIM_MEMBER(TestRecord, reserved26));
    // Names run from bit 0 upwards: zones take bits 2 to 9, outputs 10 to 13, and "analog 2" lands
    // on bit 16, which is why the field is wider than 16 bits.
    l.mask(NERIM_MEMBER(TestRecord, statusItems))
        .list({"system", "alarm", "zone 1", "zone 2", "zone 3", "zone 4", "zone 5", "zone 6",
               "zone 7", "zone 8", "output 1", "output 2", "output 3", "output 4", "temperature",
               "analog 1", "analog 2"});
    return l;
}

Layout timesSectionLayout() {
    Layout l;
    l.add(NERIM_MEMBER(TimesRecord, ringTime)).range(0, 120).in("s");
    l.add(NERIM_MEMBER(TimesRecord, clipTime)).range(0, 10).in("s");
    l.add(NERIM_MEMBER(TimesRecord, smsWaitTime)).range(10, 30).in("s");
    return l;
}

Layout countSectionLayout() {
    Layout l;
    l.add(NERIM_MEMBER(CountRecord, dailySms)).range(0, 100);
    l.add(NERIM_MEMBER(CountRecord, reserved1));
    l.add(NERIM_MEMBER(CountRecord, dailyCalls)).range(0, 100);
    l.add(NERIM_MEMBER(CountRecord, dailyEmails)).range(0, 100);
    l.add(NERIM_MEMBER(CountRecord, callQueue)).range(0, 100);
    l.add(NERIM_MEMBER(CountRecord, reserved7));
    return l;
}

Layout optSectionLayout() {
    // Shared by buzzerAlarms and redLedAlarms, so that a bit means the same alarm in both masks.
    const std::vector<std::string> alarms = {"temperature", "analog 1", "analog 2",
                                             "module failure"};
    Layout l;
    l.add(NERIM_MEMBER(OptRecord, pin)).chars(4);
    // The bit numbers repeat the shifts of FlagA and must change together with them: ntpSync is
    // bit 3, kNtpSync is 1 << 3.
    const MemberRef a = NERIM_MEMBER(OptRecord, flagsA);
    l.flag(a, 0, "pulseZone");
    l.flag(a, 1, "smsConfirm");
    l.flag(a, 2, "smsControl");
    l.flag(a, 3, "ntpSync");
    l.flag(a, 4, "smsListOnly");
    l.flag(a, 5, "noOutputSmsConfirm");
    l.flag(a, 6, "smsEcho");
    l.flag(a, 7, "batteryTest");
    const MemberRef b = NERIM_MEMBER(OptRecord, flagsB);
    l.flag(b, 0, "dtmfHashEndsVoice");
    l.flag(b, 1, "noLowSignalFailure");
    l.flag(b, 2, "noJammingMonitor");
    l.flag(b, 3, "smsSending");
    l.flag(b, 4, "calling");
    l.flag(b, 5, "facInactive");
    l.flag(b, 6, "modemRestart24h");
    l.flag(b, 7, "prepaidControl");
    // Counted in seconds but stepped by whole minutes; the upper limit still fits the 16-bit word.
    l.add(NERIM_MEMBER(OptRecord, acLossDelay)).range(0, 65000).stepping(60).in("s");
    l.add(NERIM_MEMBER(OptRecord, userRowsMinus2));
    l.add(NERIM_MEMBER(OptRecord, summerTime)).range(0, 1);
    l.add(NERIM_MEMBER(OptRecord, callAnswer))
        .list({"don't react", "reject and call back", "reject", "answer"});
    l.add(NERIM_MEMBER(OptRecord, callAnswerTime)).range(0, 60).in("s");
    l.add(NERIM_MEMBER(OptRecord, simNumber)).chars(16).typed(19);
    l.add(NERIM_MEMBER(OptRecord, smsCentre)).chars(16).typed(15);
    l.add(NERIM_MEMBER(OptRecord, scriptMethod)).list({"wizard", "text"});
    l.add(NERIM_MEMBER(OptRecord, appCanEditScreen)).range(0, 1);
    l.add(NERIM_MEMBER(OptRecord, reserved58));
    l.add(NERIM_MEMBER(OptRecord, ussdCode)).chars(10).typed(8);
    l.add(NERIM_MEMBER(OptRecord, minCredit)).range(5, 100);
    l.add(NERIM_MEMBER(OptRecord, ussdReport)).range(0, 1);
    // Negative limits work because this member and timeZone are signed bytes: -90 is stored as
    // 0xA6.
    l.add(NERIM_MEMBER(OptRecord, clockCorrection)).range(-90, 90).in("s/24h");
    l.add(NERIM_MEMBER(OptRecord, timeZone)).range(-24, 24).in("h");
    l.add(NERIM_MEMBER(OptRecord, gsmTimeUpdate)).range(0, 1);
    l.mask(NERIM_MEMBER(OptRecord, buzzerAlarms)).list(alarms);
    l.add(NERIM_MEMBER(OptRecord, lcdBacklight)).list({"always on", "off after 5 min"});
    l.mask(NERIM_MEMBER(OptRecord, redLedAlarms)).list(alarms);
    l.add(NERIM_MEMBER(OptRecord, lcdScreen))
        .list({"temperature", "analog 1", "analog 2", "binary inputs/outputs"});
    l.add(NERIM_MEMBER(OptRecord, pushEnabled)).range(0, 1);
    return l;
}

}  // namespace nerim
