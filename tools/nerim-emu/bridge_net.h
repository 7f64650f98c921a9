// Sockets and the handshake arithmetic that the relay stand-in and the remote module share:
// loopback TCP with poll time-outs, and the challenge-response both must prove.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nerim::emu {

// The values a genuine module and relay service share with the program; the same defaults.
inline constexpr std::uint64_t kDefaultProofConstant = 0x6E65726D5242C5A7ULL;
inline constexpr std::array<std::uint8_t, 8> kDefaultFixedIv = {0x4F, 0x72, 0x76, 0x31,
                                                                0x9C, 0x27, 0xE5, 0x0B};

using Id16 = std::array<std::uint8_t, 16>;
using Challenge8 = std::array<std::uint8_t, 8>;

Id16 id16(std::string_view text);
// t1 = VMPC(id; key id, IV proof), answer = VMPC(t1; key t1, IV challenge).
Id16 proofAnswer(const Id16& id, const Challenge8& challenge, std::uint64_t proof);
bool proofMatches(const Id16& id, const Challenge8& challenge, const Id16& answer,
                  std::uint64_t proof);
Challenge8 randomChallenge();

// "HOST:PORT"; false when malformed.
bool splitHostPort(const std::string& text, std::string& host, int& port);
// 16 hex digits.
std::optional<std::uint64_t> parseHex64(const std::string& text);

// A connected TCP socket, owned; every read bounded by its time-out.
class Conn {
public:
    Conn() = default;
    explicit Conn(int fd) : fd_(fd) {}
    ~Conn() { close(); }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    bool connect(const std::string& host, int port, std::chrono::milliseconds timeout);
    void close();
    void shutdown();
    bool open() const { return fd_ >= 0 && !broken_; }
    int fd() const { return fd_; }

    std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout);
    bool readExact(std::span<std::uint8_t> out, std::chrono::milliseconds timeout);
    // Up to LF, CR dropped; at most 256 characters.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    bool write(std::span<const std::uint8_t> bytes);
    bool write(std::string_view text);
    void dropInput();

private:
    int fd_ = -1;
    bool broken_ = false;
    std::array<std::uint8_t, 4096> buf_{};
    std::size_t have_ = 0;
    std::size_t at_ = 0;
};

// A listening socket on 127.0.0.1 (port 0: a free one); accept waits at most the time-out.
class Listener {
public:
    ~Listener();
    bool listen(int port);
    int port() const { return port_; }
    int accept(std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace nerim::emu
