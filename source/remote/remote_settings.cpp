/*
 * Turns the [Remote] section of the settings into a checked RemoteConfig. It starts from built-in
 * values, replaces them with what the settings give, and stops at the first value it refuses,
 * passing the reason on through error and fault. A caller therefore never receives a partly
 * checked configuration. A separate setter writes the direct-server switch back to the settings.
 */
#include "remote_settings.h"

#include <arpa/inet.h>

#include <charconv>

namespace nerim {
namespace {

constexpr const char* kDefaultBridgeHost = "bridge.orvane.pl";
constexpr std::uint64_t kDefaultProofConstant = 0x6E65726D5242C5A7ULL;

bool numberFrom(const AppSettings& settings, const char* key, const AppSettings::Bounds& bounds,
                int& value, std::string* error, TextFault* fault) {
    return settings.boundedInt("Remote", key, bounds, value, error, fault);
}

bool portFrom(const AppSettings& settings, const char* key, int& port, std::string* error,
              TextFault* fault) {
    // Port 0 is refused: a listening socket would take it as a request for any free port.
    return numberFrom(settings, key, {1, 65535, "a port number 1..65535", "IDS_ini_port"}, port,
                      error, fault);
}

bool isIpAddress(const std::string& text) {
    // in6_addr has 16 bytes, enough for either address family. inet_pton accepts only numeric
    // addresses, so a host name such as "localhost" is refused without a lookup.
    in6_addr buffer{};
    return ::inet_pton(AF_INET, text.c_str(), &buffer) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), &buffer) == 1;
}

}  // namespace

RemoteConfig builtInRemoteConfig() {
    RemoteConfig c;
    c.bridgeHost = kDefaultBridgeHost;
    c.proofConstant = kDefaultProofConstant;
    return c;
}

std::optional<RemoteConfig> remoteConfigFrom(const AppSettings& settings, std::string* error,
                                             TextFault* fault) {
    RemoteConfig c = builtInRemoteConfig();
    // A missing BridgeHost keeps the built-in host, but one that is present and empty is refused.
    if (const auto host = settings.value("Remote", "BridgeHost")) {
        if (host->empty()) {
            return refuse(error, "[Remote] BridgeHost is empty", fault,
                          {"IDS_ini_empty", {"Remote", "BridgeHost"}});
        }
        c.bridgeHost = *host;
    }
    if (const auto proof = settings.value("Remote", "BridgeProofConstant")) {
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(proof->data(), proof->data() + proof->size(), v, 16);
        // from_chars takes no "0x" prefix and stops at the first character that is no hex digit:
        // "0x" with 14 digits has the right size but parsing ends after the "0", so it is refused.
        // Sixteen digits fill 64 bits exactly, so a value of the right size cannot overflow.
        if (proof->size() != 16 || ec != std::errc() || end != proof->data() + proof->size()) {
            // The value is a secret: the reason does not repeat it.
            return refuse(error, "[Remote] BridgeProofConstant needs exactly 16 hexadecimal digits",
                          fault, {"IDS_ini_hex_digits", {"Remote", "BridgeProofConstant", "16"}});
        }
        c.proofConstant = v;
    }
    // The chain stops at the first bad number, so error and fault describe that one.
    if (!portFrom(settings, "OperatorPort", c.operatorPort, error, fault) ||
        !portFrom(settings, "RegistryPort", c.registryPort, error, fault) ||
        !portFrom(settings, "DirectPort", c.directPort, error, fault) ||
        !numberFrom(settings, "SmsWaitSeconds",
                    {0, 600, "a number of seconds 0..600", "IDS_ini_seconds"}, c.smsWaitSeconds,
                    error, fault)) {
        return std::nullopt;
    }
    c.directBind = settings.value("Remote", "DirectBind", "");
    if (!c.directBind.empty() && !isIpAddress(c.directBind)) {
        return refuse(error,
                      "[Remote] DirectBind needs an IPv4 or IPv6 address of this computer, not '" +
                          c.directBind + "'",
                      fault, {"IDS_ini_address", {"Remote", "DirectBind", c.directBind}});
    }
    int direct = 0;
    if (!numberFrom(settings, "DirectServer", {0, 1, "0 or 1", "IDS_ini_switch"}, direct, error,
                    fault)) {
        return std::nullopt;
    }
    c.directServer = direct == 1;
    return c;
}

void setDirectServerSetting(AppSettings& settings, bool on) {
    // Writes 1 or 0, the two values that remoteConfigFrom accepts for this key.
    settings.setValue("Remote", "DirectServer", on ? 1 : 0);
}

}  // namespace nerim
