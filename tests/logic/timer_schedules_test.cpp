// The simulator's tk1..tk4 from the TIMR section: each schedule's state at the simulated
// local time, in-process and through nerimctl logic run --settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "configuration/new_configuration.h"
#include "configuration/settings_file.h"
#include "logic/timer_schedules.h"
#include "os/process.h"
#include "timers/timers.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;

// Schedule 1 daily: on at 06:00, off at 22:00. Schedule 2 weekly: on on Mondays from 08:00,
// off on Tuesdays from 08:00. Schedules 3 and 4 as a new configuration leaves them.
TimrRecord sampleTimers() {
    TimrRecord record{};
    timerDefaults(record);
    TimerTexts texts;
    texts.states = {"0 OFF", "1 ON"};
    texts.days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    TimerGrid daily{static_cast<int>(TimerMode::Daily),
                    {{"1 ON", "", "", "", "06:00:00", ""}, {"0 OFF", "", "", "", "22:00:00", ""}}};
    record.timers[0] = collectTimer(daily, texts);
    TimerGrid weekly{
        static_cast<int>(TimerMode::Weekly),
        {{"1 ON", "", "", "", "08:00:00", "Mon"}, {"0 OFF", "", "", "", "08:00:00", "Tue"}}};
    record.timers[1] = collectTimer(weekly, texts);
    return record;
}

std::span<const std::uint8_t> bytesOf(const TimrRecord& r) {
    return {reinterpret_cast<const std::uint8_t*>(&r), sizeof r};
}

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    std::mktime(&t);  // fills the weekday
    return t;
}

TEST(TimerSchedules, FlagsFollowTheSchedulesAtTheMoment) {
    const TimrRecord record = sampleTimers();
    struct Case {
        int schedule;
        std::tm when;
        bool on;
    };
    // 2024-03-04 is a Monday. An entry's switch shows from the second after its time.
    const Case cases[] = {
        {1, at(2024, 3, 4, 5, 59, 59), false}, {1, at(2024, 3, 4, 6, 0, 1), true},
        {1, at(2024, 3, 4, 21, 59, 59), true}, {1, at(2024, 3, 4, 22, 0, 1), false},
        {2, at(2024, 3, 4, 7, 59, 59), false}, {2, at(2024, 3, 4, 8, 0, 1), true},
        {2, at(2024, 3, 5, 7, 0, 0), true},    {2, at(2024, 3, 5, 8, 0, 1), false},
        {3, at(2024, 3, 4, 12, 0, 0), false},  {0, at(2024, 3, 4, 12, 0, 0), false},
        {5, at(2024, 3, 4, 12, 0, 0), false},
    };
    const auto schedules = timerSchedules(bytesOf(record));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "schedule " << c.schedule << " at " << c.when.tm_mday << " "
                     << c.when.tm_hour << ":" << c.when.tm_min << ":" << c.when.tm_sec);
        EXPECT_EQ(timerScheduleOn(bytesOf(record), c.schedule, c.when), c.on);
        EXPECT_EQ(schedules(c.schedule, c.when), c.on);
    }
    EXPECT_FALSE(timerScheduleOn(bytesOf(record).first(100), 1, at(2024, 3, 4, 12, 0, 0)));
}

TEST(TimerSchedules, NerimctlRunTakesTheFlagsFromTheSettingsFile) {
    const fs::path dir = fs::path(::testing::TempDir()) / "timer_schedules";
    fs::remove_all(dir);
    fs::create_directories(dir);
    SettingsStore store;
    newConfiguration(store, DeviceModel::Nerim);
    store.set(sampleTimers());
    SettingsImage image;
    ASSERT_EQ(
        saveSettings(dir / "t.nmc", SettingsFile{}, image, store, nullptr, defaultFileSecrets())
            .result,
        FileResult::Ok);
    // Marker 1 shows tk1, marker 2 tk2, once a second.
    std::ofstream(dir / "s.txt") << "int TK1, TK2, m1, m2;\rmain(){\rgbenv();\rwhile(1){\r"
                                    "gbenv();\rm1=tk1;\rm2=tk2;\rwait(1);\r};\r};\r";
    const std::string ctl = std::string(NERIM_BIN_DIR) + "/nerimctl";
    const auto run =
        runProcess({ctl, "logic", "run", (dir / "s.txt").string(), "--settings",
                    (dir / "t.nmc").string(), "--at", "2024-03-04 21:59:57", "--ticks", "60"},
                   std::chrono::seconds(60));
    ASSERT_TRUE(run.finished && run.exitStatus == 0) << run.output;
    // Before 22:00 both are on; from 22:00 schedule 1 is off and schedule 2 stays on.
    EXPECT_NE(run.output.find("M=1100000000000000"), std::string::npos) << run.output;
    const auto off = run.output.find("M=0100000000000000");
    ASSERT_NE(off, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("M=1100000000000000", off), std::string::npos) << run.output;

    // Without the file the flags stay 0.
    const auto bare = runProcess({ctl, "logic", "run", (dir / "s.txt").string(), "--at",
                                  "2024-03-04 21:59:57", "--ticks", "30"},
                                 std::chrono::seconds(60));
    ASSERT_TRUE(bare.finished && bare.exitStatus == 0) << bare.output;
    EXPECT_EQ(bare.output.find("M=1"), std::string::npos) << bare.output;
    EXPECT_EQ(bare.output.find("M=01"), std::string::npos) << bare.output;
}

}  // namespace
}  // namespace nerim
