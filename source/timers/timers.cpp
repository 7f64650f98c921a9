/*
 * Moves weekly, daily and other timer schedules between the stored record and an editable grid of
 * texts, and decides whether a timer is on at a given moment. showTimer fills a grid from a block
 * and collects faults; the click functions change the grid; collectTimer builds a fresh block from
 * it. evaluateTimer works on the block alone, by finding the entry nearest to the moment. Rows and
 * timers are numbered from 1 towards the user and from 0 in the arrays. timerKeepsEntries is the
 * shared rule for whether a block has a schedule at all.
 */
#include "timers/timers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "text/ui_text.h"

namespace nerim {

namespace {

constexpr std::string_view kUnknownState = "?????";
constexpr std::string_view kUnshownTime = "???";
constexpr std::string_view kZeroTime = "00:00:00";
// Entries farther than this from the moment do not count.
constexpr std::int64_t kNearestLimit = 10'000'000;

// The whole text must be one number apart from spaces around it: " 7 " gives 7, while "", "7a" and
// a value too large for int give nullopt. A minus sign is accepted, so callers check the range.
std::optional<int> parseNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The index of text in list, or -1 when it is not there.
template <std::size_t N>
int positionIn(const std::array<std::string, N>& list, const std::string& text) {
    const auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(int y, int m, int d) {
    // January and February count as months of the year before, which puts the leap day at the
    // year's end.
    y -= m <= 2;
    // Rounds down for negative years too; plain division would round toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    // Day of the year counted from 1 March: 1 March gives 0, and 29 February gives 1685 / 5 + 28 =
    // 365.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 shifts the zero so that 1970-01-01 gives 0.
    return era * 146097 + doe - 719468;
}

struct Fields {
    int year, month, day, hour, minute, second, weekday;
};

// Places a moment on a scale that holds just the parts the mode uses, so values compare only
// within one mode. Yearly gives each month 31 days, which keeps the order but leaves gaps: 30
// April is day 154 and 1 May day 156.
std::int64_t secondsByMode(TimerMode mode, const Fields& f) {
    const std::int64_t clock = f.minute * 60 + f.second;
    switch (mode) {
        case TimerMode::Yearly:
            return ((std::int64_t{f.month} * 31 + f.day) * 24 + f.hour) * 3600 + clock;
        case TimerMode::Monthly:
            return (std::int64_t{f.day} * 24 + f.hour) * 3600 + clock;
        case TimerMode::Weekly:
            return (std::int64_t{f.weekday} * 24 + f.hour) * 3600 + clock;
        case TimerMode::Daily:
            return std::int64_t{f.hour} * 3600 + clock;
        case TimerMode::CompleteDate:
        case TimerMode::Off:
            break;
    }
    // Wall-clock seconds of the local date and time; only differences are compared.
    return daysFromCivil(f.year, f.month, f.day) * 86400 + std::int64_t{f.hour} * 3600 + clock;
}

}  // namespace

// Modes are numbers in the order of the mode list in timrSectionLayout. The state column falls to
// the default and is never "used", which is why timerCellEditable names it separately.
bool timerColumnUsed(int mode, TimerColumn column) {
    switch (column) {
        case TimerColumn::Year:
            return mode == 4;
        case TimerColumn::Month:
            return mode == 0 || mode == 4;
        case TimerColumn::Day:
            return mode == 0 || mode == 1 || mode == 4;
        case TimerColumn::Time:
            return mode >= 0 && mode <= 4;
        case TimerColumn::Weekday:
            return mode == 2;
        default:
            return false;
    }
}

bool timerCellEditable(int mode, TimerColumn column) {
    // Mode 5, off, has no editable cell, not even the state.
    if (mode < 0 || mode > 4) {
        return false;
    }
    return column == TimerColumn::State || timerColumnUsed(mode, column);
}

// Reads the texts in the language active at the time of the call, so a language change needs a new
// copy.
TimerTexts TimerTexts::current() {
    TimerTexts t;
    t.states = {uiText("IDS_31"), uiText("IDS_32")};
    // The position is the stored weekday number, which evaluateTimer compares with tm_wday, where
    // 0 is Sunday; the order must therefore not change.
    const char* days[] = {"IDS_44a", "IDS_45", "IDS_51", "IDS_54", "IDS_57", "IDS_61", "IDS_63"};
    for (std::size_t i = 0; i < t.days.size(); ++i) {
        t.days[i] = uiText(days[i]);
    }
    return t;
}

std::string TimerFault::message() const {
    return "Błąd konfiguracji Timera " + std::to_string(timer) + " wiersz:" + std::to_string(row) +
           " " + (reason == Reason::InvalidTime ? "Invalid time !" : "Invalid day !");
}

std::string formatTimeOfDay(int hour, int minute, int second) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    return text;
}

// Accepts h:m and h:m:s, so "6:30" gives 6, 30, 0. The outputs are written on success alone; on
// failure the caller's values stay.
bool parseTimeOfDay(const std::string& text, int& hour, int& minute, int& second) {
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    for (;;) {
        const auto colon = rest.find(':');
        // Without a colon, substr takes the whole rest. A trailing colon, as in "6:30:", leaves an
        // empty third part, which parseNumber then refuses.
        parts.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    if (parts.size() < 2 || parts.size() > 3) {
        return false;
    }
    const auto h = parseNumber(parts[0]);
    const auto m = parseNumber(parts[1]);
    const auto s = parts.size() == 3 ? parseNumber(parts[2]) : std::optional<int>(0);
    if (!h || !m || !s || *h < 0 || *h > 23 || *m < 0 || *m > 59 || *s < 0 || *s > 59) {
        return false;
    }
    hour = *h;
    minute = *m;
    second = *s;
    return true;
}

// A schedule needs at least two entries and a mode other than Off. Otherwise collectTimer stores
// no entries and evaluateTimer returns 0.
bool timerKeepsEntries(const TimerBlock& block) {
    return block.count >= 2 && block.mode != static_cast<std::uint8_t>(TimerMode::Off);
}

void clearUnstoredEntries(TimerBlock& block) {
    // The count is capped first, because it becomes an offset into the array below and a larger
    // one would run past its end.
    block.count = static_cast<std::uint8_t>(std::min<int>(block.count, kMaxTimerEntries));
    const std::size_t kept = timerKeepsEntries(block) ? block.count : 0;
    std::fill(block.entries.begin() + static_cast<std::ptrdiff_t>(kept), block.entries.end(),
              TimerEntry{});
}

// Runs the display conversion for its faults alone; the grids are discarded, so empty texts will
// do.
std::vector<TimerFault> timerFaults(const TimrRecord& record) {
    std::vector<TimerFault> faults;
    for (int t = 0; t < kTimerCount; ++t) {
        showTimer(record.timers[t], t + 1, TimerTexts{}, faults);
    }
    return faults;
}

// The grid is not const, because a time that cannot be read is replaced by 00:00:00 in the grid as
// well, so the user sees what was stored.
TimerBlock collectTimer(TimerGrid& grid, const TimerTexts& texts) {
    TimerBlock block{};
    block.mode = static_cast<std::uint8_t>(grid.mode);
    const std::size_t count = std::min<std::size_t>(grid.rows.size(), kMaxTimerEntries);
    block.count = static_cast<std::uint8_t>(count);
    if (!timerKeepsEntries(block)) {
        return block;
    }
    for (std::size_t j = 0; j < count; ++j) {
        TimerRow& row = grid.rows[j];
        TimerEntry& e = block.entries[j];
        const int state = positionIn(texts.states, row.state);
        // An unknown state text counts as 1, on.
        e.state = state < 0 ? 1 : static_cast<std::uint8_t>(state & 1);
        if (const auto y = parseNumber(row.year)) {
            // One byte holds the years since 1900: 2024 is stored as 124.
            e.year = static_cast<std::uint8_t>(*y - 1900);
        }
        if (const auto m = parseNumber(row.month)) {
            // The masks leave 4 bits for the month, 5 for the day and 6 for each part of the time,
            // the same widths showTimer reads.
            e.month = static_cast<std::uint8_t>(*m & 0x0F);
        }
        if (const auto d = parseNumber(row.day)) {
            e.day = static_cast<std::uint8_t>(*d & 0x1F);
        }
        int h = 0, m = 0, s = 0;
        if (parseTimeOfDay(row.time, h, m, s)) {
            e.hour = static_cast<std::uint8_t>(h & 0x3F);
            e.minute = static_cast<std::uint8_t>(m & 0x3F);
            e.second = static_cast<std::uint8_t>(s & 0x3F);
        } else {
            row.time = kZeroTime;
        }
        // An unknown or empty weekday is -1, and -1 & 7 gives 7, the "none" of the layout's list.
        e.weekday = static_cast<std::uint8_t>(positionIn(texts.days, row.weekday) & 7);
    }
    return block;
}

// Faulty entries still get a row, with a placeholder in the faulty cell, so grid rows keep
// matching the entry numbers in faults. Faults are appended, which lets timerFaults gather those
// of several timers in one list.
TimerGrid showTimer(const TimerBlock& block, int timerNumber, const TimerTexts& texts,
                    std::vector<TimerFault>& faults) {
    TimerGrid grid;
    grid.mode = block.mode;
    const int count = std::min<int>(block.count, kMaxTimerEntries);
    for (int r = 1; r <= count; ++r) {
        const TimerEntry& e = block.entries[r - 1];
        TimerRow row;
        row.state = texts.states[e.state & 1];
        // Mode 5, off, skips both branches and shows the state text alone; larger numbers are not
        // known modes.
        if (block.mode > 5) {
            row.state = kUnknownState;
        } else if (block.mode < 5) {
            const int mode = block.mode;
            const int hour = e.hour & 0x3F, minute = e.minute & 0x3F, second = e.second & 0x3F;
            if (timerColumnUsed(mode, TimerColumn::Year)) {
                row.year = std::to_string(e.year + 1900);
            }
            if (timerColumnUsed(mode, TimerColumn::Month)) {
                row.month = std::to_string(e.month & 0x0F);
            }
            if (timerColumnUsed(mode, TimerColumn::Day)) {
                row.day = std::to_string(e.day & 0x1F);
            }
            // Six bits can hold up to 63, so stored values may lie outside the clock.
            if (hour > 23 || minute > 59 || second > 59) {
                faults.push_back({timerNumber, r, TimerFault::Reason::InvalidTime});
                row.time = kUnshownTime;
            } else {
                row.time = formatTimeOfDay(hour, minute, second);
            }
            if (timerColumnUsed(mode, TimerColumn::Weekday)) {
                const int weekday = e.weekday & 7;
                // After the mask only 7 can be above 6. It is reported, and day 0 is shown, as
                // index 7 would be past the seven names.
                if (weekday > 6) {
                    faults.push_back({timerNumber, r, TimerFault::Reason::InvalidDay});
                }
                row.weekday = texts.days[weekday > 6 ? 0 : weekday];
            }
        }
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

// Sets these fields alone; the others keep what the record held. With a count of 1 and mode Off,
// the 03:50 entry is just a starting value and never switches anything.
void timerDefaults(TimrRecord& record) {
    for (TimerBlock& t : record.timers) {
        t.mode = static_cast<std::uint8_t>(TimerMode::Off);
        t.count = 1;
        t.entries[0].state = 1;
        t.entries[0].hour = 3;
        t.entries[0].minute = 50;
        t.entries[0].weekday = 1;
    }
}

// Choosing a mode discards the rows and starts with a single one. The block receives the mode at
// once, but its count and entries stay as they were until collectTimer builds a new block.
void timerModeClicked(TimerGrid& grid, TimerBlock& block, int mode, const TimerTexts& texts) {
    grid.mode = mode;
    grid.rows.assign(1, TimerRow{});
    grid.rows[0].state = texts.states[mode == static_cast<int>(TimerMode::Off) ? 0 : 1];
    block.mode = static_cast<std::uint8_t>(mode);
}

void timerPlusClicked(TimerGrid& grid, int row, const TimerTexts& texts) {
    // row counts from 1, and a full grid or a row outside it changes nothing.
    if (grid.rows.size() >= kMaxTimerEntries || row < 1 ||
        row > static_cast<int>(grid.rows.size())) {
        return;
    }
    // The state follows from the new number of rows, not from the position: the second row gets
    // states[0], the third states[1].
    TimerRow added;
    // Added entries alternate so that a new pair of rows switches on and off again.
    added.state = texts.states[(grid.rows.size() + 1) % 2 == 0 ? 0 : 1];
    // As row counts from 1, this offset puts the new row directly below the chosen one.
    grid.rows.insert(grid.rows.begin() + row, std::move(added));
}

void timerMinusClicked(TimerGrid& grid, int row) {
    if (row < 1 || row > static_cast<int>(grid.rows.size())) {
        return;
    }
    // The last row is never removed; its date and time are emptied, while state and weekday stay.
    if (grid.rows.size() == 1) {
        TimerRow& only = grid.rows[0];
        only.year.clear();
        only.month.clear();
        only.day.clear();
        only.time.clear();
        return;
    }
    grid.rows.erase(grid.rows.begin() + (row - 1));
}

LocalMoment localMoment(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // std::tm counts years from 1900 and months from 0.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

// Takes the entry nearest in time: if it has passed, its state holds; if it is still ahead, the
// opposite does. With on at 06:00 and off at 22:00 daily, 13:00 is nearest to 06:00 and gives 1;
// 20:00 is nearest to 22:00, which is ahead, and gives 1 - 0 = 1. This relies on entries
// alternating between on and off.
int evaluateTimer(const TimerBlock& block, const LocalMoment& now) {
    // A mode beyond the list has no schedule either.
    if (!timerKeepsEntries(block) || block.mode > static_cast<int>(TimerMode::Off)) {
        return 0;
    }
    const auto mode = static_cast<TimerMode>(block.mode);
    const std::int64_t current = secondsByMode(
        mode, {now.year, now.month, now.day, now.hour, now.minute, now.second, now.weekday});
    const int count = std::min<int>(block.count, kMaxTimerEntries);
    const TimerEntry* nearest = nullptr;
    std::int64_t nearestValue = 0;
    // Starting at the limit, about 115 days in seconds, means an entry counts only when it is
    // nearer than that.
    std::int64_t nearestDistance = kNearestLimit;
    for (int j = 0; j < count; ++j) {
        const TimerEntry& e = block.entries[j];
        const std::int64_t value = secondsByMode(
            mode, {e.year + 1900, e.month, e.day, e.hour, e.minute, e.second, e.weekday});
        const std::int64_t distance = std::llabs(value - current);
        // On equal distances the entry that comes first in the block wins.
        if (distance < nearestDistance) {
            nearest = &e;
            nearestValue = value;
            nearestDistance = distance;
        }
    }
    // Beyond every entry's reach (complete dates only) the timer is off.
    if (!nearest) {
        return 0;
    }
    const int state = nearest->state & 1;
    // An entry at exactly the current second counts as still ahead, so its state takes effect one
    // second later.
    return nearestValue < current ? state : 1 - state;
}

// Describes the record from the inside out: an entry, the timer that repeats it, then the list of
// timers. Each inner layout must be complete before it is moved into the outer one.
Layout timrSectionLayout() {
    Layout entry;
    entry.add(NERIM_MEMBER(TimerEntry, state)).list({"OFF", "ON"});
    // The range is in stored units: 2013 is 113 and 2040 is 140.
    entry.add(NERIM_MEMBER(TimerEntry, year)).range(2013 - 1900, 2040 - 1900).shown(1, 1900);
    entry.add(NERIM_MEMBER(TimerEntry, month)).range(1, 12);
    entry.add(NERIM_MEMBER(TimerEntry, day)).range(1, 31);
    entry.add(NERIM_MEMBER(TimerEntry, hour)).range(0, 23);
    entry.add(NERIM_MEMBER(TimerEntry, minute)).range(0, 59);
    entry.add(NERIM_MEMBER(TimerEntry, second)).range(0, 59);
    entry.add(NERIM_MEMBER(TimerEntry, weekday))
        .list(
            {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "none"});
    Layout timer;
    timer.add(NERIM_MEMBER(TimerBlock, mode))
        .list({"yearly", "monthly", "weekly", "daily", "permanent", "off"});
    timer.add(NERIM_MEMBER(TimerBlock, count)).range(0, kMaxTimerEntries);
    timer.repeat("entries", offsetof(TimerBlock, entries), kMaxTimerEntries, sizeof(TimerEntry),
                 std::move(entry));
    Layout l;
    // Offset 0 is right only while timers is the first member of the record.
    l.repeat("timers", 0, kTimerCount, sizeof(TimerBlock), std::move(timer));
    return l;
}

}  // namespace nerim
