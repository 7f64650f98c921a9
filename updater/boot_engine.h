// The bootloader conversation: builds command frames, repeats them until a reply or the
// tries run out, parses replies and hands the outcome to the window as events. One worker
// thread runs the receive and transmit steps while the updater is connected.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "updater/boot_frame.h"
#include "updater/boot_transport.h"
#include "updater/flash_file.h"

namespace nerim::updater {

struct BootEvent {
    enum class Kind {
        Reply,          // a reply to GetBootInfo, EraseProgram or GetCrc
        WriteComplete,  // the last WriteRecords frame was acknowledged
        NoResponse,     // command used up its tries
        LinkLost,       // the device went away (read or write failed)
    };
    Kind kind;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> data;  // the reply payload after its command byte
};

// Tries and retry delays of the update sequence.
struct CommandTiming {
    int tries;
    int delayMs;
};
inline constexpr CommandTiming kConnectTiming{30, 1000};
inline constexpr CommandTiming kEraseTiming{3, 5000};
inline constexpr CommandTiming kWriteTiming{3, 500};
inline constexpr CommandTiming kCrcTiming{3, 5000};
inline constexpr CommandTiming kStartTiming{1, 10};

// The longest payload: the command, 11 records of the longest kind, the CRC.
inline constexpr std::size_t kRecordsPerFrame = 11;
inline constexpr std::size_t kMaxPayload = 1 + kRecordsPerFrame * kMaxRecordBytes + 2;

class BootEngine {
public:
    // sink is called on the worker thread; it must copy the event to its own thread.
    using EventSink = std::function<void(BootEvent)>;

    BootEngine(Clock& clock, EventSink sink);
    ~BootEngine();
    BootEngine(const BootEngine&) = delete;
    BootEngine& operator=(const BootEngine&) = delete;

    // Both must outlive the worker; set them while it is stopped.
    void setTransport(BootTransport* transport);
    void setFlashFile(FlashFile* file);

    // Builds the command's frame and makes the worker send it, replacing any outstanding
    // command. False when there is nothing to send.
    bool sendCommand(std::uint8_t command, int tries, int delayMs);

    void startWorker();
    // Sends a command still waiting for its first try, then ends the worker.
    void stopWorker();
    bool workerRunning() const { return worker_.joinable(); }

    // One pass of the worker loop without its 1 ms sleep (for tests and the worker).
    void poll();

    // For the progress display.
    std::uint8_t currentCommand() const { return currentCommand_.load(); }
    int triesTotal() const { return triesTotal_.load(); }
    int triesLeft() const { return triesLeft_.load(); }
    // The last frame built, as it goes on the wire.
    std::vector<std::uint8_t> currentFrame() const;

private:
    enum class TxState { Idle, Waiting };

    bool buildPayload(std::uint8_t command, std::vector<std::uint8_t>& payload);
    void receiveStep();
    void transmitStep();
    void sendFrameLocked();
    void dispatchReply(std::span<const std::uint8_t> payload);
    void raise(BootEvent event);
    bool linkLost() const;
    void run();

    Clock& clock_;
    EventSink sink_;
    BootTransport* transport_ = nullptr;
    FlashFile* file_ = nullptr;

    mutable std::mutex mutex_;  // frame, tries, delay, deadline, state, file reads
    std::vector<std::uint8_t> frame_;
    std::atomic<int> triesLeft_{0};
    std::atomic<int> triesTotal_{0};
    int delayMs_ = 0;
    std::int64_t deadlineMs_ = 0;
    TxState state_ = TxState::Idle;
    std::atomic<std::uint8_t> currentCommand_{0};
    bool writeFromStart_ = true;

    ReplyParser parser_;
    std::atomic<bool> noResponse_{false};
    bool linkLost_ = false;

    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace nerim::updater
