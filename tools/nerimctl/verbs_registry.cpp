// Verbs for the relay service's ID registry: add (with the date rule), remove, check, and
// add every line of a text file. The service's host comes from [Remote] or --bridge.
#include <ctime>
#include <iostream>

#include "json_output.h"
#include "link/headless_link_ui.h"
#include "options.h"
#include "remote/registry.h"
#include "remote/remote_settings.h"
#include "settings/settings_store.h"
#include "text/app_settings.h"
#include "text/printable.h"
#include "text/ui_text.h"
#include "texts.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

constexpr std::string_view kRegistryHelp =
    "--bridge HOST[:PORT] names the relay service (default: BridgeHost of the [Remote] "
    "section of config.ini); PORT is its operator port, the registry port is two above it. "
    "--model nerim|quadrim gives the model code sent with the request (default: the app "
    "settings' model).";

struct RegistryRun {
    // The order of these members matters: ui is constructed from store, image and data, and
    // members are initialised in the order they are declared.
    SettingsStore store;
    SettingsImage image;
    LinkData data;
    HeadlessLinkUi ui{store, image, data};
    bool json = false;  // the verb prints JSON
};

// Splits at the first space only, so a suffix may contain spaces itself. The text and suffix are
// joined without a space: for "KEY 12" and a text of "Slot:" the result is "Slot:12". A key
// without a text is shown as the key itself, so the message is not lost.
std::string composed(const std::string& entry) {
    // "KEY suffix" as the headless front end records it.
    const auto space = entry.find(' ');
    const std::string key = entry.substr(0, space);
    const std::string text = uiText(key);
    const std::string suffix = space == std::string::npos ? "" : entry.substr(space + 1);
    return printableText((text.empty() ? key : text) + suffix);
}

// The options every registry verb takes.
struct RegistryOptions {
    // Empty means the option was not given; withRegistry then keeps the value from the app
    // settings.
    std::optional<BridgeAddress> bridge;
    std::optional<DeviceModel> model;
    bool json = false;
};

// Sets up what every registry verb needs and hands it to body, whose return value becomes the exit
// code. The client and the run live on this stack frame, so body must not keep references to them.
template <class Body>
int withRegistry(Invocation& inv, const RegistryOptions& o, Body body) {
    const AppSettings settings = loadAppSettings().settings;
    std::string why;
    auto config = remoteConfigFrom(settings, &why);
    // Without a usable configuration the verb stops here, before a client exists, and prints the
    // reason it was given.
    if (!config) {
        inv.err << "nerimctl: " << why << '\n';
        return kExitFailure;
    }
    // Applied after the settings have been read, so that the address from the command line wins
    // over the configured one.
    if (o.bridge) {
        o.bridge->applyTo(*config);
    }
    const DeviceModel model = o.model.value_or(settings.model());
    BridgeClient client(*config, steadyClock());
    client.setModel(model);
    RegistryRun run;
    run.json = o.json;
    // Messages raised during the request go to inv.err as they occur, which leaves inv.out to the
    // result alone. The handler is set before body runs, so none of body's messages are missed.
    run.ui.onMessage([&](const LinkMessage& m) {
        inv.err << composed(m.suffix.empty() ? m.key : m.key + " " + m.suffix) << '\n';
    });
    return body(client, run);
}

// A registry verb on one ID or file; `body` gets it after the connection is set up.
Verb registryVerb(
    std::string_view words, std::string_view argument, std::string_view summary,
    std::function<int(BridgeClient&, RegistryRun&, const std::string&, Invocation&)> body,
    bool takesJson = false) {
    // The closure holds argument as a string_view, so the text passed in must outlive the Verb;
    // the string literals used below do.
    return {words, summary, kRegistryHelp, [=](cli::Command command) -> VerbRun {
                auto options = std::make_shared<RegistryOptions>();
                const cli::Option value = command.value(std::string(argument)).required();
                addBridgeOption(command, options->bridge, "the relay service");
                addModelOption(command, options->model, "the model code sent with the request");
                if (takesJson) {
                    addJsonFlag(command, options->json);
                }
                // Copying the shared pointer keeps the options alive until the verb runs. The
                // value's text is read only then, once the command line has been parsed.
                return [=](Invocation& inv) {
                    return withRegistry(inv, *options, [&](BridgeClient& c, RegistryRun& r) {
                        return body(c, r, value.text(), inv);
                    });
                };
            }};
}

}  // namespace

std::vector<Verb> registryVerbs() {
    std::vector<Verb> v;
    v.push_back(registryVerb(
        "registry add", "ID", "register a module ID with the relay service",
        [](BridgeClient& c, RegistryRun& r, const std::string& id, Invocation& inv) {
            // The limit counts bytes, not characters: an ID of 16 bytes passes, one of 17 is
            // refused as a usage error before any request is made. An ID with non-ASCII letters in
            // UTF-8 reaches it sooner.
            if (id.size() > 16) {
                inv.err << "nerimctl: " << tr("nerimctl.registry.id_too_long") << '\n';
                return int(kExitUsage);
            }
            // The date handed to registryAdd is the local calendar day of this computer, not UTC,
            // so near midnight it depends on the time zone set here.
            const std::time_t now = std::time(nullptr);
            std::tm today{};
            localtime_r(&now, &today);
            const auto result = registryAdd(c, r.ui, steadyClock(), id, today, RegistryFields{});
            // The ID printed is the one in the result, not the argument, and it is printed along
            // with the reply whether or not the service accepted it.
            inv.out << printableText(result.id) << ' ' << printableText(result.reply) << '\n';
            return result.ok ? int(kExitOk) : int(kExitFailure);
        }));
    v.push_back(
        registryVerb("registry remove", "ID", "remove a module ID from the relay service",
                     [](BridgeClient& c, RegistryRun& r, const std::string& id, Invocation& inv) {
                         const auto result = registryRemove(c, r.ui, id);
                         inv.out << printableText(result.reply) << '\n';
                         return result.ok ? int(kExitOk) : int(kExitFailure);
                     }));
    v.push_back(registryVerb(
        "registry check", "ID", "ask the relay service whether a module ID is registered",
        [](BridgeClient& c, RegistryRun& r, const std::string& id, Invocation& inv) {
            const auto result = registryCheck(c, r.ui, id);
            // Only this verb passes true for takesJson; for the others the flag is never declared
            // and r.json stays false.
            if (r.json) {
                inv.out << registryCheckJson(result);
            } else {
                inv.out << printableText(result.reply) << '\n';
            }
            // The reply is printed either way; a service that gave none is a failure.
            return result.ok ? int(kExitOk) : int(kExitFailure);
        },
        true));
    v.push_back(registryVerb(
        "registry add-file", "FILE.txt", "register every line of a text file as a module ID",
        [](BridgeClient& c, RegistryRun& r, const std::string& path, Invocation& inv) {
            const auto result = registryAddFile(c, r.ui, steadyClock(), path);
            // A file that cannot be read is told apart from one whose lines failed, since both
            // counts would say nothing about the cause.
            if (!result.fileRead) {
                inv.err << "nerimctl: " << tr("nerimctl.cannot_read", {path}) << '\n';
                return int(kExitFailure);
            }
            inv.out << tr("nerimctl.registry.added_failed",
                          {std::int64_t{result.added}, std::int64_t{result.failed}})
                    << '\n';
            // One failed line is enough for a failure code: 3 added and 1 failed gives
            // kExitFailure, although the three were added. With both counts at 0 the verb
            // succeeds.
            return result.failed == 0 ? int(kExitOk) : int(kExitFailure);
        }));
    return v;
}

}  // namespace nerim::ctl
