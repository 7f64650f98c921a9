// The script interpreter: scripts that state their expected trace or error beside them,
// and the table limits that must end a run with an error instead of overrunning a table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "logic/script_errors.h"
#include "logic/script_interpreter.h"

namespace nerim {
namespace {

// sms(...) prints to the trace; every other built-in gives 0.
class TraceHost : public ScriptHost {
public:
    std::vector<std::string> trace;
    std::vector<std::string> logLines;
    int pauses = 0;
    // stepPause answers true for the first 99999 calls and false from the 100000th on.
    int pauseBudget = 100000;
    int loopChecks = 0;
    // A negative value never asks for a stop. With 50, checks 1 to 50 answer false and check 51
    // answers true.
    int stopAfterLoopChecks = -1;

    bool stepPause() override { return ++pauses < pauseBudget; }
    bool stopRequested() override {
        ++loopChecks;
        return stopAfterLoopChecks >= 0 && loopChecks > stopAfterLoopChecks;
    }
    // The trace entry is the text followed directly by the first argument in decimal: sms("x")
    // leaves "x", and an empty text with the value 3 leaves "3". Further arguments are not
    // recorded. A missing text counts as empty.
    std::optional<std::int32_t> callBuiltin(const BuiltinCall& c) override {
        if (c.id == Builtin::Sms) {
            trace.push_back(c.text.value_or("") + (c.argCount ? std::to_string(c.args[0]) : ""));
        }
        return 0;
    }
    std::array<std::int32_t, kSystemFlagCount> refreshFlags() override { return {}; }
    void log(std::string_view line) override { logLines.emplace_back(line); }
};

// Binary mode hands over the line ends as they are on disk, so the conversion below gives the same
// text on every platform.
std::string readScript(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Script text uses CR alone as line end.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF pair is dropped and its LF then becomes the CR, so a pair ends one
        // line, not two. A CR on its own passes through unchanged.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i] == '\n' ? '\r' : text[i];
    }
    return out;
}

// Each script is its own test case: the comments inside it say what it must print and how it must
// end. A script without an error comment has to run without an error, and one without expect
// comments must print nothing.
TEST(ScriptInterpreter, ScriptsMeetTheirExpectations) {
    const std::filesystem::path dir =
        std::filesystem::path(NERIM_SOURCE_DIR) / "tests/logic/scripts";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        files.push_back(e.path());
    }
    // A directory is listed in no fixed order; sorting keeps the order of reported failures
    // stable.
    std::sort(files.begin(), files.end());
    // With no scripts found the loop would check nothing and the test would pass.
    ASSERT_FALSE(files.empty());
    // The colon directly after "expect" keeps this pattern from matching the error and diagnostic
    // comments. The lazy group stops at the first end of comment, so several expectations on one
    // line stay separate.
    const std::regex expectRe(R"(/\* expect: (.*?) \*/)");
    const std::regex errorRe(R"(/\* expect error: (\d+)(?: line (\d+))? \*/)");
    const std::regex diagRe(R"(/\* expect diagnostic: (\d+) \*/)");
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = readScript(file);
        std::vector<std::string> expected;
        // Expectations are gathered in the order they stand in the text, which has to be the order
        // of printing, since the whole trace is compared and not just its members.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), expectRe);
             it != std::sregex_iterator(); ++it) {
            expected.push_back((*it)[1]);
        }
        TraceHost host;
        ScriptInterpreter interp;
        const ScriptRunResult r = interp.run(text, host);
        EXPECT_EQ(host.trace, expected);
        std::smatch m;
        // The line number is optional in the comment. It is compared only where the script states
        // it.
        if (std::regex_search(text, m, errorRe)) {
            // A missing error leaves the whole test here, because the checks below read r.error.
            // Scripts later in the order are then not run.
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->error, std::stoi(m[1])) << scriptErrorText(r.error->error);
            if (m[2].matched) {
                EXPECT_EQ(r.error->line, std::stoi(m[2]));
            }
            EXPECT_EQ(host.logLines.back(), kRunEndedText);
        } else {
            // The message after << is evaluated only when the check fails, which is exactly when
            // r.error holds something to read.
            EXPECT_FALSE(r.error) << scriptErrorText(r.error->error) << " line " << r.error->line;
        }
        // Diagnostics are matched by membership: each number named must occur among them, in any
        // order, and further ones are allowed.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), diagRe);
             it != std::sregex_iterator(); ++it) {
            const int n = std::stoi((*it)[1]);
            EXPECT_TRUE(std::any_of(r.diagnostics.begin(), r.diagnostics.end(),
                                    [&](const ScriptDiagnostic& d) { return d.error == n; }))
                << n;
        }
    }
}

// Appends the index to each piece so that the names differ: repeat("g", 3, ",") gives "g0,g1,g2".
// The separator stands only between pieces, so a caller that uses it as a function body must add
// the last body itself.
std::string repeat(const std::string& piece, int n, const std::string& sep = "") {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += (i ? sep : "") + piece + std::to_string(i);
    }
    return out;
}

// n if blocks, each inside the one before, left open.
std::string nested(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += "if (1) { ";
    }
    return out;
}

// Besides the table limits, the cases cover syntax errors, each with the error number it must end
// in. The number depends on the limit: too many globals is a plain runtime error, while too many
// locals has a number of its own.
TEST(ScriptInterpreter, LimitsEndTheRunWithAnError) {
    struct Case {
        const char* name;
        std::string text;
        int error;
    };
    // The nested case closes its 250 blocks and main with 251 braces, so the depth is the only
    // thing wrong with it. The long parentheses are balanced for the same reason.
    const std::vector<Case> cases = {
        {"101 globals", "int " + repeat("g", 101, ",") + ";\rmain(){}", kErrRuntime},
        {"11 locals", "main(){ int " + repeat("v", 11, ",") + "; }", kErrTooManyLocals},
        {"17 functions", repeat("f", 17, "(){}\r") + "(){}\rmain(){}", kErrRuntime},
        {"9 arguments", "f(int a){ }\rmain(){ f(1,2,3,4,5,6,7,8,9); }", kErrRuntime},
        {"name of 8 characters", "int abcdefgh;\rmain(){}", kErrRuntime},
        {"token of 80 characters", "main(){ int a; a = " + std::string(80, '9') + "; }",
         kErrRuntime},
        {"deep parentheses",
         "main(){ int a; a = " + std::string(300, '(') + "1" + std::string(300, ')') + "; }",
         kErrRuntime},
        {"too few arguments", "f(int a, int b){ }\rmain(){ f(1); }", kErrRuntime},
        {"remainder by zero", "main(){ int a; a = 1 % 0; }", kErrRuntime},
        {"unterminated string", "main(){ sms(\"abc); }", kErrSyntax},
        {"unterminated comment", "main(){ } /* no end", kErrSyntax},
        {"character that starts no token", "main(){ int a; a = 1 # 2; }", kErrSyntax},
        {"missing closing parenthesis", "main(){ int a; a = (1 + 2; }", kErrParentheses},
        {"unclosed character constant", "main(){ int a; a = 'ab'; }", kErrClosingQuote},
        {"do without while", "main(){ do { } }", kErrWhileExpected},
        {"parameter without type", "f(a){ }\rmain(){ f(1); }", kErrTypeExpected},
        {"seto without comma", "main(){ seto(1 2); }", kErrQuoteExpected},
        {"built-in without parenthesis", "main(){ int a; a = geti; }", kErrParentheses},
        {"built-in inside an expression", "main(){ int a; a = geti(1) + 1; }", kErrSemicolon},
        {"string where an operand stands", "main(){ int a; a = \"x\"; }", kErrSyntax},
        {"declaration without semicolon", "int a\rmain(){}", kErrSemicolon},
        {"blocks nested past the guard of 200", "main(){ " + nested(250) + std::string(251, '}'),
         kErrRuntime},
        {"a function's name is not a variable", "f(){ return 7; }\rmain(){ f = 3; }",
         kErrParentheses},
    };
    // Host and interpreter are new for each case, so no global, function or log line carries over
    // from the script before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceHost host;
        ScriptInterpreter interp;
        const ScriptRunResult r = interp.run(c.text, host);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->error, c.error) << scriptErrorText(r.error->error);
    }
}

// The counterpart of the nested case in the limits table: 150 blocks stay under the guard, and the
// innermost statement has to be reached.
TEST(ScriptInterpreter, BlocksNestedWithinTheGuardRun) {
    TraceHost host;
    ScriptInterpreter interp;
    const ScriptRunResult r = interp.run(
        "main(){ " + nested(150) + "sms(\"deep\"); " + std::string(150, '}') + "}", host);
    EXPECT_FALSE(r.error) << scriptErrorText(r.error->error);
    EXPECT_EQ(host.trace, std::vector<std::string>{"deep"});
}

TEST(ScriptInterpreter, AVariableNamedLikeAFunctionOrABuiltinIsAssigned) {
    // Some scripts appear twice because each entry checks one global. In l1 = sms = 5 both names
    // must end up with 5, so the inner assignment also has to hand its value on.
    const struct {
        const char* text;
        const char* name;
        std::int32_t value;
    } cases[] = {
        {"int f;\rf(){ return 7; }\rmain(){ f = 3; }", "f", 3},
        {"int wait;\rmain(){ wait = 3; }", "wait", 3},
        {"int sms, l1;\rmain(){ l1 = sms = 5; }", "sms", 5},
        {"int sms, l1;\rmain(){ l1 = sms = 5; }", "l1", 5},
        // Read, the name still calls the function: built-ins and functions come first.
        {"int f, r;\rf(){ return 7; }\rmain(){ f = 3; r = f(); }", "r", 7},
        {"int f, r;\rf(){ return 7; }\rmain(){ f = 3; r = f(); }", "f", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TraceHost host;
        ScriptInterpreter interp;
        const ScriptRunResult r = interp.run(c.text, host);
        EXPECT_FALSE(r.error) << scriptErrorText(r.error->error);
        // Globals can still be read after the run. A name the interpreter does not know gives an
        // empty optional, which never equals the expected number.
        EXPECT_EQ(interp.global(c.name), c.value) << c.name;
    }
}

TEST(ScriptInterpreter, ErrorReportNamesLineAndText) {
    TraceHost host;
    ScriptInterpreter interp;
    // Lines are counted from 1 and end at a CR, so the third is "abc = 1 abc = 2;". The semicolon
    // is missed at the second abc, and the logged context ends just before it.
    const ScriptRunResult r = interp.run("main(){\rint abc;\rabc = 1 abc = 2;\r}", host);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->error, kErrSemicolon);
    EXPECT_EQ(r.error->line, 3);
    ASSERT_GE(host.logLines.size(), 3u);
    EXPECT_EQ(host.logLines[0], "semicolon expected in line: 3");
    EXPECT_EQ(host.logLines[1], "abc = 1 ");
    EXPECT_EQ(host.logLines.back(), kRunEndedText);
}

TEST(ScriptInterpreter, ContextIsAtMostTwentyCharactersOfItsLine) {
    TraceHost host;
    ScriptInterpreter interp;
    // The context ends with the name that failed and is cut at the front: " + 33333" and " +
    // 44444" are 8 characters each and " + q" is 4, which makes 20.
    const ScriptRunResult r =
        interp.run("main(){\rint abc;\rabc = 1 + 22222 + 33333 + 44444 + q;\r}", host);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->error, kErrNotVariable);
    EXPECT_EQ(r.error->context, " + 33333 + 44444 + q");
}

TEST(ScriptInterpreter, PacesEveryStatementOfAFunctionBody) {
    TraceHost host;
    ScriptInterpreter interp;
    // Four statements in main: the declaration, the if with its block, the call, return.
    const ScriptRunResult r =
        interp.run("main(){ int a; if (1) { a = 1; a = 2; } sms(\"x\"); return; }", host);
    EXPECT_FALSE(r.error);
    // The two assignments inside the if block add no pauses of their own; otherwise the count
    // would be 6.
    EXPECT_EQ(host.pauses, 4);
}

// The failing statement completes and a pause follows it, so the host sees its effect.
TEST(ScriptInterpreter, AFailedStatementIsFollowedByAPause) {
    // Looks up l1 at each pause, so the test can tell whether the assignment took effect before
    // the pause or after it. A global that does not exist is recorded as -1.
    class SeeingHost : public TraceHost {
    public:
        ScriptInterpreter* interp = nullptr;
        std::vector<std::int32_t> seen;
        bool stepPause() override {
            seen.push_back(interp->global("l1").value_or(-1));
            // Passing the call on keeps the pause count and its budget working as in the base
            // class.
            return TraceHost::stepPause();
        }
    };
    for (const char* text :
         {"int l1;\rmain(){\rl1 = 1\r}", "int l1;\rmain(){\rif(1){ l1 = 1 }\r}"}) {
        SCOPED_TRACE(text);
        SeeingHost host;
        ScriptInterpreter interp;
        // Has to be set before the run, because every pause reads through this pointer.
        host.interp = &interp;
        const ScriptRunResult r = interp.run(text, host);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->error, kErrSemicolon);
        // One entry means one pause, and its value 1 means the assignment was done by then. In the
        // second script the assignment stands inside the if, and the pause is that of the if
        // statement.
        EXPECT_EQ(host.seen, std::vector<std::int32_t>{1});
    }
}

TEST(ScriptInterpreter, StopEndsALoopInsideANestedBlock) {
    TraceHost host;
    // The loop condition is always true, so only the host's answer to check 1001 can end it.
    host.stopAfterLoopChecks = 1000;
    ScriptInterpreter interp;
    const ScriptRunResult r =
        interp.run("main(){ int a; if (1) { while (1) { a = a + 1; } } sms(\"after\"); }", host);
    EXPECT_FALSE(r.error);
    // A stop is reported by its own flag and not as an error. It has to end the enclosing block
    // and main as well, or "after" would reach the trace.
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(host.trace.empty());
    EXPECT_EQ(host.pauses, 1);  // only the declaration was paced
}

TEST(ScriptInterpreter, StopEndsAForLoop) {
    TraceHost host;
    host.stopAfterLoopChecks = 50;
    ScriptInterpreter interp;
    const ScriptRunResult r = interp.run("int n;\rmain(){ for (;1;) { n = n + 1; } }", host);
    EXPECT_TRUE(r.stopped);
    // The body runs once for each of the 50 checks answered with false. The first pass adds to a
    // global that starts at 0.
    EXPECT_EQ(interp.global("n"), 50);
}

TEST(ScriptInterpreter, FlagsFollowTheirGlobals) {
    // Sets two flags and leaves the others at 0, so the script can show which global receives
    // which flag.
    class FlagHost : public TraceHost {
        std::array<std::int32_t, kSystemFlagCount> refreshFlags() override {
            std::array<std::int32_t, kSystemFlagCount> f{};
            f[0] = 1;   // tk1
            f[17] = 1;  // al
            return f;
        }
    } host;
    ScriptInterpreter interp;
    // The weights 1, 2 and 4 give each combination of the three flags its own sum: here 1 + 1 * 2
    // + 0 * 4 = 3. The global is declared as TK1 and read as tk1, so the case of a name must not
    // matter.
    const ScriptRunResult r =
        interp.run("int TK1, al, ac;\rmain(){ gbenv(); sms(\"\", tk1 + al * 2 + ac * 4); }", host);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(host.trace, std::vector<std::string>{"3"});
}

// Found by fuzzing: calls nested in the arguments of a call after the run had failed ran
// their bodies, so each level multiplied the error reports (400 000 log lines from the
// first script, no end in sight from the second).
TEST(ScriptInterpreter, CallsAfterAFailureDoNotMultiplyTheErrors) {
    for (const char* text :
         {"main()main(main(!\n  smsg(!\n  smsg(\"x\")\n\n}\n",
          "main()main(main(!\n  smsg(!\n smsg(!\n  smsg(!\n  smsg(\"x\")\n}\n"}) {
        SCOPED_TRACE(text);
        TraceHost host;
        ScriptInterpreter interp;
        const ScriptRunResult r = interp.run(text, host);
        ASSERT_TRUE(r.error);
        // The bounds are ceilings and not exact counts: a few repeated reports are fine, growth
        // with every nested call is not. The log has twice the room of the diagnostics, as one
        // report can write more than one line.
        EXPECT_LT(r.diagnostics.size(), 1000u);
        EXPECT_LT(host.logLines.size(), 2000u);
        EXPECT_EQ(host.logLines.back(), kRunEndedText);
    }
}

}  // namespace
}  // namespace nerim
