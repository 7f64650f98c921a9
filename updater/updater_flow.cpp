/*
 * Carries out connecting, file checking and updating as a chain of bootloader commands. Each step
 * sends a command through the engine and returns; the answer comes back to handleEvent(), which
 * starts the next step. An update runs erase, write, CRC check and application start, and
 * sequence_ marks that it is under way. Button states are saved before a command that disables
 * them and brought back when it ends. There is no locking, so calls and events must come on one
 * thread.
 */
#include "updater/updater_flow.h"

#include <cstdio>

#include "updater/updater_texts.h"

namespace nerim::updater {
namespace {

std::string hexLower(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Bytes missing from a short reply read as 0 instead of running past the end.
std::uint8_t byteAt(const std::vector<std::uint8_t>& data, std::size_t i) {
    return i < data.size() ? data[i] : 0;
}

}  // namespace

// A number outside the table gets the first name plus the number, so 12 gives "Nieznany (12)".
// Numbers 6 to 9 are inside it and give an empty name.
std::string productName(int number) {
    if (number >= 0 && number < static_cast<int>(text::kProductNames.size())) {
        return std::string(text::kProductNames[number]);
    }
    return std::string(text::kProductNames[0]) + " (" + std::to_string(number) + ")";
}

// Calls the view before returning, so the view must already be able to show buttons.
UpdaterFlow::UpdaterFlow(UpdaterView& view, Clock& clock, TransportFactory factory,
                         BootEngine::EventSink post)
    : view_(view), factory_(std::move(factory)), engine_(clock, std::move(post)) {
    buttons_.connectText = text::kConnectStart;
    remembered_ = buttons_;
    showButtons();
}

UpdaterFlow::~UpdaterFlow() {
    shutdown();
}

void UpdaterFlow::log(std::string_view text) {
    view_.appendLog(std::string(text));
}

void UpdaterFlow::showButtons() {
    view_.showButtons(buttons_);
}

void UpdaterFlow::restoreButtons() {
    // The caption is kept from the current state, since remembered_ may date from before the
    // connection was made.
    const std::string connectText = buttons_.connectText;
    buttons_ = remembered_;
    buttons_.connectText = connectText;
    showButtons();
}

// The order matters: the worker stops first, then the engine lets go of the transport, and only
// then is it closed, so the worker never uses a closed one. Runs before each connection attempt,
// on disconnecting and on destruction, so it must cope with no transport and with repeated calls.
void UpdaterFlow::shutdown() {
    engine_.stopWorker();
    engine_.setTransport(nullptr);
    if (transport_) {
        transport_->close();
    }
}

void UpdaterFlow::connectClicked() {
    if (connected_) {
        disconnect();
        return;
    }
    log(text::kTryingBootloader);
    // The worker may still be reading from an earlier attempt.
    shutdown();
    transport_ = factory_();
    // On failure the buttons have not been touched yet, so the user can simply press Connect
    // again.
    if (!transport_ || !transport_->open()) {
        std::string message(text::kNotFound);
        if (transport_ && !transport_->error().empty()) {
            message += "\n" + transport_->error();
        }
        view_.showError(message);
        return;
    }
    for (std::string_view line : text::kPowerCycle) {
        log(line);
    }
    engine_.setTransport(transport_.get());
    engine_.startWorker();
    engine_.sendCommand(kGetBootInfo, kConnectTiming.tries, kConnectTiming.delayMs);
    commandIssued_ = true;
    outcome_ = UpdateOutcome::None;
    // Saved before Open and Update go off. Connect stays enabled, and as connected_ is still
    // false, another click starts the attempt afresh.
    remembered_ = buttons_;
    buttons_.open = false;
    buttons_.update = false;
    showButtons();
}

void UpdaterFlow::disconnect() {
    // Issued before shutdown() takes the transport away from the engine.
    engine_.sendCommand(kStartApplication, kStartTiming.tries, kStartTiming.delayMs);
    connected_ = false;
    shutdown();
    log(text::kDisconnected);
    // Only an update cut short is reported as Disconnected; a finished one keeps its outcome.
    if (sequence_) {
        sequence_ = false;
        outcome_ = UpdateOutcome::Disconnected;
    }
    buttons_.connect = true;
    buttons_.open = false;
    buttons_.update = false;
    buttons_.connectText = text::kConnect;
    showButtons();
}

void UpdaterFlow::openFile(const std::optional<std::string>& path) {
    // The engine holds a plain pointer to the file, so it is cleared before file_ destroys the
    // object.
    engine_.setFlashFile(nullptr);
    file_.reset();
    buttons_.update = false;
    std::string whyNot;
    std::unique_ptr<FlashFile> file = path ? FlashFile::open(*path, &whyNot) : nullptr;
    if (!file) {
        log(text::kOpenFailed);
        if (path) {
            log(*path + ": " + whyNot);
        }
        showButtons();
        return;
    }
    log(text::kFileOpened);
    log(file->path());
    log(std::string(text::kFileVersion) + file->fileVersion());
    // A file that is no firmware at all says so, rather than naming a product it has none of.
    if (!file->problem().empty()) {
        log(file->problem());
    } else if (file->productNumber() != productNumber_) {
        log(text::kOtherProduct);
    } else if (!file->hasVersion()) {
        log(text::kBadFile);
    } else {
        // Reached only when every check has passed. A rejected file is destroyed on return,
        // leaving file_ empty and Update off.
        file_ = std::move(file);
        engine_.setFlashFile(file_.get());
        buttons_.update = true;
    }
    showButtons();
}

void UpdaterFlow::updateClicked() {
    // Checked here as well as by the button state, since a front end can call this directly.
    if (!file_ || !connected_) {
        return;
    }
    remembered_ = buttons_;
    buttons_.open = false;
    buttons_.update = false;
    showButtons();
    // Set before the erase is sent, because onErased() goes on to writing only while this is true.
    sequence_ = true;
    outcome_ = UpdateOutcome::None;
    engine_.sendCommand(kEraseProgram, kEraseTiming.tries, kEraseTiming.delayMs);
    commandIssued_ = true;
}

void UpdaterFlow::handleEvent(const BootEvent& event) {
    switch (event.kind) {
        case BootEvent::Kind::Reply:
            if (event.command == kGetBootInfo) {
                onBootInfo(event.data);
            } else if (event.command == kEraseProgram) {
                onErased();
            } else if (event.command == kGetCrc) {
                onCrc(event.data);
            }
            break;
        case BootEvent::Kind::WriteComplete:
            onWriteComplete();
            break;
        case BootEvent::Kind::NoResponse:
            onNoResponse();
            break;
        case BootEvent::Kind::LinkLost:
            // The device went away: end the connection as the Disconnect button does.
            if (linkOpen()) {
                disconnect();
            }
            break;
    }
}

void UpdaterFlow::onBootInfo(const std::vector<std::uint8_t>& data) {
    if (!connected_) {
        view_.clearLog();
        log(text::kConnected);
    }
    // Bytes 0 and 1 are the version and byte 2 the product: 1, 4, 5 logs version 1.4 and "Nerim2".
    log(std::string(text::kBootVersion) + std::to_string(byteAt(data, 0)) + "." +
        std::to_string(byteAt(data, 1)) + " \n" + std::string(text::kProduct) +
        productName(byteAt(data, 2)));
    productNumber_ = byteAt(data, 2);
    connected_ = true;
    buttons_.connectText = text::kDisconnect;
    // Update is not enabled here even if file_ is left from an earlier connection; openFile() does
    // that after comparing the product number.
    buttons_.open = true;
    showButtons();
}

void UpdaterFlow::onErased() {
    log(text::kProgrammingStart);
    log(text::kDoNotPowerOff);
    if (sequence_) {
        // If the command is not accepted, the flow moves straight to the CRC step instead of
        // waiting for a WriteComplete event.
        if (!engine_.sendCommand(kWriteRecords, kWriteTiming.tries, kWriteTiming.delayMs)) {
            onWriteComplete();
        }
    } else {
        restoreButtons();
    }
}

void UpdaterFlow::onWriteComplete() {
    log(text::kProgrammingDone);
    if (sequence_) {
        engine_.sendCommand(kGetCrc, kCrcTiming.tries, kCrcTiming.delayMs);
    } else {
        restoreButtons();
    }
}

void UpdaterFlow::onCrc(const std::vector<std::uint8_t>& data) {
    // Low byte first: 0x34, 0x12 gives 0x1234, logged as "1234".
    const unsigned reported = byteAt(data, 0) | byteAt(data, 1) << 8;
    // Without an "=" line the file's own image CRC is what the flash must match.
    std::optional<std::uint16_t> expected = file_ ? file_->expectedCrc() : std::nullopt;
    if (!expected && file_ && file_->lastImageCrc()) {
        expected = file_->lastImageCrc()->crc;
    }
    log(std::string(text::kReceivedCrc) + hexLower(reported));
    log(std::string(text::kFileCrc) + hexLower(expected.value_or(0)));
    // With no expected CRC the log shows 0, but verification fails even if the device also reports
    // 0.
    const bool ok = expected && *expected == reported;
    log(ok ? text::kVerifyOk : text::kVerifyFailed);
    sequence_ = false;
    engine_.sendCommand(kStartApplication, kStartTiming.tries, kStartTiming.delayMs);
    log(text::kRemoveJumper);
    log(text::kEnd);
    outcome_ = ok ? UpdateOutcome::Verified : UpdateOutcome::VerifyFailed;
    restoreButtons();
}

void UpdaterFlow::onNoResponse() {
    log(text::kNoResponse);
    // Once the sequence is over, a missing answer to the final start command leaves the Verified
    // or VerifyFailed outcome as it is.
    if (sequence_ || !connected_) {
        outcome_ = UpdateOutcome::NoResponse;
    }
    sequence_ = false;
    restoreButtons();
    if (!connected_) {
        buttons_.open = false;
        buttons_.update = false;
        showButtons();
    }
}

std::optional<Progress> UpdaterFlow::progress() const {
    if (!commandIssued_) {
        return std::nullopt;
    }
    // Writing is measured in file lines, other commands in tries used up: 10 in total with 7 left
    // shows 3 of 10.
    if (engine_.currentCommand() == kWriteRecords && file_) {
        return Progress{file_->lineCount(), file_->recordsRead()};
    }
    return Progress{engine_.triesTotal(), engine_.triesTotal() - engine_.triesLeft()};
}

}  // namespace nerim::updater
