/*
 * Keeps a session with the module going: the loop in run identifies the module, then takes one
 * command at a time from the queue and queues a status request after it, so polling sustains
 * itself. The handlers mostly send a request, read the reply through the link, put the result into
 * c_.data and tell the front end through c_.ui. Too many counted failures or a set linkLost end
 * the identified state, and a lost USB port is reopened before identification is tried again. The
 * stop token reaches both the pauses and the link.
 */
#include "communication_task.h"

#include <cstdio>

#include "common/cp1250.h"
#include "module_operations.h"
#include "settings_write.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

constexpr int kStartPauseMs = 1000;
constexpr int kIdentifyRetryMs = 100;
constexpr int kAfterCommandMs = 800;
constexpr int kIdlePollMs = 50;
constexpr int kLostPauseMs = 2500;
constexpr int kPortWaitStepMs = 200;
constexpr int kRestartReopenMs = 8000;
constexpr int kAfterRestartMs = 2000;
constexpr int kBoardTestWaitMs = 4000;
// The limits are compared with >, so over USB the third failed send in a row drops the connection,
// over a remote link the fifth.
constexpr int kUsbFailureLimit = 2;
constexpr int kRemoteFailureLimit = 4;
constexpr int kRemoteIdentifyAttempts = 8;
constexpr int kVirtualSmsAttempts = 3;

// The bytes of count records, never beyond the buffer.
std::size_t recordBytes(std::int32_t count, std::size_t recordSize, std::size_t buffer) {
    // A negative count becomes 0 before the conversion, since as a size_t it would turn into a
    // huge number. With records of 10 bytes and a buffer of 25, a count of 3 gives 25 rather than
    // 30.
    return std::min(static_cast<std::size_t>(std::max(count, 0)) * recordSize, buffer);
}

// Versions travel as tenths: 14 gives "1.4". The largest byte, 255, gives "25.5", well within the
// buffer.
std::string versionText(std::uint8_t tenths) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%1.1f", tenths / 10.0);
    return buf;
}

}  // namespace

// The thread's last step locks endMutex_ and signals endChanged_. Both are declared after thread_
// and so destroyed before it, which is why the join has to happen here and not in the destructor
// of thread_.
CommunicationTask::~CommunicationTask() {
    requestStop();
    join();
}

// An empty sessionModuleId lets the first identification of the session set it. taskRunning is set
// on the calling thread, so it already holds when start returns.
void CommunicationTask::beginSession() {
    identified_ = false;
    c_.data.sessionModuleId.clear();
    c_.state.taskRunning = true;
}

void CommunicationTask::start() {
    beginSession();
    // Cleared before the thread exists: done later, it could overwrite the true left by a thread
    // that ended quickly, and joinFor would time out. The previous thread must have ended before
    // start is called again.
    threadEnded_ = false;
    thread_ = std::jthread([this](const std::stop_token& stop) {
        run(stop);
        std::lock_guard lock(endMutex_);
        threadEnded_ = true;
        endChanged_.notify_all();
    });
}

// Only sets the token and returns at once. A loop run by runHere listens to its caller's token
// instead and is not reached from here.
void CommunicationTask::requestStop() {
    thread_.request_stop();
}

void CommunicationTask::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

// A jthread has no join with a time limit, so the wait is on threadEnded_, which the thread sets
// as its last step; the join after it is then short. The flag starts as true, so a task never
// started returns true at once.
bool CommunicationTask::joinFor(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(endMutex_);
        if (!endChanged_.wait_for(lock, timeout, [this] { return threadEnded_; })) {
            return false;
        }
    }
    join();
    return true;
}

void CommunicationTask::runHere(const std::stop_token& stop) {
    beginSession();
    run(stop);
}

// A pause of 120 ms sleeps 50, 50 and 20; one of 0 returns at once, which resultCommand relies on
// for its default.
void CommunicationTask::pause(int ms) {
    // Long waits give way to a stop request in steps of at most 50 ms.
    for (int left = ms; left > 0 && !stop_.stop_requested(); left -= kIdlePollMs) {
        c_.clock.sleepMs(std::min(left, kIdlePollMs));
    }
}

void CommunicationTask::say(const LinkMessage& message, Beep beep) {
    c_.ui.showMessage(message);
    c_.ui.beep(beep);
}

// True means that the request went out, not that the module answered. A success zeroes failures_,
// so failed sends add up only while they follow one another; an empty request leaves the count
// alone.
bool CommunicationTask::send(std::span<const std::uint8_t> request) {
    if (request.empty()) {
        return true;
    }
    if (!sendRequest(c_.link, request)) {
        ++failures_;
        return false;
    }
    failures_ = 0;
    return true;
}

void CommunicationTask::run(const std::stop_token& stop) {
    stop_ = stop;
    c_.link.bindStop(stop);
    pause(kStartPauseMs);
    // Whatever was queued or received before the end of the start pause is dropped, so the session
    // begins with an empty queue and no stale bytes.
    c_.queue.clear();
    c_.link.purgeInput();
    c_.ui.setPortCheck(false);

    while (!stop.stop_requested() && !ending_) {
        if (!identified_) {
            if (identify()) {
                identified_ = true;
                failures_ = 0;
            } else {
                // A fault in the reply has its own message, which then stands in place of the
                // general one below.
                const bool faulty = reportReplyFault();
                pause(kIdentifyRetryMs);
                // A remote link gives up after 8 failed attempts and ends the loop; over USB the
                // attempts go on until a stop is requested.
                if (c_.link.remote()) {
                    ++remoteAttempts_;
                    // The total is written out in the text, so it has to change together with
                    // kRemoteIdentifyAttempts.
                    c_.ui.showMessage({"IDS_569", std::to_string(remoteAttempts_) + "/8)"});
                    if (remoteAttempts_ >= kRemoteIdentifyAttempts) {
                        say({"IDS_568", {}}, Beep::Error);
                        break;
                    }
                } else if (!c_.state.linkLost && !faulty) {
                    c_.ui.showMessage({"IDS_571", {}});
                }
            }
        }
        if (identified_ && c_.queue.count() > 0) {
            const QueuedCommand command = c_.queue.dequeue();
            // Leftovers from an earlier exchange go first, so that the report after the command
            // speaks of this command alone.
            c_.link.clearReplyFault();
            try {
                runCommand(command);
            } catch (const std::exception&) {
                c_.ui.showMessage({"IDS_171", {}});
            }
            reportReplyFault();
            // Handlers set busy and may return early without undoing it, so the reset for all of
            // them is here.
            c_.ui.setBusy(false);
            c_.ui.setActivity(Activity::Idle);
            if (ending_) {
                break;
            }
            // This also follows a GetStatus, and so keeps the polling alive: over USB one status
            // about every 800 ms plus the exchange itself, over a remote link without a pause
            // between them.
            c_.queue.enqueue(code(Command::GetStatus));
            if (!c_.link.remote()) {
                pause(kAfterCommandMs);
            }
        } else if (identified_) {
            pause(kIdlePollMs);
        }
        const int limit = c_.link.remote() ? kRemoteFailureLimit : kUsbFailureLimit;
        // moduleRestart clears identified_ itself, so a port it could not reopen skips the
        // connection-lost message and goes straight to recoverPort.
        if (identified_ && (failures_ > limit || c_.state.linkLost)) {
            loseConnection();
        }
        if (c_.state.linkLost && c_.serial) {
            recoverPort();
        }
    }
    // Stop, an ending command and the remote attempts running out all come through here. The link
    // outlives the loop, so it must not keep this run's token.
    identified_ = false;
    c_.link.bindStop({});
    c_.state.taskRunning = false;
    c_.ui.setPortCheck(true);
    c_.ui.hideProgress();
}

// Leaves linkLost as it is: if only failures led here, the port stays open and the loop just
// identifies again.
void CommunicationTask::loseConnection() {
    identified_ = false;
    failures_ = 0;
    c_.ui.onConnectionLost();
    c_.ui.hideProgress();
    pause(kLostPauseMs);
    say({"IDS_604", {}}, Beep::Error);
}

// Blocks until the port is back or a stop is requested. The old handle is released first, and
// portPresent is cleared so that a sighting from before the loss does not count; it has to be set
// again from outside this loop.
void CommunicationTask::recoverPort() {
    c_.serial->release();
    c_.ui.setPortCheck(true);
    c_.state.portPresent = false;
    while (!stop_.stop_requested()) {
        if (c_.state.portPresent) {
            try {
                c_.serial->attach(SerialLink::openPort(c_.ui.modulePortName()));
                c_.state.linkLost = false;
                c_.ui.setPortCheck(true);
                return;
            } catch (const CommError&) {
                // Seen but not yet usable (a device still settling): look again.
                c_.state.portPresent = false;
            }
        }
        // Each round looks at the stop token, so a stop takes effect within about 200 ms. linkLost
        // then stays set, and the main loop ends on the same token.
        c_.clock.sleepMs(kPortWaitStepMs);
    }
}

// Reading a fault also clears it, so one fault is told once.
bool CommunicationTask::reportReplyFault() {
    const ReplyFault fault = c_.link.replyFault();
    c_.link.clearReplyFault();
    if (fault == ReplyFault::None) {
        return false;
    }
    c_.ui.showMessage(
        {fault == ReplyFault::TooLong ? "Komunikacja.reply_too_long" : "Komunikacja.reply_overdue",
         {}});
    return true;
}

// Old input is purged first, so that a late reply to an earlier command is not taken for the
// identity. The request bypasses send: attempts to identify are not counted in failures_, since
// the main loop has its own handling for them.
bool CommunicationTask::identify() {
    c_.link.clearReplyFault();
    c_.link.purgeInput();
    if (!sendRequest(c_.link, plainRequest(Command::Identify))) {
        return false;
    }
    const auto identity = receiveIdentity(c_.link);
    if (!identity) {
        return false;
    }
    c_.data.identity = *identity;
    // Set by the first identification and kept over reconnections. If another module answers
    // later, its ID is in identity while this one still names the first.
    if (c_.data.sessionModuleId.empty()) {
        c_.data.sessionModuleId = identity->moduleId;
    }
    if (c_.journal) {
        c_.journal->identified(*identity);
    }
    say({"IDS_558", {}}, Beep::Info);
    // Runs on each successful identification, also after a reconnection. The layout, firmware and
    // hardware versions then go into bytes 4, 5 and 9 from what the module just reported.
    c_.image.clearKeepingVersions();
    auto& bytes = c_.image.bytes();
    bytes[5] = identity->firmwareVersion;
    bytes[9] = identity->hardwareVersion;
    // In tenths, so 19, version 1.9, is warned about and 20 is not. It is only a warning:
    // identification goes on and succeeds.
    if (identity->firmwareVersion < kOldestFirmware) {
        c_.ui.beep(Beep::Error);
        c_.ui.messageBox({"IDS_557", {}}, {"IDS_1011", {}});
    }
    bytes[4] = identity->layoutVersion;
    // Empty the queue before the module buttons come on, so that a click on them is kept.
    c_.queue.clear();
    c_.queue.enqueue(code(Command::GetStatus));
    c_.ui.onIdentified(*identity);
    // Also only a warning: layout 15 is shown as "v1.5", and the session continues.
    if (identity->layoutVersion > kNewestKnownLayout) {
        c_.ui.messageBox({"IDS_557", {}}, {"IDS_552", "v" + versionText(identity->layoutVersion)});
    }
    c_.ui.beep(Beep::Info);
    return true;
}

void CommunicationTask::runCommand(const QueuedCommand& command) {
    const auto c = static_cast<Command>(command.code);
    // Keeps the low byte only, so 300 would become 44. ReadSettings compares the parameter at its
    // full width instead.
    const auto parameter = static_cast<std::uint8_t>(command.parameter);
    switch (c) {
        // Both codes take the same path, and the handler is not told which one was queued.
        case Command::WriteSettings:
        case Command::WriteChanges:
            return writeSettings();
        case Command::ReadSettings:
            return readSettings(command.parameter == kReadToCompare);
        case Command::ReadEvents:
            return readEvents(parameter);
        case Command::EraseEvents:
            return resultCommand(plainRequest(c), 3, "IDS_600", "IDS_601");
        case Command::SetClock:
            c_.ui.setBusy(true);
            c_.ui.showWriteProgress();
            resultCommand(setClockRequest(), 2, "IDS_590", nullptr);
            return c_.ui.hideProgress();
        case Command::TestEmail:
            // Over a remote link the command is dropped without a message; only the usual status
            // request follows.
            if (c_.link.remote()) {
                return;
            }
            return resultCommand(textRequest(c, "E-mail test", kTestTextField), 20, "IDS_86a",
                                 "IDS_588a");
        case Command::NetMonitorOn:
            return resultCommand(plainRequest(c), 3, "IDS_585", nullptr);
        case Command::NetMonitorOff:
            return resultCommand(plainRequest(c), 3, "IDS_586", nullptr);
        case Command::SetPin:
            return resultCommand(plainRequest(c), 10, "IDS_589", nullptr);
        case Command::TestSms:
            if (c_.link.remote()) {
                return;
            }
            return resultCommand(smsRequest(c, c_.ui.requestText(RequestField::TestSmsText),
                                            kTestSmsLength, kTestTextField),
                                 20, "IDS_86", "IDS_588");
        case Command::VirtualSms:
            return virtualSms();
        case Command::BoardTest:
        case Command::InputTest:
            return boardTest(c);
        case Command::GetStatus:
            return getStatus();
        // No answer is awaited: the output states come with the status request the loop queues
        // next.
        case Command::OutputOn:
        case Command::OutputOff:
            send(byteRequest(c, parameter));
            return;
        case Command::ModemRestart:
            return resultCommand(plainRequest(c), 10, "IDS_602", "", kAfterRestartMs);
        case Command::ModuleRestart:
            return moduleRestart();
        case Command::WriteModuleId:
            return writeModuleId();
        case Command::WriteVoiceFile:
            return writeVoiceFile(parameter);
        case Command::WriteNumberList:
            return writeNumberList();
        case Command::ReadNumberList:
            return readNumberList();
        case Command::ReadLogs:
            return readLogs(parameter);
        case Command::DeleteLogs:
            c_.ui.setBusy(true);
            c_.ui.setActivity(Activity::Testing);
            return resultCommand(plainRequest(c), 10, "IDS_173", "", kAfterRestartMs);
        // The session ends even if the request could not be sent. With ending_ set, the loop
        // leaves before it queues another status request.
        case Command::EndForUpdate:
        case Command::EndSession:
        case Command::EndRemote:
            send(plainRequest(c));
            identified_ = false;
            ending_ = true;
            if (c == Command::EndRemote) {
                c_.ui.hideProgress();
            }
            return;
        default:
            // Codes without a case, such as LockTest and ClearNumberList, go out as a bare byte.
            // No reply is read and the parameter is not sent.
            send(std::vector<std::uint8_t>{static_cast<std::uint8_t>(command.code)});
            return;
    }
}

// A request answered by a result word: 1 shows okKey with the information beep; anything
// else shows failKey with the error beep (failKey "" beeps only, nullptr shows nothing).
void CommunicationTask::resultCommand(std::span<const std::uint8_t> request, int seconds,
                                      const char* okKey, const char* failKey, int pauseAfterOk) {
    // An unsent request shows nothing here; it has been counted in failures_, and the main loop
    // acts on the count.
    if (!send(request)) {
        return;
    }
    if (waitResult(c_.link, seconds) == 1) {
        say({okKey, {}}, Beep::Info);
        // Holds back the status request that follows, for instance by 2 s after a modem restart.
        pause(pauseAfterOk);
    } else if (failKey && *failKey) {
        say({failKey, {}}, Beep::Error);
    } else if (failKey) {
        c_.ui.beep(Beep::Error);
    }
}

SettingsWriteContext CommunicationTask::settingsContext() {
    // The settings code gets this task's send, so its failed requests count towards losing the
    // connection like those of the other handlers. The lambda holds this, so the context must not
    // outlive the task.
    return {c_.link,   c_.state,
            c_.image,  c_.data,
            c_.ui,     [this](std::span<const std::uint8_t> request) { return send(request); },
            c_.journal};
}

void CommunicationTask::writeSettings() {
    SettingsWrite(settingsContext()).run();
}

void CommunicationTask::readSettings(bool toCompare) {
    c_.ui.setBusy(true);
    c_.ui.setActivity(Activity::Reading);
    c_.ui.showReadProgress();
    // An image that holds no valid settings replaces nothing: a later build or save would
    // rest on it.
    SettingsImage::Bytes& target = toCompare ? c_.data.comparedImage : c_.image.bytes();
    // Only a valid image is compared, or journaled and applied; otherwise only the progress
    // display is closed.
    if (readCheckedModuleImage(settingsContext(), c_.data.identity, target).valid) {
        if (toCompare) {
            c_.ui.compareModuleSettings();
        } else {
            if (c_.journal) {
                c_.journal->settingsRead(c_.data.identity, target);
            }
            c_.ui.applyImage();
        }
    }
    c_.ui.hideProgress();
}

void CommunicationTask::readEvents(int scope) {
    c_.ui.setBusy(true);
    c_.ui.setActivity(Activity::Reading);
    c_.ui.showReadProgress();
    if (send(byteRequest(Command::ReadEvents, static_cast<std::uint8_t>(scope)))) {
        // Zeroed before the display is switched on, so that the progress of an earlier read does
        // not show.
        c_.state.chunkProgress = 0;
        c_.state.chunkProgressOn = true;
        const ChunkedRead read = receiveEvents(c_.link, c_.data, [this](std::int32_t count) {
            c_.ui.showMessage({"IDS_560", std::to_string(count)});
        });
        // Stored whatever the outcome, because showing the events below depends on this count and
        // not on the outcome.
        c_.data.eventCount = read.count;
        if (read.outcome == ChunkedOutcome::Failed) {
            c_.ui.showMessage({"IDS_561", {}});
        } else if (read.outcome == ChunkedOutcome::Ok) {
            say({"IDS_563", {}}, Beep::Info);
            if (c_.journal) {
                // The count comes from the module while the buffer has a fixed end, and
                // std::span::first must not be asked for more than the span holds; recordBytes
                // sees to that.
                c_.journal->eventsRead(
                    c_.data.identity, read.count,
                    std::span(c_.data.events)
                        .first(recordBytes(read.count, kEventRecordSize, c_.data.events.size())));
            }
        }
        c_.state.chunkProgressOn = false;
    }
    c_.ui.hideProgress();
    if (c_.data.eventCount != 0) {
        c_.ui.showEvents();
    }
}

void CommunicationTask::readLogs(int scope) {
    c_.ui.setBusy(true);
    c_.ui.setActivity(Activity::Reading);
    c_.ui.showReadProgress();
    // The same course as in readEvents, with one difference: the records are shown only if this
    // request went out and the count is above zero.
    if (send(byteRequest(Command::ReadLogs, static_cast<std::uint8_t>(scope)))) {
        c_.state.chunkProgress = 0;
        c_.state.chunkProgressOn = true;
        const ChunkedRead read = receiveLogs(c_.link, c_.data, [this](std::int32_t count) {
            c_.ui.showMessage({"IDS_142", std::to_string(count)}, true);
        });
        c_.data.logCount = read.count;
        if (read.outcome == ChunkedOutcome::Failed) {
            c_.ui.showMessage({"IDS_143", {}});
        } else if (read.outcome == ChunkedOutcome::Ok) {
            say({"IDS_145", {}}, Beep::Info);
            if (c_.journal) {
                c_.journal->logsRead(
                    c_.data.identity, read.count,
                    std::span(c_.data.logs)
                        .first(recordBytes(read.count, kLogRecordSize, c_.data.logs.size())));
            }
        }
        c_.state.chunkProgressOn = false;
        if (c_.data.logCount > 0) {
            c_.ui.showLogs();
        }
    }
    c_.ui.hideProgress();
}

void CommunicationTask::virtualSms() {
    c_.ui.showWriteProgress();
    // The text may fill the whole field: 160 characters leave no byte for a closing NUL, unlike
    // the test SMS, which stops at 49 of 50.
    if (send(smsRequest(Command::VirtualSms, c_.ui.requestText(RequestField::VirtualSmsText),
                        kVirtualSmsField, kVirtualSmsField))) {
        if (const auto answer = receiveTextReply(c_.link, kVirtualSmsAttempts)) {
            c_.ui.addVirtualSmsAnswer(*answer);
        }
    }
    c_.ui.hideProgress();
}

void CommunicationTask::boardTest(Command c) {
    c_.ui.setBusy(true);
    c_.ui.setActivity(Activity::Testing);
    if (!send(plainRequest(c))) {
        return;
    }
    // The module gets 4 s to carry out the test before the single attempt to read its report. A
    // stop request cuts the wait short.
    pause(kBoardTestWaitMs);
    const auto report = receiveTextReply(c_.link, 1);
    if (!report || report->empty()) {
        c_.ui.beep(Beep::Error);
        return;
    }
    c_.data.netMonitorText = *report;
    c_.ui.addNetMonitorLine(*report);
    // The verdict rests on this word alone, in lower case and without diacritics; any other report
    // that is not empty counts as passed.
    if (report->find("blad") != std::string::npos) {
        say({"Komunikacja.test_error", {}}, Beep::Error);
        c_.ui.addNetMonitorLine(uiText("Komunikacja.test_error"));
    } else {
        say({"Komunikacja.test_ok", {}}, Beep::Info);
    }
}

// Runs as the background poll, so over USB it works without messages or progress; over a remote
// link both are shown.
void CommunicationTask::getStatus() {
    const bool remote = c_.link.remote();
    if (remote) {
        c_.ui.showReadProgress();
        c_.ui.showMessage({"IDS_583", {}});
    }
    if (send(plainRequest(Command::GetStatus))) {
        ModuleStatus status;
        if (receiveStatus(c_.link, status, c_.data.netMonitorText)) {
            // Stored before the front end is called, since applyStatus takes no argument and
            // fetches the status from the shared data.
            c_.data.status.set(status);
            c_.ui.applyStatus();
            if (remote) {
                c_.ui.showMessage({"IDS_584", {}});
            }
        } else {
            ++failures_;
        }
    }
    if (remote) {
        c_.ui.hideProgress();
    }
}

void CommunicationTask::moduleRestart() {
    if (!send(plainRequest(Command::ModuleRestart))) {
        return;
    }
    if (waitResult(c_.link, 10) != 1) {
        return;
    }
    say({"IDS_603", {}}, Beep::Info);
    if (!c_.serial || !c_.serial->comm()) {
        return;
    }
    // The port is closed on purpose for the next 8 s, so the port check is off meanwhile and comes
    // back on whether or not the port reopens.
    c_.ui.setPortCheck(false);
    try {
        c_.serial->comm()->close();
        pause(kRestartReopenMs);
        c_.serial->comm()->open();
    } catch (const CommError&) {
        // Hands the port over to recoverPort, which the main loop calls next.
        c_.state.linkLost = true;
    }
    c_.ui.setPortCheck(true);
    // The restarted module has to be identified again, and that also empties the queue.
    identified_ = false;
}

void CommunicationTask::writeModuleId() {
    // textRequest takes text already in the module's code page, so the conversion has to come
    // first.
    const std::string id = utf8ToCp1250(c_.ui.requestText(RequestField::ServiceModuleId));
    if (send(textRequest(Command::WriteModuleId, id, kModuleIdField))) {
        if (waitResult(c_.link, 1) == 1) {
            // The module answers with the new ID from now or from its restart on.
            c_.data.sessionModuleId.clear();
            say({"Komunikacja.id_written", {}}, Beep::Info);
        } else {
            say({"Komunikacja.id_write_error", {}}, Beep::Error);
        }
    }
    // The new ID takes effect with the settings written and the module restarted.
    c_.queue.enqueue(code(Command::WriteSettings));
    c_.queue.enqueue(code(Command::EraseEvents));
    // Must stay last: the restart leads to a new identification, which clears the queue, so a
    // command placed behind it would be lost.
    c_.queue.enqueue(code(Command::ModuleRestart));
}

void CommunicationTask::writeVoiceFile(int slot) {
    // Nothing waiting: an upload of this slot queued twice has sent the newest file already.
    const auto file = c_.data.voiceUploads.take(slot);
    if (!file) {
        return;
    }
    // The length goes out in 16 bits: 65535 bytes still fit, while 65536 would be announced as 0.
    // The file has already been taken from the waiting uploads, so after a refusal it has to be
    // queued anew.
    if (file->bytes.empty() || file->bytes.size() > 0xFFFF) {
        c_.ui.showPopup({"IDS_148", {}});
        c_.ui.beep(Beep::Error);
        return;
    }
    c_.ui.setActivity(Activity::Writing);
    if (!send(voiceRequest(static_cast<std::uint16_t>(file->bytes.size()), file->fileName))) {
        return;
    }
    if (sendVoiceParts(c_.link, file->bytes)) {
        c_.ui.showMessage({"IDS_190", {}});
    } else {
        c_.ui.beep(Beep::Error);
        c_.ui.showPopup({"IDS_148", {}});
    }
}

void CommunicationTask::writeNumberList() {
    c_.ui.setBusy(true);
    c_.ui.showMessage({"IDS_150", {}});
    // The front end fills c_.data here, so the count may be read only afterwards.
    c_.ui.collectNumberList();
    const auto count = static_cast<std::uint16_t>(
        std::clamp<std::int32_t>(c_.data.numberCount, 0, kNumberListCapacity));
    // The clamped count goes into the request, so a negative one is announced as 0 and a larger
    // one as the list's capacity.
    if (send(numberListRequest(count, c_.data.serviceNumber))) {
        if (sendNumberList(c_.link, c_.data) > 0) {
            say({"IDS_153", {}}, Beep::Info);
        } else {
            say({"IDS_156", {}}, Beep::Error);
        }
    }
}

void CommunicationTask::readNumberList() {
    c_.ui.setBusy(true);
    c_.ui.showReadProgress();
    if (send(plainRequest(Command::ReadNumberList))) {
        const NumberListRead read = receiveNumberList(c_.link, c_.data);
        // The count is told even when the list itself then fails to arrive; the two results are
        // separate.
        if (read.count) {
            c_.ui.showMessage({"IDS_157", std::to_string(*read.count)});
        }
        if (read.listRead) {
            c_.ui.showNumberList();
            say({"IDS_167", {}}, Beep::Info);
        } else {
            say({"IDS_170", {}}, Beep::Error);
        }
    }
    c_.ui.hideProgress();
}

}  // namespace nerim
