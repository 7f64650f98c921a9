/*
 * Starts and stops the communication task and answers questions about it from other threads. The
 * task borrows the session's objects by reference, so it must end before they do. stopMutex_ is
 * held for a whole stop, mutex_ only for moments around task_ and transport_.
 */
#include "module_session.h"

namespace nerim {

ModuleSession::~ModuleSession() {
    stop();
}

bool ModuleSession::start(Transport transport) {
    MessageLink* link = transport == Transport::Usb ? &usbLink_ : remoteLink_;
    // running() comes first so that a start does not end a live task; stop() then joins one that
    // has finished but is still held.
    if (!ui_ || !link || running() || !stop()) {
        return false;
    }
    // A flag left from the last connection would make the new task's sends fail at once.
    state_.linkLost = false;
    auto task = std::make_shared<CommunicationTask>(
        CommunicationTaskContext{*link, transport == Transport::Usb ? &serial_ : nullptr, state_,
                                 queue_, image_, data_, *ui_, clock_, journal_});
    {
        std::lock_guard lock(mutex_);
        task_ = task;
        transport_ = transport;
    }
    task->start();
    return true;
}

bool ModuleSession::stop() {
    std::lock_guard stopping(stopMutex_);
    // This copy keeps the task alive while it is joined without mutex_.
    std::shared_ptr<CommunicationTask> task;
    {
        std::lock_guard lock(mutex_);
        task = task_;
    }
    if (!task) {
        return true;
    }
    // Not under the lock: the task may be inside a call to a front end that asks this session.
    task->requestStop();
    if (!task->joinFor(stopTimeout_)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (task_ == task) {
        task_.reset();
    }
    return true;
}

bool ModuleSession::hasTask() const {
    std::lock_guard lock(mutex_);
    return task_ != nullptr;
}

bool ModuleSession::identified() const {
    std::lock_guard lock(mutex_);
    return task_ && task_->identified();
}

std::optional<Transport> ModuleSession::transport() const {
    std::lock_guard lock(mutex_);
    return task_ ? std::optional(transport_) : std::nullopt;
}

}  // namespace nerim
