#include "timeout_settings.h"

namespace nerim {
namespace {

constexpr int kLongestMs = 3'600'000;

bool msFrom(const AppSettings& settings, const char* key, LinkTimeouts::Ms& value,
            std::string* error) {
    int ms = static_cast<int>(value.count());
    if (!settings.boundedInt("Timeouts", key, 1, kLongestMs, ms, "milliseconds 1..3600000",
                             error)) {
        return false;
    }
    value = LinkTimeouts::Ms(ms);
    return true;
}

}  // namespace

std::optional<LinkTimeouts> linkTimeoutsFrom(const AppSettings& settings, std::string* error) {
    LinkTimeouts t;
    if (!msFrom(settings, "ConnectMs", t.tcpConnect, error) ||
        !msFrom(settings, "ByteGapMs", t.tcpByteGap, error) ||
        !msFrom(settings, "HandshakeMs", t.handshake, error) ||
        !msFrom(settings, "MessageMs", t.messageBase, error) ||
        !msFrom(settings, "MessagePerKiBMs", t.messagePerKiB, error) ||
        !msFrom(settings, "SessionEndMs", t.sessionEnd, error) ||
        !msFrom(settings, "PairingMs", t.pairing, error)) {
        return std::nullopt;
    }
    return t;
}

}  // namespace nerim
