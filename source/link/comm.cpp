/*
 * Gives blocking transfers with a time limit over a non-blocking descriptor. Reading waits in poll
 * before each system call, while writing tries the call first and polls only when the driver takes
 * nothing. Both work against a deadline on the steady clock, fixed at entry from the length asked
 * for. The descriptor is the shared state: a negative value means closed, and transfers call
 * requireOpen before touching it. The port name can change only while the port is closed; the baud
 * rate can change at either time and is applied at once to an open port.
 */
#include "comm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace nerim {
namespace {

// Read: 250 ms between bytes, 100 ms per byte plus 15 ms in all. Write: 2 ms per byte
// plus 250 ms.
constexpr int kReadIntervalMs = 250;
constexpr int kReadPerByteMs = 100;
constexpr int kReadConstantMs = 15;
constexpr int kWritePerByteMs = 2;
constexpr int kWriteConstantMs = 250;

// B0 doubles as the mark for an unsupported rate. In termios it means hang up, so setBaudRate
// refuses it before it can reach the line settings.
speed_t speedFor(int rate) {
    switch (rate) {
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return B0;
    }
}

// The steady clock does not jump when the system time is set, so a deadline built on it neither
// expires early nor stretches.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits for the descriptor; false on time-out. Errors other than EINTR are thrown as code.
bool waitFor(int fd, short events, int timeoutMs, int code) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            throw CommError(code, errno);
        }
        if (r == 0) {
            return false;
        }
        // A hang-up with input still queued passes, so the last bytes can be read before the port
        // reports EIO. When waiting for POLLOUT, POLLIN is not requested, so a hang-up fails at
        // once.
        if ((p.revents & (POLLERR | POLLNVAL)) ||
            ((p.revents & POLLHUP) && !(p.revents & POLLIN))) {
            throw CommError(code, EIO);
        }
        return true;
    }
}

}  // namespace

CommError::CommError(int code, int systemError)
    : code_(code),
      systemError_(systemError),
      text_("serial port error " + std::to_string(code) + ": " + std::strerror(systemError)) {}

Comm::~Comm() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void Comm::setPortName(const std::string& name) {
    if (isOpen()) {
        throw CommError(kCommPortIsOpen, EBUSY);
    }
    portName_ = name;
}

// The new rate has to be stored first, because applyLineSettings takes it from baudRate_. If the
// driver refuses it, the old value comes back, so the next open does not retry the bad rate.
void Comm::setBaudRate(int rate) {
    if (speedFor(rate) == B0) {
        throw CommError(kCommBadBaudRate, EINVAL);
    }
    const int old = baudRate_;
    baudRate_ = rate;
    if (isOpen()) {
        try {
            applyLineSettings(kCommBadBaudRate);
        } catch (const CommError&) {
            baudRate_ = old;
            throw;
        }
    }
}

// The code parameter tells who is calling: with kCommBadBaudRate both failures are reported under
// that code, otherwise reading and setting the state have separate codes.
void Comm::applyLineSettings(int code) {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        throw CommError(code == kCommBadBaudRate ? code : kCommGetStateFailed, errno);
    }
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem status lines and CREAD enables the receiver; without CREAD no input
    // would arrive.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS8;
    // With both values 0 a read returns what is queued without waiting, which leaves all timing to
    // poll and the deadlines.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = speedFor(baudRate_);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        throw CommError(code == kCommBadBaudRate ? code : kCommSetStateFailed, errno);
    }
}

void Comm::open() {
    if (isOpen()) {
        return;
    }
    // O_NOCTTY keeps the device from becoming the controlling terminal, O_NONBLOCK keeps open from
    // waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(portName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw CommError(kCommOpenFailed, errno);
    }
    // Set before the checks because applyLineSettings works on fd_. On failure it goes back to -1,
    // so isOpen stays false and the destructor does not close the same number twice.
    fd_ = fd;
    try {
        if (!::isatty(fd_)) {
            throw CommError(kCommGetStateFailed, ENOTTY);
        }
        applyLineSettings(kCommSetStateFailed);
    } catch (const CommError&) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    // No other program may share the port; a driver without exclusive mode is fine.
    (void)::ioctl(fd_, TIOCEXCL);
    // The module's USB serial function wants DTR and RTS up; a pty has neither (ENOTTY).
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd_, TIOCMBIS, &lines);
}

void Comm::close() {
    if (!isOpen()) {
        return;
    }
    // EINTR counts as closed: Linux has released the descriptor by then, and a second close could
    // hit one reused elsewhere in the process.
    if (::close(fd_) != 0 && errno != EINTR) {
        throw CommError(kCommCloseFailed, errno);
    }
    fd_ = -1;
}

void Comm::requireOpen() const {
    if (!isOpen()) {
        throw CommError(kCommNotOpen, EBADF);
    }
}

// Returns fewer bytes than asked for on a time-out instead of throwing; only a failing device
// throws. Asking for 10 bytes allows 15 + 10 * 100 = 1015 ms in all.
std::size_t Comm::read(std::uint8_t* buffer, std::size_t length) {
    requireOpen();
    std::size_t got = 0;
    const std::int64_t deadline =
        nowMs() + kReadConstantMs + kReadPerByteMs * static_cast<std::int64_t>(length);
    while (got < length) {
        const std::int64_t left = deadline - nowMs();
        if (left <= 0) {
            break;
        }
        // The first byte may take all the time left. After it, a gap of 250 ms ends the read even
        // if the deadline is further off.
        const int wait = got == 0 ? static_cast<int>(left)
                                  : static_cast<int>(std::min<std::int64_t>(left, kReadIntervalMs));
        if (!waitFor(fd_, POLLIN, wait, kCommReadFailed)) {
            break;
        }
        const ssize_t n = ::read(fd_, buffer + got, length - got);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        // Poll has just reported input, so a read of 0 bytes is taken as a lost device and raised
        // as EIO.
        if (n <= 0) {
            throw CommError(kCommReadFailed, n < 0 ? errno : EIO);
        }
        got += static_cast<std::size_t>(n);
    }
    // The terminator goes inside the caller's length, so a full read has none and nothing is
    // written past the buffer.
    if (got < length) {
        buffer[got] = 0;
    }
    return got;
}

void Comm::discard(std::size_t count) {
    if (count == 0) {
        return;
    }
    // One byte more than count, so the scratch buffer is never filled to its end.
    std::vector<std::uint8_t> scratch(count + 1);
    read(scratch.data(), count);
}

void Comm::flush() {
    requireOpen();
    if (::tcdrain(fd_) != 0 && errno != EINTR) {
        throw CommError(kCommFlushFailed, errno);
    }
}

void Comm::writeByte(std::uint8_t value) {
    write(std::span<const std::uint8_t>(&value, 1));
}

// Partial writes are continued from done. The deadline is looked at only when the driver accepts
// nothing; 100 bytes get 250 + 100 * 2 = 450 ms. On a time-out some bytes may already have gone
// out.
void Comm::write(std::span<const std::uint8_t> bytes) {
    requireOpen();
    std::size_t done = 0;
    const std::int64_t deadline =
        nowMs() + kWriteConstantMs + kWritePerByteMs * static_cast<std::int64_t>(bytes.size());
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            throw CommError(kCommWriteFailed, errno);
        }
        const std::int64_t left = deadline - nowMs();
        if (left <= 0 || !waitFor(fd_, POLLOUT, static_cast<int>(left), kCommWriteFailed)) {
            throw CommError(kCommWriteFailed, ETIMEDOUT);
        }
    }
}

// A single byte gets 15 + 100 = 115 ms. Unlike read, silence is an error here, since no return
// value is left over to signal it.
std::uint8_t Comm::readByte() {
    std::uint8_t b = 0;
    std::uint8_t pair[2];
    if (read(pair, 1) != 1) {
        throw CommError(kCommReadFailed, ETIMEDOUT);
    }
    b = pair[0];
    return b;
}

int Comm::inputCount() {
    requireOpen();
    int count = 0;
    if (::ioctl(fd_, FIONREAD, &count) != 0) {
        throw CommError(kCommStatusFailed, errno);
    }
    if (count == 0) {
        // An unplugged device (or a closed pty) reads as empty for ever: look for hang-up.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            throw CommError(kCommStatusFailed, EIO);
        }
    }
    return count;
}

}  // namespace nerim
