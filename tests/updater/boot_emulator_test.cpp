// nerim-emu boot at the frame level, through the updater's socket transport.
#include <gtest/gtest.h>

#include "common/crc16.h"
#include "test_support.h"
#include "updater/boot_frame.h"
#include "updater/socket_link.h"

namespace nerim::updater::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sends one command and collects the reply's reports until a frame ends or 2 s pass.
Bytes exchange(SocketLink& link, const Bytes& payload, ReplyParser& parser) {
    EXPECT_TRUE(link.write(buildFrame(payload)));
    Bytes wire;
    for (int i = 0; i < 20; ++i) {
        Report report;
        if (link.read(report) != BootTransport::ReadResult::Report) {
            continue;
        }
        wire.insert(wire.end(), report.begin(), report.end());
        if (parser.feed(report) || std::find(report.begin(), report.end(), kEot) != report.end()) {
            break;
        }
    }
    return wire;
}

TEST(BootEmulator, ReportsItsVersionAndProduct) {
    TempDir dir;
    BootEmulator emu(dir.file("b.sock"), {"--product", "9", "--version", "3.4"});
    SocketLink link(emu.socketPath());
    ASSERT_TRUE(link.open());
    ReplyParser parser;
    const Bytes wire = exchange(link, {kGetBootInfo}, parser);
    ASSERT_TRUE(parser.frameComplete());
    EXPECT_EQ(Bytes(parser.payload().begin(), parser.payload().end()), (Bytes{1, 3, 4, 9}));
    EXPECT_EQ(wire.size(), 64u);  // one report, padded
}

TEST(BootEmulator, CorruptsReplyCrcsOnRequest) {
    TempDir dir;
    BootEmulator emu(dir.file("b.sock"), {"--bad-crc"});
    SocketLink link(emu.socketPath());
    ASSERT_TRUE(link.open());
    ReplyParser parser;
    const Bytes wire = exchange(link, {kEraseProgram}, parser);
    EXPECT_FALSE(parser.frameComplete());
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(wire[0], kSoh);  // a frame came, only its CRC is wrong
}

TEST(BootEmulator, AnswersTheCrcOfTheRangeAsked) {
    TempDir dir;
    BootEmulator emu(dir.file("b.sock"), {});
    SocketLink link(emu.socketPath());
    ASSERT_TRUE(link.open());
    ReplyParser parser;
    exchange(link, {kEraseProgram}, parser);
    ASSERT_TRUE(parser.frameComplete());
    // Erased flash: 8 bytes of 0xFF at 0x9D000100.
    parser.reset();
    exchange(link, {kGetCrc, 0x00, 0x01, 0x00, 0x9D, 8, 0, 0, 0, 0, 0}, parser);
    ASSERT_TRUE(parser.frameComplete());
    const Bytes erased(8, 0xFF);
    const std::uint16_t crc = crc16Xmodem(erased.data(), erased.size());
    EXPECT_EQ(
        Bytes(parser.payload().begin(), parser.payload().end()),
        (Bytes{kGetCrc, static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)}));
}

}  // namespace
}  // namespace nerim::updater::test
