// The deadline that bounds a whole exchange, and the time-outs taken from the app settings.
#include <gtest/gtest.h>

#include "link/timeout_settings.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;

// What a read may still wait: never nothing while the deadline has not passed, or a run of
// reads ends at once and looks like a silent peer instead of an exchange out of time.
TEST(Deadline, AReadWaitsWhatIsLeftRoundedUpAndNothingOnceItHasPassed) {
    struct Case {
        const char* name;
        Clock::Duration left;
        int asked;
        int waits;
        bool expired;
    };
    const Case cases[] = {
        {"plenty left", 10s, 200, 200, false},
        {"less left than asked", 1500us, 200, 2, false},
        {"under a millisecond left", 400us, 200, 1, false},
        {"just passed", 0us, 200, 0, true},
        {"long passed", -3s, 200, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        clock.advance(5s);
        const Deadline deadline(clock, 1s);
        clock.advance(1s - c.left);
        EXPECT_EQ(deadline.clampMs(c.asked), c.waits);
        EXPECT_EQ(deadline.expired(), c.expired);
    }
}

TEST(Deadline, AStopEndsItAtOnce) {
    VirtualClock clock;
    std::stop_source stop;
    const Deadline deadline(clock, 1h, stop.get_token());
    EXPECT_FALSE(deadline.expired());
    stop.request_stop();
    EXPECT_TRUE(deadline.expired());
}

TEST(TimeoutSettings, TakenFromTimeoutsInMillisecondsAndAMalformedOneNamed) {
    const LinkTimeouts defaults;
    auto t = linkTimeoutsFrom(AppSettings::parse(""), nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->message(20), defaults.message(20));
    EXPECT_EQ(t->pairing, defaults.pairing);

    t = linkTimeoutsFrom(AppSettings::parse("[Timeouts]\nConnectMs=100\nByteGapMs=200\n"
                                            "HandshakeMs=300\nMessageMs=400\n"
                                            "MessagePerKiBMs=50\nSessionEndMs=600\n"
                                            "PairingMs=700\n"),
                         nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tcpConnect, 100ms);
    EXPECT_EQ(t->tcpByteGap, 200ms);
    EXPECT_EQ(t->handshake, 300ms);
    EXPECT_EQ(t->message(2048), 500ms);
    EXPECT_EQ(t->sessionEnd, 600ms);
    EXPECT_EQ(t->pairing, 700ms);

    for (const char* bad : {"0", "-5", "3600001", "1.5", "", "9s"}) {
        SCOPED_TRACE(bad);
        std::string why;
        EXPECT_FALSE(linkTimeoutsFrom(
            AppSettings::parse(std::string("[Timeouts]\nMessageMs=") + bad + "\n"), &why));
        EXPECT_EQ(why, "[Timeouts] MessageMs needs milliseconds 1..3600000");
    }
}

}  // namespace
}  // namespace nerim
