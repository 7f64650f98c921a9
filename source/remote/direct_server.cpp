#include "direct_server.h"

#include <sys/random.h>

#include <cerrno>

#include "bridge_handshake.h"
#include "link/commands.h"
#include "link/link_trace.h"

namespace nerim {
namespace {

constexpr int kAcceptSliceMs = 100;
constexpr int kHangUpSliceMs = 100;
constexpr int kRestartPauseMs = 2000;

// An unpredictable challenge, so that an answer once seen cannot be played back.
Challenge freshChallenge(Clock& clock) {
    Challenge c{};
    std::size_t filled = 0;
    for (int tries = 0; filled < c.size() && tries < 16; ++tries) {
        const ssize_t got = ::getrandom(c.data() + filled, c.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled < c.size()) {
        // No random source: the millisecond tick, as modules have always been given.
        const auto tick = static_cast<std::uint32_t>(clock.nowMs());
        c = {};
        for (int i = 0; i < 4; ++i) {
            c[i] = static_cast<std::uint8_t>(tick >> (8 * i));
        }
    }
    return c;
}

}  // namespace

void StopCommTask(RemoteHost& host, CommandQueue& queue, LinkState& state, Clock& clock) {
    if (!state.taskRunning) {
        return;
    }
    if (host.moduleIdentified() && !state.linkLost) {
        queue.clear();
        queue.enqueue(code(Command::ModuleRestart));
        clock.sleepMs(kRestartPauseMs);
    }
    host.stopCommTask();
    host.setModuleButtonsEnabled(false);
    host.setAntennas(false);
}

DirectServer::~DirectServer() {
    stop();
}

bool DirectServer::start(const std::string& host, int port) {
    stop();
    if (!listener_.listen(host, port)) {
        return false;
    }
    host_ = host;
    port_ = listener_.port();  // a free port stays the same when re-armed
    thread_ = std::jthread([this](const std::stop_token& stop) { serve(stop); });
    return true;
}

void DirectServer::expectModule(const std::string& id) {
    std::lock_guard lock(expectedMutex_);
    expectedId_ = id;
}

void DirectServer::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        listener_.close();
        thread_.join();
    }
    listener_.close();
    connection_.close();
}

void DirectServer::serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        if (!listener_.listening()) {
            // Re-arming failed (the port taken meanwhile): try again a little later.
            c_.clock.sleepMs(kAcceptSliceMs);
            listener_.listen(host_, port_);
            continue;
        }
        const int fd = listener_.accept(kAcceptSliceMs);
        if (fd < 0) {
            continue;
        }
        if (c_.flags.remoteSession) {
            TcpSocket ignored(fd);  // a session stands: the new connection is not served
            continue;
        }
        connection_.adopt(fd);
        const bool accepted = handshake(stop);
        ++handshakes_;
        if (!accepted) {
            refuse();
            continue;
        }
        // The task runs on the connection; watch for its end.
        while (!stop.stop_requested() && c_.flags.remoteSession && c_.flags.viaServer &&
               !connection_.waitForHangUp(kHangUpSliceMs)) {
        }
        onDisconnect();
    }
}

bool DirectServer::handshake(const std::stop_token& stop) {
    LinkTrace& trace = linkTrace();
    trace.event("direct connection: a module connected");
    // A module that drips its bytes cannot hold the server: the whole handshake is bounded.
    const Deadline whole(steadyClock(), timeouts_.handshake, stop);
    const auto readMs = static_cast<int>(timeouts_.tcpByteGap.count());
    HandshakeId id{};
    if (!connection_.readExact(id, readMs, whole)) {
        trace.error("direct connection: no identity from the module");
        return false;
    }
    trace.handshake(TraceDir::In, "identity", id, false);
    {
        // Another module, however well it knows the handshake, gets neither a session nor
        // the password that the session would send it.
        std::lock_guard lock(expectedMutex_);
        if (!expectedId_.empty() && id != handshakeIdFrom(expectedId_)) {
            trace.error("direct connection: not the module expected");
            return false;
        }
    }
    const Challenge challenge = freshChallenge(c_.clock);
    trace.handshake(TraceDir::Out, "challenge", challenge, false);
    HandshakeId answer{};
    if (!connection_.write(challenge) || !connection_.readExact(answer, readMs, whole)) {
        trace.error("direct connection: no proof from the module");
        return false;
    }
    trace.handshake(TraceDir::In, "proof", answer, true);
    // All 16 bytes: a text comparison would stop at a zero byte and accept a forged answer.
    if (!handshakeAnswerMatches(id, challenge, answer, c_.proofConstant) ||
        !connection_.write(std::string_view("OK\n"))) {
        trace.error("direct connection: the module's proof was refused");
        return false;
    }
    trace.event("direct connection: module accepted");
    c_.flags.viaServer = true;
    c_.flags.remoteSession = true;
    c_.ui.showMessage({"IDS_745", {}});
    c_.ui.beep(Beep::Info);
    c_.host.runCommTask();
    return true;
}

void DirectServer::refuse() {
    c_.flags.viaServer = false;
    c_.flags.remoteSession = false;
    c_.ui.showMessage({"IDS_746", {}});
    c_.ui.beep(Beep::Error);
    connection_.close();
    listener_.close();
    c_.clock.sleepMs(kRearmPauseMs);
    listener_.listen(host_, port_);
}

void DirectServer::onDisconnect() {
    linkTrace().event("direct connection: closed");
    if (c_.flags.remoteSession) {
        StopCommTask(c_.host, c_.queue, c_.state, c_.clock);
        c_.host.setAntennas(false);
        c_.flags.viaServer = false;
        c_.flags.remoteSession = false;
    }
    connection_.close();
}

}  // namespace nerim
