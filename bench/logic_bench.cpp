// Unpaced interpretation of logic scripts: statements per second of a hand-written loop,
// and passes per second of a program generated from a full wizard.
// Run: build/bin/bench_logic
#include <benchmark/benchmark.h>

#include <string>

#include "logic/logic_wizard.h"
#include "logic/script_generator.h"
#include "logic/script_interpreter.h"
#include "text/paths.h"

namespace {

// Measures the script interpreter without pauses, on a fixed loop and on a program built through
// the logic wizard. UnpacedHost stands between script and surroundings: it never waits, gives
// cheap fixed answers to built-in calls and flags, and asks for a stop once its count is used up.
// Each benchmark iteration takes a new host and interpreter, because the host's count is spent by
// a run. Items processed are statements in the first benchmark and passes in the second.
class UnpacedHost : public nerim::ScriptHost {
public:
    explicit UnpacedHost(int loops) : loops_(loops) {}
    bool stepPause() override { return true; }
    // Answers false as many times as the constructor was told, then true: with 2, the third call
    // asks for the stop.
    bool stopRequested() override { return --loops_ < 0; }
    std::optional<std::int32_t> callBuiltin(const nerim::BuiltinCall& c) override {
        return c.args[0] & 1;
    }
    std::array<std::int32_t, nerim::kSystemFlagCount> refreshFlags() override { return {}; }
    void log(std::string_view) override {}

private:
    int loops_;
};

// Five statements per iteration: four expression statements and an if with its else.
constexpr int kIterations = 1000;
// The assignment to c in either branch counts as part of the if, and the test of the while is not
// counted.
constexpr int kStatementsPerIteration = 5;
// The script ends by itself when n reaches kIterations. The remainder keeps a small: after a round
// leaves at most 999, the next sum is at most 999 + 999 * 3 = 3996, so no overflow enters the
// timing.
const std::string kLoop =
    "int a, b, c, n;\rmain(){\rwhile (n < " + std::to_string(kIterations) +
    ") {\ra = a + n * 3;\rb = b ^ a;\rif (a > b) { c = c + 1; } else { c = c - 1; }\r"
    "a = a % 1000;\rn = n + 1;\r}\r}\r";

void BM_LoopStatements(benchmark::State& state) {
    for (auto _ : state) {
        // One more than the number of rounds, so that the loop's own condition can end the script;
        // an early stop would make the item count below too high.
        UnpacedHost host(kIterations + 1);
        nerim::ScriptInterpreter interpreter;
        const auto r = interpreter.run(kLoop, host);
        if (r.error) {
            state.SkipWithError("script error");
            return;
        }
        benchmark::DoNotOptimize(interpreter.global("c"));
    }
    state.SetItemsProcessed(state.iterations() * kIterations * kStatementsPerIteration);
    state.SetLabel("items = statements");
}
BENCHMARK(BM_LoopStatements)->Unit(benchmark::kMillisecond);

// Ten blocks of two conditions and four actions each, and four time relays.
std::string generatedProgram() {
    const auto lists = nerim::loadWizardLists(nerim::dataDirectory());
    nerim::LogicWizard w(lists.lists);
    // Later blocks are inserted after the previous one and selected before their cells are filled.
    // The names wrap to stay in range: b = 9 uses I2, M10 and O2.
    for (int b = 0; b < 10; ++b) {
        if (b > 0) {
            w.insertBlock(static_cast<std::size_t>(b - 1));
            w.selectBlock(static_cast<std::size_t>(b));
        }
        const std::string i = "I" + std::to_string(b % 8 + 1);
        const std::string m = "M" + std::to_string(b + 1);
        w.conditions.setCell(0, 0, i);
        w.conditions.setCell(0, 1, b % 2 ? "__|" : "==");
        w.conditions.setCell(0, 2, "1");
        w.conditions.setCell(0, 3, "i");
        w.conditions.insertBelow(0);
        w.conditions.setCell(1, 0, m);
        w.conditions.setCell(1, 1, "!=");
        w.conditions.setCell(1, 2, "5");
        // Row 0 sets an output, row 1 combines the input with M16, and the last two add 1 to the
        // block's own M. Each further row must be inserted before its cells are set.
        for (std::size_t r = 0; r < 4; ++r) {
            if (r > 0) {
                w.actions.insertBelow(r - 1);
            }
            w.actions.setCell(r, 0, r == 0 ? "O" + std::to_string(b % 4 + 1) : m);
            w.actions.setCell(r, 1, r == 0 ? "=" : r == 1 ? "OR" : "+");
            w.actions.setCell(r, 2, r == 1 ? i : "1");
            w.actions.setCell(r, 3, r == 1 ? "M16" : "----");
        }
    }
    for (std::size_t t = 0; t < 4; ++t) {
        if (t > 0) {
            w.timers.insertBelow(t - 1);
        }
        // Takes entries 1 to 4 and passes over entry 0, so the list needs at least five entries.
        w.timers.setCell(t, 0, lists.lists.timerKindList[t + 1]);
        w.timers.setCell(t, 1, "I" + std::to_string(t + 1));
        w.timers.setCell(t, 2, "M16");
        w.timers.setCell(t, 3, "L" + std::to_string(t + 1));
        w.timers.setCell(t, 4, "3");
    }
    // Stores the edited grids before w.program is handed to the generator.
    w.storeWizard();
    return nerim::ScriptGenerator(w.lists()).generate(w.program).text;
}

void BM_GeneratedProgramPasses(benchmark::State& state) {
    const std::string script = generatedProgram();
    constexpr int kPasses = 100;
    for (auto _ : state) {
        // The host's count sets the length of the run: stopRequested() answers false 100 times,
        // and the item count takes that as 100 passes.
        UnpacedHost host(kPasses);
        nerim::ScriptInterpreter interpreter;
        const auto r = interpreter.run(script, host);
        if (r.error) {
            state.SkipWithError("script error");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
    state.SetLabel("items = passes of " + std::to_string(script.size()) + " characters");
}
BENCHMARK(BM_GeneratedProgramPasses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
