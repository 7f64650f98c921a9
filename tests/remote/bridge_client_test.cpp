// The relay client against a scripted service on loopback: the bytes of each handshake, the
// status lines, the network failures and the registry request frame.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <thread>

#include "common/vmpc.h"
#include "remote/bridge_client.h"
#include "remote_fakes.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;

// All eight bytes differ, so a wrong byte order in the handshake changes the answer.
constexpr std::uint64_t kProof = 0x0123456789ABCDEFULL;

std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// The answer as the service computes it, written out from the protocol's formula.
std::vector<std::uint8_t> expectedAnswer(std::string_view idText,
                                         const std::array<std::uint8_t, 8>& challenge) {
    // The text is padded with zeros to 16 bytes. It must not be longer, because the copy does not
    // check the length.
    std::array<std::uint8_t, 16> id{};
    std::copy(idText.begin(), idText.end(), id.begin());
    std::array<std::uint8_t, 8> iv{};
    for (int i = 0; i < 8; ++i) {
        // Lowest byte first: the vector starts EF CD AB and ends with 01.
        iv[i] = static_cast<std::uint8_t>(kProof >> (8 * i));
    }
    // The id is encrypted with itself as the key, and the result is the key of the second round.
    auto t1 = id;
    vmpcCrypt(t1, id, iv);
    auto answer = id;
    // The first pass makes the answer equal to t1, and the second encrypts that under t1 with the
    // challenge as the vector. The two passes have to stay in this order.
    vmpcCrypt(answer, id, iv);
    vmpcCrypt(answer, t1, challenge);
    return {answer.begin(), answer.end()};
}

// One connection: takes `before` bytes, sends the challenge, takes 16 more, sends `reply`,
// then keeps whatever else arrives until the client is quiet for 300 ms.
class ScriptedService {
public:
    // Port 0 lets the system choose a free port. Listening starts before the thread does, so
    // port() is valid and a client can connect as soon as the constructor returns.
    ScriptedService(std::size_t before, std::array<std::uint8_t, 8> challenge, std::string reply,
                    std::string afterReply = {})
        : challenge_(challenge) {
        EXPECT_TRUE(listener_.listen("127.0.0.1", 0));
        // The parameters are captured by copy because the thread outlives the constructor. Members
        // are reached through this, and the destructor joins before they are destroyed.
        thread_ = std::thread([=, this] {
            TcpSocket s(listener_.accept(3000));
            std::vector<std::uint8_t> head(before), answer(16);
            // A client that sends too little ends the script here, and received() is then empty.
            if (!s.readExact(head, 3000)) {
                return;
            }
            received_ = head;
            if (challenge_sent_ = s.write(challenge_); !challenge_sent_) {
                return;
            }
            if (!s.readExact(answer, 3000)) {
                return;
            }
            received_.insert(received_.end(), answer.begin(), answer.end());
            s.write(reply);
            // A negative result means that no byte came in time or the connection ended. Zero is a
            // valid byte and has to be kept, as the request frame contains some.
            for (int b; (b = s.readByte(300)) >= 0;) {
                after_.push_back(static_cast<std::uint8_t>(b));
            }
            // Sent only after the client has been quiet for 300 ms, so a whole request has been
            // taken before its reply goes out.
            s.write(afterReply);
            s.waitForHangUp(500);
        });
    }
    // Destroying a joinable thread ends the program, so the join is needed even when a test stops
    // early.
    ~ScriptedService() { thread_.join(); }
    int port() const { return listener_.port(); }
    // Joins the service; what the client sent before and after the status line.
    std::vector<std::uint8_t> received() {
        thread_.join();
        // An empty thread takes the joined one's place, because the destructor joins again and
        // joining a finished handle would throw.
        thread_ = std::thread([] {});
        return received_;
    }
    // Call received() first: its join is what makes the thread's bytes complete and free of races.
    const std::vector<std::uint8_t>& after() const { return after_; }

private:
    TcpListener listener_;
    std::array<std::uint8_t, 8> challenge_;
    bool challenge_sent_ = false;
    std::vector<std::uint8_t> received_, after_;
    std::thread thread_;
};

// The tests put the scripted service's port in one role and a filler number in the other, so a
// client that picks the wrong role does not reach the service.
RemoteConfig configFor(int operatorPort, int registryPort) {
    RemoteConfig c;
    c.bridgeHost = "127.0.0.1";
    c.operatorPort = operatorPort;
    c.registryPort = registryPort;
    c.proofConstant = kProof;
    return c;
}

TEST(BridgeClient, OperatorHandshakeSendsTagVersionIdAndAnswer) {
    const std::array<std::uint8_t, 8> challenge = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto [model, tag] : {std::pair{DeviceModel::Nerim, "0000000000000006"},
                              std::pair{DeviceModel::Quadrim, "0000000000000008"}}) {
        // The service has to know how much comes before the challenge: a 16-character tag, the 3
        // characters "1.1" and the 16-byte id, 35 in all. Later tests write the sum directly.
        ScriptedService service(16 + 3 + 16, challenge, "OK\r\n");
        VirtualClock clock;
        BridgeClient client(configFor(service.port(), 1), clock);
        client.setModel(model);
        EXPECT_EQ(
            ConnectBridge(client, "127.0.0.1", service.port(), handshakeIdFrom("NRM0001A2B3C4D5E")),
            BridgeStatus::Ok);
        // The tag depends on the model set in the client, while the version and the id are the
        // same for both.
        std::vector<std::uint8_t> want = bytes(std::string(tag) + "1.1NRM0001A2B3C4D5E");
        const auto answer = expectedAnswer("NRM0001A2B3C4D5E", challenge);
        want.insert(want.end(), answer.begin(), answer.end());
        EXPECT_EQ(service.received(), want);
        ASSERT_TRUE(client.boundServer());
        EXPECT_EQ(client.boundServer()->port, service.port());
        EXPECT_TRUE(IsBridgeConnected(client));
        // Bound and connected: nothing is sent again.
        EXPECT_EQ(ConnectBridge(client, "127.0.0.1", service.port(), handshakeIdFrom("X")),
                  BridgeStatus::AlreadyConnected);
        DisconnectBridge(client);
        // Disconnecting also drops the binding, which is what allows a new handshake afterwards.
        EXPECT_FALSE(client.boundServer());
    }
}

TEST(BridgeClient, RegistryHandshakeSendsOnlyIdAndAnswerAndZeroChallengeIsAnIv) {
    const std::array<std::uint8_t, 8> zero{};
    // Only 16 bytes come before the challenge here. Had the client sent a tag or version as well,
    // the bytes would shift and the comparison below would fail.
    ScriptedService service(16, zero, "OK\n");
    VirtualClock clock;
    BridgeClient client(configFor(1, service.port()), clock);
    EXPECT_EQ(
        ConnectBridge(client, "127.0.0.1", service.port(), handshakeIdFrom(kRegistryIdentity)),
        BridgeStatus::Ok);
    std::vector<std::uint8_t> want = bytes("0000000000000000");
    // An all-zero challenge goes through the same formula as any other and does not mean that the
    // challenge is absent.
    const auto answer = expectedAnswer("0000000000000000", zero);
    want.insert(want.end(), answer.begin(), answer.end());
    EXPECT_EQ(service.received(), want);
}

TEST(BridgeClient, StatusLinesMapToTheirCodes) {
    // The text must match exactly after the line end is removed: lower case or a trailing blank
    // makes it an unknown status. OTHER_OPERATOR_BINDED also gives OtherProblem, although a status
    // of that name exists.
    const std::pair<const char*, BridgeStatus> cases[] = {
        {"OK\r\n", BridgeStatus::Ok},
        {"OK\n", BridgeStatus::Ok},
        {"LIMIT\r\n", BridgeStatus::Limit},
        {"DEVICE_NOT_FOUND\r\n", BridgeStatus::DeviceNotFound},
        {"ALREADY_REGISTERED\r\n", BridgeStatus::AlreadyRegistered},
        {"NOT_REGISTERED\r\n", BridgeStatus::NotRegistered},
        {"NOT_BINDED\r\n", BridgeStatus::NotBinded},
        {"OTHER_OPERATOR_BINDED\r\n", BridgeStatus::OtherProblem},
        {"ok\r\n", BridgeStatus::OtherProblem},
        {"OK \r\n", BridgeStatus::OtherProblem},
        {"\r\n", BridgeStatus::OtherProblem},
    };
    for (auto [line, status] : cases) {
        ScriptedService service(35, {}, line);
        VirtualClock clock;
        BridgeClient client(configFor(service.port(), 1), clock);
        EXPECT_EQ(ConnectBridge(client, "127.0.0.1", service.port(), handshakeIdFrom("A")), status)
            << line;
        // Only OK binds the client. After any other status it must not appear to have a server.
        EXPECT_EQ(client.boundServer().has_value(), status == BridgeStatus::Ok) << line;
        // Hanging up first lets the service's waits end early, so that received() does not sit
        // through them for each case.
        DisconnectBridge(client);
        service.received();
    }
}

TEST(BridgeClient, StatusNamesCoverEveryCode) {
    // The position in this list is the numeric code, so the order matters as much as the names.
    const char* names[] = {"OK",
                           "ALREADY_CONNECTED",
                           "OTHER_PROBLEM",
                           "CONNECTION_REFUSE",
                           "LIMIT",
                           "DEVICE_NOT_FOUND",
                           "ALREADY_REGISTERED",
                           "NOT_REGISTERED",
                           "OTHER_OPERATOR_BINDED",
                           "NOT_BINDED",
                           "CONNECTION_TIMEOUT",
                           "READ_TIMEOUT"};
    for (int code = 0; code < 12; ++code) {
        EXPECT_EQ(StatusName(code), names[code]);
    }
    // Codes just outside the range on either side give an empty name and do not read past the
    // table.
    EXPECT_EQ(StatusName(12), "");
    EXPECT_EQ(StatusName(-1), "");
}

// The user reads every status in words of the UI language, its name after them for support.
TEST(BridgeClient, EveryStatusHasWordsInEveryLanguage) {
    // The language is a shared setting, so it is put back at the end for the tests that follow.
    const Language before = uiLanguage();
    for (int lang = 1; lang <= kLanguageCount; ++lang) {
        setUiLanguage(*languageFromNumber(lang));
        for (int code = 0; code < 12; ++code) {
            const auto status = static_cast<BridgeStatus>(code);
            const std::string name(StatusName(status));
            const std::string shown = StatusInWords(status);
            EXPECT_TRUE(shown.ends_with(" (" + name + ")")) << lang << ": " << shown;
            // The blank and the two brackets take 3 characters, so a size above the name's plus 6
            // leaves at least 4 for the words. A bare name in brackets would fail.
            EXPECT_GT(shown.size(), name.size() + 6) << lang << ": " << shown;
        }
    }
    setUiLanguage(Language::English);
    EXPECT_EQ(StatusInWords(BridgeStatus::DeviceNotFound),
              "the module is not connected to the server (DEVICE_NOT_FOUND)");
    // A code without a name is shown as its number.
    EXPECT_EQ(StatusInWords(static_cast<BridgeStatus>(40)), "40");
    setUiLanguage(before);
}

TEST(BridgeClient, NetworkFailuresBecomeRefuseOrTimeouts) {
    VirtualClock clock;
    // A closed port.
    TcpListener closed;
    // Listening and closing again yields a port that was free a moment ago, so connecting to it is
    // refused.
    ASSERT_TRUE(closed.listen("127.0.0.1", 0));
    const int port = closed.port();
    closed.close();
    BridgeClient client(configFor(port, 1), clock);
    EXPECT_EQ(ConnectBridge(client, "127.0.0.1", port, handshakeIdFrom("A")),
              BridgeStatus::ConnectionRefuse);

    // Accepted, but no challenge ever comes.
    TcpListener silent;
    // Nobody calls accept. The system completes the connection from the listener's queue, so the
    // client connects and then waits for the challenge.
    ASSERT_TRUE(silent.listen("127.0.0.1", 0));
    client.setTimeouts({.tcpConnect = 1000ms, .tcpByteGap = 150ms});
    EXPECT_EQ(ConnectBridge(client, "127.0.0.1", silent.port(), handshakeIdFrom("A")),
              BridgeStatus::ReadTimeout);

    // A challenge, then silence instead of the status line.
    ScriptedService mute(35, {}, "");
    EXPECT_EQ(ConnectBridge(client, "127.0.0.1", mute.port(), handshakeIdFrom("A")),
              BridgeStatus::ReadTimeout);
    DisconnectBridge(client);
    mute.received();
}

TEST(BridgeClient, RegistryRequestFrameAndReply) {
    // The registry session is a handshake followed by a request: "OK" answers the first and the
    // last text answers the second.
    ScriptedService service(16, {9, 9, 9, 9, 9, 9, 9, 9}, "OK\r\n", "ALREADY_REGISTERED\r\n");
    VirtualClock clock;
    BridgeClient client(configFor(1, service.port()), clock);
    client.setModel(DeviceModel::Quadrim);
    const auto before = clock.nowMs();
    EXPECT_EQ(BridgeRequest(client, "ADD_DEVICE", "QDR0000000260305"), "ALREADY_REGISTERED");
    // The client has to let at least 500 ms pass during the request, counted on the virtual clock
    // that it was given.
    EXPECT_GE(clock.nowMs() - before, 500);
    service.received();
    // The frame is the command, CR LF, the 16 characters of the id with no terminator, and then
    // four bytes.
    std::vector<std::uint8_t> want = bytes("ADD_DEVICE\r\nQDR0000000260305");
    want.insert(want.end(), {0, 0, 0, 6});
    EXPECT_EQ(service.after(), want);
    EXPECT_FALSE(client.boundServer());  // disconnected after the request
}

TEST(BridgeClient, RegistryRequestFailuresGiveStatusNameOrError) {
    VirtualClock clock;
    TcpListener closed;
    ASSERT_TRUE(closed.listen("127.0.0.1", 0));
    const int port = closed.port();
    closed.close();
    BridgeClient client(configFor(1, port), clock);
    // When the handshake fails, the caller gets the status name as text in place of a reply.
    EXPECT_EQ(BridgeRequest(client, "CHECK_DEVICE", "X"), "CONNECTION_REFUSE");

    // Accepted with "OK", but no reply line follows the request.
    ScriptedService noReply(16, {}, "OK\r\n");
    client.setConfig(configFor(1, noReply.port()));
    // The gap is kept below the service's 300 ms of quiet, so the missing reply is seen as a
    // time-out.
    client.setTimeouts({.tcpConnect = 1000ms, .tcpByteGap = 200ms});
    // Once the handshake has succeeded, a missing reply is "ERROR" and not a status name.
    EXPECT_EQ(BridgeRequest(client, "CHECK_DEVICE", "X"), "ERROR");
    noReply.received();
}

TEST(BridgeClient, RegistryRequestWhileBoundLeavesTheSessionAlone) {
    ScriptedService session(35, {}, "OK\r\n");
    VirtualClock clock;
    BridgeClient client(configFor(session.port(), 2), clock);
    ASSERT_EQ(ConnectBridge(client, "127.0.0.1", session.port(), handshakeIdFrom("A")),
              BridgeStatus::Ok);
    // The request is turned down by the client itself, since opening a second connection would
    // cost the operator session that is in use.
    EXPECT_EQ(BridgeRequest(client, "CHECK_DEVICE", "A"), "ALREADY_CONNECTED");
    EXPECT_TRUE(IsBridgeConnected(client));
    DisconnectBridge(client);
    session.received();
}

// A service that sends its status line a byte at a time, never too slowly for the gap
// between bytes and never ending it, holds the handshake only for its whole time; a stop
// request ends it at once.
TEST(BridgeClient, ADrippingStatusLineEndsAtTheHandshakeBoundOrAStop) {
    struct Case {
        const char* name;
        LinkTimeouts timeouts;
        // Empty when the case makes no stop request and has to end by its own time limit.
        std::optional<std::chrono::milliseconds> stopAfter;
        BridgeStatus status;
        std::chrono::milliseconds atLeast, atMost;
    };
    const Case cases[] = {
        {"whole handshake bound",
         {.tcpByteGap = 1000ms, .handshake = 1500ms},
         std::nullopt,
         BridgeStatus::ReadTimeout,
         1400ms,  // polls wait in whole milliseconds: the end may come a fraction early
         8000ms},
        // The default handshake bound is 15 s: ending well before it is the stop's doing.
        {"stop request", {}, 300ms, BridgeStatus::ConnectionRefuse, 300ms, 8000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DrippingRelay relay(35, 100ms);
        // These cases measure real time against a relay that really waits, so the client gets the
        // steady clock and not a virtual one.
        BridgeClient client(configFor(relay.port(), relay.port() + 1), steadyClock());
        client.setTimeouts(c.timeouts);
        // Declared before the thread that uses it: locals are destroyed in reverse, so the thread
        // is joined while the stop source still exists.
        std::stop_source stop;
        std::jthread stopper;
        if (c.stopAfter) {
            stopper = std::jthread([&] {
                std::this_thread::sleep_for(*c.stopAfter);
                stop.request_stop();
            });
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ConnectBridge(client, "127.0.0.1", relay.port(),
                                handshakeIdFrom("NRM0001A2B3C4D5E"), stop.get_token()),
                  c.status);
        const auto took = std::chrono::steady_clock::now() - start;
        // The client had already sent its answer, so it was the wait for the status line that
        // ended and not an earlier step.
        EXPECT_TRUE(relay.proofReceived);
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.atMost);
    }
}

TEST(BridgeClient, StatusLineReaderBoundsLinesAndEndsAtLf) {
    const auto read = [](std::string_view input, std::size_t max) {
        std::size_t at = 0;
        // The mask keeps bytes from 0x80 up from becoming negative, so -1 can only mean the end of
        // the input.
        return readTextLine([&] { return at < input.size() ? input[at++] & 0xFF : -1; }, max);
    };
    EXPECT_EQ(read("OK\r\nrest", 256), "OK");
    EXPECT_EQ(read("\n", 256), "");
    // Only the one CR directly before the LF belongs to the line end, and an earlier one is
    // content.
    EXPECT_EQ(read("A\r\r\n", 256), "A\r");
    // A line that is too long is cut to the limit and still counts as a line once its LF arrives.
    EXPECT_EQ(read("ABCDEFGH\n", 4), "ABCD");
    EXPECT_EQ(read("no end", 256), std::nullopt);
    // Reaching the limit does not complete a line: without an LF there is no result, however much
    // was read.
    EXPECT_EQ(read(std::string(10000, 'x'), 16), std::nullopt);
}

}  // namespace
}  // namespace nerim
