// The four timer schedules of the TIMR section: the record, the conversions between a
// timer's grid and its block, the grid's editing rules, and a timer's state at a moment.
#pragma once

#include "settings/fields.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "settings/sections.h"

namespace nerim {

struct TimerEntry {
    std::uint8_t state;    // bit 0: 1 ON, 0 OFF
    std::uint8_t year;     // year - 1900
    std::uint8_t month;    // bits 0..3
    std::uint8_t day;      // bits 0..4
    std::uint8_t hour;     // bits 0..5
    std::uint8_t minute;   // bits 0..5
    std::uint8_t second;   // bits 0..5
    std::uint8_t weekday;  // bits 0..2: 0 Sunday .. 6 Saturday, 7 none
};

inline constexpr int kTimerCount = 4;
inline constexpr int kMaxTimerEntries = 20;

struct TimerBlock {
    std::uint8_t mode;   // TimerMode
    std::uint8_t count;  // rows of the timer's grid
    std::array<TimerEntry, kMaxTimerEntries> entries;
};

struct TimrRecord {
    static constexpr SectionId kSection = SectionId::Timr;
    std::array<TimerBlock, kTimerCount> timers;
};
static_assert(sizeof(TimerEntry) == 8 && sizeof(TimerBlock) == 162 && sizeof(TimrRecord) == 648);

enum class TimerMode : std::uint8_t { Yearly, Monthly, Weekly, Daily, CompleteDate, Off };

// The grid's columns; Number and the two buttons are never edited.
enum class TimerColumn { Number, State, Year, Month, Day, Time, Weekday, Plus, Minus };

// Whether a mode uses a column (the others are shown empty and fixed).
bool timerColumnUsed(int mode, TimerColumn column);
bool timerCellEditable(int mode, TimerColumn column);

// The texts of the state and day lists in the active language.
struct TimerTexts {
    std::array<std::string, 2> states;  // "0 OFF", "1 ON"
    std::array<std::string, 7> days;    // Sunday .. Saturday
    static TimerTexts current();
};

// One grid row as the cells hold it; the entry number is the row's position.
struct TimerRow {
    std::string state, year, month, day, time, weekday;
};

struct TimerGrid {
    int mode = static_cast<int>(TimerMode::Off);
    std::vector<TimerRow> rows;  // entries 1..n
};

// A stored value that cannot be shown; one message box each, in the order found.
struct TimerFault {
    enum class Reason { InvalidTime, InvalidDay };
    int timer;  // 1..4
    int row;    // 1..n
    Reason reason;
    // "Błąd konfiguracji Timera 2 wiersz:3 Invalid time !"
    std::string message() const;
};

// The cell text of a time of day, and its parse ("H:MM" or "H:MM:SS").
std::string formatTimeOfDay(int hour, int minute, int second);
bool parseTimeOfDay(const std::string& text, int& hour, int& minute, int& second);

// Whether a timer's entries are stored at all: it needs two moments and a mode that is not off.
bool timerKeepsEntries(const TimerBlock& block);
// What every store does to a block whatever its grid held: at most 20 entries, and zero
// entries beyond the count or for a timer that keeps none.
void clearUnstoredEntries(TimerBlock& block);
// The stored values that cannot be shown, timer by timer, in the order showing finds them.
std::vector<TimerFault> timerFaults(const TimrRecord& record);

// Time cells that do not parse become "00:00:00" in the grid, hence the grid is written.
TimerBlock collectTimer(TimerGrid& grid, const TimerTexts& texts);
TimerGrid showTimer(const TimerBlock& block, int timerNumber, const TimerTexts& texts,
                    std::vector<TimerFault>& faults);

// Every timer off with one ON entry at 03:50 on Monday; other entry bytes are kept.
void timerDefaults(TimrRecord& record);

// The grid events of the current timer.
void timerModeClicked(TimerGrid& grid, TimerBlock& block, int mode, const TimerTexts& texts);
// row is 1-based; "+" adds below it (at most 20 entries), alternating OFF and ON.
void timerPlusClicked(TimerGrid& grid, int row, const TimerTexts& texts);
// A single entry is emptied rather than removed, so a timer always keeps a row.
void timerMinusClicked(TimerGrid& grid, int row);

struct LocalMoment {
    int year = 2000, month = 1, day = 1;  // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0;
    int weekday = 6;  // 0 Sunday .. 6 Saturday
};
LocalMoment localMoment(std::time_t t);

// 0 or 1: the timer's state at the moment, as the module's logic sees it.
int evaluateTimer(const TimerBlock& block, const LocalMoment& now);

Layout timrSectionLayout();

}  // namespace nerim
