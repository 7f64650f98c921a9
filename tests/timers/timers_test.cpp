/*
 * Exercises the timer logic on grids and blocks made by hand, with no window or device behind
 * them. The usual path runs from text rows through collectTimer into a block of numeric entries,
 * which evaluateTimer then judges at a fixed moment, giving 1 for on and 0 for off. Other tests go
 * the opposite way, from raw entry bytes through showTimer to cells and a list of faults. The mode
 * number decides which cells count, so the same rows can mean something else under another mode.
 * Grids are not read-only input: collecting and clicking both change them.
 */
#include "timers/timers.h"

#include <gtest/gtest.h>

#include "settings/settings_store.h"

namespace nerim {
namespace {

// The position of a text is the stored number: "1 ON" at index 1 becomes state 1, and "Mon" at
// index 1 becomes weekday 1. Reordering either list would shift the expected bytes in the tests
// below.
TimerTexts texts() {
    TimerTexts t;
    t.states = {"0 OFF", "1 ON"};
    t.days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return t;
}

// Leaves the year, month and day cells at their defaults. Tests that need a date fill those cells
// in afterwards.
TimerRow row(std::string state, std::string time, std::string weekday = {}) {
    TimerRow r;
    r.state = std::move(state);
    r.time = std::move(time);
    r.weekday = std::move(weekday);
    return r;
}

// The grid is a local here because collectTimer writes corrections back into its cells. A test
// that wants to see those corrections must keep a grid of its own.
TimerBlock collected(int mode, std::vector<TimerRow> rows) {
    TimerGrid grid{mode, std::move(rows)};
    return collectTimer(grid, texts());
}

// 18 March 2026 is a Wednesday, which is weekday 3 when Sunday is 0. The weekday is a separate
// field and does not follow the date, so a test that changes one must set the other itself if it
// matters.
LocalMoment at(int hour, int minute = 0, int second = 0) {
    LocalMoment m;
    m.year = 2026;
    m.month = 3;
    m.day = 18;
    m.weekday = 3;
    m.hour = hour;
    m.minute = minute;
    m.second = second;
    return m;
}

// An entry ahead counts as not yet reached, so its opposite state holds: at 21:00 the OFF of 22:00
// is nearest and the result is 1. At 02:00 both entries are 4 h away, and OFF behind and ON ahead
// both give 0.
TEST(TimerEvaluation, DailyOnAtSixOffAtTen) {
    const TimerBlock block = collected(3, {row("1 ON", "06:00:00"), row("0 OFF", "22:00:00")});
    ASSERT_EQ(block.count, 2);
    struct Case {
        int hour;
        int expected;
    };
    // Nearest ON 6 h back; nearest OFF 1 h ahead; OFF 1 h back; ON 4 h ahead; ON right now.
    const Case cases[] = {{12, 1}, {21, 1}, {23, 0}, {2, 0}, {6, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(evaluateTimer(block, at(c.hour)), c.expected) << c.hour << ":00";
    }
    // An entry takes effect after its own second: at 06:00:00 the result is still 0, at 06:00:01
    // it is 1.
    EXPECT_EQ(evaluateTimer(block, at(6, 0, 1)), 1);
}

TEST(TimerEvaluation, SingleEntryOrOffTimerIsAlwaysOff) {
    const TimerBlock single = collected(3, {row("1 ON", "06:00:00")});
    EXPECT_EQ(single.count, 1);
    EXPECT_EQ(single.entries[0].hour, 0);  // a lone entry is not stored
    EXPECT_EQ(single.entries[0].state, 0);
    EXPECT_EQ(evaluateTimer(single, at(12)), 0);

    TimerBlock off = collected(3, {row("1 ON", "06:00:00"), row("0 OFF", "22:00:00")});
    // The mode is changed after collecting, so both entries are in the block and the 0 at 12:00
    // comes from mode 5 alone.
    off.mode = 5;
    EXPECT_EQ(evaluateTimer(off, at(12)), 0);
}

TEST(TimerEvaluation, WeeklyAndCompleteDate) {
    // ON Monday 08:00, OFF Friday 17:00.
    const TimerBlock weekly =
        collected(2, {row("1 ON", "08:00", "Mon"), row("0 OFF", "17:00:00", "Fri")});
    // Monday 08:00 is 52 h back and Friday 17:00 is 53 h ahead, so the ON entry is just the nearer
    // one.
    LocalMoment wednesday = at(12);
    EXPECT_EQ(evaluateTimer(weekly, wednesday), 1);
    LocalMoment saturday = at(12);
    // Only the weekday moves and the date stays at 18 March, so the expected 0 shows that weekly
    // mode goes by the weekday field. Friday 17:00 is then 19 h back.
    saturday.weekday = 6;
    EXPECT_EQ(evaluateTimer(weekly, saturday), 0);

    // Both rows share the time 10:00:00, so only the dates tell them apart. At noon on 18 March
    // the ON lies 17 days 2 h back and the OFF 13 days 22 h ahead. The OFF is nearer but not
    // reached, which gives 1.
    TimerGrid grid{4, {row("1 ON", "10:00:00"), row("0 OFF", "10:00:00")}};
    grid.rows[0].year = "2026";
    grid.rows[0].month = "3";
    grid.rows[0].day = "1";
    grid.rows[1].year = "2026";
    grid.rows[1].month = "4";
    grid.rows[1].day = "1";
    const TimerBlock dated = collectTimer(grid, texts());
    // Years are stored counted from 1900: 2026 - 1900 = 126.
    EXPECT_EQ(dated.entries[0].year, 126);
    EXPECT_EQ(evaluateTimer(dated, at(12)), 1);  // 18 March: after ON, before OFF
    LocalMoment farAway = at(12);
    farAway.year = 2030;
    EXPECT_EQ(evaluateTimer(dated, farAway), 0);  // no entry within reach
}

TEST(TimerCollect, CellsToEntryBytes) {
    // The three rows cover a full time, an hour out of range, and a short form with neither a
    // leading zero nor seconds, which is still accepted as 7:05.
    TimerGrid grid{0, {row("1 ON", "23:59:58"), row("bogus", "25:00"), row("0 OFF", "7:05")}};
    grid.rows[0].month = "12";
    grid.rows[0].day = "31";
    grid.rows[0].year = "2026";
    const TimerBlock b = collectTimer(grid, texts());
    EXPECT_EQ(b.mode, 0);
    EXPECT_EQ(b.count, 3);
    const TimerEntry& e0 = b.entries[0];
    EXPECT_EQ(e0.state, 1);
    EXPECT_EQ(e0.year, 126);
    EXPECT_EQ(e0.month, 12);
    EXPECT_EQ(e0.day, 31);
    EXPECT_EQ(e0.hour, 23);
    EXPECT_EQ(e0.minute, 59);
    EXPECT_EQ(e0.second, 58);
    EXPECT_EQ(e0.weekday, 7);          // no day name: none
    EXPECT_EQ(b.entries[1].state, 1);  // an unknown state text counts as ON
    EXPECT_EQ(b.entries[1].hour, 0);
    EXPECT_EQ(grid.rows[1].time, "00:00:00");  // the unparsable cell is reset
    EXPECT_EQ(b.entries[2].hour, 7);
    EXPECT_EQ(b.entries[2].minute, 5);
    EXPECT_EQ(b.entries[3].state, 0);  // beyond the count: zero
}

TEST(TimerShow, EntryBytesToCells) {
    TimerBlock b{};
    b.mode = 4;
    b.count = 2;
    // The bytes stand in the order state, year, month, day, hour, minute, second, weekday. The
    // month and day carry extra high bits that must be masked off: 0xF3 & 0x0F = 3 and 0xE9 & 0x1F
    // = 9.
    b.entries[0] = {1, 126, 0xF3, 0xE9, 6, 30, 0, 2};
    b.entries[1] = {0, 126, 4, 1, 22, 0, 15, 2};
    std::vector<TimerFault> faults;
    const TimerGrid g = showTimer(b, 1, texts(), faults);
    EXPECT_TRUE(faults.empty());
    ASSERT_EQ(g.rows.size(), 2u);
    EXPECT_EQ(g.rows[0].state, "1 ON");
    EXPECT_EQ(g.rows[0].year, "2026");
    EXPECT_EQ(g.rows[0].month, "3");  // low 4 bits
    EXPECT_EQ(g.rows[0].day, "9");    // low 5 bits
    EXPECT_EQ(g.rows[0].time, "06:30:00");
    EXPECT_EQ(g.rows[0].weekday, "");  // not a column of this mode
    EXPECT_EQ(g.rows[1].state, "0 OFF");
    EXPECT_EQ(g.rows[1].time, "22:00:15");

    b.mode = 9;
    const TimerGrid unknown = showTimer(b, 1, texts(), faults);
    // An unknown mode still yields the rows, with a placeholder for the state and an empty time.
    EXPECT_EQ(unknown.rows[0].state, "?????");
    EXPECT_EQ(unknown.rows[0].time, "");
}

TEST(TimerShow, InvalidTimesAndDaysGiveOneMessageEach) {
    TimerBlock b{};
    b.mode = 2;
    b.count = 3;
    b.entries[0] = {1, 0, 0, 0, 8, 0, 0, 1};
    b.entries[1] = {0, 0, 0, 0, 8, 0, 0, 7};   // invalid day
    b.entries[2] = {0, 0, 0, 0, 24, 0, 0, 7};  // invalid time and day
    std::vector<TimerFault> faults;
    const TimerGrid g = showTimer(b, 2, texts(), faults);
    // Faults come row by row, the time before the day within a row. Row numbers in the messages
    // start at 1, so entries[1] is reported as row 2, and the second argument of showTimer is the
    // timer number they name.
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0].message(), "Błąd konfiguracji Timera 2 wiersz:2 Invalid day !");
    EXPECT_EQ(faults[1].message(), "Błąd konfiguracji Timera 2 wiersz:3 Invalid time !");
    EXPECT_EQ(faults[2].message(), "Błąd konfiguracji Timera 2 wiersz:3 Invalid day !");
    EXPECT_EQ(g.rows[1].weekday, "Sun");
    EXPECT_EQ(g.rows[2].time, "???");
    EXPECT_EQ(g.rows[2].weekday, "Sun");
    EXPECT_EQ(g.rows[0].weekday, "Mon");

    // Collecting what is shown stores a parsable time of 00:00:00 and the first day.
    TimerGrid shown = g;
    const TimerBlock again = collectTimer(shown, texts());
    EXPECT_EQ(shown.rows[2].time, "00:00:00");
    EXPECT_EQ(again.entries[2].hour, 0);
    EXPECT_EQ(again.entries[2].weekday, 0);

    // Row 2 now has minute 60 and row 3 still has hour 24, which makes two faults. Both rows also
    // keep weekday 7, which daily mode ignores.
    b.entries[1].minute = 60;
    b.mode = 3;  // daily: only the time is checked
    faults.clear();
    showTimer(b, 4, texts(), faults);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].message(), "Błąd konfiguracji Timera 4 wiersz:2 Invalid time !");
}

TEST(TimerGridRules, ModeClickPlusAndMinus) {
    TimerBlock block{};
    TimerGrid grid{3, {row("1 ON", "06:00:00"), row("0 OFF", "22:00:00")}};
    // Choosing a mode throws the old rows away and leaves one fresh row, ON with an empty time, or
    // OFF for mode 5.
    timerModeClicked(grid, block, 2, texts());
    ASSERT_EQ(grid.rows.size(), 1u);
    EXPECT_EQ(grid.rows[0].state, "1 ON");
    EXPECT_EQ(grid.rows[0].time, "");
    EXPECT_EQ(block.mode, 2);
    timerModeClicked(grid, block, 5, texts());
    EXPECT_EQ(grid.rows[0].state, "0 OFF");

    timerModeClicked(grid, block, 3, texts());
    // Row numbers passed to the clicks start at 1. The added row goes below the given one with the
    // opposite state, so ON is followed by OFF and then by ON.
    timerPlusClicked(grid, 1, texts());
    timerPlusClicked(grid, 2, texts());
    ASSERT_EQ(grid.rows.size(), 3u);
    EXPECT_EQ(grid.rows[1].state, "0 OFF");
    EXPECT_EQ(grid.rows[2].state, "1 ON");
    for (int i = 0; i < 30; ++i) {
        timerPlusClicked(grid, 1, texts());
    }
    // Twenty rows is the limit, and further clicks add nothing.
    EXPECT_EQ(grid.rows.size(), 20u);

    grid.rows.resize(2);
    grid.rows[1].time = "12:00:00";
    timerMinusClicked(grid, 1);
    ASSERT_EQ(grid.rows.size(), 1u);
    EXPECT_EQ(grid.rows[0].time, "12:00:00");
    grid.rows[0].weekday = "Tue";
    timerMinusClicked(grid, 1);
    ASSERT_EQ(grid.rows.size(), 1u);  // the last row is emptied, not removed
    EXPECT_EQ(grid.rows[0].time, "");
    EXPECT_EQ(grid.rows[0].weekday, "Tue");
    EXPECT_EQ(grid.rows[0].state, "0 OFF");
}

TEST(TimerDefaults, EveryTimerOffWithOneEntry) {
    SettingsStore store;
    // The view looks into the store's own bytes, so it shows the result after the record is set
    // again below.
    auto raw = store.bytes(SectionId::Timr);
    raw[2 + 1] = 120;  // entry 0's year of timer 1 is kept
    TimrRecord r = store.get<TimrRecord>();
    timerDefaults(r);
    store.set(r);
    for (int t = 0; t < kTimerCount; ++t) {
        // One timer takes 162 bytes: mode, count, and 20 entries of 8 bytes, 2 + 20 * 8.
        const std::size_t at = static_cast<std::size_t>(t) * 162;
        EXPECT_EQ(raw[at], 5);
        EXPECT_EQ(raw[at + 1], 1);
        EXPECT_EQ(raw[at + 2], 1);      // ON
        EXPECT_EQ(raw[at + 2 + 4], 3);  // 03:50
        EXPECT_EQ(raw[at + 2 + 5], 50);
        EXPECT_EQ(raw[at + 2 + 7], 1);  // Monday
    }
    EXPECT_EQ(raw[3], 120);
}

// Mode 4 is the one here that offers a year, while mode 5 offers neither state nor time.
TEST(TimerColumns, ModesUseTheirColumns) {
    EXPECT_TRUE(timerCellEditable(4, TimerColumn::Year));
    EXPECT_FALSE(timerCellEditable(0, TimerColumn::Year));
    EXPECT_TRUE(timerCellEditable(2, TimerColumn::Weekday));
    EXPECT_FALSE(timerCellEditable(3, TimerColumn::Weekday));
    EXPECT_TRUE(timerCellEditable(1, TimerColumn::Day));
    EXPECT_FALSE(timerCellEditable(5, TimerColumn::State));
    EXPECT_FALSE(timerCellEditable(5, TimerColumn::Time));
}

}  // namespace
}  // namespace nerim
