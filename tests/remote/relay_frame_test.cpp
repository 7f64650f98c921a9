// The relay frame on a scripted byte transport: what goes out and when, and how a received
// frame is checked.
#include <gtest/gtest.h>

#include <deque>

#include "common/crc16.h"
#include "common/vmpc.h"
#include "remote/relay_frame.h"

namespace nerim {
namespace {

// Input bytes scripted in advance; every written byte kept with the clock at that moment.
class ScriptedTransport final : public ByteTransport {
public:
    explicit ScriptedTransport(Clock& clock) : clock_(clock) {}
    void feed(std::span<const std::uint8_t> b) { in_.insert(in_.end(), b.begin(), b.end()); }
    void feed(std::initializer_list<std::uint8_t> b) { in_.insert(in_.end(), b); }

    // Each byte gets its own time stamp, so out and times share their indexes and a pause on the
    // clock shows up as a step between neighbours.
    bool write(std::span<const std::uint8_t> bytes) override {
        for (auto b : bytes) {
            out.push_back(b);
            times.push_back(clock_.nowMs());
        }
        return true;
    }
    // The wait and the deadline are ignored: an empty script returns -1 at once, as a read that
    // got nothing. Failed reads count in reads as well.
    int readByte(int, const Deadline&) override {
        ++reads;
        if (in_.empty()) {
            return -1;
        }
        const int b = in_.front();
        in_.pop_front();
        return b;
    }
    // Only counted; the scripted bytes stay, so input fed before a call survives a purge made
    // inside it.
    void purgeInput() override { ++purges; }
    void flushOutput() override {}

    std::vector<std::uint8_t> out;
    std::vector<std::int64_t> times;
    int reads = 0;
    int purges = 0;
    std::size_t left() const { return in_.size(); }

private:
    Clock& clock_;
    std::deque<std::uint8_t> in_;
};

// Text beyond 16 characters is dropped. The iv is the same for every key made here, so two keys
// differ only by their text.
RelayKey keyOf(std::string_view text) {
    RelayKey k;
    std::copy_n(text.begin(), std::min<std::size_t>(16, text.size()), k.key.begin());
    k.iv = {0x4F, 0x72, 0x76, 0x31, 0x9C, 0x27, 0xE5, 0x0B};
    return k;
}

// A frame as the module sends it.
std::vector<std::uint8_t> frame(std::vector<std::uint8_t> plain, const RelayKey& key) {
    // Enciphering comes before the CRC, which therefore covers the bytes on the wire and can be
    // checked without the key. The length and the CRC both go low byte first. plain is a copy, so
    // the caller's bytes stay readable for comparison.
    vmpcCrypt(plain, key.key, key.iv);
    const std::uint16_t crc = crc16Xmodem(plain);
    std::vector<std::uint8_t> f(3 + plain.size());
    f[0] = 'S';
    f[1] = static_cast<std::uint8_t>(plain.size());
    f[2] = static_cast<std::uint8_t>(plain.size() >> 8);
    std::copy(plain.begin(), plain.end(), f.begin() + 3);
    f.push_back(static_cast<std::uint8_t>(crc));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

TEST(RelayFrame, SendPausesAfterEvery256BytesAndScramblesWithTheKey) {
    VirtualClock clock;
    ScriptedTransport io(clock);
    LinkState state;
    const RelayKey key = keyOf("0123456789abcdef");
    std::vector<std::uint8_t> message(600);
    for (std::size_t i = 0; i < message.size(); ++i) {
        // Multiplying by 7 runs through all 256 byte values before repeating, so a shifted or lost
        // byte would show in the comparison.
        message[i] = static_cast<std::uint8_t>(i * 7);
    }
    io.feed({'x', 'C', 'C'});
    // The x ahead of the first C must be skipped, and the result counts the data bytes only, not
    // the five of header and CRC.
    ASSERT_EQ(relaySend(io, state, clock, message, key, Deadline::none()), 600);

    ASSERT_EQ(io.out.size(), 3u + 600 + 2);
    EXPECT_EQ(io.out[0], 'S');
    EXPECT_EQ(io.out[1], 600 & 0xFF);
    EXPECT_EQ(io.out[2], 600 >> 8);
    std::vector<std::uint8_t> data(io.out.begin() + 3, io.out.begin() + 603);
    // The CRC has to be compared before the next call, which deciphers data in place; running the
    // same cipher a second time restores the message.
    EXPECT_EQ(io.out[603] | (io.out[604] << 8), crc16Xmodem(data));
    vmpcCrypt(data, key.key, key.iv);
    EXPECT_EQ(data, message);
    // 200 ms after the "C"; 250 ms pauses after the data bytes with index 256 and 512 only.
    EXPECT_EQ(io.times[0], 200);
    std::vector<std::size_t> pausedAfter;
    for (std::size_t i = 1; i < io.times.size(); ++i) {
        if (io.times[i] != io.times[i - 1]) {
            EXPECT_EQ(io.times[i] - io.times[i - 1], 250);
            // For example, data index 256 is output index 259; the step is seen at i = 260, and
            // 260 - 1 - 3 gives 256 back.
            pausedAfter.push_back(i - 1 - 3);  // the data index of the byte before
        }
    }
    EXPECT_EQ(pausedAfter, (std::vector<std::size_t>{256, 512}));
    // The last byte went out at 700 ms, after the two pauses, so the final 500 ms pass once the
    // whole frame is written.
    EXPECT_EQ(clock.nowMs(), 200 + 2 * 250 + 500);
}

TEST(RelayFrame, SendGivesUpAfterTwoWaitsWithoutC) {
    VirtualClock clock;
    ScriptedTransport io(clock);
    LinkState state;
    // Neither byte is a C, so the four reads return x, y, -1 and -1, and nothing may be written.
    io.feed({'x', 'y'});
    const std::uint8_t one[1] = {1};
    EXPECT_EQ(relaySend(io, state, clock, one, keyOf("k"), Deadline::none()), -1);
    EXPECT_TRUE(io.out.empty());
    EXPECT_EQ(io.reads, 4);  // x, a failure; y, a failure
}

TEST(RelayFrame, ReceiveAsksWith64CAndTakesAnEmptyFrame) {
    VirtualClock clock;
    ScriptedTransport io(clock);
    LinkState state;
    // The leading C must be passed over while looking for S. Two zero CRC bytes are right for an
    // empty frame, since the XMODEM CRC starts from 0.
    io.feed({'C', 'S', 0, 0, 0, 0});
    std::array<std::uint8_t, 16> buffer{};
    EXPECT_EQ(relayReceive(io, state, buffer, keyOf("k"), Deadline::none()), 0);
    EXPECT_EQ(io.out, std::vector<std::uint8_t>(64, 'C'));
}

TEST(RelayFrame, ReceiveRefusesALengthAboveTheCapacityBeforeAnyData) {
    VirtualClock clock;
    ScriptedTransport io(clock);
    LinkState state;
    const RelayKey key = keyOf("k");
    // Eleven data bytes against a capacity of ten. Of the 16 bytes in the frame three are read,
    // which leaves the data and the CRC untouched in the queue.
    io.feed(frame(std::vector<std::uint8_t>(11, 5), key));
    std::array<std::uint8_t, 10> buffer{};
    EXPECT_EQ(relayReceive(io, state, buffer, key, Deadline::none()), kRelayTooLong);
    EXPECT_EQ(io.reads, 3);  // "S" and the two length bytes
    EXPECT_EQ(io.left(), 11u + 2);
}

TEST(RelayFrame, ReceiveChecksTheCrcAndCountsFailedReads) {
    VirtualClock clock;
    LinkState state;
    const RelayKey key = keyOf("0123456789abcdef");
    const std::vector<std::uint8_t> plain = {1, 2, 3, 4, 5};
    {
        ScriptedTransport io(clock);
        auto f = frame(plain, key);
        // Index 4 is the second data byte, after the three of the header; one flipped bit there is
        // enough to break the CRC.
        f[4] ^= 1;
        io.feed(f);
        std::array<std::uint8_t, 16> buffer{};
        EXPECT_EQ(relayReceive(io, state, buffer, key, Deadline::none()), -2);
    }
    {
        ScriptedTransport io(clock);  // the frame stops after two data bytes
        auto f = frame(plain, key);
        io.feed(std::span<const std::uint8_t>(f).first(5));
        std::array<std::uint8_t, 16> buffer{};
        EXPECT_EQ(relayReceive(io, state, buffer, key, Deadline::none()), -2);
        // Five bytes arrive, then the three missing data bytes and the two of the CRC cost one
        // failed read each: the receiver reads on to the frame's full length before it reports -2.
        EXPECT_EQ(io.reads, 5 + 5);
    }
    {
        ScriptedTransport io(clock);  // no "S" in two rounds
        std::array<std::uint8_t, 16> buffer{};
        EXPECT_EQ(relayReceive(io, state, buffer, key, Deadline::none()), -3);
        // Each round sends its 64 C again, and -3 tells a frame that never began from a damaged
        // one, which gives -2.
        EXPECT_EQ(io.out.size(), 128u);
    }
    {
        ScriptedTransport io(clock);
        io.feed(frame(plain, key));
        std::array<std::uint8_t, 16> buffer{};
        // Success returns the data length, here less than the buffer's 16, so only the first five
        // bytes are compared.
        ASSERT_EQ(relayReceive(io, state, buffer, key, Deadline::none()), 5);
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin()));
    }
}

TEST(RelayFrame, AWrongKeyPassesTheCrcButGivesOtherBytes) {
    VirtualClock clock;
    ScriptedTransport io(clock);
    LinkState state;
    // An identity reply as the module would send it.
    std::vector<std::uint8_t> identity(20, 0);
    identity[1] = 23;
    // The 16 characters fill indexes 4 to 19, exactly to the end of the 20 bytes, without the
    // literal's terminating zero.
    std::copy_n("NRM0001A2B3C4D5E", 16, identity.begin() + 4);
    io.feed(frame(identity, keyOf("module-key-00001")));
    std::array<std::uint8_t, 64> buffer{};
    // The length and the CRC hold whatever the key, so the call still returns 20; a caller can
    // notice a wrong key only from the contents.
    ASSERT_EQ(relayReceive(io, state, buffer, keyOf("program-key-0002"), Deadline::none()), 20);
    EXPECT_FALSE(std::equal(identity.begin(), identity.end(), buffer.begin()));
}

}  // namespace
}  // namespace nerim
