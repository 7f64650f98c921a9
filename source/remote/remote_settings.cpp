#include "remote_settings.h"

#include <arpa/inet.h>

#include <charconv>

namespace nerim {
namespace {

constexpr const char* kDefaultBridgeHost = "bridge.orvane.pl";
constexpr std::uint64_t kDefaultProofConstant = 0x6E65726D5242C5A7ULL;

bool numberFrom(const AppSettings& settings, const char* key, int low, int high, int& value,
                const char* what, std::string* error) {
    return settings.boundedInt("Remote", key, low, high, value, what, error);
}

bool portFrom(const AppSettings& settings, const char* key, int& port, std::string* error) {
    return numberFrom(settings, key, 1, 65535, port, "a port number 1..65535", error);
}

bool isIpAddress(const std::string& text) {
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

std::optional<RemoteConfig> remoteConfigFrom(const AppSettings& settings, std::string* error) {
    RemoteConfig c = builtInRemoteConfig();
    if (const auto host = settings.value("Remote", "BridgeHost")) {
        if (host->empty()) {
            if (error) {
                *error = "[Remote] BridgeHost is empty";
            }
            return std::nullopt;
        }
        c.bridgeHost = *host;
    }
    if (const auto proof = settings.value("Remote", "BridgeProofConstant")) {
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(proof->data(), proof->data() + proof->size(), v, 16);
        if (proof->size() != 16 || ec != std::errc() || end != proof->data() + proof->size()) {
            if (error) {
                *error = "[Remote] BridgeProofConstant needs exactly 16 hexadecimal digits";
            }
            return std::nullopt;
        }
        c.proofConstant = v;
    }
    if (!portFrom(settings, "OperatorPort", c.operatorPort, error) ||
        !portFrom(settings, "RegistryPort", c.registryPort, error) ||
        !portFrom(settings, "DirectPort", c.directPort, error) ||
        !numberFrom(settings, "SmsWaitSeconds", 0, 600, c.smsWaitSeconds,
                    "a number of seconds 0..600", error)) {
        return std::nullopt;
    }
    c.directBind = settings.value("Remote", "DirectBind", "");
    if (!c.directBind.empty() && !isIpAddress(c.directBind)) {
        if (error) {
            *error = "[Remote] DirectBind needs an IPv4 or IPv6 address of this computer, not '" +
                     c.directBind + "'";
        }
        return std::nullopt;
    }
    int direct = 0;
    if (!numberFrom(settings, "DirectServer", 0, 1, direct, "0 or 1", error)) {
        return std::nullopt;
    }
    c.directServer = direct == 1;
    return c;
}

void setDirectServerSetting(AppSettings& settings, bool on) {
    settings.setValue("Remote", "DirectServer", on ? 1 : 0);
}

}  // namespace nerim
