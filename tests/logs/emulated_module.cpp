/*
 * Runs a nerim-emu process in a fresh temporary folder and drives a USB link session against it,
 * so that a test can queue a command and learn which message key answered. The folder holds both
 * the tty link and the dumps, and the port monitor looks for the module at that link. A test calls
 * connect() first and run() after it.
 */
#include "emulated_module.h"

#include <stdlib.h>

#include <algorithm>

namespace nerim::test {
namespace {

std::filesystem::path freshDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nerim-records-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(tmpl.data()));
}

}  // namespace

EmulatedModule::EmulatedModule(std::vector<std::string> emulatorArgs)
    : dir_(freshDir()),
      ports_(state, [this] { return discoverModulePort((dir_ / "tty").string()); }) {
    emulatorArgs.insert(emulatorArgs.end(),
                        {"--link", (dir_ / "tty").string(), "--dump-dir", dir_.string()});
    emulator_ =
        std::make_unique<EmulatorProcess>(std::string(NERIM_BIN_DIR) + "/nerim-emu", emulatorArgs);
    session.setUi(ui);
}

EmulatedModule::~EmulatedModule() {
    session.stop();  // before the front end below goes
    emulator_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

bool EmulatedModule::connect() {
    if (!emulator_->running()) {
        return false;
    }
    ports_.check();
    session.openPort(ports_.portName());
    return session.start(Transport::Usb) && ui.waitForIdentified(kModuleWait) &&
           ui.waitForStatus(kModuleWait);
}

std::string EmulatedModule::run(int command, int parameter, const std::vector<std::string>& keys,
                                std::chrono::milliseconds timeout) {
    // Taken before the command is queued, so a quick answer is not missed and an older message
    // with the same key is not taken for it.
    const std::size_t mark = ui.messageCount();
    queue.enqueue(command, parameter);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& key : keys) {
            if (shown(key, mark)) {
                ui.waitForStatus(timeout);
                return key;
            }
        }
        // Waits in steps of 20 ms on the first key only; the other keys are found by the next
        // scan.
        ui.waitForMessage(keys.front(), std::chrono::milliseconds(20), mark);
    }
    return {};
}

bool EmulatedModule::shown(const std::string& key, std::size_t from) const {
    const auto messages = ui.messages();
    // The added space keeps IDS_56 from matching IDS_563.
    return std::any_of(
        messages.begin() + static_cast<std::ptrdiff_t>(std::min(from, messages.size())),
        messages.end(), [&](const std::string& m) { return m == key || m.starts_with(key + " "); });
}

}  // namespace nerim::test
