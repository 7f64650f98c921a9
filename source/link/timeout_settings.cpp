/*
 * Fills a LinkTimeouts from the app settings, key by key, each read starting from the default
 * already in the struct.
 */
#include "timeout_settings.h"

namespace nerim {
namespace {

constexpr int kLongestMs = 3'600'000;

bool msFrom(const AppSettings& settings, const char* key, LinkTimeouts::Ms& value,
            std::string* error, TextFault* fault) {
    int ms = static_cast<int>(value.count());
    if (!settings.boundedInt("Timeouts", key,
                             {1, kLongestMs, "milliseconds 1..3600000", "IDS_ini_milliseconds"}, ms,
                             error, fault)) {
        return false;
    }
    value = LinkTimeouts::Ms(ms);
    return true;
}

}  // namespace

std::optional<LinkTimeouts> linkTimeoutsFrom(const AppSettings& settings, std::string* error,
                                             TextFault* fault) {
    LinkTimeouts t;
    // The first bad key ends the chain, so error and fault tell of that one, and the values read
    // before it are dropped with t.
    if (!msFrom(settings, "ConnectMs", t.tcpConnect, error, fault) ||
        !msFrom(settings, "ByteGapMs", t.tcpByteGap, error, fault) ||
        !msFrom(settings, "HandshakeMs", t.handshake, error, fault) ||
        !msFrom(settings, "MessageMs", t.messageBase, error, fault) ||
        !msFrom(settings, "MessagePerKiBMs", t.messagePerKiB, error, fault) ||
        !msFrom(settings, "SessionEndMs", t.sessionEnd, error, fault) ||
        !msFrom(settings, "PairingMs", t.pairing, error, fault)) {
        return std::nullopt;
    }
    return t;
}

}  // namespace nerim
