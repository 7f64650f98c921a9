// The direct server's handshake against connections made by the test: accepted, forged,
// ignored while a session stands, and the disconnect that ends the session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <span>
#include <thread>

#include "common/vmpc.h"
#include "link/commands.h"
#include "link/headless_link_ui.h"
#include "remote/bridge_handshake.h"
#include "remote/direct_server.h"
#include "remote_fakes.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kProof = 0x1122334455667788ULL;

struct ServerRig {
    explicit ServerRig(Clock& clock, const LinkTimeouts& timeouts = {.tcpByteGap = 1000ms})
        : ui(store, image, data), server({flags, state, queue, ui, host, clock, kProof}) {
        server.setTimeouts(timeouts);
        EXPECT_TRUE(server.start("127.0.0.1", 0));
    }
    // Connects and sends the identity; the challenge, or nullopt.
    std::optional<Challenge> open(TcpSocket& s, const HandshakeId& id) {
        if (s.connect("127.0.0.1", server.port(), 1000) != NetError::None || !s.write(id)) {
            return std::nullopt;
        }
        Challenge c{};
        return s.readExact(c, 1000) ? std::optional(c) : std::nullopt;
    }
    bool sawMessage(const std::string& key) { return ui.waitForMessage(key, 3s); }
    // Dials, again while the listener is away, and proves id; the server's reply line.
    std::optional<std::string> admit(const HandshakeId& id, std::chrono::milliseconds within) {
        const auto until = std::chrono::steady_clock::now() + within;
        do {
            TcpSocket s;
            if (const auto c = open(s, id)) {
                s.write(handshakeAnswer(id, *c, kProof));
                return s.readLine(2000);
            }
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }

    SettingsStore store;
    SettingsImage image;
    LinkData data;
    HeadlessLinkUi ui;
    RemoteLinkState flags;
    LinkState state;
    CommandQueue queue;
    test::RecordingHost host;
    DirectServer server;
};

// An answer that deciphers to `plain` (the module side run backwards).
HandshakeId forge(const HandshakeId& id, const Challenge& c, const HandshakeId& plain) {
    const auto iv = proofIv(kProof);
    HandshakeId t1 = id;
    vmpcCrypt(t1, id, iv);
    HandshakeId a = plain;
    vmpcCrypt(a, id, iv);
    vmpcCrypt(a, t1, c);
    return a;
}

TEST(DirectServer, AcceptsAProvenModuleAndStartsTheTask) {
    VirtualClock clock;
    ServerRig rig(clock);
    // Set before the server thread can call it: a socket close is no synchronisation.
    rig.host.onStop = [&] { rig.state.taskRunning = false; };
    TcpSocket s;
    const HandshakeId id = handshakeIdFrom("NRM0001A2B3C4D5E");
    const auto c = rig.open(s, id);
    ASSERT_TRUE(c);
    ASSERT_TRUE(s.write(handshakeAnswer(id, *c, kProof)));
    std::array<std::uint8_t, 3> ok{};
    ASSERT_TRUE(s.readExact(ok, 2000));
    EXPECT_EQ(std::string(ok.begin(), ok.end()), "OK\n");
    EXPECT_TRUE(rig.sawMessage("IDS_745"));
    EXPECT_TRUE(rig.flags.viaServer);
    EXPECT_TRUE(rig.flags.remoteSession);
    // The server starts the task just after its message, on its own thread.
    for (int i = 0; i < 300 && rig.host.runs == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(rig.host.runs, 1);

    // A second connection is not served while the session stands.
    TcpSocket second;
    EXPECT_FALSE(rig.open(second, id));

    // The module hangs up: the task is told to restart the module and stopped.
    rig.state.taskRunning = true;
    rig.host.identified = true;
    s.close();
    for (int i = 0; i < 100 && rig.flags.remoteSession; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(rig.flags.remoteSession);
    EXPECT_FALSE(rig.flags.viaServer);
    EXPECT_EQ(rig.host.stops, 1);
    ASSERT_EQ(rig.queue.count(), 1);
    EXPECT_EQ(rig.queue.dequeue().code, code(Command::ModuleRestart));
}

TEST(DirectServer, ChallengesAreNotRepeated) {
    VirtualClock clock;
    ServerRig rig(clock);
    const HandshakeId id = handshakeIdFrom("NRM0001A2B3C4D5E");
    TcpSocket a, b;
    const auto c1 = rig.open(a, id);
    ASSERT_TRUE(c1);
    a.write(HandshakeId{});
    a.close();
    ASSERT_TRUE(rig.sawMessage("IDS_746"));
    std::optional<Challenge> c2;
    for (int i = 0; i < 100 && !c2; ++i) {  // the listener is back at once on this clock
        std::this_thread::sleep_for(10ms);
        c2 = rig.open(b, id);
    }
    ASSERT_TRUE(c2);
    EXPECT_NE(*c1, *c2);
}

TEST(DirectServer, ForgedAnswersAreRefusedAndTheListenerReturnsAfterTwoSeconds) {
    test::GatedClock clock;
    ServerRig rig(clock);
    // An identity that starts with a zero byte; the forged answer deciphers to another one
    // that also starts with zero, which a text comparison would take for equal.
    HandshakeId id = handshakeIdFrom("?NRM0001A2B3C4D5");
    id[0] = 0;
    HandshakeId other = id;
    other[1] = 'X';
    for (bool zeros : {true, false}) {
        TcpSocket s;
        const auto c = rig.open(s, id);
        ASSERT_TRUE(c);
        s.write(zeros ? HandshakeId{} : forge(id, *c, other));
        EXPECT_FALSE(s.readLine(1000));  // closed without "OK"
        ASSERT_TRUE(clock.waitForSleeper(3s));
        EXPECT_FALSE(rig.flags.remoteSession);
        EXPECT_EQ(rig.host.runs, 0);
        TcpSocket early;
        EXPECT_NE(early.connect("127.0.0.1", rig.server.port(), 500), NetError::None);
        clock.advance(std::chrono::milliseconds(1999));
        EXPECT_NE(early.connect("127.0.0.1", rig.server.port(), 500), NetError::None);
        clock.advance(std::chrono::milliseconds(1));
        for (int i = 0; i < 100 && !rig.server.listening(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(rig.server.listening());
    }
    EXPECT_EQ(rig.ui.messages().size(), 2u);

    // Back: a proven module is accepted.
    EXPECT_EQ(rig.admit(id, 0ms), "OK");
    EXPECT_TRUE(rig.sawMessage("IDS_745"));
}

// A module of another ID that knows the handshake constant is refused before the challenge:
// no session, so no password is ever sent to it. The module expected is then accepted.
TEST(DirectServer, OnlyTheModuleExpectedIsAccepted) {
    VirtualClock clock;
    ServerRig rig(clock);
    rig.server.expectModule("NRM0001A2B3C4D5E");
    TcpSocket impostor;
    const HandshakeId other = handshakeIdFrom("NRM0009F0F0F0F0F");
    EXPECT_FALSE(rig.open(impostor, other)) << "the impostor got a challenge";
    ASSERT_TRUE(rig.sawMessage("IDS_746"));
    EXPECT_FALSE(rig.flags.remoteSession);
    EXPECT_EQ(rig.host.runs, 0);

    // The listener is back at once on this clock.
    EXPECT_EQ(rig.admit(handshakeIdFrom("NRM0001A2B3C4D5E"), 1000ms), "OK");
    EXPECT_TRUE(rig.sawMessage("IDS_745"));
}

// A peer that drips its handshake a byte at a time is dropped when the handshake's time is
// up, and a module that dials meanwhile gets through.
TEST(DirectServer, ADrippingPeerIsDroppedAndTheModuleGetsThrough) {
    VirtualClock clock;
    ServerRig rig(clock, {.tcpByteGap = 1000ms, .handshake = 300ms});
    TcpSocket dripper;
    ASSERT_EQ(dripper.connect("127.0.0.1", rig.server.port(), 1000), NetError::None);
    std::atomic<bool> dropped{false};
    std::jthread drip([&] {
        // One byte every 100 ms, never a whole identity of 16, until the server hangs up.
        for (int i = 0; i < 15 && !dropped; ++i) {
            const std::uint8_t byte = 'N';
            if (!dripper.write(std::span(&byte, 1))) {
                dropped = true;
            }
            if (dripper.waitForHangUp(100)) {
                dropped = true;
            }
        }
    });
    const auto ok = rig.admit(handshakeIdFrom("NRM0001A2B3C4D5E"), 5000ms);
    drip.join();
    EXPECT_TRUE(dropped) << "the dripping peer is still served";
    EXPECT_EQ(ok, "OK");
    EXPECT_TRUE(rig.sawMessage("IDS_745"));
}

}  // namespace
}  // namespace nerim
