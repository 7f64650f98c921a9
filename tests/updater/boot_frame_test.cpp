#include "updater/boot_frame.h"

#include <gtest/gtest.h>

#include "common/crc16.h"

namespace nerim::updater {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t crcOf(const Bytes& b) {
    return crc16Xmodem(b.data(), b.size());
}

Bytes unescapedFrame(const Bytes& payload) {
    Bytes with = payload;
    const std::uint16_t crc = crcOf(payload);
    with.push_back(static_cast<std::uint8_t>(crc));
    with.push_back(static_cast<std::uint8_t>(crc >> 8));
    return with;
}

// The wire form of already CRC-ed bytes, escaped by hand: SOH, bytes, EOT.
Bytes onWire(const Bytes& raw) {
    Bytes wire{kSoh};
    for (auto b : raw) {
        if (b == kSoh || b == kEot || b == kDle) {
            wire.push_back(kDle);
        }
        wire.push_back(b);
    }
    wire.push_back(kEot);
    return wire;
}

bool isControl(std::uint8_t b) {
    return b == kSoh || b == kEot || b == kDle;
}

TEST(BootFrame, EscapesControlBytesOfPayloadAndCrc) {
    // 0x10 in the payload is sent as 0x10 0x10.
    const Bytes payload{0x03, 0x10, 0x01, 0x04, 0x20};
    const auto frame = buildFrame(payload);
    const Bytes body{0x03, 0x10, 0x10, 0x10, 0x01, 0x10, 0x04, 0x20};
    ASSERT_GT(frame.size(), body.size() + 2);
    EXPECT_EQ(frame.front(), kSoh);
    EXPECT_EQ(frame.back(), kEot);
    EXPECT_EQ(Bytes(frame.begin() + 1, frame.begin() + 1 + body.size()), body);

    // A payload whose CRC has a byte 0x04 gets that byte escaped as 0x10 0x04.
    for (unsigned x = 0; x < 0x10000; ++x) {
        const Bytes p{0x02, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8)};
        if (p[1] == 0x01 || p[1] == 0x04 || p[1] == 0x10 || p[2] == 0x01 || p[2] == 0x04 ||
            p[2] == 0x10) {
            continue;
        }
        const std::uint16_t crc = crcOf(p);
        const std::uint8_t lo = crc & 0xFF, hi = crc >> 8;
        if (lo != 0x04 || hi == 0x01 || hi == 0x04 || hi == 0x10) {
            continue;
        }
        EXPECT_EQ(buildFrame(p), (Bytes{kSoh, 0x02, p[1], p[2], 0x10, 0x04, hi, kEot}));
        return;
    }
    FAIL() << "no payload with CRC low byte 0x04 found";
}

TEST(ReplyParser, ReadsFramesTheBuilderMakes) {
    const Bytes cases[] = {
        {0x01, 0x02, 0x05, 0x05},  // boot information
        {0x02},
        {0x04, 0x10, 0x01},  // CRC reply with bytes that need escaping
        {0x04, 0x04, 0x10},
    };
    for (const auto& payload : cases) {
        ReplyParser parser;
        ASSERT_TRUE(parser.feed(buildFrame(payload)));
        EXPECT_EQ(Bytes(parser.payload().begin(), parser.payload().end()), payload);
    }
}

TEST(ReplyParser, TakesAnEscapedCrc) {
    for (unsigned v = 0; v < 0x10000; ++v) {
        const Bytes payload{0x04, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        const auto raw = unescapedFrame(payload);
        if (!isControl(raw[3]) || !isControl(raw[4])) {
            continue;
        }
        Bytes wire = onWire(raw);
        wire.insert(wire.end(), {0xFF, 0xFF});
        ReplyParser parser;
        ASSERT_TRUE(parser.feed(wire));
        EXPECT_EQ(Bytes(parser.payload().begin(), parser.payload().end()), payload);
        return;
    }
    FAIL() << "no CRC of the wanted shape";
}

TEST(ReplyParser, UnescapedSohRestartsTheFrame) {
    const auto good = buildFrame(Bytes{0x02});
    Bytes wire{kSoh, 0x01 + 0x20, 0x55, 0x66};
    wire.insert(wire.end(), good.begin(), good.end());
    ReplyParser parser;
    ASSERT_TRUE(parser.feed(wire));
    EXPECT_EQ(Bytes(parser.payload().begin(), parser.payload().end()), Bytes{0x02});
}

TEST(ReplyParser, EscapeSurvivesBetweenReads) {
    const auto frame = buildFrame(Bytes{0x04, 0x10, 0x22});
    // Split right after the DLE that escapes 0x10.
    ReplyParser parser;
    EXPECT_FALSE(parser.feed(std::span(frame).first(3)));
    EXPECT_TRUE(parser.feed(std::span(frame).subspan(3)));
    EXPECT_EQ(Bytes(parser.payload().begin(), parser.payload().end()), (Bytes{0x04, 0x10, 0x22}));
}

TEST(ReplyParser, RejectsBadCrcAndTooShortFrames) {
    auto frame = buildFrame(Bytes{0x02});
    frame[frame.size() - 2] ^= 0x40;  // CRC high byte
    ReplyParser parser;
    EXPECT_FALSE(parser.feed(frame));
    // CRC only: two bytes whose CRC (of nothing) matches are still not a frame.
    parser.reset();
    EXPECT_FALSE(parser.feed(Bytes{kSoh, 0x00, 0x00, kEot}));
}

TEST(ReplyParser, DropsFramesLongerThanItsBuffer) {
    // 300 bytes of junk, then a short valid frame without its SOH: the junk wraps the buffer
    // to 0 at 253 bytes, so the tail alone is what remains.
    Bytes wire{kSoh};
    wire.insert(wire.end(), 253, 0x55);
    const auto tail = onWire(unescapedFrame(Bytes{0x02}));
    wire.insert(wire.end(), tail.begin() + 1, tail.end());  // without its SOH
    ReplyParser parser;
    ASSERT_TRUE(parser.feed(wire));
    EXPECT_EQ(Bytes(parser.payload().begin(), parser.payload().end()), Bytes{0x02});

    // A long frame ending in a matching CRC of its own full length is not taken whole.
    Bytes longPayload(300, 0x41);
    ReplyParser second;
    EXPECT_FALSE(second.feed(buildFrame(longPayload)));
}

}  // namespace
}  // namespace nerim::updater
