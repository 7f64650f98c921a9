// The engine against nerim-emu bridge and nerim-emu module on loopback: pairing through the
// relay, the direct connection, an unreachable or dripping relay, and a connection cut
// mid-transfer.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "link/commands.h"
#include "link/headless_link_ui.h"
#include "link/module_session.h"
#include "remote/remote_access.h"
#include "remote_fakes.h"
#include "stand_in_process.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 30s;
constexpr const char* kId = "NRM0001A2B3C4D5E";
constexpr const char* kKey = "a1b2c3d4e5f60718";
constexpr std::array<std::uint8_t, 8> kIv = {0x4F, 0x72, 0x76, 0x31, 0x9C, 0x27, 0xE5, 0x0B};

// The engine side of a remote session with a headless front end on a virtual clock.
class Engine {
public:
    explicit Engine(RemoteConfig config)
        : ui(store, image, data), access({state, queue, ui, host, clock, nullptr}, config, kIv) {
        session.setUi(ui);
        session.setRemoteLink(&access.link());
        host.onRun = [this] { session.start(Transport::Remote); };
        host.onStop = [this] { session.stop(); };
        host.identified = true;
    }
    ~Engine() {
        access.server().stop();
        session.stop();
    }
    bool taskEnded(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (state.taskRunning && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        return !state.taskRunning;
    }
    std::size_t count(const std::string& prefix) {
        std::size_t n = 0;
        for (const auto& m : ui.messages()) {
            n += m.rfind(prefix, 0) == 0;
        }
        return n;
    }

    VirtualClock clock;
    ModuleSession session{clock};
    LinkState& state = session.state();
    CommandQueue& queue = session.queue();
    SettingsImage& image = session.image();
    SettingsStore& store = session.store();
    LinkData& data = session.data();
    HeadlessLinkUi ui;
    test::RecordingHost host;
    RemoteAccess access;
};

RemoteConfig loopback(int operatorPort, int registryPort) {
    RemoteConfig c = builtInRemoteConfig();
    c.bridgeHost = "127.0.0.1";
    c.operatorPort = operatorPort;
    c.registryPort = registryPort;
    return c;
}

TEST(RemoteSession, PairsThroughTheRelayAndReadsTheSettings) {
    test::StandInProcess bridge({"bridge", "--port-base", "0", "--register", kId});
    const test::BridgePorts ports = test::bridgePorts(bridge, 5s);
    ASSERT_GT(ports.modulePort, 0);
    test::StandInProcess module({"module", "--bridge",
                                 "127.0.0.1:" + std::to_string(ports.modulePort), "--id", kId,
                                 "--key", kKey});
    ASSERT_TRUE(bridge.waitFor("module " + std::string(kId) + ": OK", kWait));

    Engine e(loopback(ports.operatorPort, ports.registryPort));
    e.ui.setRequestText(RequestField::CommunicationPassword, "123456");
    e.access.remoteConnectCommand(kId, "1234", kKey);
    EXPECT_FALSE(e.host.usbEnabled);
    ASSERT_TRUE(e.ui.waitForMessage("IDS_104", kWait));
    EXPECT_GE(e.clock.nowMs(), 19'000);  // the SMS wait ran on the virtual clock
    ASSERT_TRUE(e.ui.waitForIdentified(kWait));
    EXPECT_TRUE(e.access.flags().viaBridge);
    EXPECT_FALSE(e.access.flags().operatorRunning);
    EXPECT_EQ(std::string(e.data.identity.moduleId.data(), 16), kId);
    ASSERT_TRUE(e.ui.waitForStatus(kWait));

    const std::size_t mark = e.ui.messageCount();
    e.queue.enqueue(code(Command::ReadSettings));
    ASSERT_TRUE(e.ui.waitForMessage("IDS_133", kWait, mark));
    // The emulated module's first user is "Jan" at the start of the section area.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e.image.bytes()[294]), 3), "Jan");

    // The button again closes the session.
    e.access.remoteConnectCommand(kId, "1234", kKey);
    EXPECT_TRUE(e.taskEnded(kWait));
    EXPECT_FALSE(e.access.flags().remoteSession);
    EXPECT_FALSE(IsBridgeConnected(e.access.client()));
    EXPECT_TRUE(bridge.waitFor("uncoupled", kWait));
}

TEST(RemoteSession, AWrongTransmissionKeyFailsTheIdentification) {
    test::StandInProcess bridge({"bridge", "--port-base", "0", "--register", kId});
    const test::BridgePorts ports = test::bridgePorts(bridge, 5s);
    test::StandInProcess module({"module", "--bridge",
                                 "127.0.0.1:" + std::to_string(ports.modulePort), "--id", kId,
                                 "--key", kKey});
    ASSERT_TRUE(bridge.waitFor("module " + std::string(kId) + ": OK", kWait));
    Engine e(loopback(ports.operatorPort, ports.registryPort));
    e.access.setTimeouts({.tcpConnect = 2000ms, .tcpByteGap = 400ms});
    e.access.remoteConnectCommand(kId, "1234", "0000000000000000");
    ASSERT_TRUE(e.ui.waitForMessage("IDS_104", kWait));
    ASSERT_TRUE(e.ui.waitForMessage("IDS_568", 60s));
    EXPECT_FALSE(e.ui.identifiedNow());
    EXPECT_EQ(e.count("IDS_569"), 8u);
}

TEST(RemoteSession, ConnectsDirectlyAndReadsTheEvents) {
    Engine e(loopback(1, 1));
    ASSERT_TRUE(e.access.server().start("127.0.0.1", 0));
    test::StandInProcess module({"module", "--tcp",
                                 "127.0.0.1:" + std::to_string(e.access.server().port()), "--id",
                                 kId, "--events", "30"});
    ASSERT_TRUE(e.ui.waitForMessage("IDS_745", kWait));
    ASSERT_TRUE(e.ui.waitForIdentified(kWait));
    EXPECT_TRUE(e.access.flags().viaServer);
    ASSERT_TRUE(e.ui.waitForStatus(kWait));
    const std::size_t mark = e.ui.messageCount();
    e.queue.enqueue(code(Command::ReadEvents), 1);
    ASSERT_TRUE(e.ui.waitForMessage("IDS_563", kWait, mark));
    EXPECT_EQ(e.data.eventCount, 30);
}

TEST(RemoteSession, AConnectionCutMidTransferEndsTheSessionLikeALostLink) {
    // A module ID of its own, expected by the server: emulators of other tests, all under the
    // default ID, dial ports until their listener comes, and this server may get such a port.
    constexpr const char* kOwnId = "NRM0777CUTTEST01";
    Engine e(loopback(1, 1));
    e.access.setTimeouts({.tcpByteGap = 500ms});
    ASSERT_TRUE(e.access.server().start("127.0.0.1", 0));
    e.access.server().expectModule(kOwnId);
    test::StandInProcess module({"module", "--tcp",
                                 "127.0.0.1:" + std::to_string(e.access.server().port()), "--id",
                                 kOwnId, "--events", "200", "--fault", "drop:2"});
    ASSERT_TRUE(e.ui.waitForIdentified(kWait));
    ASSERT_TRUE(e.ui.waitForStatus(kWait));
    const std::size_t mark = e.ui.messageCount();
    e.queue.enqueue(code(Command::ReadEvents), 1);
    ASSERT_TRUE(e.ui.waitForMessage("IDS_561", kWait, mark));  // the reading failed
    // The task ends on the lost link by itself; the server stops it only when it sees the
    // hang-up first, so which of the two ends it is left open.
    EXPECT_TRUE(e.taskEnded(kWait));
    // The module comes back, as a USB module does after being plugged in again. The server
    // serves no connection while a session stands, so the new one proves the cut session was
    // ended; its flag is set again at once, and so cannot be watched falling.
    EXPECT_TRUE(e.ui.waitForMessage("IDS_745", kWait, mark));
}

TEST(RemoteSession, AnUnreachableRelayEndsAfterFortyRefusedAttempts) {
    TcpListener closed;
    ASSERT_TRUE(closed.listen("127.0.0.1", 0));
    const int port = closed.port();
    closed.close();
    Engine e(loopback(port, port + 2));
    e.access.remoteConnectCommand(kId, "1234", kKey);
    ASSERT_TRUE(e.ui.waitForMessage("IDS_525", kWait));
    EXPECT_EQ(e.count("IDS_105 serwer odrzucił połączenie (CONNECTION_REFUSE) próba"), 40u);
    EXPECT_EQ(e.count("IDS_524"), 1u);
    // The last message stays and says in words why the pairing gave up.
    EXPECT_EQ(e.ui.messages().back(),
              "IDS_525 : Moduł nie połączył się w wymaganym czasie, spróbuj ponownie. Odpowiedź "
              "serwera: serwer odrzucił połączenie (CONNECTION_REFUSE)");
    EXPECT_GE(e.clock.nowMs(), 19'000 + 40 * 2000 + 2000);
    // The pairing thread clears its flag as the last thing it does, after its message.
    for (int i = 0; i < 100 && e.access.flags().operatorRunning; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(e.access.flags().remoteSession);
    EXPECT_FALSE(e.access.flags().operatorRunning);
    EXPECT_TRUE(e.host.usbEnabled);
    EXPECT_TRUE(e.host.idleButton);
}

TEST(RemoteSession, ARelayThatNeverAcceptsGivesConnectionTimeouts) {
    // A listener whose queue is full: further connects are never completed.
    TcpListener full;
    ASSERT_TRUE(full.listen("127.0.0.1", 0, 0));
    std::vector<std::unique_ptr<TcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<TcpSocket>());
        fillers.back()->connect("127.0.0.1", full.port(), 100);
    }
    Engine e(loopback(full.port(), 1));
    e.access.setTimeouts({.tcpConnect = 50ms, .tcpByteGap = 50ms});
    e.access.remoteConnectCommand(kId, "1234", kKey);
    ASSERT_TRUE(e.ui.waitForMessage("IDS_525", kWait));
    EXPECT_EQ(
        e.count("IDS_105 serwer nie odpowiedział w czasie na połączenie (CONNECTION_TIMEOUT)"),
        40u);
}

// The program ends while the relay drips its status line slower than a line but faster
// than the gap allowed between bytes: the pairing is stopped inside its read, and the
// remote-access objects go at once instead of after the drip's thousands of bytes.
TEST(RemoteSession, EndingDuringADrippingHandshakeStopsThePairingInsideTheRead) {
    test::DrippingRelay relay(16 + 3 + 16, 100ms);
    auto e = std::make_unique<Engine>(loopback(relay.port(), relay.port() + 1));
    e->access.remoteConnectCommand(kId, "1234", kKey);
    for (int i = 0; i < 250 && !relay.proofReceived; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(relay.proofReceived);
    std::this_thread::sleep_for(300ms);  // well inside the status line
    const auto start = std::chrono::steady_clock::now();
    e.reset();
    // The handshake's own bound is 15 s: ending well before it is the stop's doing.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
}

TEST(RemoteSession, TerminatingThePairingSkipsTheGiveUpMessage) {
    test::GatedClock gated;
    LinkState state;
    CommandQueue queue;
    SettingsImage image;
    SettingsStore store;
    LinkData data;
    HeadlessLinkUi ui(store, image, data);
    test::RecordingHost host;
    RemoteAccess access({state, queue, ui, host, gated, nullptr}, loopback(1, 1), kIv);
    access.remoteConnectCommand("short", "1234", kKey);
    EXPECT_TRUE(ui.waitForMessage("IDS_749", 1s));
    EXPECT_FALSE(access.flags().operatorRunning);

    access.remoteConnectCommand(kId, "1234", kKey);
    ASSERT_TRUE(gated.waitForSleeper(5s));  // in the SMS wait
    access.remoteConnectCommand(kId, "1234", kKey);
    gated.advance(1s);
    ASSERT_TRUE(ui.waitForMessage("IDS_525", 5s));
    const auto shown = ui.messages();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const std::string& m) {
                                return m.rfind("IDS_524", 0) == 0 || m.rfind("IDS_105", 0) == 0;
                            }),
              0);
    EXPECT_FALSE(access.flags().operatorRunning);
}

}  // namespace
}  // namespace nerim
