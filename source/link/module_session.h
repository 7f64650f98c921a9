// One connection to a module, owned whole: the settings read from and written to it, the
// link's state, the command queue, the USB port and the communication task on the transport
// chosen at start. The front end is a LinkUi; a remote link comes in as a MessageLink.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "command_queue.h"
#include "common/clock.h"
#include "communication_task.h"
#include "configuration/settings_image.h"
#include "link_data.h"
#include "link_state.h"
#include "link_ui.h"
#include "message_link.h"
#include "serial_link.h"
#include "settings/settings_store.h"

namespace nerim {

// How long a stop waits for the task to end the exchange it is in: the longest relay step
// (two rounds of a 4 s read) with room to spare.
inline constexpr std::chrono::milliseconds kSessionStopTimeout{10'000};

enum class Transport {
    Usb,     // the serial port opened by openPort
    Remote,  // the link set by setRemoteLink: the relay or a direct TCP connection
};

class ModuleSession {
public:
    explicit ModuleSession(Clock& clock = steadyClock()) : clock_(clock) {}
    // Stops the task; one stuck past the bound is still waited for, as it uses these objects.
    ~ModuleSession();
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    SettingsStore& store() { return store_; }
    SettingsImage& image() { return image_; }
    LinkData& data() { return data_; }
    LinkState& state() { return state_; }
    CommandQueue& queue() { return queue_; }
    SerialLink& serial() { return serial_; }
    // The block protocol on the USB port, for exchanges without the task.
    MessageLink& usbLink() { return usbLink_; }
    Clock& clock() { return clock_; }

    // The front end the task reports to; set before the first start.
    void setUi(LinkUi& ui) { ui_ = &ui; }
    // What Transport::Remote runs on (null: none); it must outlive any task started on it.
    void setRemoteLink(MessageLink* link) { remoteLink_ = link; }
    // Where the task records what the session did (null: nowhere); set before a start.
    void setJournal(SessionJournal* journal) { journal_ = journal; }
    void setStopTimeout(std::chrono::milliseconds timeout) { stopTimeout_ = timeout; }
    std::chrono::milliseconds stopTimeout() const { return stopTimeout_; }

    // Opens the named port for Transport::Usb; raises CommError.
    void openPort(const std::string& name) { serial_.attach(SerialLink::openPort(name)); }
    void releasePort() { serial_.release(); }

    // Starts the task on the transport after letting go of one that ended by itself. False
    // when a task still runs, or the front end or the remote link is missing.
    bool start(Transport transport);
    // Asks the task to end and waits for it at most the stop time-out; true when no task is
    // left. One past the bound is kept, and the next stop waits for it again.
    bool stop();
    bool hasTask() const;
    bool running() const { return state_.taskRunning; }
    bool identified() const;
    // The transport of the task, while there is one.
    std::optional<Transport> transport() const;

private:
    Clock& clock_;
    SettingsStore store_;
    SettingsImage image_;
    LinkData data_;
    LinkState state_;
    CommandQueue queue_;
    SerialLink serial_{state_, clock_};
    BlockMessageLink usbLink_{serial_, state_, clock_};
    LinkUi* ui_ = nullptr;
    MessageLink* remoteLink_ = nullptr;
    SessionJournal* journal_ = nullptr;
    std::chrono::milliseconds stopTimeout_ = kSessionStopTimeout;
    // Guards task_ and transport_: stop may run on a worker thread while the front end asks.
    mutable std::mutex mutex_;
    // One stop at a time: two threads may not join the same task.
    std::mutex stopMutex_;
    std::shared_ptr<CommunicationTask> task_;
    Transport transport_ = Transport::Usb;
};

}  // namespace nerim
