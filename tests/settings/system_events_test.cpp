/*
 * Checks how failure flags become an ordered list of text keys, and where edits to a 784-byte
 * event buffer land. The first part runs a table of flag bytes against expected keys. The second
 * fills the buffer with a pattern, so that a write to a wrong byte shows up in a comparison with a
 * copy.
 */
#include "settings/system_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace nerim {
namespace {

using Keys = std::vector<std::string_view>;

TEST(DecodeFailures, ListsActiveFailuresInOrder) {
    struct Case {
        const char* what;
        FailureFlags flags;
        Keys keys;
    };
    // Bits can hide each other: 0x09 and 0x0A both carry 0x08 beside a lower bit, yet each gives a
    // single key. 0x01 in the second byte gives IDS_514 unless 0x10 is set in the first.
    const Case cases[] = {
        {"nothing", {0, 0, 0}, {}},
        {"modem missing hides the SIM state", {0x09, 0, 0}, {"IDS_506"}},
        {"no SIM wins over PIN/PUK", {0x0A, 0, 0}, {"IDS_507"}},
        {"not logged in hides GPRS", {0x10, 0x01, 0}, {"IDS_510"}},
        {"GPRS when logged in", {0x00, 0x01, 0}, {"IDS_514"}},
        {"module failures come first, in their own order",
         {0x00, 0xFC, 0x7B},
         {"IDS_479", "IDS_480", "IDS_485", "IDS_195", "IDS_162", "IDS_494", "IDS_495", "IDS_496",
          "IDS_502", "IDS_503", "IDS_500", "IDS_504"}},
        {"module failures stay before a missing modem; links are skipped",
         {0xC1, 0x42, 0x04},
         {"IDS_479", "IDS_506"}},
        {"network lines after the SIM state",
         {0xE4, 0x02, 0x04},
         {"IDS_509", "IDS_512", "IDS_513", "IDS_515", "IDS_516"}},
        {"low signal is the last SIM state", {0x20, 0, 0}, {"IDS_511"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeFailures(c.flags), c.keys) << c.what;
    }
}

TEST(Evnt, NotificationBlocksAndAddLineLieWhereTheModuleReadsThem) {
    std::vector<std::uint8_t> evnt(784, 0);
    for (std::size_t i = 0; i < evnt.size(); ++i) {
        // Keeps neighbouring bytes different; byte 104 starts as 728 mod 256 = 216, neither of the
        // flag's two values.
        evnt[i] = static_cast<std::uint8_t>(i * 7);
    }
    const auto original = evnt;
    setAlarmAddLine(evnt, true);
    EXPECT_EQ(evnt[104], 1);
    EXPECT_TRUE(alarmAddLine(evnt));
    setAlarmAddLine(evnt, false);
    EXPECT_FALSE(alarmAddLine(evnt));
    evnt[104] = original[104];
    EXPECT_EQ(evnt, original);  // nothing else touched

    // Adjacent pairs of 52-byte blocks, in the order of kSystemEvents. The first pair ends at 104,
    // just where the add-line byte lies. The loop runs to kSystemEventCount, so a new event needs
    // an offset here.
    const std::size_t expected[] = {0, 52, 224, 276, 336, 388, 448, 500};
    for (std::size_t i = 0; i < kSystemEventCount; ++i) {
        const auto block = eventNotification(std::span<std::uint8_t>(evnt), kSystemEvents[i].event);
        // Comparing addresses proves that the block is a view into evnt and not a copy.
        EXPECT_EQ(block.data(), evnt.data() + expected[i]) << kSystemEvents[i].field;
        EXPECT_EQ(block.size(), 52u);
    }
}

}  // namespace
}  // namespace nerim
