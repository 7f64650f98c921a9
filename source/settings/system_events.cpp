#include "settings/system_events.h"

#include "settings/inputs.h"
#include "text/ui_text.h"

namespace nerim {

namespace {

// One failure bit: the status byte (0..2 for F0..F2), the bit and its text.
struct FailureBit {
    int byte;
    int bit;
    std::string_view key;
};

bool isSet(FailureFlags f, FailureBit b) {
    const std::uint8_t bytes[] = {f.f0, f.f1, f.f2};
    return (bytes[b.byte] >> b.bit) & 1;
}

// Listed whenever set, before the modem state.
constexpr FailureBit kModuleFailures[] = {
    {1, 6, "IDS_479"}, {2, 0, "IDS_480"}, {2, 1, "IDS_485"}, {1, 2, "IDS_195"},
    {1, 3, "IDS_162"}, {1, 5, "IDS_494"}, {1, 4, "IDS_495"}, {1, 7, "IDS_496"},
    {2, 6, "IDS_502"}, {2, 4, "IDS_503"}, {2, 5, "IDS_500"}, {2, 3, "IDS_504"},
};
constexpr FailureBit kNoModem = {0, 0, "IDS_506"};
// Only the first of these is listed: the SIM and network states exclude each other.
constexpr FailureBit kSimStates[] = {
    {0, 3, "IDS_507"}, {0, 1, "IDS_508"}, {0, 2, "IDS_509"}, {0, 4, "IDS_510"}, {0, 5, "IDS_511"},
};
constexpr FailureBit kNotLoggedIn = {0, 4, ""};
constexpr FailureBit kSmsError = {0, 6, "IDS_512"};
constexpr FailureBit kNoStation = {0, 7, "IDS_513"};
constexpr FailureBit kNoGprs = {1, 0, "IDS_514"};
constexpr FailureBit kJamming = {1, 1, "IDS_515"};
constexpr FailureBit kNoBridge = {2, 2, "IDS_516"};

}  // namespace

std::span<std::uint8_t> eventNotification(std::span<std::uint8_t> evnt, SystemEvent event) {
    return evnt.subspan(kSystemEvents[static_cast<std::size_t>(event)].offset, kNotificationSize);
}

std::span<const std::uint8_t> eventNotification(std::span<const std::uint8_t> evnt,
                                                SystemEvent event) {
    return evnt.subspan(kSystemEvents[static_cast<std::size_t>(event)].offset, kNotificationSize);
}

bool alarmAddLine(std::span<const std::uint8_t> evnt) {
    return evnt[kEvntAlarmAddLine] != 0;
}

void setAlarmAddLine(std::span<std::uint8_t> evnt, bool add) {
    evnt[kEvntAlarmAddLine] = add ? 1 : 0;
}

std::string notificationTitle(std::string_view buttonCaption) {
    return uiText("IDS_709") + std::string(buttonCaption);
}

std::vector<std::string_view> decodeFailures(FailureFlags flags) {
    std::vector<std::string_view> list;
    for (const FailureBit& b : kModuleFailures) {
        if (isSet(flags, b)) {
            list.push_back(b.key);
        }
    }
    // Without the modem nothing is known about the SIM, the network or the links.
    if (isSet(flags, kNoModem)) {
        list.push_back(kNoModem.key);
        return list;
    }
    for (const FailureBit& b : kSimStates) {
        if (isSet(flags, b)) {
            list.push_back(b.key);
            break;
        }
    }
    for (const FailureBit& b : {kSmsError, kNoStation}) {
        if (isSet(flags, b)) {
            list.push_back(b.key);
        }
    }
    // GPRS is unavailable anyway when the modem is not logged in.
    if (isSet(flags, kNoGprs) && !isSet(flags, kNotLoggedIn)) {
        list.push_back(kNoGprs.key);
    }
    for (const FailureBit& b : {kJamming, kNoBridge}) {
        if (isSet(flags, b)) {
            list.push_back(b.key);
        }
    }
    return list;
}

Layout evntSectionLayout() {
    Layout l;
    for (const SystemEventSpec& e : kSystemEvents) {
        l.record(e.field, static_cast<std::uint32_t>(e.offset), notificationLayout());
    }
    l.u8("alarmAddLine", kEvntAlarmAddLine).range(0, 1);
    return l;
}

}  // namespace nerim
