/*
 * Keeps the waiting commands in a ring: head_ marks the oldest entry and size_ counts those
 * waiting, both touched only under mutex_.
 */
#include "command_queue.h"

namespace nerim {

bool CommandQueue::enqueue(int code, int parameter) {
    std::lock_guard lock(mutex_);
    if (size_ == kCapacity) {
        return false;
    }
    // Wraps past the end: with head_ 8 and 3 waiting, the new entry goes to slot 1.
    entries_[(head_ + size_) % kCapacity] = {code, parameter};
    ++size_;
    return true;
}

QueuedCommand CommandQueue::dequeue() {
    std::lock_guard lock(mutex_);
    if (size_ == 0) {
        return {};
    }
    const QueuedCommand c = entries_[head_];
    head_ = (head_ + 1) % kCapacity;
    --size_;
    return c;
}

void CommandQueue::clear() {
    std::lock_guard lock(mutex_);
    head_ = 0;
    size_ = 0;
}

std::size_t CommandQueue::count() const {
    std::lock_guard lock(mutex_);
    return size_;
}

}  // namespace nerim
