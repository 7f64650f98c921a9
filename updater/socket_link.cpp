/*
 * Connects to a local socket and exchanges one report per packet. open() sets fd_ only after a
 * successful connect, and write() and read() fail at once without it. A failed transfer does not
 * close the socket; that is left to close() or the next open().
 */
#include "updater/socket_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nerim::updater {
namespace {

constexpr int kReadWaitMs = 100;

}  // namespace

bool SocketLink::open() {
    close();
    error_.clear();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the memcpy below copies too.
    if (path_.empty() || path_.size() >= sizeof address.sun_path) {
        error_ = "niepoprawna ścieżka gniazda: " + path_;
        return false;
    }
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Built before the socket is closed, since ::close may change errno.
        error_ = path_ + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    reportsWritten_ = 0;
    return true;
}

void SocketLink::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool SocketLink::write(std::span<const std::uint8_t> frame) {
    if (fd_ < 0) {
        return false;
    }
    for (const Report& report : splitIntoReports(frame)) {
        ssize_t sent;
        do {
            // With MSG_NOSIGNAL a closed peer gives an error here instead of a SIGPIPE, which by
            // default ends the process.
            sent = ::send(fd_, report.data(), report.size(), MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent != static_cast<ssize_t>(report.size())) {
            return false;
        }
        ++reportsWritten_;
    }
    return true;
}

BootTransport::ReadResult SocketLink::read(Report& report) {
    if (fd_ < 0) {
        return ReadResult::Lost;
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, kReadWaitMs);
    // An interrupted wait counts as a timeout, so it may end before 100 ms.
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return ReadResult::Timeout;
    }
    if (ready < 0) {
        return ReadResult::Lost;
    }
    report.fill(0xFF);
    const ssize_t got = ::recv(fd_, report.data(), report.size(), 0);
    // poll also reports a hangup as ready; recv then gives 0, which means the peer has closed.
    if (got <= 0) {
        return got < 0 && errno == EINTR ? ReadResult::Timeout : ReadResult::Lost;
    }
    return ReadResult::Report;
}

}  // namespace nerim::updater
