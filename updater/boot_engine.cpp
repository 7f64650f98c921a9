/*
 * Runs the command and reply exchange with a bootloader. sendCommand builds a frame and arms it;
 * the worker's poll then reads first and transmits second, repeating the stored frame until a
 * reply arrives or the tries are used up. A reply to a write command makes the worker send the
 * next group of records by itself, while other outcomes go to the sink as events. mutex_ guards
 * the state shared with the calling thread and is released before the sink is called.
 */
#include "updater/boot_engine.h"

#include "common/bytes.h"

namespace nerim::updater {

BootEngine::BootEngine(Clock& clock, EventSink sink) : clock_(clock), sink_(std::move(sink)) {}

// A std::thread destroyed while still joinable ends the program, so the worker is joined first.
BootEngine::~BootEngine() {
    stopWorker();
}

void BootEngine::setTransport(BootTransport* transport) {
    std::lock_guard lock(mutex_);
    transport_ = transport;
    linkLost_ = false;
    // Drops a partly received frame, so that its bytes do not mix with those of the next device.
    parser_.reset();
}

void BootEngine::setFlashFile(FlashFile* file) {
    std::lock_guard lock(mutex_);
    file_ = file;
}

// The caller holds mutex_. Building a write payload advances the file position, so a repeat has to
// use the stored frame_ and never build again.
bool BootEngine::buildPayload(std::uint8_t command, std::vector<std::uint8_t>& payload) {
    payload.push_back(command);
    switch (command) {
        case kGetBootInfo:
        case kEraseProgram:
        case kStartApplication:
            return true;
        case kWriteRecords: {
            if (!file_) {
                return false;
            }
            if (writeFromStart_) {
                file_->rewind();
            }
            std::uint8_t record[kMaxRecordBytes];
            for (std::size_t i = 0; i < kRecordsPerFrame; ++i) {
                const std::size_t n = file_->nextRecord(record, sizeof record);
                // No record at the start of a frame means the file is used up; running out later
                // just gives a shorter frame. With 25 records the frames hold 11, 11 and 3, and
                // the fourth call returns false.
                if (i == 0 && n == 0) {
                    return false;
                }
                payload.insert(payload.end(), record, record + n);
            }
            return true;
        }
        case kGetCrc: {
            if (!file_) {
                return false;
            }
            const ImageCrc image = file_->computeImageCrc();
            std::uint8_t data[10];
            writeLe32(data, 0, image.start);
            writeLe32(data, 4, image.length);
            writeLe16(data, 8, image.crc);
            payload.insert(payload.end(), data, data + sizeof data);
            return true;
        }
        default:
            return false;
    }
}

bool BootEngine::sendCommand(std::uint8_t command, int tries, int delayMs) {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> payload;
    payload.reserve(kMaxPayload);
    // Leaving here keeps the previous frame and its tries as they were.
    if (!buildPayload(command, payload)) {
        return false;
    }
    if (command == kStartApplication) {
        tries = kStartTiming.tries;
        delayMs = kStartTiming.delayMs;
    }
    frame_ = buildFrame(payload);
    currentCommand_ = command;
    triesLeft_ = tries;
    triesTotal_ = tries;
    delayMs_ = delayMs;
    state_ = TxState::Idle;  // the next transmit step sends it
    return true;
}

std::vector<std::uint8_t> BootEngine::currentFrame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

void BootEngine::raise(BootEvent event) {
    if (sink_) {
        sink_(std::move(event));
    }
}

// Needs mutex_ held. A try is used up even without a transport or after the link is lost, so a
// command cannot stay outstanding for ever.
void BootEngine::sendFrameLocked() {
    if (transport_ && !linkLost_ && !transport_->write(frame_)) {
        linkLost_ = true;
    }
    --triesLeft_;
    deadlineMs_ = clock_.nowMs() + delayMs_;
}

void BootEngine::transmitStep() {
    std::lock_guard lock(mutex_);
    if (state_ == TxState::Idle) {
        if (triesLeft_ > 0) {
            sendFrameLocked();
            state_ = TxState::Waiting;
        }
    } else if (triesLeft_ == 0) {
        // Only a flag is set, because the mutex is held here; the next receiveStep raises the
        // event without it.
        noResponse_ = true;
        state_ = TxState::Idle;
    } else if (clock_.nowMs() > deadlineMs_) {
        sendFrameLocked();
    }
}

// Call without mutex_, which sendCommand locks itself and which is not recursive. The payload must
// hold at least its command byte.
void BootEngine::dispatchReply(std::span<const std::uint8_t> payload) {
    const std::uint8_t command = payload[0];
    switch (command) {
        case kWriteRecords: {
            const int tries = triesTotal_;
            int delay;
            {
                std::lock_guard lock(mutex_);
                // Cleared only around this one call, so that it continues in the file; a write
                // command from outside rewinds to the first record.
                writeFromStart_ = false;
                delay = delayMs_;
            }
            const bool more = sendCommand(kWriteRecords, tries, delay);
            {
                std::lock_guard lock(mutex_);
                writeFromStart_ = true;
            }
            if (!more) {
                raise({BootEvent::Kind::WriteComplete, kWriteRecords, {}});
            }
            break;
        }
        case kGetBootInfo:
        case kEraseProgram:
        case kGetCrc:
            raise({BootEvent::Kind::Reply, command, {payload.begin() + 1, payload.end()}});
            break;
        default:
            break;
    }
}

void BootEngine::receiveStep() {
    BootTransport* transport;
    {
        std::lock_guard lock(mutex_);
        // The pointer is copied so that read runs without the lock and does not hold up
        // sendCommand.
        transport = transport_;
    }
    if (transport && !linkLost()) {
        Report report;
        switch (transport->read(report)) {
            case BootTransport::ReadResult::Report:
                parser_.feed(report);
                break;
            case BootTransport::ReadResult::Lost: {
                std::lock_guard lock(mutex_);
                linkLost_ = true;
                break;
            }
            case BootTransport::ReadResult::Timeout:
                break;
        }
    }
    if (parser_.frameComplete()) {
        {
            std::lock_guard lock(mutex_);
            // Must come before dispatchReply, which may arm the next write frame; clearing the
            // tries afterwards would cancel it.
            triesLeft_ = 0;
            state_ = TxState::Idle;
        }
        // A reply read on this pass outranks a timeout noted on the last one.
        noResponse_ = false;
        const std::vector<std::uint8_t> payload(parser_.payload().begin(), parser_.payload().end());
        parser_.reset();
        dispatchReply(payload);
    } else if (noResponse_.exchange(false)) {
        const std::uint8_t command = currentCommand_;
        if (command >= kGetBootInfo && command <= kGetCrc) {
            raise({BootEvent::Kind::NoResponse, command, {}});
        }
    }
}

bool BootEngine::linkLost() const {
    std::lock_guard lock(mutex_);
    return linkLost_;
}

void BootEngine::poll() {
    // Either step can lose the link, so the state before both is compared with the state after.
    const bool wasLost = linkLost();
    receiveStep();
    transmitStep();
    if (!wasLost && linkLost()) {
        // Reported once; the window ends the connection.
        raise({BootEvent::Kind::LinkLost, currentCommand_, {}});
    }
}

void BootEngine::run() {
    while (!stop_) {
        poll();
        clock_.sleepMs(1);
    }
    // The loop may end before a command armed just before the stop has gone out. This step sends
    // it, without waiting for a reply.
    transmitStep();
}

void BootEngine::startWorker() {
    if (worker_.joinable()) {
        return;
    }
    // Has to be reset before the thread starts, or a restarted worker would leave its loop at
    // once.
    stop_ = false;
    worker_ = std::thread([this] { run(); });
}

// Must not be called from the sink, which runs on the worker: a thread cannot join itself.
void BootEngine::stopWorker() {
    if (!worker_.joinable()) {
        return;
    }
    stop_ = true;
    worker_.join();
}

}  // namespace nerim::updater
