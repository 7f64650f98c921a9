// The communication task against a module that never ends its reply: the task must give
// the reply up, go on, and stop when asked.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>

#include "common/crc16.h"
#include "link/communication_task.h"
#include "link/headless_link_ui.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kEot = 0x04, kAck = 0x06, kCan = 0x18, kCrcRequest = 'C';

// Takes each request as a receiver should, then answers with 64-byte blocks for as long as
// they are acknowledged. Used by the task's thread only; the counters are read after it.
class FloodingModule final : public ByteTransport {
public:
    explicit FloodingModule(VirtualClock& clock) : clock_(clock) {}

    std::atomic<int> acks{0};     // acknowledgements of reply blocks
    std::atomic<int> cancels{0};  // transfers the task broke off

    bool write(std::span<const std::uint8_t> bytes) override {
        const std::uint8_t b = bytes.front();
        if (b == kCan) {
            ++cancels;
            flooding_ = false;
            started_ = false;
        } else if (!flooding_) {
            pending_.push_back(kAck);  // a request block, or its end
            flooding_ = b == kEot;
        } else if (b == kCrcRequest || b == kAck) {
            acks += b == kAck;
            pushBlock();
        }
        return true;
    }
    int readByte(int polls, const Deadline&) override {
        if (!flooding_ && !started_) {
            started_ = true;
            return kCrcRequest;
        }
        if (pending_.empty()) {
            clock_.advance(std::chrono::milliseconds(polls + 1));
            return -1;
        }
        const int b = pending_.front();
        pending_.pop_front();
        return b;
    }
    void purgeInput() override { pending_.clear(); }
    void flushOutput() override {}

private:
    void pushBlock() {
        std::array<std::uint8_t, 64> data{};
        data.fill(static_cast<std::uint8_t>(number_));
        pending_.insert(pending_.end(), {0x19, number_, static_cast<std::uint8_t>(~number_)});
        pending_.insert(pending_.end(), data.begin(), data.end());
        const std::uint16_t crc = crc16Xmodem(data);
        pending_.insert(pending_.end(),
                        {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
        ++number_;
    }

    VirtualClock& clock_;
    std::deque<std::uint8_t> pending_;
    std::uint8_t number_ = 1;
    bool started_ = false;
    bool flooding_ = false;
};

TEST(TaskBounds, AModuleThatKeepsSendingBlocksCannotHoldTheTask) {
    VirtualClock clock;
    LinkState state;
    state.portPresent = true;
    FloodingModule module(clock);
    BlockMessageLink link(module, state, clock);
    CommandQueue queue;
    SettingsImage image;
    SettingsStore store;
    LinkData data;
    HeadlessLinkUi ui(store, image, data);
    CommunicationTask task({link, nullptr, state, queue, image, data, ui, clock});
    task.start();
    // The identity reply is cut off after its first block, and the task says why.
    EXPECT_TRUE(ui.waitForMessage("Komunikacja.reply_too_long", 10s));
    task.requestStop();
    task.join();
    EXPECT_FALSE(state.taskRunning);
    EXPECT_FALSE(task.identified());
    EXPECT_GE(module.cancels, 1);
    // One block of each reply acknowledged at most, not the thousands the module offered.
    EXPECT_LE(module.acks, module.cancels);
}

}  // namespace
}  // namespace nerim
