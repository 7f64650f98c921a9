// The flags and progress values that the link layers, the communication task and the
// front end share. Each is written by one side at a time; atomics make the polling safe.
#pragma once

#include <atomic>

namespace nerim {

struct LinkState {
    std::atomic<bool> linkLost{false};     // a port failure; every transfer loop gives up
    std::atomic<bool> portPresent{false};  // discovery sees the module's port
    std::atomic<bool> readFailed{false};   // the last byte read brought nothing
    std::atomic<bool> taskRunning{false};
    std::atomic<bool> forceFullWrite{false};  // the next settings write sends the whole image
    std::atomic<int> connectProgress{0};      // 0..100 (can pass 100 on a last block)
    std::atomic<bool> chunkProgressOn{false};
    std::atomic<int> chunkProgress{0};  // share of event or log chunks received
};

}  // namespace nerim
