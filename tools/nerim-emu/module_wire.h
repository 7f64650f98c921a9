// The module's side of the serial link: a pseudo-terminal that can be unplugged and
// plugged again, paced like a real line, and the block transfer as the module runs it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nerim::emu {

// Set by SIGTERM/SIGINT; every wait gives up when it is set.
bool stopRequested();
void installStopHandler();

// The bytes of the module's line: a pseudo-terminal, or a TCP connection.
class ByteLine {
public:
    virtual ~ByteLine() = default;
    virtual std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout) = 0;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    void writeByte(std::uint8_t b) { write(std::span<const std::uint8_t>(&b, 1)); }
    virtual void dropInput() = 0;
};

class PtyLine final : public ByteLine {
public:
    // baud 0: no pacing. linkPath: a symbolic link kept pointing at the current device.
    PtyLine(int baud, std::string linkPath);
    ~PtyLine();

    bool open();  // a new pty; false on failure
    void unplug();
    const std::string& devicePath() const { return path_; }

    // A byte within timeout, or nullopt.
    std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout) override;
    void write(std::span<const std::uint8_t> bytes) override;
    void dropInput() override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    void closeAll();

    std::chrono::nanoseconds byteTime_{0};
    std::string linkPath_;
    std::string path_;
    int master_ = -1;
    int slave_ = -1;
    std::vector<std::uint8_t> in_;
    std::size_t inAt_ = 0;
    TimePoint inFreeAt_{};   // when the last byte read has fully arrived on a real line
    TimePoint outFreeAt_{};  // when the last byte written has fully left
};

// Faults on request, counted over the whole run.
struct Faults {
    bool silence = false;
    bool wrongPassword = false;
    int nakBlock = 0;     // NAK the n-th block received
    int badCrcBlock = 0;  // corrupt the CRC of the n-th block sent
    int dropBlock = 0;    // unplug in the middle of block n of the first transfer that long
    int goneAfter = 0;    // unplug for good once n requests have been answered
    bool blank = false;   // the settings image is all zero, as on a factory-blank module
    int swapAt = 0;       // from the n-th identification on, another module answers
};

// The messages of the module; the relay frames of a remote module derive from it.
class ModuleBlocks {
public:
    ModuleBlocks(ByteLine& line, Faults faults) : line_(line), faults_(faults) {}
    virtual ~ModuleBlocks() = default;

    // Waits for a request, asking with "C" every 200 ms, until stop. The data of every
    // block as received (padding included).
    virtual std::optional<std::vector<std::uint8_t>> receiveRequest();
    // A message the program sends after its request.
    virtual std::optional<std::vector<std::uint8_t>> receiveData();
    // Sends one message once the program asks with "C"; false when it never did, cancelled
    // it or the transfer failed.
    virtual bool send(std::span<const std::uint8_t> message);
    virtual bool sendResult(std::int32_t value);
    // True once the link was dropped (the caller plugs it back).
    bool dropped() const { return dropped_; }
    void clearDropped() { dropped_ = false; }

protected:
    std::optional<std::vector<std::uint8_t>> receive(int startTries,
                                                     std::chrono::milliseconds startWait);

    ByteLine& line_;
    Faults faults_;
    int blocksReceived_ = 0;
    int blocksSent_ = 0;
    bool dropped_ = false;
    bool dropDone_ = false;
};

}  // namespace nerim::emu
