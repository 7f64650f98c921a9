/*
 * Runs stream sockets in non-blocking mode and waits for them with poll() against deadlines on the
 * steady clock. TcpSocket either dials out through connect() or takes over a descriptor, such as
 * one from TcpListener::accept(). After that readByte() serves bytes from a buffer that fill()
 * refills, and readExact() and readLine() are built on it. An fd_ of -1 means closed, while
 * broken_ marks a connection that has ended though its descriptor is still held. close() swaps fd_
 * for -1, which the loops of fill(), write() and accept() look at on each pass.
 */
#include "tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace nerim {
namespace {

using SteadyTime = std::chrono::steady_clock;

// How soon a stop request is seen while a read waits.
constexpr int kStopSliceMs = 50;

// Rounded up, as the exchange's deadline rounds what is left of it: the last fraction of a
// millisecond is waited for, not taken for a time-out that has not come.
int msLeft(SteadyTime::time_point deadline) {
    // With 0.3 ms left this gives 1; once the deadline has passed it gives 0, which makes poll()
    // return at once, whereas a negative number would make it wait for ever.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyTime::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// poll() for one descriptor until the deadline, riding out signals; its result.
int pollUntil(int fd, short events, SteadyTime::time_point deadline, short* revents) {
    for (;;) {
        pollfd p{fd, events, 0};
        // The wait is worked out afresh on each pass, so repeated signals cannot stretch the
        // total.
        const int r = ::poll(&p, 1, msLeft(deadline));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (revents) {
            *revents = p.revents;
        }
        return r;
    }
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// shutdown() comes first because on Linux it wakes a thread waiting in poll() on this socket,
// which close() alone does not.
void shutAndClose(int fd) {
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

}  // namespace

TcpSocket::TcpSocket(int fd) {
    adopt(fd);
}

void TcpSocket::adopt(int fd) {
    // The old connection's unread bytes and broken_ flag go with it, so the new one starts clear;
    // a negative fd just leaves the socket closed.
    close();
    if (fd >= 0) {
        setNonBlocking(fd);
        fd_ = fd;
    }
}

TcpSocket::~TcpSocket() {
    close();
}

void TcpSocket::close() {
    // exchange() hands the descriptor to a single caller, so two calls of close() cannot both
    // close the same number.
    shutAndClose(fd_.exchange(-1));
    broken_ = false;
    in_.clear();
    inAt_ = 0;
}

NetError TcpSocket::connect(const std::string& host, int port, int timeoutMs) {
    close();
    // Set before the name lookup and not restarted per address: of 5000 ms, a first address
    // refused after 3000 ms leaves the next one 2000 ms.
    const auto deadline = SteadyTime::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (port <= 0 || port > 65535 || ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found)) {
        return lastError_ = NetError::Other;
    }
    // This result stands when no address yields a connection and none runs out of time.
    lastError_ = NetError::Other;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        setNonBlocking(fd);
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            short revents = 0;
            r = pollUntil(fd, POLLOUT, deadline, &revents);
            if (r == 0) {
                ::close(fd);
                // The addresses share one deadline, so the remaining ones would have no time left.
                lastError_ = NetError::ConnectTimeout;
                break;
            }
            // A writable socket means that the attempt has ended, not that it succeeded; SO_ERROR
            // holds the outcome.
            int error = 0;
            socklen_t len = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            r = r > 0 && error == 0 ? 0 : -1;
        }
        if (r == 0) {
            fd_ = fd;
            lastError_ = NetError::None;
            break;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return lastError_;
}

// Replaces the whole buffer, so it must be called with every buffered byte used up, as readByte()
// does; otherwise unread input would be lost.
bool TcpSocket::fill(int timeoutMs, const Deadline& exchange) {
    const auto deadline =
        SteadyTime::now() + std::chrono::milliseconds(exchange.clampMs(timeoutMs));
    for (;;) {
        const int fd = fd_.load();
        if (fd < 0 || broken_ || exchange.stopRequested()) {
            lastError_ = NetError::Other;
            return false;
        }
        std::uint8_t buf[4096];
        // Reading comes before the look at the clock, so bytes that have already arrived are taken
        // even with a time-out of 0.
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            in_.assign(buf, buf + n);
            inAt_ = 0;
            return true;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            broken_ = true;  // closed by the peer, or reset
            lastError_ = NetError::Other;
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (msLeft(deadline) == 0) {
            lastError_ = NetError::ReadTimeout;
            return false;
        }
        // When a stop can be requested the wait is cut into slices of 50 ms, and the loop checks
        // for the stop between them; the end of a slice is not a time-out, as msLeft(deadline)
        // decides that.
        const auto slice =
            exchange.stopToken().stop_possible()
                ? std::min(deadline, SteadyTime::now() + std::chrono::milliseconds(kStopSliceMs))
                : deadline;
        pollUntil(fd, POLLIN, slice, nullptr);
    }
}

int TcpSocket::readByte(int timeoutMs, const Deadline& exchange) {
    // Buffered bytes are still handed out after the connection breaks or a stop is requested,
    // because those checks are in fill().
    if (inAt_ >= in_.size() && !fill(timeoutMs, exchange)) {
        return -1;
    }
    return in_[inAt_++];
}

bool TcpSocket::readExact(std::span<std::uint8_t> out, int timeoutMs, const Deadline& exchange) {
    // The time-out starts again when the buffer runs dry: 10 bytes at 1000 ms each may take almost
    // 10 s unless the exchange ends sooner. After a failure the bytes already read stay in out and
    // are gone from the input.
    for (auto& b : out) {
        const int v = readByte(timeoutMs, exchange);
        if (v < 0) {
            return false;
        }
        b = static_cast<std::uint8_t>(v);
    }
    return true;
}

std::optional<std::string> readTextLine(const std::function<int()>& nextByte,
                                        std::size_t maxLength) {
    // A maxLength of 256 allows 16 * 257 + 1 = 4113 bytes including the LF; past that the result
    // is nullopt although no read failed.
    std::string line;
    // A peer that never ends its line cannot keep us reading.
    for (std::size_t count = 0; count <= 16 * (maxLength + 1); ++count) {
        const int v = nextByte();
        if (v < 0) {
            return std::nullopt;
        }
        if (v == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.size() > maxLength) {
                line.resize(maxLength);
            }
            return line;
        }
        // One byte more than maxLength is kept to leave room for the CR. With a maxLength of 4,
        // "ABCD\r\n" is held as five bytes and returned whole as "ABCD", while "ABCDEFG\n" is held
        // as "ABCDE" and cut to "ABCD".
        if (line.size() <= maxLength) {
            line.push_back(static_cast<char>(v));
        }
    }
    return std::nullopt;
}

std::optional<std::string> TcpSocket::readLine(int timeoutMs, const Deadline& exchange,
                                               std::size_t maxLength) {
    return readTextLine([&] { return readByte(timeoutMs, exchange); }, maxLength);
}

bool TcpSocket::write(std::span<const std::uint8_t> bytes) {
    // One deadline serves the whole call, however many pieces send() takes the data in.
    const auto deadline = SteadyTime::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const int fd = fd_.load();
        if (fd < 0 || broken_) {
            return false;
        }
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // On a time-out part of the data may already have gone out, and broken_ stays unset.
            if (pollUntil(fd, POLLOUT, deadline, nullptr) == 0) {
                return false;
            }
        } else {
            broken_ = true;
            return false;
        }
    }
    return true;
}

bool TcpSocket::write(std::string_view text) {
    return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size()));
}

void TcpSocket::purgeInput() {
    in_.clear();
    inAt_ = 0;
    const int fd = fd_.load();
    if (fd < 0 || broken_) {
        return;
    }
    std::uint8_t buf[4096];
    // At most 1024 * 4096 bytes, 4 MiB, are dropped in one call.
    for (int i = 0; i < 1024; ++i) {  // bounded: a peer that never stops cannot hold us
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) {
            broken_ = true;
            return;
        }
        if (n < 0) {
            return;
        }
    }
}

void TcpSocket::flushOutput() {
    const int fd = fd_.load();
    if (fd < 0) {
        return;
    }
    // Switching the delay off sends what is queued; switching it on again keeps Nagle.
    int on = 1, off = 0;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
}

bool TcpSocket::waitForHangUp(int timeoutMs) {
    const int fd = fd_.load();
    if (fd < 0 || broken_) {
        return true;
    }
    short revents = 0;
    const auto deadline = SteadyTime::now() + std::chrono::milliseconds(timeoutMs);
    // POLLIN is not asked for, so unread input neither ends the wait nor is consumed.
    if (pollUntil(fd, POLLRDHUP, deadline, &revents) > 0 &&
        (revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
        return true;
    }
    return false;
}

TcpListener::~TcpListener() {
    close();
}

bool TcpListener::listen(const std::string& host, int port, int backlog) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (port < 0 || port > 65535 ||
        ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found)) {
        return false;
    }
    // The first address that can be both bound and listened on wins, and the loop ends there.
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        // Lets the port be bound again while earlier connections on it are still in TIME_WAIT.
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, backlog) == 0) {
            sockaddr_storage bound{};
            socklen_t len = sizeof bound;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
            // Read back from the socket because a requested port of 0 is replaced by the one the
            // system chose. It is stored before fd_, so a thread that sees the new descriptor also
            // sees its port.
            port_ = bound.ss_family == AF_INET6
                        ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                        : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
            setNonBlocking(fd);
            fd_ = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    return fd_ >= 0;
}

void TcpListener::close() {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

int TcpListener::accept(int timeoutMs) {
    const auto deadline = SteadyTime::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = fd_.load();
        if (fd < 0) {
            return -1;
        }
        // The new descriptor belongs to the caller and is still in blocking mode;
        // TcpSocket::adopt() switches it over.
        const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
            return c;
        }
        // A connection dropped by its peer while queued gives ECONNABORTED, which says nothing
        // about the listener, so waiting goes on.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
            return -1;
        }
        if (msLeft(deadline) == 0 || pollUntil(fd, POLLIN, deadline, nullptr) == 0) {
            return -1;
        }
    }
}

}  // namespace nerim
