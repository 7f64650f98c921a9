// The front end's requests to the communication task: at most 10 (code, parameter)
// entries, first in first out, under one mutex.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace nerim {

struct QueuedCommand {
    int code = 0;  // 0: the queue was empty
    int parameter = 0;
};

class CommandQueue {
public:
    static constexpr std::size_t kCapacity = 10;

    // Appends; dropped when 10 entries are waiting. False when dropped.
    bool enqueue(int code, int parameter = 0);
    QueuedCommand dequeue();
    void clear();
    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::array<QueuedCommand, kCapacity> entries_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace nerim
