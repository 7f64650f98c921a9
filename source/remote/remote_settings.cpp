#include "remote_settings.h"

#include <charconv>

namespace nerim {
namespace {

constexpr const char* kDefaultBridgeHost = "bridge.orvane.pl";
constexpr std::uint64_t kDefaultProofConstant = 0x6E65726D5242C5A7ULL;

bool portFrom(const AppSettings& settings, const char* key, int& port, std::string* error) {
    const auto text = settings.value("Remote", key);
    if (!text) {
        return true;
    }
    int v = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || end != text->data() + text->size() || v < 1 || v > 65535) {
        if (error) {
            *error = std::string("[Remote] ") + key + " needs a port number 1..65535";
        }
        return false;
    }
    port = v;
    return true;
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
        !portFrom(settings, "DirectPort", c.directPort, error)) {
        return std::nullopt;
    }
    return c;
}

}  // namespace nerim
