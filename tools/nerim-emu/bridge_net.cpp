/*
 * Provides the TCP connections, the listener and the challenge-response arithmetic. Conn reads
 * through a 4096-byte buffer: readByte() refills it, and readExact() and readLine() are built on
 * readByte(), so time-outs and stop requests are handled in one place. Socket calls do not block
 * by themselves; waiting is done in poll, in short slices or up to a deadline. A read error, a
 * failed send or the peer's close marks the connection broken, after which reads yield only what
 * is still buffered. Both ends of a handshake compute the same proofAnswer() and compare.
 */
#include "bridge_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/vmpc.h"
#include "module_wire.h"

namespace nerim::emu {
namespace {

using Steady = std::chrono::steady_clock;

// Lowest byte first, whatever the machine's byte order: 0x0102030405060708 gives 08 07 06 05 04 03
// 02 01.
std::array<std::uint8_t, 8> ivOf(std::uint64_t proof) {
    std::array<std::uint8_t, 8> iv{};
    for (std::size_t i = 0; i < 8; ++i) {
        iv[i] = static_cast<std::uint8_t>(proof >> (8 * i));
    }
    return iv;
}

// Never negative, because poll takes a negative time-out as "wait forever".
int leftMs(Steady::time_point deadline) {
    const auto d = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    return d.count() > 0 ? static_cast<int>(d.count()) : 0;
}

}  // namespace

// Longer text is cut to 16 bytes; shorter text is filled up with zero bytes.
Id16 id16(std::string_view text) {
    Id16 id{};
    std::memcpy(id.data(), text.data(), std::min(text.size(), id.size()));
    return id;
}

Id16 proofAnswer(const Id16& id, const Challenge8& challenge, std::uint64_t proof) {
    Id16 t1 = id;
    vmpcCrypt(t1, id, ivOf(proof));
    // Works on a copy, because t1 must stay intact as the key of the second pass.
    Id16 answer = t1;
    vmpcCrypt(answer, t1, challenge);
    return answer;
}

bool proofMatches(const Id16& id, const Challenge8& challenge, const Id16& answer,
                  std::uint64_t proof) {
    return proofAnswer(id, challenge, proof) == answer;
}

Challenge8 randomChallenge() {
    Challenge8 c{};
    if (::getrandom(c.data(), c.size(), 0) != static_cast<ssize_t>(c.size())) {
        const auto t = static_cast<std::uint64_t>(Steady::now().time_since_epoch().count());
        for (std::size_t i = 0; i < c.size(); ++i) {
            c[i] = static_cast<std::uint8_t>(t >> (8 * i));
        }
    }
    return c;
}

// Splits at the last colon and needs a host before it: "localhost:8080" gives port 8080, while
// ":8080", "localhost:" and "localhost:80x" are refused. The host is already written when the port
// turns out bad.
bool splitHostPort(const std::string& text, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    host = text.substr(0, colon);
    const char* b = text.data() + colon + 1;
    const char* e = text.data() + text.size();
    const auto [end, ec] = std::from_chars(b, e, port);
    return ec == std::errc() && end == e && port > 0 && port < 65536;
}

std::optional<std::uint64_t> parseHex64(const std::string& text) {
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // The length check demands leading zeros: "00000000000000ff" gives 255, "ff" alone is refused.
    if (text.size() != 16 || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

// Drops any earlier connection, then tries the resolved addresses in turn until one connects. They
// share one deadline, which starts after the name lookup, so the lookup's own time is not counted.
bool Conn::connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    const auto deadline = Steady::now() + timeout;
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof error;
            // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
            r = ::poll(&p, 1, leftMs(deadline)) == 1 &&
                        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0
                    ? 0
                    : -1;
        }
        if (r == 0) {
            fd_ = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    broken_ = false;
    return fd_ >= 0;
}

void Conn::close() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    have_ = at_ = 0;
}

// Ends the traffic both ways but keeps the descriptor, so another thread still polling it sees a
// hang-up rather than a number that may have been reused.
void Conn::shutdown() {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

// Serves from the buffer first and goes to the socket only when that is used up. Gives nothing on
// time-out, close, error or stop; a time-out alone does not mark the connection broken, so a later
// call may still succeed.
std::optional<std::uint8_t> Conn::readByte(std::chrono::milliseconds timeout) {
    const auto deadline = Steady::now() + timeout;
    while (at_ >= have_) {
        if (fd_ < 0 || broken_ || stopRequested()) {
            return std::nullopt;
        }
        const ssize_t n = ::recv(fd_, buf_.data(), buf_.size(), MSG_DONTWAIT);
        if (n > 0) {
            have_ = static_cast<std::size_t>(n);
            at_ = 0;
            break;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            broken_ = true;
            return std::nullopt;
        }
        pollfd p{fd_, POLLIN, 0};
        // Slices of at most 200 ms let the loop look at stopRequested() well before a long
        // deadline.
        const int r = ::poll(&p, 1, std::min(leftMs(deadline), 200));
        if (r == 0 && leftMs(deadline) == 0) {
            return std::nullopt;
        }
    }
    return buf_[at_++];
}

bool Conn::readExact(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) {
    for (auto& b : out) {
        // Each byte gets the whole time-out anew. On failure, the bytes read so far are used up
        // and remain in out.
        const auto v = readByte(timeout);
        if (!v) {
            return false;
        }
        b = *v;
    }
    return true;
}

// Characters past the 256th are read and dropped, so the next read still starts after the line
// end. Without an LF within 4096 bytes it gives up.
std::optional<std::string> Conn::readLine(std::chrono::milliseconds timeout) {
    std::string line;
    for (int i = 0; i < 4096; ++i) {
        const auto v = readByte(timeout);
        if (!v) {
            return std::nullopt;
        }
        if (*v == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        if (line.size() < 256) {
            line.push_back(static_cast<char>(*v));
        }
    }
    return std::nullopt;
}

// Sends everything or returns false, possibly with part already sent. It gives up after 400 waits
// of up to 10 ms in a row, about 4 seconds without progress; any byte sent resets the count.
bool Conn::write(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    for (int stalls = 0; at < bytes.size() && fd_ >= 0 && stalls < 400;) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n =
            ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
            stalls = 0;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
            ++stalls;
        } else {
            broken_ = true;
            return false;
        }
    }
    return at == bytes.size();
}

bool Conn::write(std::string_view text) {
    return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size()));
}

// Empties the buffer and then the socket. The limit of 256 reads, 1 MiB at most, keeps a peer that
// never stops sending from holding the caller here.
void Conn::dropInput() {
    at_ = have_ = 0;
    for (int i = 0; i < 256 && fd_ >= 0; ++i) {
        const ssize_t n = ::recv(fd_, buf_.data(), buf_.size(), MSG_DONTWAIT);
        if (n <= 0) {
            if (n == 0) {
                broken_ = true;
            }
            return;
        }
    }
}

Listener::~Listener() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool Listener::listen(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        return false;
    }
    int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0) {
        return false;
    }
    // Asks for the port actually bound, which for port 0 is the one the system chose.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    return true;
}

// Returns a descriptor that the caller owns, or -1 when nobody came in time or the accept failed.
int Listener::accept(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) {
        return -1;
    }
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace nerim::emu
