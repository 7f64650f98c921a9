/*
 * Drives BootEngine against a scripted FakeTransport and checks which frames it writes and which
 * events it reports. In most tests sendCommand hands over a command, repeated polls on the test's
 * own thread send it and take in the reply, and the callback stores each event. Time is a
 * VirtualClock moved on by the polling loop, so waits of many seconds cost almost no real time.
 * The last test starts the real worker thread instead and guards its events with a mutex.
 */
#include "updater/boot_engine.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "fake_transport.h"
#include "test_support.h"

namespace nerim::updater {
namespace {

using test::Bytes;
using test::FakeTransport;
using test::unescapeFrame;

// The engine's callback writes to events, eventTimesMs and clock through this, so those members
// are declared before engine: they are built first and destroyed last.
struct Harness {
    VirtualClock clock;
    FakeTransport transport;
    std::vector<BootEvent> events;
    std::vector<std::int64_t> eventTimesMs;
    BootEngine engine{clock, [this](BootEvent e) {
                          events.push_back(std::move(e));
                          eventTimesMs.push_back(clock.nowMs());
                      }};

    Harness() { engine.setTransport(&transport); }

    // Runs the worker loop on this thread until an event arrives or maxMs pass.
    void runUntilEvent(int maxMs) {
        // Compares against the count at entry, so events from an earlier call don't end this one.
        // It returns after the poll that adds an event, and the caller must check whether one
        // came, since running out of rounds looks the same.
        const std::size_t before = events.size();
        for (int i = 0; i < maxMs && events.size() == before; ++i) {
            engine.poll();
            clock.sleepMs(1);
        }
    }
};

// The number of HEX records in a WriteRecords payload (command and CRC removed).
int recordsIn(const Bytes& payload) {
    // A binary record is a length byte, two address bytes, a type, the data and a checksum, so it
    // takes 5 bytes plus its data. The walk starts after the command byte and stops at the two CRC
    // bytes. Eleven 16-byte records fill 1 + 11 * 21 + 2 = 234 bytes: the walk reaches 232, and
    // 232 + 2 is not below 234.
    int n = 0;
    for (std::size_t at = 1; at + 2 < payload.size(); at += 5u + payload[at]) {
        ++n;
    }
    return n;
}

TEST(BootEngine, TwentyFiveRecordsGoInFramesOfElevenElevenAndThree) {
    // The address record counts as a record too: with the 24 data records it makes 25, split as 11
    // + 11 + 3.
    std::string text = test::hexRecord(4, 0, {0x1D, 0x00}) + "\n";
    for (int i = 0; i < 24; ++i) {
        text += test::hexRecord(0, static_cast<std::uint16_t>(16 * i), Bytes(16, 0x10)) + "\n";
    }
    text += "?1\n";
    auto file = FlashFile::fromText(text);
    Harness h;
    h.engine.setFlashFile(file.get());
    // Each write frame must be acknowledged before the next one follows; other commands get no
    // answer.
    h.transport.responder = [](const Bytes& p) -> std::optional<Bytes> {
        return p[0] == kWriteRecords ? std::optional(Bytes{kWriteRecords}) : std::nullopt;
    };
    ASSERT_TRUE(h.engine.sendCommand(kWriteRecords, 3, 500));
    h.runUntilEvent(1000);
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].kind, BootEvent::Kind::WriteComplete);
    std::vector<int> counts;
    for (const auto& f : h.transport.frames()) {
        counts.push_back(recordsIn(unescapeFrame(f)));
    }
    EXPECT_EQ(counts, (std::vector<int>{11, 11, 3}));
    // The version line is not a HEX record and stays out of the count.
    EXPECT_EQ(file->recordsRead(), 25);
}

TEST(BootEngine, SilentBootloaderGivesNoResponseAfterTheLastTry) {
    Harness h;
    // Thirty tries, 1000 ms apart, put the last one at 29 s. Waiting once more after it would give
    // 30 s and break the upper bound below.
    ASSERT_TRUE(h.engine.sendCommand(kGetBootInfo, 30, 1000));
    const std::int64_t start = h.clock.nowMs();
    h.runUntilEvent(40000);
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].kind, BootEvent::Kind::NoResponse);
    EXPECT_EQ(h.events[0].command, kGetBootInfo);
    EXPECT_EQ(h.transport.frames().size(), 30u);
    // Tries at 0, 1, ..., 29 s; the verdict follows the last try without another wait.
    const std::int64_t elapsed = h.eventTimesMs[0] - start;
    EXPECT_GE(elapsed, 29000);
    EXPECT_LT(elapsed, 29100);
}

TEST(BootEngine, FrameWithBadCrcIsIgnoredAndTheCommandRetried) {
    Harness h;
    int asked = 0;
    h.transport.responder = [&](const Bytes&) -> std::optional<Bytes> {
        if (++asked == 1) {
            auto frame = buildFrame(Bytes{kEraseProgram});
            // The frame is a start byte, the command, the CRC and an end byte, so index 2 falls in
            // the CRC and the command stays intact.
            frame[2] ^= 0x01;
            // The responder can call inject because FakeTransport::write has released its mutex by
            // then; the mutex is not recursive.
            h.transport.inject(frame);
            return std::nullopt;
        }
        return Bytes{kEraseProgram};
    };
    ASSERT_TRUE(h.engine.sendCommand(kEraseProgram, 3, 5000));
    h.runUntilEvent(20000);
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].kind, BootEvent::Kind::Reply);
    EXPECT_EQ(h.transport.frames().size(), 2u);
    // The bad frame must not cut the wait short: the second try goes out only once the 5000 ms of
    // the first are over.
    EXPECT_GE(h.eventTimesMs[0], 5000);
}

TEST(BootEngine, ReplyIsDispatchedByItsOwnCommandByte) {
    Harness h;
    h.transport.responder = [](const Bytes&) {
        // Answers an erase command with boot information. The event must carry the command byte of
        // the reply, not of the request, and data must start after that byte.
        return std::optional(Bytes{kGetBootInfo, 2, 7, 5});
    };
    ASSERT_TRUE(h.engine.sendCommand(kEraseProgram, 3, 5000));
    h.runUntilEvent(100);
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].kind, BootEvent::Kind::Reply);
    EXPECT_EQ(h.events[0].command, kGetBootInfo);
    EXPECT_EQ(h.events[0].data, (Bytes{2, 7, 5}));
}

TEST(BootEngine, GetCrcCarriesTheImageRangeAndCrc) {
    // The address record gives 0x1D000000 and the data record adds 0x20. The command asks for the
    // same place as 0x9D000020, with the top bit set and the low byte first.
    auto file = FlashFile::fromText(test::hexRecord(4, 0, {0x1D, 0x00}) + "\n" +
                                    test::hexRecord(0, 0x20, {1, 2, 3, 4}) + "\n?1\n");
    Harness h;
    h.engine.setFlashFile(file.get());
    ASSERT_TRUE(h.engine.sendCommand(kGetCrc, 3, 5000));
    h.engine.poll();
    ASSERT_EQ(h.transport.frames().size(), 1u);
    const Bytes payload = unescapeFrame(h.transport.frames()[0]);
    const std::uint16_t crc = file->lastImageCrc()->crc;
    // One command byte, four of address, four of length, two of image CRC and the frame's own two
    // CRC bytes make 13.
    EXPECT_EQ(payload.size(), 13u);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 11),
              (Bytes{kGetCrc, 0x20, 0, 0, 0x9D, 4, 0, 0, 0, static_cast<std::uint8_t>(crc),
                     static_cast<std::uint8_t>(crc >> 8)}));
}

TEST(BootEngine, NothingToSendIsRefused) {
    Harness h;
    EXPECT_FALSE(h.engine.sendCommand(0, 3, 100));
    EXPECT_FALSE(h.engine.sendCommand(6, 3, 100));
    EXPECT_FALSE(h.engine.sendCommand(kWriteRecords, 3, 100));  // no file
    // This file loads but holds no records, so having a file is not enough for a write.
    auto file = FlashFile::fromText("?only a version\n");
    h.engine.setFlashFile(file.get());
    EXPECT_FALSE(h.engine.sendCommand(kWriteRecords, 3, 100));
    h.runUntilEvent(50);
    EXPECT_TRUE(h.transport.frames().empty());
}

TEST(BootEngine, StartApplicationIsSentOnceAndNeverReportedMissing) {
    Harness h;
    ASSERT_TRUE(h.engine.sendCommand(kStartApplication, 30, 1000));
    // The 30 tries asked for are cut to one. The 3000 ms run then covers three retry delays, in
    // which neither a second frame nor a NoResponse may appear.
    EXPECT_EQ(h.engine.triesTotal(), 1);
    h.runUntilEvent(3000);
    EXPECT_TRUE(h.events.empty());
    ASSERT_EQ(h.transport.frames().size(), 1u);
    EXPECT_EQ(unescapeFrame(h.transport.frames()[0])[0], kStartApplication);
}

TEST(BootEngine, LostDeviceIsReportedOnce) {
    Harness h;
    ASSERT_TRUE(h.engine.sendCommand(kGetBootInfo, 3, 500));
    // One poll sends the first try while the link still works; the loss comes while the reply is
    // awaited.
    h.engine.poll();
    h.transport.lost = true;
    h.runUntilEvent(100);
    // The first run ends at LinkLost. If the loss were reported again, this run would stop there
    // and the second event would not be NoResponse.
    h.runUntilEvent(3000);
    ASSERT_EQ(h.events.size(), 2u);
    EXPECT_EQ(h.events[0].kind, BootEvent::Kind::LinkLost);
    // The tries still run out: the window hears that too.
    EXPECT_EQ(h.events[1].kind, BootEvent::Kind::NoResponse);
}

TEST(BootEngine, StoppingTheWorkerSendsAPendingCommandFirst) {
    VirtualClock clock;
    FakeTransport transport;
    std::mutex m;
    std::condition_variable cv;
    std::vector<BootEvent> events;
    // Runs on the worker thread, hence the lock. The mutex, condition variable and vector are
    // declared before the engine, so they outlive it.
    BootEngine engine(clock, [&](BootEvent e) {
        std::lock_guard lock(m);
        events.push_back(std::move(e));
        cv.notify_one();
    });
    engine.setTransport(&transport);
    transport.responder = [](const Bytes& p) -> std::optional<Bytes> {
        return p[0] == kGetBootInfo ? std::optional(Bytes{kGetBootInfo, 1, 0, 5}) : std::nullopt;
    };
    // The transport and responder are set before the thread starts, since responder itself has no
    // lock.
    engine.startWorker();
    ASSERT_TRUE(engine.sendCommand(kGetBootInfo, 30, 1000));
    {
        std::unique_lock lock(m);
        // The predicate covers an event that arrives before the wait begins. The 10 s are real
        // time and only bound a failure.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !events.empty(); }));
    }
    ASSERT_TRUE(engine.sendCommand(kStartApplication, 1, 10));
    engine.stopWorker();
    const auto frames = transport.frames();
    // At least two, not exactly two, because the first command may have been retried; only the
    // last frame matters.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(unescapeFrame(frames.back())[0], kStartApplication);
}

}  // namespace
}  // namespace nerim::updater
