// A synchronous serial port on POSIX termios: raw 8N1, fixed time-outs, every system
// failure raised as an CommError with its code and errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

namespace nerim {

class CommError : public std::exception {
public:
    CommError(int code, int systemError);
    int code() const { return code_; }
    int systemError() const { return systemError_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    int code_;
    int systemError_;
    std::string text_;
};

// Codes of CommError.
enum CommErrorCode : int {
    kCommBadBaudRate = 1,
    kCommPortIsOpen = 6,
    kCommNotOpen = 7,
    kCommOpenFailed = 8,
    kCommWriteFailed = 9,
    kCommReadFailed = 10,
    kCommCloseFailed = 11,
    kCommFlushFailed = 13,
    kCommGetStateFailed = 14,
    kCommSetStateFailed = 15,
    kCommSetupFailed = 16,
    kCommTimeoutsFailed = 17,
    kCommStatusFailed = 18,
};

class Comm {
public:
    Comm() = default;
    ~Comm();
    Comm(const Comm&) = delete;
    Comm& operator=(const Comm&) = delete;

    void setPortName(const std::string& name);
    const std::string& portName() const { return portName_; }
    void setBaudRate(int rate);
    void open();
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Reads up to length bytes within the port's time-outs; a NUL follows a short read
    // when there is room for it.
    std::size_t read(std::uint8_t* buffer, std::size_t length);
    void discard(std::size_t count);
    void flush();
    void writeByte(std::uint8_t value);
    // All bytes or an error; the same failure codes as writeByte.
    void write(std::span<const std::uint8_t> bytes);
    std::uint8_t readByte();
    // Bytes waiting in the driver's input queue. A hung-up device is an error.
    int inputCount();

private:
    void requireOpen() const;
    void applyLineSettings(int code);

    int fd_ = -1;
    std::string portName_ = "/dev/ttyACM0";
    int baudRate_ = 115200;
};

}  // namespace nerim
