/*
 * Runs both directions of an XMODEM-CRC style block transfer over a pseudo-terminal, with the pace
 * of a serial line and faults on request. A PtyLine has no device until open succeeds;
 * ModuleBlocks reaches it through ByteLine, so a DrippingLine can sit in between. The receiving
 * side drives each transfer: it asks with "C", then answers blocks with ACK or NAK. Block counts
 * and the dropped flag outlive a single transfer, and after a drop receiveRequest returns nothing
 * until clearDropped is called. A signal sets one process-wide stop flag that the loops check.
 */
#include "module_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/crc16.h"

namespace nerim::emu {
namespace {

// Set by the signal handler and read by every thread of the stand-in.
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void onStopSignal(int) {
    // Storing to a lock-free atomic is one of the few things a signal handler may do. Nothing sets
    // the flag back, so a stop is final.
    gStop = true;
}

// The first three values open a block and also tell its data size: kSoh 128 bytes, kStx 1024,
// kBlock64 64.
constexpr std::uint8_t kSoh = 0x01, kStx = 0x02, kBlock64 = 0x19, kEot = 0x04, kAck = 0x06,
                       kNak = 0x15, kCan = 0x18, kCrcRequest = 'C', kPad = 0x1A;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

}  // namespace

bool stopRequested() {
    return gStop;
}

void installStopHandler() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // With SIGPIPE ignored, writing to a connection whose other end has closed returns an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

// At 9600 baud a byte takes 1,041,666 ns. With baud 0, byteTime_ stays zero and readByte and write
// skip their pacing.
PtyLine::PtyLine(int baud, std::string linkPath) : linkPath_(std::move(linkPath)) {
    if (baud > 0) {
        // 10 bits per byte on an 8N1 line.
        byteTime_ = std::chrono::nanoseconds(10'000'000'000LL / baud);
    }
}

PtyLine::~PtyLine() {
    closeAll();
    if (!linkPath_.empty()) {
        // The error_code overload keeps a failed removal, such as a link already gone, from
        // throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove(linkPath_, ec);
    }
}

// The -1 marks make repeated calls harmless. Buffered input goes too, so bytes from the old device
// cannot turn up in a transfer on the next one.
void PtyLine::closeAll() {
    if (slave_ >= 0) {
        ::close(slave_);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
    slave_ = master_ = -1;
    in_.clear();
    inAt_ = 0;
}

bool PtyLine::open() {
    closeAll();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        return false;
    }
    path_ = name;
    // Our own slave descriptor keeps the line up while the program closes and reopens it,
    // and makes it raw at once so that nothing is echoed back.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        return false;
    }
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (!linkPath_.empty()) {
        std::error_code ec;
        // create_symlink fails if the name exists, so a leftover link has to go first. Only the
        // outcome of the creation counts, since it overwrites ec.
        std::filesystem::remove(linkPath_, ec);
        std::filesystem::create_symlink(path_, linkPath_, ec);
        if (ec) {
            return false;
        }
    }
    return true;
}

// The object stays usable: until open makes a new pty, readByte returns nothing at once and write
// does nothing.
void PtyLine::unplug() {
    if (!linkPath_.empty()) {
        std::error_code ec;
        std::filesystem::remove(linkPath_, ec);
    }
    closeAll();
}

// Serves buffered bytes first and polls the pty only when they run out. The deadline is fixed on
// entry, so interrupted polls do not lengthen the wait.
std::optional<std::uint8_t> PtyLine::readByte(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (inAt_ >= in_.size()) {
        if (master_ < 0 || stopRequested()) {
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        pollfd p{master_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (r == 0) {
            return std::nullopt;
        }
        if (r < 0) {
            continue;  // a signal: look at the stop flag and the deadline again
        }
        std::uint8_t buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            in_.assign(buf, buf + n);
            inAt_ = 0;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // No program on the other end right now; wait as a line would.
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
    // The byte is handed over at once and only its arrival time is booked; write later waits for
    // it. A 133-byte block read in one burst at 9600 baud puts the reply off by about 139 ms.
    if (byteTime_.count() > 0) {
        inFreeAt_ = std::max(Clock::now(), inFreeAt_) + byteTime_;
    }
    return in_[inAt_++];
}

void PtyLine::dropInput() {
    in_.clear();
    inAt_ = 0;
    if (master_ < 0) {
        return;
    }
    std::uint8_t buf[4096];
    // Ends because the master is non-blocking: once the pty is empty, read fails instead of
    // waiting.
    while (::read(master_, buf, sizeof buf) > 0) {
    }
}

void PtyLine::write(std::span<const std::uint8_t> bytes) {
    if (master_ < 0) {
        return;
    }
    // A reply cannot leave before the request has fully arrived.
    if (byteTime_.count() > 0) {
        std::this_thread::sleep_until(inFreeAt_);
        // Idle time earns no credit. Without this, a write after a pause would find outFreeAt_ in
        // the past and leave in an unpaced burst.
        outFreeAt_ = std::max(outFreeAt_, Clock::now());
    }
    constexpr std::size_t kSlice = 16;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min(kSlice, bytes.size() - at);
        if (byteTime_.count() > 0) {
            // Sleeping before the write makes a slice appear when its last byte would have left,
            // at 9600 baud about 16.7 ms for 16 bytes.
            outFreeAt_ += byteTime_ * static_cast<int>(n);
            std::this_thread::sleep_until(outFreeAt_);
        }
        const ssize_t w = ::write(master_, bytes.data() + at, n);
        if (w > 0) {
            at += static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EAGAIN) {
            // Nobody reads the line: what a real line would lose.
            if (stopRequested()) {
                return;
            }
            std::this_thread::sleep_for(milliseconds(1));
        } else if (w < 0 && errno != EINTR) {
            return;
        }
    }
}

// Each turn is one "C" and one 200 ms wait, so a stop or a drop is noticed between turns. A
// transfer that breaks off midway also just starts the wait again.
std::optional<std::vector<std::uint8_t>> ModuleBlocks::receiveRequest() {
    while (!stopRequested() && !dropped_) {
        if (auto m = receive(1, milliseconds(200))) {
            return m;
        }
    }
    return std::nullopt;
}

// Gives up after 60 silent waits of 50 ms, about three seconds, if no block begins.
std::optional<std::vector<std::uint8_t>> ModuleBlocks::receiveData() {
    // The program purges its input after each transfer, so an early "C" may be lost: ask often.
    return receive(60, milliseconds(50));
}

// Until the first block header arrives, each turn sends "C" and startTries limits the silent
// waits. After that the sender has the initiative, and the fourth silent wait of 3 s in a row ends
// the transfer.
std::optional<std::vector<std::uint8_t>> ModuleBlocks::receive(int startTries,
                                                               milliseconds startWait) {
    std::vector<std::uint8_t> message;
    std::uint8_t expected = 1;
    bool started = false;
    int quietWaits = 0;
    for (;;) {
        if (stopRequested()) {
            return std::nullopt;
        }
        if (!started) {
            if (quietWaits == startTries) {
                return std::nullopt;
            }
            line_.writeByte(kCrcRequest);
        }
        const auto header = line_.readByte(started ? milliseconds(3000) : startWait);
        if (!header) {
            ++quietWaits;
            if (started && quietWaits > 3) {
                return std::nullopt;
            }
            continue;
        }
        std::size_t size = 0;
        if (*header == kSoh) {
            size = 128;
        } else if (*header == kStx) {
            size = 1024;
        } else if (*header == kBlock64) {
            size = 64;
        } else if (*header == kEot && started) {
            line_.writeByte(kAck);
            return message;
        } else {
            continue;  // stray bytes: ACKs and "C"s of earlier exchanges
        }
        started = true;
        quietWaits = 0;
        // Holds what follows the header: number, its complement, the data and a two-byte CRC, high
        // byte first. Block 1 therefore starts 01 FE.
        std::vector<std::uint8_t> block(size + 4);
        bool complete = true;
        for (auto& b : block) {
            const auto v = line_.readByte(milliseconds(1000));
            if (!v) {
                complete = false;
                break;
            }
            b = *v;
        }
        const std::uint8_t number = block[0];
        const std::uint16_t crc =
            static_cast<std::uint16_t>((block[size + 2] << 8) | block[size + 3]);
        const bool good = complete && static_cast<std::uint8_t>(~number) == block[1] &&
                          crc == crc16Xmodem(std::span<const std::uint8_t>(block).subspan(2, size));
        // Only intact blocks are counted, repeats included. The count starts at 1, so a nakBlock
        // of 0 never matches.
        const bool injectNak = good && ++blocksReceived_ == faults_.nakBlock;
        if (!good || injectNak) {
            // The rest of a damaged block must go before the NAK, or its data bytes could be taken
            // for headers.
            line_.dropInput();
            line_.writeByte(kNak);
            continue;
        }
        // A block repeated because its ACK was lost is acknowledged again but not stored twice.
        // The number is one byte and wraps from 255 to 0.
        if (number == expected) {
            message.insert(message.end(), block.begin() + 2,
                           block.begin() + 2 + static_cast<std::ptrdiff_t>(size));
            ++expected;
        }
        line_.writeByte(kAck);
    }
}

// The stop flag and the line are checked before each byte, so a long block can be abandoned
// partway.
void DrippingLine::write(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
        if (stopRequested() || !line_.up()) {
            return;
        }
        line_.writeByte(b);
        std::this_thread::sleep_for(gap_);
    }
}

void ModuleBlocks::flood() {
    std::vector<std::uint8_t> block(1029, 0);
    block[0] = kStx;
    // The number wraps past 255 and the loop carries on; only a stop or a line that is no longer
    // up ends it.
    for (std::uint8_t number = 1; !stopRequested() && line_.up(); ++number) {
        block[1] = number;
        block[2] = static_cast<std::uint8_t>(~number);
        std::fill(block.begin() + 3, block.begin() + 1027, number);
        const std::uint16_t crc =
            crc16Xmodem(std::span<const std::uint8_t>(block).subspan(3, 1024));
        block[1027] = static_cast<std::uint8_t>(crc >> 8);
        block[1028] = static_cast<std::uint8_t>(crc);
        line_.write(block);
        // An answer is waited for briefly and goes unheeded, a cancel included.
        line_.readByte(milliseconds(100));
    }
}

bool ModuleBlocks::send(std::span<const std::uint8_t> message) {
    // The program asks with "C" before each wait for a header.
    bool asked = false;
    // Forty reads of 250 ms give the other side about ten seconds to ask; a stray byte also uses
    // up a turn. A cancel takes two kCan bytes in a row here.
    for (int i = 0; i < 40 && !asked && !stopRequested(); ++i) {
        const auto b = line_.readByte(milliseconds(250));
        if (b == kCan && line_.readByte(milliseconds(200)) == kCan) {
            // The program refused the message before it began.
            line_.writeByte(kAck);
            line_.dropInput();
            return false;
        }
        asked = b == kCrcRequest;
    }
    if (!asked) {
        return false;
    }
    if (faults_.flood) {
        flood();
        return false;
    }
    const std::size_t length = message.size();
    // The whole message sets the block size: 4 bytes go in a 64-byte block, 100 in one of 128,
    // 1024 or more in blocks of 1024.
    const std::size_t size = length >= 1024 ? 1024 : length > 64 ? 128 : 64;
    const std::uint8_t header = size == 1024 ? kStx : size == 128 ? kSoh : kBlock64;
    std::uint8_t number = 1;
    // The <= makes sure a kPad follows the data. A message of exactly 64 bytes fills one block and
    // gets a second holding kPad and zeros; a 4-byte one has kPad as its fifth data byte. The
    // first block that is not full ends the loop.
    for (std::size_t at = 0; at <= length; at += size) {
        std::vector<std::uint8_t> block(size + 5, 0);
        block[0] = header;
        block[1] = number;
        block[2] = static_cast<std::uint8_t>(~number);
        const std::size_t n = std::min(size, length - at);
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(at), n, block.begin() + 3);
        if (n < size) {
            block[3 + n] = kPad;
        }
        const std::uint16_t crc =
            crc16Xmodem(std::span<const std::uint8_t>(block).subspan(3, size));
        block[size + 3] = static_cast<std::uint8_t>(crc >> 8);
        block[size + 4] = static_cast<std::uint8_t>(crc);
        ++blocksSent_;
        bool acked = false;
        for (int attempt = 0; attempt < 10 && !acked; ++attempt) {
            // Happens once per run, on the first try of that block number. Half the block goes
            // out, and dropped_ then makes receiveRequest return so the caller can replug.
            if (!dropDone_ && number == faults_.dropBlock && attempt == 0) {
                dropDone_ = true;
                line_.write(std::span<const std::uint8_t>(block).first(block.size() / 2));
                dropped_ = true;
                return false;
            }
            auto wire = block;
            // blocksSent_ counts blocks, not retries. The damage is done to a copy on the first
            // try, so the resend after a NAK is intact.
            if (blocksSent_ == faults_.badCrcBlock && attempt == 0) {
                wire[size + 4] ^= 0xFF;
            }
            line_.write(wire);
            // A NAK or 2 s of silence leads to a resend, up to ten tries in all. A single kCan is
            // enough to give up here.
            for (;;) {
                const auto a = line_.readByte(milliseconds(2000));
                if (!a) {
                    break;
                }
                if (*a == kAck) {
                    acked = true;
                    break;
                }
                if (*a == kNak) {
                    break;
                }
                if (*a == kCan) {
                    return false;
                }
                // "C" sent by a receiver that had not yet seen the block: keep waiting.
            }
        }
        if (!acked) {
            return false;
        }
        ++number;
        if (n < size) {
            break;
        }
    }
    // An answer other than ACK costs one of the ten tries. Without an ACK the result is false,
    // even though every block was accepted.
    for (int i = 0; i < 10; ++i) {
        line_.writeByte(kEot);
        const auto a = line_.readByte(milliseconds(1000));
        if (a && *a == kAck) {
            return true;
        }
    }
    return false;
}

// The value goes out low byte first, so 1 becomes 01 00 00 00 and -1 becomes four FF bytes. It
// passes through the virtual send, so a derived class's framing applies.
bool ModuleBlocks::sendResult(std::int32_t value) {
    const std::uint8_t word[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return send(word);
}

}  // namespace nerim::emu
