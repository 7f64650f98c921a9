// TCP on POSIX sockets with every connect, read and write bounded by a time-out: the
// transport of the relay client, the direct server and the registry requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/link_timeouts.h"

namespace nerim {

// How the last network step ended.
enum class NetError {
    None,
    ConnectTimeout,  // "Connect timed out."
    ReadTimeout,     // "Read timed out."
    Other,           // refused, reset, closed by the peer, unknown host
};

class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(int fd);  // takes an accepted connection
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Takes an accepted connection in place of the current one.
    void adopt(int fd);
    // Closes any previous connection first.
    NetError connect(const std::string& host, int port, int timeoutMs);
    void close();
    // Open and not yet seen closed by the peer or by an error.
    bool connected() const { return fd_.load() >= 0 && !broken_.load(); }

    // Each read waits at most timeoutMs for a byte, and gives up once the exchange's
    // deadline passes or its stop is requested (ReadTimeout, or Other when stopped).

    // A byte 0..255, or -1 (then lastError() says why).
    int readByte(int timeoutMs, const Deadline& exchange = Deadline::none());
    // Exactly out.size() bytes, each within timeoutMs of the previous one.
    bool readExact(std::span<std::uint8_t> out, int timeoutMs,
                   const Deadline& exchange = Deadline::none());
    // Text up to LF (a CR before it dropped); nullopt on a failed read. Longer lines are
    // cut at maxLength, the rest of the line is dropped.
    std::optional<std::string> readLine(int timeoutMs, const Deadline& exchange = Deadline::none(),
                                        std::size_t maxLength = 256);
    bool write(std::span<const std::uint8_t> bytes);
    bool write(std::string_view text);
    // Drops what has arrived and not been read.
    void purgeInput();
    // Pushes out what Nagle's algorithm may still hold back.
    void flushOutput();
    // Waits up to timeoutMs for the peer to close; true when it has.
    bool waitForHangUp(int timeoutMs);

    NetError lastError() const { return lastError_; }

private:
    bool fill(int timeoutMs, const Deadline& exchange);

    std::atomic<int> fd_{-1};
    std::atomic<bool> broken_{false};
    std::vector<std::uint8_t> in_;
    std::size_t inAt_ = 0;
    NetError lastError_ = NetError::None;
    static constexpr int kWriteTimeoutMs = 4000;
};

// Text up to LF from nextByte (a byte, or -1 when none came); a CR before the LF is dropped
// and a longer line is cut at maxLength. nullopt when a byte did not come.
std::optional<std::string> readTextLine(const std::function<int()>& nextByte,
                                        std::size_t maxLength);

// A listening socket on one address (a port of 0 takes a free one).
class TcpListener {
public:
    ~TcpListener();
    bool listen(const std::string& host, int port, int backlog = 1);
    void close();
    bool listening() const { return fd_.load() >= 0; }
    int port() const { return port_; }
    // An accepted connection's descriptor, or -1 after timeoutMs.
    int accept(int timeoutMs);

private:
    std::atomic<int> fd_{-1};
    // Read by the window while the serving thread listens again after a refusal.
    std::atomic<int> port_{0};
};

}  // namespace nerim
