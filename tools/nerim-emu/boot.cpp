// A module's bootloader on a UNIX sequenced-packet socket, one 64-byte report per packet:
// unframes commands, keeps a program-flash image, answers boot information, erase, write,
// CRC and start. Faults on request: silence, corrupt reply CRCs, another product.
#include "boot.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <thread>
#include <tuple>

#include "common/crc16.h"

namespace nerim::emu {
namespace {

constexpr std::size_t kReport = 64;
// A frame is SOH, body, EOT. A body byte equal to one of these three travels behind a DLE, so a
// bare SOH or EOT can only be a frame limit. The body holds a command byte, its data and a CRC,
// low byte first.
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kDle = 0x10;
// Program flash (physical) and what of it the stand-in keeps.
constexpr std::uint32_t kFlashBase = 0x1D000000;
constexpr std::uint32_t kFlashSize = 0x500000;
// Longer frames than any the updater sends are dropped.
constexpr std::size_t kMaxFrame = 4096;

// The one thing the signal handler touches; volatile sig_atomic_t is the type a handler may
// portably write. The loops in serve() and runBoot() test it between polls.
volatile std::sig_atomic_t gStop = 0;

void onSignal(int) {
    gStop = 1;
}

// Filled in by the option parser and then read by the run; the defaults here are what applies when
// an option is not given.
struct Config {
    std::string socketPath;
    int product = 5;
    int major = 1;
    int minor = 0;
    long silentAfter = -1;  // replies before going silent; -1 never
    bool badCrc = false;
    bool pace = false;
    std::string dumpPath;
    std::string firmwarePath;
};

// "MAJOR.MINOR", each 0..255.
std::optional<std::pair<int, int>> bootVersion(const std::string& text) {
    int major = 0;
    int minor = 0;
    char end = 0;
    // The trailing %c catches leftovers: "2.17" converts two fields and passes, "2.17x" converts
    // three and "2" only one, so both are refused.
    if (std::sscanf(text.c_str(), "%d.%d%c", &major, &minor, &end) != 2 || major < 0 ||
        major > 255 || minor < 0 || minor > 255) {
        return std::nullopt;
    }
    return std::pair{major, minor};
}

using Clock = std::chrono::steady_clock;

// One object serves the connections one after another. Flash image, address bases and reply count
// carry over between them; serve() resets only the framing state and the started flag.
class Bootloader {
public:
    explicit Bootloader(const Config& config) : config_(config), flash_(kFlashSize, 0xFF) {}

    // The program flash as a module that already runs firmware holds it.
    bool loadFirmware(const std::string& path);
    // Serves one connected updater until it goes away or the start command comes.
    void serve(int fd);
    void dump() const;

private:
    void takeReport(const std::uint8_t* data, std::size_t size);
    void handleFrame();
    bool writeRecords(const std::uint8_t* data, std::size_t size);
    void writeData(std::uint32_t address, const std::uint8_t* data, std::size_t size);
    std::uint16_t flashCrc(std::uint32_t start, std::uint32_t length) const;
    void reply(std::initializer_list<std::uint8_t> payload);
    void paceFrom(Clock::time_point& last);

    const Config& config_;
    std::vector<std::uint8_t> flash_;
    // One past the highest byte programmed or loaded since the last erase; dump() writes the image
    // up to here, gaps included.
    std::uint32_t programmedEnd_ = 0;  // offset in flash_
    // At most one of the two bases is nonzero, since setting either clears the other. They persist
    // across frames, so a later write command continues under the last base.
    std::uint32_t segmentBase_ = 0;
    std::uint32_t linearBase_ = 0;
    long replies_ = 0;

    // Borrowed from runBoot(), which closes it after serve() returns.
    int fd_ = -1;
    bool started_ = false;
    // The unescaped body of the frame being received. It lives in the object, like the two flags
    // below, because a frame may span several reports.
    std::vector<std::uint8_t> frame_;
    bool inFrame_ = false;
    bool escaped_ = false;
    Clock::time_point lastIn_{};
    Clock::time_point lastOut_{};
};

void Bootloader::paceFrom(Clock::time_point& last) {
    if (!config_.pace) {
        return;
    }
    // Spaces calls at least 1 ms apart without saving up idle time: with the last at 10.0 ms, a
    // call at 10.3 waits until 11.0, while one at 15.0 goes on at once and becomes the new
    // reference.
    const auto due = std::max(Clock::now(), last + std::chrono::milliseconds(1));
    std::this_thread::sleep_until(due);
    last = due;
}

void Bootloader::serve(int fd) {
    fd_ = fd;
    started_ = false;
    inFrame_ = escaped_ = false;
    frame_.clear();
    while (!gStop && !started_) {
        pollfd p{fd_, POLLIN, 0};
        // The 100 ms limit lets the loop notice a stop request even when the updater sends
        // nothing.
        const int ready = ::poll(&p, 1, 100);
        if (ready <= 0) {
            continue;
        }
        std::uint8_t report[kReport + 1];
        const ssize_t got = ::recv(fd_, report, sizeof report, 0);
        // Zero means the updater closed its end; an error ends the session in the same way.
        if (got <= 0) {
            break;
        }
        paceFrom(lastIn_);
        takeReport(report, static_cast<std::size_t>(got));
    }
    fd_ = -1;
}

void Bootloader::takeReport(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        // Tested before the control bytes, so an escaped SOH, EOT or DLE is taken as data. The
        // flag survives the end of a report, so a DLE may be its last byte.
        if (escaped_) {
            escaped_ = false;
            if (inFrame_ && frame_.size() < kMaxFrame) {
                frame_.push_back(b);
            }
        } else if (b == kSoh) {
            // A SOH inside a frame drops what was collected and starts over, which resynchronises
            // after a frame that lost its end.
            inFrame_ = true;
            frame_.clear();
        } else if (b == kDle) {
            escaped_ = true;
        } else if (b == kEot) {
            if (inFrame_) {
                inFrame_ = false;
                handleFrame();
                return;  // the rest of the report is padding
            }
        } else if (inFrame_) {
            if (frame_.size() >= kMaxFrame) {
                // With the flag cleared, the rest of the overlong frame is ignored up to the next
                // SOH.
                inFrame_ = false;
            } else {
                frame_.push_back(b);
            }
        }
    }
}

// Carries out one complete frame. A frame that is too short, has a wrong CRC or names an unknown
// command gets no answer, so the sender sees only silence.
void Bootloader::handleFrame() {
    // The least a frame can hold is a command byte and two CRC bytes; this also keeps the
    // subtraction below from wrapping.
    if (frame_.size() < 3) {
        return;
    }
    const std::size_t n = frame_.size() - 2;
    const std::uint16_t crc = static_cast<std::uint16_t>(frame_[n] | frame_[n + 1] << 8);
    if (crc != crc16Xmodem(frame_.data(), n)) {
        return;
    }
    const std::uint8_t* data = frame_.data() + 1;
    const std::size_t size = n - 1;
    switch (frame_[0]) {
        case 1:
            reply({1, static_cast<std::uint8_t>(config_.major),
                   static_cast<std::uint8_t>(config_.minor),
                   static_cast<std::uint8_t>(config_.product)});
            break;
        case 2:
            // Erased flash is all ones. The address bases go back to zero too, so a new image
            // starts without those of the previous one.
            std::fill(flash_.begin(), flash_.end(), 0xFF);
            programmedEnd_ = 0;
            segmentBase_ = linearBase_ = 0;
            reply({2});
            break;
        case 3:
            if (writeRecords(data, size)) {
                reply({3});
            }
            break;
        case 4: {
            // Ten data bytes are required, of which the first eight are read: start address and
            // length, each little-endian.
            if (size < 10) {
                return;
            }
            auto le32 = [&](std::size_t at) {
                return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 |
                                                  data[at + 2] << 16 |
                                                  static_cast<std::uint32_t>(data[at + 3]) << 24);
            };
            const std::uint16_t value = flashCrc(le32(0), le32(4));
            reply({4, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
            break;
        }
        case 5:
            // No reply is sent for start. Setting the flag ends the loop in serve(), after which
            // runBoot() waits for the next connection.
            dump();
            started_ = true;  // the application runs: the bootloader leaves the bus
            break;
        default:
            break;
    }
}

// Takes Intel HEX records in binary form: count, two address bytes (high first), type, the data,
// checksum. False means that nothing was written and no base changed; empty input counts as
// success.
bool Bootloader::writeRecords(const std::uint8_t* data, std::size_t size) {
    // Check every record of the frame before writing any of them.
    for (std::size_t at = 0; at < size;) {
        // Five fixed bytes plus the data, so a count of 2 makes a record of 7 bytes. The bound
        // check comes before the sum, which would otherwise read past the frame.
        const std::size_t length = 5u + data[at];
        if (at + length > size) {
            return false;
        }
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < length; ++i) {
            sum = static_cast<std::uint8_t>(sum + data[at + i]);
        }
        // The checksum brings the byte sum to 0 modulo 256: 02 00 10 00 AA BB adds up to 0x177, so
        // the record must end in 0x89.
        if (sum != 0) {
            return false;
        }
        at += length;
    }
    for (std::size_t at = 0; at < size; at += 5u + data[at]) {
        const std::uint8_t count = data[at];
        const std::uint16_t address = static_cast<std::uint16_t>(data[at + 1] << 8 | data[at + 2]);
        const std::uint8_t* bytes = data + at + 4;
        switch (data[at + 3]) {
            case 0:
                writeData(address + linearBase_ + segmentBase_, bytes, count);
                break;
            case 2:  // this bootloader shifts the segment by 8, not by 4
                // Bytes 10 00 give 0x100000 here, where the usual shift by 4 would give 0x10000.
                segmentBase_ = count >= 2 ? (bytes[0] << 16) + (bytes[1] << 8) : 0;
                linearBase_ = 0;
                break;
            case 4:
                // Bytes 1D 00 give 0x1D000000; a data record at 0x0200 then lands at offset 0x200
                // of the image.
                linearBase_ = count >= 2
                                  ? (static_cast<std::uint32_t>(bytes[0]) << 24) + (bytes[1] << 16)
                                  : 0;
                segmentBase_ = 0;
                break;
            default:
                // Any other type, the end-of-file record among them, clears both bases, so later
                // data records need a new base first.
                segmentBase_ = linearBase_ = 0;
                break;
        }
    }
    return true;
}

// Data outside the program flash is skipped without an error, so the write command is still
// acknowledged.
void Bootloader::writeData(std::uint32_t address, const std::uint8_t* data, std::size_t size) {
    // Dropping the top three bits turns a virtual address into the physical one: 0x9D000000 and
    // 0xBD000000 both become 0x1D000000.
    const std::uint32_t physical = address & 0x1FFFFFFF;
    // Boot flash and configuration words are protected; nothing else is flash.
    if (physical < kFlashBase || physical - kFlashBase >= kFlashSize) {
        return;
    }
    const std::uint32_t offset = physical - kFlashBase;
    // A record that runs over the end of the flash is cut there.
    const std::size_t n = std::min<std::size_t>(size, kFlashSize - offset);
    for (std::size_t i = 0; i < n; ++i) {
        // Writing 0x3C over 0xF0 leaves 0x30; only after an erase does a byte take the exact value
        // sent.
        flash_[offset + i] &= data[i];  // programming only clears bits
    }
    programmedEnd_ =
        std::max<std::uint32_t>(programmedEnd_, offset + static_cast<std::uint32_t>(n));
}

std::uint16_t Bootloader::flashCrc(std::uint32_t start, std::uint32_t length) const {
    // What lies outside the program flash reads as erased.
    const std::uint64_t from = start & 0x1FFFFFFF;
    // In 64 bits, because start plus length can exceed 32 bits.
    const std::uint64_t to = from + length;
    const std::uint64_t flashEnd = std::uint64_t{kFlashBase} + kFlashSize;
    // Erased stretches are fed in blocks from this buffer, so a long range needs no memory of its
    // own size.
    const std::vector<std::uint8_t> erased(4096, 0xFF);
    auto feedErased = [&](std::uint16_t crc, std::uint64_t count) {
        while (count > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096));
            crc = crc16Xmodem(std::span<const std::uint8_t>(erased.data(), n), crc);
            count -= n;
        }
        return crc;
    };
    // The range is split into the parts below, inside and above the flash, with the CRC carried
    // through them. For start 0x1CFFFFF0 and length 0x20 that is 16 erased bytes, 16 bytes of the
    // image and nothing above.
    const std::uint64_t before = std::min<std::uint64_t>(to, kFlashBase);
    std::uint16_t crc = feedErased(0, before > from ? before - from : 0);
    const std::uint64_t insideFrom = std::max<std::uint64_t>(from, kFlashBase);
    const std::uint64_t insideTo = std::min(to, flashEnd);
    if (insideTo > insideFrom) {
        crc = crc16Xmodem(std::span<const std::uint8_t>(flash_.data() + (insideFrom - kFlashBase),
                                                        insideTo - insideFrom),
                          crc);
    }
    const std::uint64_t after = std::max(from, flashEnd);
    return feedErased(crc, to > after ? to - after : 0);
}

void Bootloader::reply(std::initializer_list<std::uint8_t> payload) {
    // A limit of 0 silences the very first reply. Commands are still carried out when silent,
    // since handleFrame() acts before it replies.
    if (config_.silentAfter >= 0 && replies_ >= config_.silentAfter) {
        return;
    }
    ++replies_;
    std::vector<std::uint8_t> body(payload);
    std::uint16_t crc = crc16Xmodem(body.data(), body.size());
    if (config_.badCrc) {
        // Flipping all the bits guarantees a value different from the right one.
        crc ^= 0xFFFF;
    }
    body.push_back(static_cast<std::uint8_t>(crc));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    std::vector<std::uint8_t> wire{kSoh};
    // Escaping comes after the CRC is appended, as CRC bytes can equal control bytes too. The
    // default boot information 1, 1, 0, 5 goes out as SOH, DLE 1, DLE 1, 0, 5, the CRC and EOT.
    for (std::uint8_t b : body) {
        if (b == kSoh || b == kEot || b == kDle) {
            wire.push_back(kDle);
        }
        wire.push_back(b);
    }
    wire.push_back(kEot);
    for (std::size_t at = 0; at < wire.size(); at += kReport) {
        std::array<std::uint8_t, kReport> report;
        // Fills what the last part of the frame leaves unused, so that each packet is a full
        // report.
        report.fill(0xFF);
        std::copy_n(wire.begin() + at, std::min(kReport, wire.size() - at), report.begin());
        paceFrom(lastOut_);
        // MSG_NOSIGNAL turns a vanished updater into an error return instead of a SIGPIPE that
        // would end the process.
        if (::send(fd_, report.data(), report.size(), MSG_NOSIGNAL) < 0) {
            return;
        }
    }
}

bool Bootloader::loadFirmware(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(flash_.data()), static_cast<std::streamsize>(flash_.size()));
    // A file shorter than the flash sets the fail and end-of-file bits together and is accepted,
    // the remainder staying erased. Failure without end of file, as when the file cannot be
    // opened, is an error. A longer file is cut at the flash size.
    if (in.bad() || (!in && !in.eof())) {
        std::cerr << "nerim-emu boot: cannot read " << path << '\n';
        return false;
    }
    programmedEnd_ = static_cast<std::uint32_t>(in.gcount());
    return true;
}

void Bootloader::dump() const {
    if (config_.dumpPath.empty()) {
        return;
    }
    // The image is written under a temporary name and renamed, so a reader of FILE does not meet
    // one still being written. The inner block closes the stream before the rename.
    const std::string temporary = config_.dumpPath + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(flash_.data()), programmedEnd_);
        if (!out) {
            std::cerr << "nerim-emu boot: cannot write " << temporary << '\n';
            return;
        }
    }
    std::rename(temporary.c_str(), config_.dumpPath.c_str());
}

int listenOn(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which is copied along with it.
    if (path.size() >= sizeof address.sun_path) {
        std::cerr << "nerim-emu boot: socket path too long: " << path << '\n';
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat info {};
    // lstat does not follow links, so just a socket at this very path is removed. Any other file
    // stays, and bind then fails on it.
    if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        ::unlink(path.c_str());  // left over from an earlier run
    }
    // Sequenced packets keep their boundaries, so one recv() returns one report.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
        std::cerr << "nerim-emu boot: cannot listen on " << path << ": " << std::strerror(errno)
                  << '\n';
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

int runBoot(const Config& config) {
    Bootloader bootloader(config);
    // Loading comes before the socket is created, so an unreadable file leaves no socket behind.
    if (!config.firmwarePath.empty() && !bootloader.loadFirmware(config.firmwarePath)) {
        return 1;
    }
    const int listener = listenOn(config.socketPath);
    if (listener < 0) {
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // Printed and flushed once the socket accepts connections, so whoever started the program can
    // wait for this line before connecting.
    std::cout << "nerim-emu boot: listening on " << config.socketPath << std::endl;

    while (!gStop) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        bootloader.serve(client);
        ::close(client);
    }
    // Covers a stop by signal, when no start command may have written the image.
    bootloader.dump();
    ::close(listener);
    ::unlink(config.socketPath.c_str());
    return 0;
}

}  // namespace

StandInRun defineBoot(cli::Command command) {
    command.footer(
        "A module's bootloader: one 64-byte report per packet of a UNIX sequenced-packet socket "
        "(point the updater at it with NERIM_BOOT_SOCKET=PATH or --socket PATH).");
    // Shared because the options store into it during the parse and the returned function reads it
    // later, after this function has ended.
    auto config = std::make_shared<Config>();
    command.option("--socket", config->socketPath, "the socket to create")
        .typeName("PATH")
        .required();
    command.option("--product", config->product, "product number in the boot information")
        .typeName("N")
        .range(0, 255)
        .showDefault();
    command
        .option<std::string>(
            "--version",
            [config](const std::string& text) {
                // The result is dereferenced without a test; this relies on the check below, which
                // accepts only texts that bootVersion() can parse.
                std::tie(config->major, config->minor) = *bootVersion(text);
            },
            "bootloader version (default 1.0)")
        .typeName("MAJOR.MINOR")
        .expect("MAJOR.MINOR",
                [](const std::string& text) { return bootVersion(text).has_value(); });
    // The range starts at 0, so the -1 that means "never" is reached only by leaving the option
    // out.
    command.option("--silent-after", config->silentAfter, "answer N commands, then stay silent")
        .typeName("N")
        .range(0L, std::numeric_limits<long>::max());
    command.flag("--bad-crc", config->badCrc, "send every reply with a wrong frame CRC");
    command.flag("--pace", config->pace,
                 "take 1 ms per 64-byte report in each direction, like USB");
    command
        .option("--dump", config->dumpPath,
                "write the programmed program flash (from 0x1D000000) to FILE after each "
                "start command and at exit")
        .typeName("FILE");
    command
        .option("--firmware", config->firmwarePath,
                "start with FILE as the programmed program flash (from 0x1D000000), as a module "
                "that already runs firmware")
        .typeName("FILE");
    return [config] { return runBoot(*config); };
}

}  // namespace nerim::emu
