/*
 * Connects to a TCP address as a module, proves itself in a handshake and then feeds the requests
 * it receives to a ModuleState. Two message layers share that path: DirectBlocks keeps the block
 * protocol and RelayFrames packs each message into a scrambled frame with a checksum. Both sit on
 * one TcpLine, through a dripping wrapper if asked, and both use RemoteReadRule to leave out the
 * result word of a settings read. When a connection ends, the outer loop makes a new one while the
 * module state stays.
 */
#include "module_remote.h"

#include <cstring>
#include <iostream>
#include <thread>

#include "bridge_net.h"
#include "common/crc16.h"
#include "common/vmpc.h"

namespace nerim::emu {
namespace {

using std::chrono::milliseconds;

constexpr auto kConnectTimeout = milliseconds(2000);
constexpr auto kHandshakeTimeout = milliseconds(4000);
constexpr auto kReconnectPause = milliseconds(500);
constexpr auto kAskWait = milliseconds(1000);
constexpr auto kByteWait = milliseconds(2000);
// Each round asks once and waits up to a second for a frame to start, so a silent peer is given up
// after about ten seconds.
constexpr int kDataRounds = 10;
constexpr int kSendRounds = 10;
constexpr std::size_t kMinRequest = 64;  // the module receives into a fixed buffer

// Lets the block and frame layers, which know only ByteLine, work on a socket. conn() is for what
// a ByteLine lacks: connecting, shutting down and the handshake.
class TcpLine final : public ByteLine {
public:
    Conn& conn() { return conn_; }
    std::optional<std::uint8_t> readByte(milliseconds timeout) override {
        return conn_.readByte(timeout);
    }
    void write(std::span<const std::uint8_t> bytes) override { conn_.write(bytes); }
    void dropInput() override { conn_.dropInput(); }
    bool up() const override { return conn_.open(); }

private:
    Conn conn_;
};

// Over a remote link the program takes the settings image at once: no result word first.
struct RemoteReadRule {
    int lastCode = -1;
    // Must see each request before it is handled, because skips() judges by the latest code. An
    // empty request resets it to -1, which matches no command.
    void request(const std::vector<std::uint8_t>& r) { lastCode = r.empty() ? -1 : r[0]; }
    // Whether this result word is left out; a refusal (2) sends nothing at all.
    bool skips(std::int32_t value, bool& result) const {
        if (lastCode != 3) {
            return false;
        }
        result = value == 1;
        return true;
    }
};

// The block protocol on a connection that can end.
class DirectBlocks final : public ModuleBlocks {
public:
    // `out` is the connection itself, or a dripping view of it.
    DirectBlocks(ByteLine& out, TcpLine& tcp, Faults faults)
        : ModuleBlocks(out, faults), tcp_(tcp) {}
    std::optional<std::vector<std::uint8_t>> receiveRequest() override {
        // Waits in steps of 200 ms so that a stop, a cut or a closed connection ends the loop. The
        // caller has to take nullopt as nothing to handle and look at the connection again.
        while (!stopRequested() && !dropped() && tcp_.conn().open()) {
            if (auto m = receive(1, milliseconds(200))) {
                rule_.request(*m);
                return m;
            }
        }
        return std::nullopt;
    }
    bool sendResult(std::int32_t value) override {
        bool result = false;
        return rule_.skips(value, result) ? result : ModuleBlocks::sendResult(value);
    }

private:
    TcpLine& tcp_;
    RemoteReadRule rule_;
};

// The module's side of the relay frames.
class RelayFrames final : public ModuleBlocks {
public:
    RelayFrames(ByteLine& out, TcpLine& tcp, Faults faults, const RemoteModuleOptions& options)
        : ModuleBlocks(out, faults), tcp_(tcp), iv_(options.fixedIv) {
        // At most 16 bytes are copied: a longer key is cut, and a shorter one leaves the rest of
        // key_ at zero.
        std::memcpy(key_.data(), options.key.data(), std::min(options.key.size(), key_.size()));
    }

    std::optional<std::vector<std::uint8_t>> receiveRequest() override {
        while (!stopRequested() && tcp_.conn().open()) {
            if (auto m = receiveFrame()) {
                // Handlers read fixed positions such as r[3] and r[4], and the zero fill makes
                // them exist for a short frame. Size tests in the handlers therefore hold for
                // every request that comes this way, and an empty frame turns into command 0,
                // which handle() leaves unanswered.
                m->resize(std::max(m->size(), kMinRequest), 0);
                rule_.request(*m);
                return m;
            }
        }
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> receiveData() override {
        // A frame that is late or fails its checksum costs one round, and the next receiveFrame()
        // asks for it again.
        for (int i = 0; i < kDataRounds && tcp_.conn().open(); ++i) {
            if (auto m = receiveFrame()) {
                return m;
            }
        }
        return std::nullopt;
    }
    // Waits until the program asks with a C, then writes S, the length, the scrambled data and the
    // checksum, both numbers low byte first. A message of 300 bytes starts S, 0x2C, 0x01 and makes
    // a frame of 305 bytes. The length has 16 bits, which the longest message of the handlers, the
    // settings image of 12300 bytes, fits. False means the message did not go out whole, and the
    // handlers then stop their transfer.
    bool send(std::span<const std::uint8_t> message) override {
        bool asked = false;
        // At most 640 turns; a turn ends with one byte of input or a second of silence. Bytes
        // other than C are skipped.
        for (int i = 0; i < kSendRounds * 64 && !asked && tcp_.conn().open(); ++i) {
            const auto b = line_.readByte(kAskWait);
            asked = b && *b == 'C';
        }
        if (!asked) {
            return false;
        }
        // The rest of the program's 64 "C"s must not be taken for the next request's.
        std::this_thread::sleep_for(milliseconds(50));
        line_.dropInput();
        if (faults_.flood) {
            floodFrames();
            return false;
        }
        std::vector<std::uint8_t> frame{'S', static_cast<std::uint8_t>(message.size()),
                                        static_cast<std::uint8_t>(message.size() >> 8)};
        std::vector<std::uint8_t> data(message.begin(), message.end());
        vmpcCrypt(data, key_, iv_);
        // Taken over the scrambled bytes, so the scrambling has to come first. receiveFrame()
        // checks in the same order: checksum, then unscrambling.
        const std::uint16_t crc = crc16Xmodem(data);
        frame.insert(frame.end(), data.begin(), data.end());
        frame.push_back(static_cast<std::uint8_t>(crc));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
        // cutDone_ lets this happen once in the life of the object, so the transfer can succeed
        // after the reconnect. The 80-byte status is too short to set it off; the settings image
        // is not.
        if (faults_.dropBlock > 0 && !cutDone_ && data.size() > 256) {
            // Cut the connection in the middle of a long message.
            cutDone_ = true;
            line_.write(std::span<const std::uint8_t>(frame).first(frame.size() / 2));
            tcp_.conn().shutdown();
            return false;
        }
        line_.write(frame);
        return true;
    }
    bool sendResult(std::int32_t value) override {
        if (bool result = false; rule_.skips(value, result)) {
            return result;
        }
        const std::uint8_t word[4] = {
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        return send(word);
    }

private:
    // Frames of the longest length, one after the other, until stop or the connection ends.
    void floodFrames() {
        std::vector<std::uint8_t> frame(0x10005, 0x5A);
        frame[0] = 'S';
        frame[1] = frame[2] = 0xFF;
        while (!stopRequested() && tcp_.conn().open()) {
            line_.write(frame);
        }
    }

    // Asks with 64 C bytes and reads one frame. Any S counts as the start, even one among leftover
    // bytes, so it is the checksum that tells a real frame apart. A time-out or a wrong checksum
    // gives nullopt, and the caller decides whether to ask again.
    std::optional<std::vector<std::uint8_t>> receiveFrame() {
        const std::vector<std::uint8_t> asks(64, 'C');
        line_.write(asks);
        bool started = false;
        // The limit exceeds the longest frame, 65540 bytes with its head and checksum, so the rest
        // of a broken one can be skipped while a stream without any S still ends.
        for (int i = 0; i < 70000 && !started; ++i) {
            const auto b = line_.readByte(kAskWait);
            if (!b) {
                return std::nullopt;
            }
            started = *b == 'S';
        }
        std::uint8_t head[2];
        for (auto& h : head) {
            const auto b = line_.readByte(kByteWait);
            if (!b) {
                return std::nullopt;
            }
            h = *b;
        }
        // The low byte comes first: 0x2C, 0x01 gives 300. Two bytes keep this allocation within
        // 65535.
        std::vector<std::uint8_t> data(static_cast<std::size_t>(head[0] | (head[1] << 8)));
        for (auto& d : data) {
            const auto b = line_.readByte(kByteWait);
            if (!b) {
                return std::nullopt;
            }
            d = *b;
        }
        const auto lo = line_.readByte(kByteWait);
        // Without a low byte there is no second wait for the high one.
        const auto hi = lo ? line_.readByte(kByteWait) : std::nullopt;
        if (!hi || static_cast<std::uint16_t>(*lo | (*hi << 8)) != crc16Xmodem(data)) {
            return std::nullopt;
        }
        vmpcCrypt(data, key_, iv_);
        return data;
    }

    TcpLine& tcp_;
    std::array<std::uint8_t, 16> key_{};
    std::array<std::uint8_t, 8> iv_;
    bool cutDone_ = false;
    RemoteReadRule rule_;
};

// The module names itself, answers the challenge and reads the status line.
bool moduleHandshake(Conn& conn, const ModuleConfig& config, const RemoteModuleOptions& options,
                     std::string& status) {
    const Id16 id = id16(config.moduleId);
    Challenge8 challenge{};
    if (!conn.write(id) || !conn.readExact(challenge, kHandshakeTimeout)) {
        status = "no challenge";
        return false;
    }
    const Id16 answer =
        options.forgeAnswer ? Id16{} : proofAnswer(id, challenge, options.proofConstant);
    if (!conn.write(answer)) {
        status = "connection lost";
        return false;
    }
    const auto line = conn.readLine(kHandshakeTimeout);
    status = line ? *line : "connection closed";
    return line && *line == "OK";
}

}  // namespace

void addRemoteModuleOptions(cli::Command command, RemoteModuleOptions& options) {
    command.option("--tcp", options.tcp, "connect to the program's direct server instead of a pty")
        .typeName("HOST:PORT")
        .expect("HOST:PORT", isHostPort);
    command
        .option("--bridge", options.bridge,
                "wait at the relay stand-in's module port (relay frames)")
        .typeName("HOST:PORT")
        .expect("HOST:PORT", isHostPort);
    command.option("--key", options.key, "the transmission key of the relay frames")
        .typeName("KEY");
    addHex64Option(
        command, "--proof", [&options](std::uint64_t proof) { options.proofConstant = proof; },
        "the shared handshake constant");
    addHex64Option(
        command, "--fixed-iv",
        [&options](std::uint64_t iv) {
            // The highest byte goes first: 0x0102030405060708 puts 0x01 into fixedIv[0] and 0x08
            // into fixedIv[7].
            for (std::size_t k = 0; k < 8; ++k) {
                options.fixedIv[k] = static_cast<std::uint8_t>(iv >> (8 * (7 - k)));
            }
        },
        "the frame IV");
    command.flag("--forge-answer", options.forgeAnswer,
                 "answer the direct handshake with 16 zero bytes");
}

// The relay address wins when both are given. The line, the message layers and the module are made
// once, outside the loop, so events, settings and a cut already done outlast a reconnect.
int runRemoteModule(const ModuleConfig& config, const Faults& faults,
                    const RemoteModuleOptions& options) {
    const bool relay = !options.bridge.empty();
    std::string host;
    int port = 0;
    splitHostPort(relay ? options.bridge : options.tcp, host, port);
    TcpLine line;
    DrippingLine dripping(line, milliseconds(faults.dripMs));
    ByteLine& out = faults.dripMs > 0 ? static_cast<ByteLine&>(dripping) : line;
    DirectBlocks direct(out, line, faults);
    RelayFrames frames(out, line, faults, options);
    ModuleBlocks& messages = relay ? static_cast<ModuleBlocks&>(frames) : direct;
    ModuleConfig withKey = config;
    if (relay) {
        // The settings image then holds the same key that the frames use.
        withKey.transmissionKey = options.key;
    }
    ModuleState module(withKey, messages);
    std::cout << (relay ? "bridge " : "tcp ") << host << ':' << port << std::endl;
    while (!stopRequested()) {
        std::string status;
        if (!line.conn().connect(host, port, kConnectTimeout) ||
            !moduleHandshake(line.conn(), config, options, status)) {
            if (!status.empty()) {
                std::cout << "handshake: " << status << std::endl;
            }
            line.conn().close();
            // Keeps a refused or ended connection from turning into a busy loop.
            std::this_thread::sleep_for(kReconnectPause);
            continue;
        }
        std::cout << "connected " << status << std::endl;
        while (!stopRequested() && line.conn().open()) {
            if (const auto request = messages.receiveRequest()) {
                module.handle(*request);
            }
            if (messages.dropped()) {
                // Cut in the middle of a transfer: the connection is gone.
                line.conn().shutdown();
                // The mark has to go before the next connection: while it is set,
                // DirectBlocks::receiveRequest() returns at once.
                messages.clearDropped();
            }
        }
        std::cout << "disconnected" << std::endl;
        line.conn().close();
        std::this_thread::sleep_for(kReconnectPause);
    }
    return 0;
}

}  // namespace nerim::emu
