// The simulator: the six timer blocks through their tables on the virtual clock, the
// built-ins' tables, pacing and stopping of a generated program.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "logic/simulator.h"

namespace nerim {
namespace {

// Exercises the simulator in two ways: by calling its built-ins directly, and by running script
// text through an InterpreterTask that works on the same Simulator. Time comes from a
// VirtualClock, so seconds of timer or script time pass without waiting. Tests that need no second
// thread use runHere, which returns the result; the others call start, then requestStop or a
// release from pause, then join before they read what the callbacks wrote. The outcome is read
// from snapshot, from the callbacks or from the run's result. The last tests set fields of a plain
// SimulatorState by name, with no simulator at all.
struct Step {
    int advanceMs;  // virtual time before the call
    int T;
    int R;
    int result;
};

// The steps of one case run in order on one simulator, so each expected result depends on the
// steps before it. The seconds go to the block as its t argument in every call.
struct TimerCase {
    const char* name;
    Builtin block;
    int seconds;
    std::vector<Step> steps;
};

// The clock is declared before sim, so it exists first and is destroyed last. The time function
// captures this, so an object must stay where it was built: a copy would go on reading the clock
// of the original.
class VirtualSimulator {
public:
    VirtualClock clock;
    // The simulator's local time is the virtual clock's milliseconds cut into hours, minutes and
    // seconds: 3661000 ms reads as 01:01:01. The date fields stay zero, and the hour wraps after
    // 24.
    Simulator sim{SimulatorEnvironment{[this] {
                                           std::tm t{};
                                           const auto s = clock.nowMs() / 1000;
                                           t.tm_hour = static_cast<int>(s / 3600 % 24);
                                           t.tm_min = static_cast<int>(s / 60 % 60);
                                           t.tm_sec = static_cast<int>(s % 60);
                                           return t;
                                       },
                                       {}}};

    // Passes the arguments in the order timer number, T, R, seconds. An empty result means that
    // the call was refused, which is not the same as the result 0.
    std::optional<std::int32_t> call(Builtin b, int k, int T, int R, int t) {
        BuiltinCall c;
        c.id = b;
        c.args = {k, T, R, t};
        c.argCount = 4;
        return sim.callBuiltin(c);
    }
    void advance(int ms) {
        // The clock moves first and the simulator then catches up with it. In the other order the
        // ticks of this advance would be missing from the next call.
        clock.advance(std::chrono::milliseconds(ms));
        sim.tickUntil(clock.now());
    }
};

TEST(TimerBlocks, FollowTheirTablesOnTheVirtualClock) {
    // A tick is 100 ms. With t = 1, tond is still 0 at 1000 ms and turns 1 at 1100 ms, while tofd
    // has already dropped 1000 ms after T fell. With t = 2, each half of blnk lasts 2100 ms. The
    // tonr block works by clock seconds, so with t = 5 it is 1 at exactly 5000 ms. The last tofd
    // step shows that a T of 2 does not switch the output on as a T of 1 does.
    const std::vector<TimerCase> cases = {
        {"tond turns 1 after eleven ticks and drops with T",
         Builtin::Tond,
         1,
         {{0, 1, 0, 0},
          {1000, 1, 0, 0},
          {100, 1, 0, 1},
          {500, 1, 0, 1},
          {0, 0, 0, 0},
          {0, 1, 0, 0},
          {1100, 1, 1, 0},
          {0, 1, 0, 0}}},
        {"tofd",
         Builtin::Tofd,
         1,
         {{0, 1, 0, 1},
          {0, 0, 0, 1},
          {1000, 0, 0, 0},
          {100, 0, 0, 0},
          {0, 0, 0, 0},
          {0, 1, 0, 1},
          {0, 0, 1, 0},
          {0, 2, 0, 0}}},
        {"pons gives one pulse whatever T does, a new one only after T was 0",
         Builtin::Pons,
         1,
         {{0, 1, 0, 1},
          {500, 0, 0, 1},
          {500, 1, 0, 1},
          {100, 1, 0, 0},
          {1000, 1, 0, 0},
          {0, 0, 0, 0},
          {0, 1, 0, 1},
          {0, 1, 1, 0}}},
        {"blnk alternates t seconds off and t seconds on",
         Builtin::Blnk,
         2,
         {{0, 1, 0, 0},
          {2000, 1, 0, 0},
          {100, 1, 0, 1},
          {2000, 1, 0, 1},
          {100, 1, 0, 0},
          {2100, 1, 0, 1},
          {0, 0, 0, 0},
          {0, 1, 0, 0}}},
        {"mtod holds after T falls until R",
         Builtin::Mtod,
         1,
         {{0, 1, 0, 0},
          {1100, 1, 0, 1},
          {0, 0, 0, 1},
          {5000, 0, 0, 1},
          {0, 0, 1, 0},
          {0, 0, 0, 0}}},
        {"tonr counts seconds of the clock and holds until R",
         Builtin::Tonr,
         5,
         {{0, 1, 0, 0},
          {4000, 1, 0, 0},
          {1000, 1, 0, 1},
          {0, 0, 0, 1},
          {0, 0, 1, 0},
          {0, 1, 0, 0},
          {3000, 0, 0, 0},
          {0, 1, 0, 0},
          {5000, 1, 0, 1}}},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator and clock for each case, so no timer state or elapsed time leaks from
        // one table into the next.
        VirtualSimulator v;
        // Must cover timer 3, the one used below; a timer beyond the prepared count never elapses.
        v.sim.prepare(10);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            v.advance(s.advanceMs);
            EXPECT_EQ(v.call(c.block, 3, s.T, s.R, c.seconds), s.result) << "step " << i;
        }
    }
}

// With one relay prepared only timer 0 runs. Timer 1 is still a valid number, so its calls give 0
// and not an empty result, but five seconds with T on do not bring it to 1. Timer 0 starts at 5000
// ms and turns 1 after its own 1100 ms, which shows that the ticks themselves were running.
TEST(TimerBlocks, TimerBeyondTheRelayCountNeverElapses) {
    VirtualSimulator v;
    v.sim.prepare(1);
    EXPECT_EQ(v.call(Builtin::Tond, 1, 1, 0, 1), 0);
    v.advance(5000);
    EXPECT_EQ(v.call(Builtin::Tond, 1, 1, 0, 1), 0);
    EXPECT_EQ(v.call(Builtin::Tond, 0, 1, 0, 1), 0);
    v.advance(1100);
    EXPECT_EQ(v.call(Builtin::Tond, 0, 1, 0, 1), 1);
}

TEST(Simulator, BuiltinsReadAndDriveTheState) {
    Simulator sim;
    // Script numbers count from 1 and the arrays from 0: inputs[2] is what geti(3) reads, and
    // outputChecks[1] is what geto(2) reads.
    sim.edit([](SimulatorState& s) {
        s.inputs[2] = true;
        s.outputChecks[1] = true;
        s.analog = {11, 22, 33, 44, 55};
    });
    // Sets argCount from the list, so a built-in sees just the arguments given here, as it would
    // from a script.
    auto call = [&](Builtin b, std::vector<std::int32_t> args,
                    std::optional<std::string> text = {}) {
        BuiltinCall c;
        c.id = b;
        for (std::size_t i = 0; i < args.size(); ++i) {
            c.args[i] = args[i];
        }
        c.argCount = static_cast<int>(args.size());
        c.text = std::move(text);
        return sim.callBuiltin(c);
    };
    EXPECT_EQ(call(Builtin::Geti, {3}), 1);
    EXPECT_EQ(call(Builtin::Geti, {1}), 0);
    EXPECT_EQ(call(Builtin::Geto, {2}), 1);
    EXPECT_EQ(call(Builtin::Seto, {3, 7}), 0);
    EXPECT_EQ(call(Builtin::Getai, {2}), 22);
    EXPECT_EQ(call(Builtin::Gett, {4}), 33);  // always the tv row
    EXPECT_EQ(call(Builtin::Sms, {12}, "temp "), 0);
    const SimulatorState s = sim.snapshot();
    // No seto was made for output 2: geto(2) itself copied the checked box into the output state.
    // Output 3 was written with 7 and holds 1, so any value but 0 there counts as on.
    EXPECT_EQ(s.outputStates[1], 1);
    EXPECT_EQ(s.outputStates[2], 1);
    EXPECT_EQ(s.smsText, "temp 12");
    // Numbers outside a built-in's range give an empty result. For the timers the number 10 is
    // already outside, whatever count was prepared.
    for (const auto& [b, n] : std::vector<std::pair<Builtin, int>>{{Builtin::Geti, 9},
                                                                   {Builtin::Geti, 0},
                                                                   {Builtin::Geto, 5},
                                                                   {Builtin::Seto, 0},
                                                                   {Builtin::Getai, 6},
                                                                   {Builtin::Tond, 10},
                                                                   {Builtin::Blnk, -1}}) {
        EXPECT_EQ(call(b, {n, 0, 0, 0}), std::nullopt) << static_cast<int>(b) << " " << n;
    }
}

// The example program of one rising edge on I1 switching O1 on.
const std::string kEdgeScript =
    "int I1;\rint I1p;\rint O1;\rmain(){\rgbenv();\rI1p=geti(1);\rO1=geto(1);\rwhile(1){\r"
    "gbenv();\rI1=geti(1);\rO1=geto(1);\rif((I1p==0&&I1==1)){\rO1=1;\r};\rI1p=I1;\r"
    "seto(1,O1);\r};\r};\r";

TEST(InterpreterTask, GeneratedProgramFollowsItsInputPassByPass) {
    VirtualClock clock;
    Simulator sim;
    sim.prepare(1);
    std::vector<std::uint8_t> outputPerPass;
    std::vector<std::int64_t> passTimes;
    // The callback needs the task, which is still being constructed when the callback is made. The
    // pointer is set before runHere, and the callback first uses it in pass 8, so it is never null
    // there.
    InterpreterTask* self = nullptr;
    InterpreterTask task(sim, clock, kEdgeScript,
                         {.refresh = {},
                          .pass =
                              [&](const SimulatorState& s) {
                                  outputPerPass.push_back(s.outputStates[0]);
                                  passTimes.push_back(clock.nowMs());
                                  if (outputPerPass.size() == 4) {
                                      // The input rises inside the fourth pass callback, after
                                      // that pass's output was recorded. The geti that follows in
                                      // the script reads 1 while I1p is still 0, so seto writes 1
                                      // and the fifth entry shows it. The callback edits the
                                      // simulator itself, so it must not be called while a lock
                                      // that edit needs is held.
                                      sim.edit([](SimulatorState& st) { st.inputs[0] = true; });
                                  }
                                  if (outputPerPass.size() == 8) {
                                      self->requestStop();
                                  }
                              },
                          .log = {},
                          .finished = {}},
                         true);
    self = &task;
    const ScriptRunResult r = task.runHere();
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(task.finished());
    // Each pass shows the state the pass before it left; the first is main's own gbenv.
    // geto reads the unchecked box every pass, so the edge's write lasts one pass.
    EXPECT_EQ(outputPerPass, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    // One paced statement per pass: the while, 30 ms.
    EXPECT_EQ(passTimes[6] - passTimes[5], 30);
    // The run must have ticked the simulator right up to the clock's final time, one tick for each
    // full 100 ms.
    EXPECT_EQ(sim.snapshot().simulationTicks, clock.nowMs() / 100);
}

TEST(InterpreterTask, WaitOfOneSecondMakesAPassAboutEvery1300Ms) {
    VirtualClock clock;
    Simulator sim;
    std::vector<std::int64_t> passTimes;
    InterpreterTask* self = nullptr;
    // The last argument is true in the two tests that measure the time between passes; the other
    // tasks leave it at its default.
    InterpreterTask task(sim, clock, "main(){\rwhile(1){\rgbenv();\rwait(1000);\r};\r};\r",
                         {.pass =
                              [&](const SimulatorState&) {
                                  passTimes.push_back(clock.nowMs());
                                  if (passTimes.size() == 3) {
                                      self->requestStop();
                                  }
                              }},
                         true);
    self = &task;
    task.runHere();
    // Guards the indexes below, and shows that a stop asked for in the third pass lets no fourth
    // one begin.
    ASSERT_EQ(passTimes.size(), 3u);
    // The pass costs more than the wait alone: the 1000 ms of wait come on top of the pauses of
    // the loop, so the bounds start at 1300.
    const auto interval = passTimes[2] - passTimes[1];
    EXPECT_GE(interval, 1300);
    EXPECT_LE(interval, 1400);
}

TEST(InterpreterTask, StopOnItsOwnThreadEndsALoopInANestedBlock) {
    VirtualClock clock;
    Simulator sim;
    std::atomic<int> refreshes{0};
    std::atomic<bool> finished{false};
    // A plain variable, written by the finished callback on the task's thread. It may be read only
    // after join.
    ScriptRunResult result;
    InterpreterTask task(sim, clock, "int m1;\rmain(){\rm1=1;\rif(1){while(1){m1=m1+1;}}\r}",
                         {.refresh = [&](const SimulatorState&) { ++refreshes; },
                          .finished =
                              [&](const ScriptRunResult& r) {
                                  result = r;
                                  finished = true;
                              }});
    task.start();
    // The first refresh comes after a completed statement, so m1=1 has run by then. A stop sent
    // sooner could end the run before it, and the marker checked at the end would still be off.
    while (refreshes.load() < 1) {
        std::this_thread::yield();
    }
    task.requestStop();
    task.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(sim.snapshot().markers[0]);
}

TEST(InterpreterTask, ErrorEndsTheRunAndIsLogged) {
    VirtualClock clock;
    Simulator sim;
    std::vector<std::string> log;
    InterpreterTask task(sim, clock, "main(){\rPUSH(\"x\");\r}",
                         {.log = [&](std::string_view l) { log.emplace_back(l); }});
    const ScriptRunResult r = task.runHere();
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->error, 4);
    EXPECT_EQ(log.front(), "not a variable in line: 2");
    EXPECT_EQ(log.back(), kRunEndedText);
}

// The grid shows what the failing statement did: the pause after it refreshes the state,
// and the end of the run leaves it so.
TEST(InterpreterTask, AfterAnErrorTheGlobalsShowTheCompletedStatement) {
    // The semicolon is missing after l1 = 1, and the error is found only once the assignment is
    // done. The second text has the same statement inside a block, where the value must reach the
    // globals too.
    for (const char* text :
         {"int l1;\rmain(){\rl1 = 1\r}", "int l1;\rmain(){\rif(1){ l1 = 1 }\r}"}) {
        SCOPED_TRACE(text);
        VirtualClock clock;
        Simulator sim;
        std::vector<std::int32_t> refreshed;
        InterpreterTask task(sim, clock, text, {.refresh = [&](const SimulatorState& s) {
                                 refreshed.push_back(s.integers[0]);
                             }});
        const ScriptRunResult r = task.runHere();
        ASSERT_TRUE(r.error);
        // Exactly one refresh, already with the new value: the end of the run neither adds another
        // nor puts the old value back.
        EXPECT_EQ(refreshed, std::vector<std::int32_t>{1});
        EXPECT_EQ(sim.snapshot().integers[0], 1);
    }
}

// A loop that never reaches a pause would hang the module's logic: the budget of loop passes
// between two pauses ends it and names its line.
TEST(InterpreterTask, StepBudgetEndsALoopThatNeverPauses) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"int l1;\rmain(){\rwhile(1){\rif(1){\rwhile(1){ l1 = l1 + 1; }\r}\r}\r}", 5},
        {"int l1;\rmain(){\rfor(l1=0; 1; l1=l1+1){ }\r}", 3},
        {"int l1;\rmain(){\rif(1){\rdo { l1 = l1 + 1; } while (1);\r}\r}", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VirtualClock clock;
        Simulator sim;
        InterpreterTask task(sim, clock, c.text, {});
        task.setStepBudget(1000);
        const ScriptRunResult r = task.runHere();
        // Running out of budget counts as a stop and not as a script error; neverPausedAt is what
        // tells it from a stop that was asked for.
        EXPECT_TRUE(r.stopped);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(task.neverPausedAt(), c.line);
        EXPECT_GE(sim.snapshot().integers[0], 998);  // the passes it made, shown at the end
    }
}

TEST(InterpreterTask, StepBudgetCountsOnlyPassesBetweenTwoPauses) {
    VirtualClock clock;
    Simulator sim;
    int refreshes = 0;
    // 300 unpaced passes per paced statement, 3000 in all, under a budget of 500.
    InterpreterTask task(
        sim, clock,
        "int l1, l2;\rmain(){\rwhile(l2 < 10){\rfor(l1=0; l1<300; l1=l1+1){ }\rl2=l2+1;\r}\r}",
        {.refresh = [&](const SimulatorState&) { ++refreshes; }});
    // The count starts again at every pause. If it ran on through the whole script, the second
    // round of the for would pass the budget at 300 + 300 = 600.
    task.setStepBudget(500);
    const ScriptRunResult r = task.runHere();
    EXPECT_FALSE(r.stopped);
    EXPECT_FALSE(task.neverPausedAt());
    EXPECT_EQ(sim.snapshot().integers[0], 300);
    EXPECT_EQ(sim.snapshot().integers[1], 10);
    EXPECT_GT(refreshes, 10);
}

TEST(InterpreterTask, LineOfTheNextStatementSkipsBlanksAndComments) {
    const struct {
        const char* text;
        std::size_t pos;
        int line;
    } cases[] = {
        {"a=1;\rb=2;\r", 4, 2},           // after the first statement: the second line
        {"a=1;\r\r/* x\r*/ b=2;", 4, 4},  // a blank line and a comment are passed over
        {"a=1;\r\nb=2;", 4, 2},           // CR LF is one line end
        {"a=1;\nb=2;", 0, 1},
        {"a=1;", 4, 1},  // at the end: the last line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lineOfNextToken(c.text, c.pos), c.line);
    }
}

TEST(InterpreterTask, PausedRunGoesOneStatementPerStepAndShowsItsLine) {
    VirtualClock clock;
    Simulator sim;
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> lines;
    InterpreterTask task(sim, clock, "int l1;\rmain(){\rl1=1;\rl1=2;\rl1=3;\r}",
                         {.position = [&](int line) {
                             // Runs on the task's thread, so the list is guarded by the mutex that
                             // waitForPauses and the check below also take.
                             std::lock_guard lock(m);
                             lines.push_back(line);
                             cv.notify_all();
                         }});
    auto waitForPauses = [&](std::size_t n) {
        std::unique_lock lock(m);
        // The predicate looks at the number of pauses, so one reported before the wait began is
        // not missed. The five seconds are real time and turn a run that never pauses into a
        // failure instead of a hang.
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return lines.size() >= n; });
    };
    // Set before start, so that the very first pause already holds the run.
    task.setPaused(true);
    task.start();
    // Held after the first statement, with l1 = 1 and the next line (4) to run.
    ASSERT_TRUE(waitForPauses(1));
    // Real time, in which a run that was not held would go on to the end; without it the checks
    // below could pass just by being early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(task.finished());
    EXPECT_EQ(sim.snapshot().integers[0], 1);
    task.step();
    ASSERT_TRUE(waitForPauses(2));
    EXPECT_EQ(sim.snapshot().integers[0], 2);
    {
        // The lock ends with this block. Kept until join, it could block the task in its position
        // callback, and the join would never return.
        std::lock_guard lock(m);
        EXPECT_EQ(lines, (std::vector<int>{4, 5}));
    }
    task.setPaused(false);
    task.join();
    EXPECT_TRUE(task.finished());
    EXPECT_EQ(sim.snapshot().integers[0], 3);
}

TEST(InterpreterTask, StopEndsAHeldPause) {
    VirtualClock clock;
    Simulator sim;
    std::atomic<int> pauses{0};
    ScriptRunResult result;
    InterpreterTask task(sim, clock, "main(){\rwhile(1){\rgbenv();\r};\r}",
                         {.finished = [&](const ScriptRunResult& r) { result = r; },
                          .position = [&](int) { ++pauses; }});
    task.setPaused(true);
    task.start();
    while (pauses.load() < 1) {
        std::this_thread::yield();
    }
    task.requestStop();
    task.join();
    EXPECT_TRUE(result.stopped);
    // Still one pause: the stop woke the held run and ended it there, without another statement
    // that would have reported a second position.
    EXPECT_EQ(pauses.load(), 1);
}

// The ranges of the window's editors: a value outside one is refused and changes nothing.
TEST(Simulator, SetValuesWithinTheFieldsRanges) {
    // Values lie on both sides of a limit: tv takes -55 and 120 and refuses -56 and 121. Inputs,
    // outputs and flags take only 0 and 1. Upper and lower case name the same field.
    const struct {
        const char* name;
        std::int32_t value;
        bool taken;
    } cases[] = {
        {"tv", 120, true},      {"tv", -55, true},      {"tv", 121, false},
        {"TV", -56, false},     {"tv", 500, false},     {"aiv1", -10000, true},
        {"aiv2", 10001, false}, {"sec", 1000000, true}, {"fcd", -1000001, false},
        {"I1", 2, false},       {"o4", -1, false},      {"ac", 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + std::to_string(c.value));
        SimulatorState s;
        EXPECT_EQ(setSimulatorValue(s, c.name, c.value), c.taken);
        const auto range = simulatorValueRange(c.name);
        ASSERT_TRUE(range);
        // The range reported for a field and the check made on setting it must agree, or an editor
        // would offer values that are then refused.
        EXPECT_EQ(range->contains(c.value), c.taken);
        if (!c.taken) {
            EXPECT_EQ(s.analog, SimulatorState{}.analog);
            EXPECT_EQ(s.inputs, SimulatorState{}.inputs);
            EXPECT_EQ(s.outputChecks, SimulatorState{}.outputChecks);
            EXPECT_EQ(s.flags, SimulatorState{}.flags);
        }
    }
    // A name that cannot be set has no range, be it a computed flag or an unknown word.
    EXPECT_FALSE(simulatorValueRange("tk1"));
    EXPECT_FALSE(simulatorValueRange("q"));
}

TEST(Simulator, SetValuesByName) {
    SimulatorState s;
    EXPECT_TRUE(setSimulatorValue(s, "I8", 1));
    EXPECT_TRUE(setSimulatorValue(s, "o2", 1));
    EXPECT_TRUE(setSimulatorValue(s, "tv", -12));
    EXPECT_TRUE(setSimulatorValue(s, "AC", 1));
    EXPECT_FALSE(setSimulatorValue(s, "I9", 1));
    EXPECT_FALSE(setSimulatorValue(s, "tk1", 1));  // computed from the schedules
    EXPECT_FALSE(setSimulatorValue(s, "x", 1));
    // The number in a name counts from 1, so I8 is inputs[7], the last one, and I9 is refused. The
    // named values have fixed places: tv is analog[2] and AC is flags[8].
    EXPECT_TRUE(s.inputs[7]);
    EXPECT_TRUE(s.outputChecks[1]);
    EXPECT_EQ(s.analog[2], -12);
    EXPECT_TRUE(s.flags[8]);
}

}  // namespace
}  // namespace nerim
