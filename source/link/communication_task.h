// The communication task: one worker thread per connection that identifies the module,
// runs the queued commands, polls the status in between and brings a lost port back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "command_queue.h"
#include "common/clock.h"
#include "configuration/settings_image.h"
#include "link_data.h"
#include "link_state.h"
#include "link_ui.h"
#include "message_link.h"
#include "serial_link.h"
#include "session_journal.h"
#include "settings_write.h"

namespace nerim {

// Parameter of a queued ReadSettings: the image goes to LinkData::comparedImage for the
// front end to compare, and the settings image and store are left alone.
inline constexpr int kReadToCompare = 1;

struct CommunicationTaskContext {
    MessageLink& link;
    SerialLink* serial;  // the USB port, or nullptr over a remote link
    LinkState& state;
    CommandQueue& queue;
    SettingsImage& image;
    LinkData& data;
    LinkUi& ui;
    Clock& clock;
    SessionJournal* journal = nullptr;  // what the session did, kept when set
};

class CommunicationTask {
public:
    explicit CommunicationTask(CommunicationTaskContext context) : c_(context) {}
    ~CommunicationTask();
    CommunicationTask(const CommunicationTask&) = delete;
    CommunicationTask& operator=(const CommunicationTask&) = delete;

    // Starts the thread (startTask): taskRunning is set until the loop ends.
    void start();
    // Asks the loop to end; the exchange under way gives up at its next read.
    void requestStop();
    // Waits for the thread (call after requestStop, or after an ending command).
    void join();
    // Waits at most timeout for the thread to end and joins it then; true when it ended.
    bool joinFor(std::chrono::milliseconds timeout);
    // Runs the task's loop on the calling thread until stop is requested or an ending
    // command ends it: for a driver that must stay on one thread, such as a fuzzer.
    void runHere(const std::stop_token& stop);
    bool identified() const { return identified_; }

private:
    void beginSession();
    void run(const std::stop_token& stop);
    bool identify();
    // Tells what the module did wrong in the last receive, if anything; true when it did.
    bool reportReplyFault();
    // One queued command: false when its request could not be sent.
    void runCommand(const QueuedCommand& command);
    bool send(std::span<const std::uint8_t> request);
    void pause(int ms);
    void say(const LinkMessage& message, Beep beep);
    void loseConnection();
    void recoverPort();

    SettingsWriteContext settingsContext();
    void writeSettings();
    void readSettings(bool toCompare);
    void readEvents(int scope);
    void readLogs(int scope);
    void resultCommand(std::span<const std::uint8_t> request, int seconds, const char* okKey,
                       const char* failKey, int pauseAfterOk = 0);
    void virtualSms();
    void boardTest(Command c);
    void getStatus();
    void moduleRestart();
    void writeModuleId();
    void writeVoiceFile(int slot);
    void writeNumberList();
    void readNumberList();

    CommunicationTaskContext c_;
    std::jthread thread_;
    std::atomic<bool> identified_{false};
    bool ending_ = false;
    int failures_ = 0;
    int remoteAttempts_ = 0;
    std::stop_token stop_;
    std::mutex endMutex_;
    std::condition_variable endChanged_;
    bool threadEnded_ = true;
};

}  // namespace nerim
