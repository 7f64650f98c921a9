/*
 * Holds the simulated module's state behind one mutex and runs a script against it. The
 * interpreter calls back into InterpreterTask, which forwards built-ins and flag reads to the
 * Simulator but handles wait itself. Every pause sleeps on the clock, lets the timers catch up if
 * the task drives them, copies the script's globals into the state, reports to the callbacks and
 * then holds while paused. Stop, pause and step requests use a second lock, so a held run does not
 * block the simulator's state. Call prepare() before a run, because the run does not reset the
 * tick count.
 */
#include "simulator.h"

#include <algorithm>
#include <cctype>

#include "common/cp1250.h"

namespace nerim {

namespace {

// The timer blocks count ten ticks to a second, so this period and their factor of 10 must change
// together.
constexpr Clock::Duration kTickPeriod = std::chrono::milliseconds(100);

std::tm systemLocalTime() {
    const std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

bool inRange(std::int32_t n, int lo, int hi) {
    return n >= lo && n <= hi;
}

}  // namespace

Simulator::Simulator(SimulatorEnvironment env) : env_(std::move(env)) {}

SimulatorState Simulator::snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// The change runs with mutex_ held, so it must not call back into this Simulator; the mutex is not
// recursive.
void Simulator::edit(const std::function<void(SimulatorState&)>& change) {
    std::lock_guard lock(mutex_);
    change(state_);
}

void Simulator::prepare(int timerCount) {
    std::lock_guard lock(mutex_);
    // Only the timers, the tick count and the SMS text start afresh; inputs, outputs, flags and
    // analog values carry over from the previous run.
    state_.timers.fill(VirtualTimer{});
    state_.timerCount = std::clamp(timerCount, 1, kVirtualTimers);
    state_.simulationTicks = 0;
    state_.smsText.clear();
}

void Simulator::tick() {
    std::lock_guard lock(mutex_);
    // A block on a timer at or past timerCount can still start, but its countdown never moves.
    // tonr is unaffected, as it compares clock seconds.
    for (int i = 0; i < state_.timerCount; ++i) {
        tickTimer(state_.timers[static_cast<std::size_t>(i)]);
    }
    ++state_.simulationTicks;
}

void Simulator::tickUntil(Clock::Duration elapsed) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // With no ticks yet and 250 ms elapsed, 100 and 200 pass the test and 300 does not, so
            // two ticks run. The lock is dropped before tick(), which takes it again.
            if ((state_.simulationTicks + 1) * kTickPeriod > elapsed) {
                return;
            }
        }
        tick();
    }
}

std::tm Simulator::now() const {
    return env_.localTime ? env_.localTime() : systemLocalTime();
}

std::optional<std::int32_t> Simulator::callBuiltin(const BuiltinCall& c) {
    const std::int32_t n = c.args[0];
    std::lock_guard lock(mutex_);
    switch (c.id) {
        case Builtin::Geti:
            if (!inRange(n, 1, kSimInputs)) {
                return std::nullopt;
            }
            return state_.inputs[static_cast<std::size_t>(n - 1)] ? 1 : 0;
        case Builtin::Geto: {
            if (!inRange(n, 1, kSimOutputs)) {
                return std::nullopt;
            }
            const auto i = static_cast<std::size_t>(n - 1);
            // Reading also writes: the check box replaces whatever an earlier seto left in
            // outputStates.
            state_.outputStates[i] = state_.outputChecks[i] ? 1 : 0;
            return state_.outputStates[i];
        }
        case Builtin::Seto:
            if (!inRange(n, 1, kSimOutputs)) {
                return std::nullopt;
            }
            state_.outputStates[static_cast<std::size_t>(n - 1)] = c.args[1] != 0 ? 1 : 0;
            return 0;
        case Builtin::Getai:
            if (!inRange(n, 1, kSimAnalogRows)) {
                return std::nullopt;
            }
            return state_.analog[static_cast<std::size_t>(n - 1)];
        case Builtin::Gett:
            // The temperature is the third analog row, the same value getai gives for 3.
            return state_.analog[2];
        case Builtin::Sms: {
            // The script's text is converted to UTF-8, then a number is appended if one was
            // passed: "T=" with 21 gives "T=21".
            std::string text = c.text ? cp1250ToUtf8(*c.text) : std::string();
            if (c.argCount > 0) {
                text += std::to_string(c.args[0]);
            }
            state_.smsText = std::move(text);
            return 0;
        }
        case Builtin::Tond:
        case Builtin::Tofd:
        case Builtin::Pons:
        case Builtin::Blnk:
        case Builtin::Mtod:
        case Builtin::Tonr: {
            // Timers are numbered from 0, unlike the inputs, outputs and analog rows, which count
            // from 1.
            if (!inRange(n, 0, kVirtualTimers - 1)) {
                return std::nullopt;
            }
            // Indexed by the distance from Builtin::Tond, so it must follow the order of the
            // Builtin enumerators. TimerBlockKind is ordered differently (its second entry is
            // Tofd, here it is Blnk), so the offset cannot simply be cast.
            static constexpr TimerBlockKind kKinds[] = {TimerBlockKind::Tond, TimerBlockKind::Blnk,
                                                        TimerBlockKind::Pons, TimerBlockKind::Mtod,
                                                        TimerBlockKind::Tofd, TimerBlockKind::Tonr};
            const TimerBlockKind kind =
                kKinds[static_cast<int>(c.id) - static_cast<int>(Builtin::Tond)];
            std::int32_t second = 0;
            if (kind == TimerBlockKind::Tonr) {
                // localTime runs with mutex_ held here, so it must not call back into this
                // Simulator.
                const std::tm t = now();
                second = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
            }
            return stepTimerBlock(kind, state_.timers[static_cast<std::size_t>(n)], c.args[1],
                                  c.args[2], c.args[3], second);
        }
        case Builtin::Gbenv:
        case Builtin::Wait:
            return 0;
    }
    return std::nullopt;
}

std::array<std::int32_t, kSystemFlagCount> Simulator::refreshFlags() {
    // One moment serves all four schedules, and they are evaluated before the lock is taken, so
    // scheduleState does not run under it.
    const std::tm when = now();
    std::array<bool, 4> schedules{};
    for (int k = 0; k < 4; ++k) {
        schedules[static_cast<std::size_t>(k)] =
            env_.scheduleState && env_.scheduleState(k + 1, when);
    }
    std::lock_guard lock(mutex_);
    std::array<std::int32_t, kSystemFlagCount> out{};
    for (std::size_t k = 0; k < out.size(); ++k) {
        // The first four flags are overwritten on each refresh, so a value set through edit() does
        // not last; the others keep what was set.
        if (k < 4) {
            state_.flags[k] = schedules[k];
        }
        out[k] = state_.flags[k] ? 1 : 0;
    }
    return out;
}

void Simulator::showGlobals(const ScriptInterpreter& script) {
    // The globals are gathered first so that the lock covers only the copy. A global without a
    // value shows as 0 or false.
    std::array<std::int32_t, kSimIntegers> integers{};
    std::array<bool, kSimMarkers> markers{};
    for (int n = 1; n <= kSimIntegers; ++n) {
        integers[static_cast<std::size_t>(n - 1)] =
            script.global("l" + std::to_string(n)).value_or(0);
    }
    for (int n = 1; n <= kSimMarkers; ++n) {
        markers[static_cast<std::size_t>(n - 1)] =
            script.global("m" + std::to_string(n)).value_or(0) != 0;
    }
    std::lock_guard lock(mutex_);
    state_.integers = integers;
    state_.markers = markers;
    // Outputs are latched here, so writes made between two pauses show up together.
    state_.shownOutputStates = state_.outputStates;
}

namespace {

enum class FieldKind : std::uint8_t { Input, OutputCheck, Analog, Flag };

struct Field {
    FieldKind kind;
    std::size_t index;
    ValueRange range;
};

constexpr ValueRange kCheckBox{0, 1};

std::optional<Field> fieldByName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Returns the number after the letter, or 0 for no match, which works because valid numbers
    // start at 1. Checking max at each digit also keeps a long digit string from overflowing n:
    // "i12" with max 8 stops at 12.
    auto indexAfter = [&](char letter, int max) -> int {
        if (lower.size() < 2 || lower[0] != letter) {
            return 0;
        }
        int n = 0;
        for (std::size_t i = 1; i < lower.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(lower[i]))) {
                return 0;
            }
            n = n * 10 + (lower[i] - '0');
            if (n > max) {
                return 0;
            }
        }
        return n;
    };
    if (const int n = indexAfter('i', kSimInputs)) {
        return Field{FieldKind::Input, static_cast<std::size_t>(n - 1), kCheckBox};
    }
    if (const int n = indexAfter('o', kSimOutputs)) {
        return Field{FieldKind::OutputCheck, static_cast<std::size_t>(n - 1), kCheckBox};
    }
    for (std::size_t i = 0; i < kAnalogRowNames.size(); ++i) {
        if (lower == kAnalogRowNames[i]) {
            return Field{FieldKind::Analog, i, kAnalogRowRanges[i]};
        }
    }
    // Starts past the four schedule flags, which refreshFlags() would overwrite.
    for (std::size_t k = 4; k < kSystemFlagNames.size(); ++k) {
        if (lower == kSystemFlagNames[k]) {
            return Field{FieldKind::Flag, k, kCheckBox};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<ValueRange> simulatorValueRange(std::string_view name) {
    const auto field = fieldByName(name);
    return field ? std::optional(field->range) : std::nullopt;
}

// Takes no lock itself; for a live Simulator, call it inside edit(). Nothing is written when it
// returns false.
bool setSimulatorValue(SimulatorState& s, std::string_view name, std::int32_t value) {
    const auto field = fieldByName(name);
    if (!field || !field->range.contains(value)) {
        return false;
    }
    switch (field->kind) {
        case FieldKind::Input:
            s.inputs[field->index] = value != 0;
            break;
        case FieldKind::OutputCheck:
            s.outputChecks[field->index] = value != 0;
            break;
        case FieldKind::Analog:
            s.analog[field->index] = value;
            break;
        case FieldKind::Flag:
            s.flags[field->index] = value != 0;
            break;
    }
    return true;
}

// ---- InterpreterTask ---------------------------------------------------------------------

InterpreterTask::InterpreterTask(Simulator& sim, Clock& clock, std::string script,
                                 Callbacks callbacks, bool headlessTicker)
    : sim_(sim),
      clock_(clock),
      script_(std::move(script)),
      callbacks_(std::move(callbacks)),
      headlessTicker_(headlessTicker) {}

InterpreterTask::~InterpreterTask() {
    // The stop must come first: it wakes a run held in a pause, which join() would otherwise wait
    // for without end.
    requestStop();
    join();
}

void InterpreterTask::requestStop() {
    {
        std::lock_guard lock(holdMutex_);
        // Although stop_ is atomic, it is set under holdMutex_ so that the change cannot fall
        // between the waiter's check and its sleep, where the wake-up would be lost.
        stop_ = true;
    }
    hold_.notify_all();
}

void InterpreterTask::setPaused(bool paused) {
    {
        std::lock_guard lock(holdMutex_);
        paused_ = paused;
        // Unused steps are dropped, so a new pause holds at once.
        steps_ = 0;
    }
    hold_.notify_all();
}

void InterpreterTask::step() {
    {
        std::lock_guard lock(holdMutex_);
        ++steps_;
    }
    hold_.notify_all();
}

void InterpreterTask::start() {
    // Not to be called again before join(): assigning over a joinable std::thread terminates the
    // program.
    thread_ = std::thread([this] { runHere(); });
}

void InterpreterTask::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

ScriptRunResult InterpreterTask::runHere() {
    // Tick times are measured from here. If 50 ticks were left from an earlier run, tickUntil
    // would add none before 5.1 s.
    startedAt_ = clock_.now();
    ScriptRunResult result = interpreter_.run(script_, *this);
    // The values as the run left them: an error or a stop may come between two pauses.
    sim_.showGlobals(interpreter_);
    // Set before the callback so that it already sees finished() as true; the thread itself may
    // still be running until join() returns.
    finished_ = true;
    if (callbacks_.finished) {
        callbacks_.finished(result);
    }
    return result;
}

bool InterpreterTask::stopRequested() {
    // Counts the calls since the last pause, which resets the counter. With a budget of 3, three
    // calls pass and the fourth stops the run.
    if (stepBudget_ > 0 && ++unpausedSteps_ > stepBudget_) {
        neverPausedAt_ = lineOfNextToken(script_, interpreter_.position());
        return true;
    }
    return stop_;
}

bool InterpreterTask::stepPause() {
    unpausedSteps_ = 0;
    clock_.sleepMs(20);
    clock_.sleepMs(10);
    if (headlessTicker_) {
        // Runs after the sleeps and before the snapshot, so the front end sees current timers.
        // Time spent in a held pause counts too and is caught up at the next one.
        sim_.tickUntil(clock_.now() - startedAt_);
    }
    sim_.showGlobals(interpreter_);
    if (callbacks_.refresh) {
        callbacks_.refresh(sim_.snapshot());
    }
    if (callbacks_.position) {
        callbacks_.position(lineOfNextToken(script_, interpreter_.position()));
    }
    std::unique_lock lock(holdMutex_);
    hold_.wait(lock, [this] { return !paused_ || steps_ > 0 || stop_; });
    // Each pause uses up one granted step, so three step() calls let three pauses through.
    if (paused_ && steps_ > 0) {
        --steps_;
    }
    return !stop_;
}

std::optional<std::int32_t> InterpreterTask::callBuiltin(const BuiltinCall& call) {
    if (call.id != Builtin::Wait) {
        return sim_.callBuiltin(call);
    }
    // Waiting in ten slices keeps stop and pause responsive. A wait of 1000 sleeps 10 x 100 ms
    // plus 30 ms per pause, 1300 ms in all; a wait of 9 has slices of 0 but still makes ten
    // pauses. While paused, one wait takes ten steps.
    const std::int32_t step = call.args[0] / 10;
    for (int i = 0; i < 10; ++i) {
        if (step > 0) {
            clock_.sleepMs(step);
        }
        if (!stepPause()) {
            break;
        }
    }
    return 0;
}

std::array<std::int32_t, kSystemFlagCount> InterpreterTask::refreshFlags() {
    if (callbacks_.pass) {
        callbacks_.pass(sim_.snapshot());
    }
    return sim_.refreshFlags();
}

void InterpreterTask::log(std::string_view line) {
    if (callbacks_.log) {
        callbacks_.log(line);
    }
}

}  // namespace nerim
