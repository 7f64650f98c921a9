// One emulated module (nerim-emu module on a pseudo-terminal) and the engine's session with
// it over USB, reporting to a headless front end.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../link/emulator_process.h"
#include "link/headless_link_ui.h"
#include "link/module_session.h"
#include "link/port_discovery.h"

namespace nerim::test {

inline constexpr std::chrono::seconds kModuleWait{30};

class EmulatedModule {
public:
    // emulatorArgs follow "nerim-emu module"; the device link and dump folder are added.
    explicit EmulatedModule(std::vector<std::string> emulatorArgs);
    ~EmulatedModule();

    // Starts the task and waits for the identification and a first status.
    bool connect();
    // Queues a command and waits for one of the keys after it, then for the status poll that
    // follows the command; the key that came, or "".
    std::string run(int command, int parameter, const std::vector<std::string>& keys,
                    std::chrono::milliseconds timeout = kModuleWait);
    // Whether the front end was shown a message with this key (or a call like "showEvents")
    // at or after `from`.
    bool shown(const std::string& key, std::size_t from = 0) const;
    const std::filesystem::path& dumpDir() const { return dir_; }

    ModuleSession session;
    LinkState& state = session.state();
    CommandQueue& queue = session.queue();
    SettingsImage& image = session.image();
    SettingsStore& store = session.store();
    LinkData& data = session.data();

private:
    std::filesystem::path dir_;
    std::unique_ptr<EmulatorProcess> emulator_;
    PortMonitor ports_;

public:
    HeadlessLinkUi ui{store, image, data, &ports_};
};

}  // namespace nerim::test
