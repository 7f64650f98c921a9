// Verbs for the relay service's ID registry: add (with the date rule), remove, check, and
// add every line of a text file. The service's host comes from [Remote] or --bridge.
#include <ctime>
#include <iostream>

#include "link/headless_link_ui.h"
#include "options.h"
#include "remote/registry.h"
#include "remote/remote_settings.h"
#include "settings/settings_store.h"
#include "text/app_settings.h"
#include "text/ui_text.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

constexpr std::string_view kRegistryHelp =
    "--bridge HOST[:PORT] names the relay service (default: BridgeHost of the [Remote] "
    "section of config.ini); PORT is its operator port, the registry port is two above it. "
    "--model nerim|quadrim gives the model code sent with the request (default: the app "
    "settings' model).";

struct RegistryRun {
    SettingsStore store;
    SettingsImage image;
    LinkData data;
    HeadlessLinkUi ui{store, image, data};
};

std::string composed(const std::string& entry) {
    // "KEY suffix" as the headless front end records it.
    const auto space = entry.find(' ');
    const std::string key = entry.substr(0, space);
    const std::string text = uiText(key);
    const std::string suffix = space == std::string::npos ? "" : entry.substr(space + 1);
    return (text.empty() ? key : text) + suffix;
}

template <class Body>
int withRegistry(Invocation& inv, std::size_t positionals, Body body) {
    const Options o(inv.args, {"--bridge", "--model"});
    if (!o.error().empty() || o.positionals().size() != positionals) {
        inv.err << "nerimctl: " << (o.error().empty() ? "wrong number of arguments" : o.error())
                << " (see --help)\n";
        return kExitUsage;
    }
    const AppSettings settings = loadAppSettings().settings;
    std::string why;
    auto config = remoteConfigFrom(settings, &why);
    if (!config) {
        inv.err << "nerimctl: " << why << '\n';
        return kExitFailure;
    }
    if (const auto bridge = o.value("--bridge")) {
        const auto colon = bridge->rfind(':');
        config->bridgeHost = bridge->substr(0, colon);
        if (colon != std::string::npos) {
            try {
                const int port = std::stoi(bridge->substr(colon + 1));
                if (port < 1 || port > 65533) {
                    throw std::out_of_range("port");
                }
                config->operatorPort = port;
                config->registryPort = port + 2;
            } catch (const std::exception&) {
                inv.err << "nerimctl: bad port in --bridge " << *bridge << '\n';
                return kExitUsage;
            }
        }
    }
    DeviceModel model = settings.model();
    if (const auto m = o.value("--model")) {
        if (*m != "nerim" && *m != "quadrim") {
            inv.err << "nerimctl: --model is nerim or quadrim\n";
            return kExitUsage;
        }
        model = *m == "quadrim" ? DeviceModel::Quadrim : DeviceModel::Nerim;
    }
    TCPBridgeClient client(*config, steadyClock());
    client.setModel(model);
    RegistryRun run;
    run.ui.onMessage([&](const LinkMessage& m) {
        inv.err << composed(m.suffix.empty() ? m.key : m.key + " " + m.suffix) << '\n';
    });
    return body(client, run, o);
}

}  // namespace

std::vector<Verb> registryVerbs() {
    std::vector<Verb> v;
    v.push_back({"registry add", "ID [--bridge HOST[:PORT]] [--model nerim|quadrim]",
                 "register a module ID with the relay service", kRegistryHelp, [](Invocation& inv) {
                     return withRegistry(
                         inv, 1, [&](TCPBridgeClient& c, RegistryRun& r, const Options& o) {
                             const std::string id = o.positionals()[0];
                             if (id.size() > 16) {
                                 inv.err << "nerimctl: a module ID has at most 16 characters\n";
                                 return int(kExitUsage);
                             }
                             const std::time_t now = std::time(nullptr);
                             std::tm today{};
                             localtime_r(&now, &today);
                             const auto result =
                                 registryAdd(c, r.ui, steadyClock(), id, today, RegistryFields{});
                             inv.out << result.id << ' ' << result.reply << '\n';
                             return result.ok ? int(kExitOk) : int(kExitFailure);
                         });
                 }});
    v.push_back({"registry remove", "ID [--bridge HOST[:PORT]] [--model nerim|quadrim]",
                 "remove a module ID from the relay service", kRegistryHelp, [](Invocation& inv) {
                     return withRegistry(
                         inv, 1, [&](TCPBridgeClient& c, RegistryRun& r, const Options& o) {
                             const auto result = registryRemove(c, r.ui, o.positionals()[0]);
                             inv.out << result.reply << '\n';
                             return result.ok ? int(kExitOk) : int(kExitFailure);
                         });
                 }});
    v.push_back({"registry check", "ID [--bridge HOST[:PORT]] [--model nerim|quadrim]",
                 "ask the relay service whether a module ID is registered", kRegistryHelp,
                 [](Invocation& inv) {
                     return withRegistry(
                         inv, 1, [&](TCPBridgeClient& c, RegistryRun& r, const Options& o) {
                             const auto result = registryCheck(c, r.ui, o.positionals()[0]);
                             inv.out << result.reply << '\n';
                             return int(kExitOk);
                         });
                 }});
    v.push_back(
        {"registry add-file", "FILE.txt [--bridge HOST[:PORT]] [--model nerim|quadrim]",
         "register every line of a text file as a module ID", kRegistryHelp, [](Invocation& inv) {
             return withRegistry(inv, 1, [&](TCPBridgeClient& c, RegistryRun& r, const Options& o) {
                 const auto result = registryAddFile(c, r.ui, steadyClock(), o.positionals()[0]);
                 if (!result.fileRead) {
                     inv.err << "nerimctl: cannot read " << o.positionals()[0] << '\n';
                     return int(kExitFailure);
                 }
                 inv.out << result.added << " added, " << result.failed << " failed\n";
                 return result.failed == 0 ? int(kExitOk) : int(kExitFailure);
             });
         }});
    return v;
}

}  // namespace nerim::ctl
