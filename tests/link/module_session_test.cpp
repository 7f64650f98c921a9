// The module session's start and stop: the task runs on the transport it was given, a stop
// is bounded by the session's time-out, and a task past the bound is kept, not abandoned.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "link/commands.h"
#include "link/headless_link_ui.h"
#include "link/module_session.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;

// A peer that takes every request and answers none: each receive blocks until the test lets
// it go, as a relay does that hangs in the middle of an exchange.
class HangingLink final : public MessageLink {
public:
    HangingLink(LinkState& state, Clock& clock) : state_(state), clock_(clock) {}

    int sendMessage(std::span<const std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        sent_.emplace_back(data.begin(), data.end());
        changed_.notify_all();
        return static_cast<int>(data.size());
    }
    int receiveMessage(std::span<std::uint8_t>) override {
        std::unique_lock lock(mutex_);
        ++receiving_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return -1;
    }
    void purgeInput() override {}
    void cancelTransfer() override {}
    bool remote() const override { return true; }
    LinkState& state() override { return state_; }
    Clock& clock() override { return clock_; }

    bool waitForReceive(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return receiving_ > 0; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::vector<std::uint8_t>> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    LinkState& state_;
    Clock& clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> sent_;
    int receiving_ = 0;
    bool released_ = false;
};

class ModuleSessionTest : public ::testing::Test {
protected:
    ~ModuleSessionTest() override {
        peer.release();
        session.stop();
    }

    VirtualClock clock;
    ModuleSession session{clock};
    HangingLink peer{session.state(), clock};
    HeadlessLinkUi ui{session.store(), session.image(), session.data()};
};

TEST_F(ModuleSessionTest, StartNeedsAFrontEndAndTheRemoteLink) {
    EXPECT_FALSE(session.start(Transport::Remote));
    session.setUi(ui);
    EXPECT_FALSE(session.start(Transport::Remote));  // no remote link yet
    EXPECT_FALSE(session.hasTask());
    EXPECT_FALSE(session.transport());

    session.setRemoteLink(&peer);
    ASSERT_TRUE(session.start(Transport::Remote));
    EXPECT_EQ(session.transport(), Transport::Remote);
    EXPECT_TRUE(session.running());
    EXPECT_FALSE(session.start(Transport::Remote));  // one task per session
    // The task talks to the link it was given: the peer got the identification request.
    ASSERT_TRUE(peer.waitForReceive(5s));
    ASSERT_FALSE(peer.sent().empty());
    EXPECT_EQ(peer.sent().front(), plainRequest(Command::Identify));
}

TEST_F(ModuleSessionTest, StopIsBoundedAndKeepsATaskThatOutlivesTheBound) {
    session.setUi(ui);
    session.setRemoteLink(&peer);
    session.setStopTimeout(300ms);
    ASSERT_TRUE(session.start(Transport::Remote));
    ASSERT_TRUE(peer.waitForReceive(5s));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.stop());
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 8s);  // without the bound, never
    // Still owned and still running: nothing was left behind on its own.
    EXPECT_TRUE(session.hasTask());
    EXPECT_TRUE(session.running());
    EXPECT_FALSE(session.start(Transport::Remote));

    // Once the peer lets go the task sees the stop it was given, and the next stop joins it.
    peer.release();
    EXPECT_TRUE(session.stop());
    EXPECT_FALSE(session.hasTask());
    EXPECT_FALSE(session.running());
    EXPECT_FALSE(session.transport());
}

}  // namespace
}  // namespace nerim
