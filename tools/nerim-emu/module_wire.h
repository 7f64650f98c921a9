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
    // False once the other end has gone for good.
    virtual bool up() const { return true; }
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

// What is wrong with the settings image of a damaged module.
enum class BadImage {
    None,
    Size,     // its own size field is not the image's size
    Crc,      // its checksum does not match
    Section,  // a section (COMM) is missing from its directory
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
    bool erased = false;  // the settings image is all 0xFF, as in erased flash
    BadImage badImage = BadImage::None;
    int swapAt = 0;      // from the n-th identification on, another module answers
    bool flood = false;  // every reply goes on with blocks without end
    int dripMs = 0;      // every byte sent leaves alone, this long after the one before
};

// A line whose every byte written leaves alone, a while after the one before: a peer that
// sends a trickle, each byte well within a byte time-out but the whole never.
class DrippingLine final : public ByteLine {
public:
    DrippingLine(ByteLine& line, std::chrono::milliseconds gap) : line_(line), gap_(gap) {}
    std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout) override {
        return line_.readByte(timeout);
    }
    void write(std::span<const std::uint8_t> bytes) override;
    void dropInput() override { line_.dropInput(); }
    bool up() const override { return line_.up(); }

private:
    ByteLine& line_;
    std::chrono::milliseconds gap_;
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
    // Blocks numbered on and on after the program asked, whatever it answers, until stop or
    // until the line is gone.
    void flood();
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
