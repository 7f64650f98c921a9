// A byte transport whose far end is a script: it answers what the code under test writes,
// on a virtual clock, so that every time-out of the block layer runs in microseconds.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

#include "common/clock.h"
#include "link/byte_transport.h"
#include "link/link_state.h"

namespace nerim::test {

class ScriptedPeer : public ByteTransport {
public:
    ScriptedPeer(LinkState& state, VirtualClock& clock) : state_(state), clock_(clock) {}

    std::deque<std::uint8_t> input;    // what the code under test will read
    std::vector<std::uint8_t> output;  // everything it wrote
    std::function<void(ScriptedPeer&, std::span<const std::uint8_t>)> onWrite;
    bool failWrites = false;
    int purges = 0;

    void push(std::span<const std::uint8_t> bytes) {
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    void push(std::uint8_t b) { input.push_back(b); }

    bool write(std::span<const std::uint8_t> bytes) override {
        if (failWrites) {
            return false;
        }
        output.insert(output.end(), bytes.begin(), bytes.end());
        if (onWrite) {
            onWrite(*this, bytes);
        }
        return true;
    }
    int readByte(int polls, const Deadline&) override {
        if (!input.empty()) {
            const int b = input.front();
            input.pop_front();
            return b;
        }
        clock_.advance(std::chrono::milliseconds(polls + 1));
        state_.readFailed = true;
        return -1;
    }
    void purgeInput() override {
        input.clear();
        ++purges;
    }
    void flushOutput() override {}

private:
    LinkState& state_;
    VirtualClock& clock_;
};

}  // namespace nerim::test
