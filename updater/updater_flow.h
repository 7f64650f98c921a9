// What Nerim2Update does when its buttons are pressed and the bootloader answers: connect,
// open and check a file, erase-write-verify-start, the log lines and the button states.
// The window and `nerimctl flash` are two faces of this one flow.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.h"
#include "updater/boot_engine.h"
#include "updater/boot_transport.h"
#include "updater/flash_file.h"

namespace nerim::updater {

struct ButtonStates {
    bool connect = true;
    bool open = false;
    bool update = false;
    std::string connectText;
};

// The front end: a window or a terminal.
class UpdaterView {
public:
    virtual ~UpdaterView() = default;
    // One entry at the end of the log; it may hold line breaks.
    virtual void appendLog(const std::string& text) = 0;
    virtual void clearLog() = 0;
    // A message the user must acknowledge.
    virtual void showError(const std::string& text) = 0;
    virtual void showButtons(const ButtonStates& states) = 0;
};

struct Progress {
    int maximum = 0;
    int value = 0;
};

enum class UpdateOutcome { None, Verified, VerifyFailed, NoResponse, Disconnected };

// The text for a product number of the boot information.
std::string productName(int number);

class UpdaterFlow {
public:
    using TransportFactory = std::function<std::unique_ptr<BootTransport>()>;

    // post receives the engine's events on the worker thread and must bring them to
    // handleEvent on the thread that drives this flow.
    UpdaterFlow(UpdaterView& view, Clock& clock, TransportFactory factory,
                BootEngine::EventSink post);
    ~UpdaterFlow();

    void connectClicked();
    // The path chosen in the file dialog; nullopt when it was cancelled.
    void openFile(const std::optional<std::string>& path);
    void updateClicked();
    void handleEvent(const BootEvent& event);
    // What the progress bar shows; nullopt before the first command.
    std::optional<Progress> progress() const;
    // Ends the worker and closes the device, as when the window closes.
    void shutdown();

    bool connected() const { return connected_; }
    bool linkOpen() const { return transport_ && transport_->isOpen(); }
    bool sequenceRunning() const { return sequence_; }
    const ButtonStates& buttons() const { return buttons_; }
    UpdateOutcome outcome() const { return outcome_; }
    int productNumber() const { return productNumber_; }

private:
    void log(std::string_view text);
    void showButtons();
    void restoreButtons();
    void disconnect();
    void onBootInfo(const std::vector<std::uint8_t>& data);
    void onErased();
    void onWriteComplete();
    void onCrc(const std::vector<std::uint8_t>& data);
    void onNoResponse();

    UpdaterView& view_;
    TransportFactory factory_;
    BootEngine engine_;
    std::unique_ptr<BootTransport> transport_;
    std::unique_ptr<FlashFile> file_;
    ButtonStates buttons_;
    ButtonStates remembered_;
    bool connected_ = false;
    bool sequence_ = false;
    bool commandIssued_ = false;
    int productNumber_ = 0;
    UpdateOutcome outcome_ = UpdateOutcome::None;
};

}  // namespace nerim::updater
