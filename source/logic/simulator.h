// The PC simulator of logic scripts: the simulated inputs, outputs, flags and analog values,
// the built-ins that read and drive them, the 100 ms ticker of the timer blocks, and the
// InterpreterTask that runs one script paced on the injected clock.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/clock.h"
#include "script_interpreter.h"
#include "timer_blocks.h"

namespace nerim {

enum class SystemFlag : std::uint8_t {
    Tk1,
    Tk2,
    Tk3,
    Tk4,
    Tla,
    Tha,
    Tlb,
    Thb,
    Ac,
    Bf,
    Aia1,
    Aia2,
    Aib1,
    Aib2,
    Log,
    Jmg,
    As,
    Al,
};

inline constexpr int kSimInputs = 8;
inline constexpr int kSimOutputs = 4;
inline constexpr int kSimMarkers = 16;
inline constexpr int kSimIntegers = 8;
inline constexpr int kSimAnalogRows = 5;  // aiv1, aiv2, tv, sec, fcd
inline constexpr int kVirtualTimers = 10;
inline constexpr std::array<std::string_view, kSimAnalogRows> kAnalogRowNames = {
    "aiv1", "aiv2", "tv", "sec", "fcd"};

// The values a field of the simulator takes, in the window's editor and from nerimctl alike.
struct ValueRange {
    std::int32_t min;
    std::int32_t max;
    bool contains(std::int32_t v) const { return v >= min && v <= max; }
};
// The analog rows: aiv1 and aiv2 as the module's analog inputs, tv as its temperature
// sensor (-55..120 degrees); sec and fcd with room for any sensible reading.
inline constexpr std::array<ValueRange, kSimAnalogRows> kAnalogRowRanges = {{
    {-10000, 10000},
    {-10000, 10000},
    {-55, 120},
    {-1000000, 1000000},
    {-1000000, 1000000},
}};

struct SimulatorState {
    std::array<bool, kSimInputs> inputs{};
    std::array<bool, kSimOutputs> outputChecks{};          // what geto reads
    std::array<std::uint8_t, kSimOutputs> outputStates{};  // what the program wrote
    std::array<std::uint8_t, kSimOutputs> shownOutputStates{};
    std::array<bool, kSimMarkers> markers{};
    std::array<std::int32_t, kSimIntegers> integers{};
    // Rows 1..4 are computed from the timer schedules, rows 5..18 are check boxes.
    std::array<bool, kSystemFlagCount> flags{};
    std::array<std::int32_t, kSimAnalogRows> analog{};
    std::string smsText;  // UTF-8, the text of the last sms call
    std::int64_t simulationTicks = 0;
    std::array<VirtualTimer, kVirtualTimers> timers{};
    int timerCount = 1;  // rows of the time-relay table: only these timers tick
};

// What the simulator takes from the PC: its local date and time, and the state of the four
// timer schedules at a time (false for all when no schedule is given).
struct SimulatorEnvironment {
    std::function<std::tm()> localTime;
    std::function<bool(int schedule, const std::tm& when)> scheduleState;
};

// The shared state, guarded by one lock: the built-ins and the ticker take it per call.
class Simulator {
public:
    explicit Simulator(SimulatorEnvironment env = {});

    SimulatorState snapshot() const;
    void edit(const std::function<void(SimulatorState&)>& change);

    // Start of a simulation: the ten timers reset and the tick count cleared.
    void prepare(int timerCount);
    // One 100 ms tick of the ticker.
    void tick();
    // Ticks until simulationTicks covers elapsed (for front ends without a timer of their
    // own: the tick k falls at (k + 1) x 100 ms).
    void tickUntil(Clock::Duration elapsed);

    // The built-ins other than wait and gbenv; nullopt for a number outside the tables.
    std::optional<std::int32_t> callBuiltin(const BuiltinCall& call);
    std::array<std::int32_t, kSystemFlagCount> refreshFlags();
    // Markers and integers from the script's globals m1..m16 and l1..l8.
    void showGlobals(const ScriptInterpreter& script);

private:
    std::tm now() const;

    mutable std::mutex mutex_;
    SimulatorState state_;
    SimulatorEnvironment env_;
};

// The range of a --set style name (I1..I8, O1..O4, aiv1, aiv2, tv, sec, fcd, or a flag of
// rows 5..18; check boxes take 0 or 1); nullopt for an unknown name.
std::optional<ValueRange> simulatorValueRange(std::string_view name);
// Sets the field of that name; false for an unknown name or a value outside its range.
bool setSimulatorValue(SimulatorState& s, std::string_view name, std::int32_t value);

// One simulation run of a script text (a copy of LOGTXT), on its own thread or on the
// caller's. Every paced statement sleeps 20 ms and 10 ms on the clock, then refreshes.
class InterpreterTask : private ScriptHost {
public:
    struct Callbacks {
        // After each paced statement; the front end shows the state (on its UI thread).
        std::function<void(const SimulatorState&)> refresh = {};
        // At each gbenv call, before the flags are read: one pass of a generated program.
        std::function<void(const SimulatorState&)> pass = {};
        std::function<void(std::string_view)> log = {};
        // When the run has returned (error: show IDS_903).
        std::function<void(const ScriptRunResult&)> finished = {};
        // At each pause: the line of the statement that runs next (1-based).
        std::function<void(int line)> position = {};
    };

    // headlessTicker: the task drives the simulator's ticker from the clock itself.
    InterpreterTask(Simulator& sim, Clock& clock, std::string script, Callbacks callbacks,
                    bool headlessTicker = false);
    ~InterpreterTask() override;
    InterpreterTask(const InterpreterTask&) = delete;
    InterpreterTask& operator=(const InterpreterTask&) = delete;

    void start();
    ScriptRunResult runHere();
    // Noticed at the next pause or loop iteration; also ends a held pause.
    void requestStop();
    // While paused the run holds at each pause until step() lets one statement through.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void step();
    bool finished() const { return finished_; }
    void join();

    // Loop passes allowed between two pauses (0: no limit). A run past it is stopped as one
    // that never pauses: the module's logic would hang there. Set before the run.
    void setStepBudget(std::uint64_t loopPasses) { stepBudget_ = loopPasses; }
    // The line of the loop that spent the budget; nullopt when the budget was not spent.
    std::optional<int> neverPausedAt() const { return neverPausedAt_; }

private:
    bool stepPause() override;
    bool stopRequested() override;
    std::optional<std::int32_t> callBuiltin(const BuiltinCall& call) override;
    std::array<std::int32_t, kSystemFlagCount> refreshFlags() override;
    void log(std::string_view line) override;

    Simulator& sim_;
    Clock& clock_;
    std::string script_;
    Callbacks callbacks_;
    bool headlessTicker_;
    Clock::Duration startedAt_{};
    ScriptInterpreter interpreter_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> paused_{false};
    std::mutex holdMutex_;
    std::condition_variable hold_;
    int steps_ = 0;  // statements granted while paused
    std::uint64_t stepBudget_ = 0;
    std::uint64_t unpausedSteps_ = 0;
    std::optional<int> neverPausedAt_;
    std::thread thread_;
};

}  // namespace nerim
