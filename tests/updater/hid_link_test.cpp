/*
 * Runs HidLink against a fake hidapi whose state the tests set and inspect: listed devices, queued
 * input, recorded writes and failures. A test opens the link, then writes a frame or reads a
 * report and looks at what reached the fake. Time comes from the fixture's clock, which decides
 * when a read also checks that the device is still listed.
 */
#include "updater/hid_link.h"

#include <gtest/gtest.h>

#include "fake_hidapi.h"
#include "updater/boot_frame.h"

namespace nerim::updater {
namespace {

using test::fakeHid;
using Bytes = std::vector<std::uint8_t>;

// The clock is declared before the link, which is constructed with it.
class HidLinkTest : public testing::Test {
protected:
    // The fake's state is shared by the tests, so it is reset here before the device list is
    // filled.
    void SetUp() override {
        fakeHid() = {};
        fakeHid().devices = {
            {"/dev/hidraw0", 0x1234, 0x5678},  // some other device
            {"/dev/hidraw1", kBootVendorId, kBootProductId},
            {"/dev/hidraw2", kBootVendorId, kBootProductId},
        };
    }
    VirtualClock clock;
    HidLink link{kBootVendorId, kBootProductId, clock};
};

TEST_F(HidLinkTest, OpensTheFirstBootloaderThatEnumerates) {
    ASSERT_TRUE(link.open());
    EXPECT_EQ(link.devicePath(), "/dev/hidraw1");
    link.close();
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(fakeHid().closeCount, 1);
}

// An empty error means that no matching device is listed, while a device that is found but refuses
// to open is named with its reason.
TEST_F(HidLinkTest, NoBootloaderOrNoPermission) {
    fakeHid().devices.resize(1);
    EXPECT_FALSE(link.open());
    EXPECT_EQ(link.error(), "");

    fakeHid().devices.push_back({"/dev/hidraw5", kBootVendorId, kBootProductId, EACCES});
    EXPECT_FALSE(link.open());
    EXPECT_EQ(link.error(), "/dev/hidraw5: brak uprawnień");
}

// Each report is 65 bytes: the id and 64 bytes of frame. A frame of 70 bytes needs two, the second
// with 6 bytes and 58 of 0xFF; one of 128 fills two exactly and no empty third follows.
TEST_F(HidLinkTest, FramesGoOutAsReportsWithIdZeroAndPadding) {
    ASSERT_TRUE(link.open());
    struct Case {
        std::size_t frameSize;
        std::vector<std::size_t> bytesPerReport;
    };
    for (const Case& c : {Case{10, {10}}, Case{70, {64, 6}}, Case{128, {64, 64}}}) {
        fakeHid().writes.clear();
        Bytes frame(c.frameSize);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // Frames stay below 256 bytes, so every position holds a different value and a wrong
            // offset is caught.
            frame[i] = static_cast<std::uint8_t>(i);
        }
        ASSERT_TRUE(link.write(frame));
        ASSERT_EQ(fakeHid().writes.size(), c.bytesPerReport.size()) << c.frameSize;
        std::size_t at = 0;
        for (std::size_t r = 0; r < c.bytesPerReport.size(); ++r) {
            const auto& out = fakeHid().writes[r];
            ASSERT_EQ(out.size(), 65u);
            EXPECT_EQ(out[0], 0);
            const std::size_t n = c.bytesPerReport[r];
            EXPECT_EQ(Bytes(out.begin() + 1, out.begin() + 1 + n),
                      Bytes(frame.begin() + at, frame.begin() + at + n));
            EXPECT_EQ(Bytes(out.begin() + 1 + n, out.end()), Bytes(64 - n, 0xFF));
            at += n;
        }
    }
}

TEST_F(HidLinkTest, ReadsOneReportWaitingAHundredMilliseconds) {
    ASSERT_TRUE(link.open());
    Report report;
    EXPECT_EQ(link.read(report), BootTransport::ReadResult::Timeout);
    EXPECT_EQ(fakeHid().lastReadTimeoutMs, 100);

    const Bytes reply = buildFrame(Bytes{kEraseProgram});
    fakeHid().inputs.push_back(reply);
    ASSERT_EQ(link.read(report), BootTransport::ReadResult::Report);
    EXPECT_EQ(Bytes(report.begin(), report.begin() + reply.size()), reply);
    EXPECT_EQ(report[reply.size()], 0xFF);
}

// After a failed read the link can be opened again without a call to close.
TEST_F(HidLinkTest, RemovalIsNoticedByAFailedReadOrTheEnumeration) {
    ASSERT_TRUE(link.open());
    Report report;
    fakeHid().readFails = true;
    EXPECT_EQ(link.read(report), BootTransport::ReadResult::Lost);

    fakeHid().readFails = false;
    ASSERT_TRUE(link.open());
    // The device at hidraw2 has the same ids and stays listed, so the later loss shows that the
    // link looks for its own path and not just for any bootloader.
    fakeHid().devices.erase(fakeHid().devices.begin() + 1);  // hidraw1 unplugged
    EXPECT_EQ(link.read(report), BootTransport::ReadResult::Timeout);
    // The list is not consulted on each read: the one before this still reports a time-out, the
    // one a second later reports the loss.
    clock.sleepMs(1000);
    EXPECT_EQ(link.read(report), BootTransport::ReadResult::Lost);
}

}  // namespace
}  // namespace nerim::updater
