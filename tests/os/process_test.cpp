/*
 * Starts small system programs through runProcess and through Process itself, and checks what the
 * caller learns about them. runProcess covers a whole run in one call: start, feed input, collect
 * output, and kill at the time limit. Process gives the steps separately, so start comes first,
 * then readLine, wait or stop, and its destructor ends whatever still runs. The tests tell apart a
 * program that never started, one that ran out of time and one that ended by itself or by a
 * signal.
 */
#include "os/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

namespace nerim {
namespace {

using namespace std::chrono_literals;

// Coreutils as the programs started: found on PATH, as a user's tools would be.
ProcessOptions fromPath(ProcessOptions o = {}) {
    o.searchPath = true;
    return o;
}

// Signal 0 delivers nothing and only checks that the process exists. An ended child that has not
// been waited for still exists, so true means that it was reaped as well. errno is looked at only
// after kill has failed.
bool gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(Process, ArgumentsReachTheProgramAsGivenWithoutAShell) {
    const std::string tricky = "two words; $HOME `id` \"quoted\" 'single' * \\";
    const auto run = runProcess({"echo", tricky, ""}, 10s, fromPath());
    ASSERT_TRUE(run.started) << run.startError;
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0);
    // echo puts one space between its arguments, so the space before the newline proves that the
    // empty last argument arrived.
    EXPECT_EQ(run.output, tricky + " \n");
}

TEST(Process, StreamsGoWhereTheyAreSent) {
    // Opening a missing file makes cat write to its error stream only and exit with 1, so text in
    // the output can only have come from the redirection.
    const std::vector<std::string> failingCat = {"cat", "/nonexistent/input"};
    const std::string message = "cat: /nonexistent/input: No such file or directory\n";
    // ErrorsTo::Output means wherever the output goes, so with the output silenced the errors
    // vanish too.
    const struct {
        const char* name;
        OutputTo output;
        ErrorsTo errors;
        std::string expectedOutput;
        std::string expectedErrors;
    } cases[] = {
        {"errors with the output", OutputTo::Capture, ErrorsTo::Output, message, ""},
        {"errors on their own", OutputTo::Capture, ErrorsTo::Capture, "", message},
        {"errors silenced", OutputTo::Capture, ErrorsTo::Null, "", ""},
        {"errors follow silenced output", OutputTo::Null, ErrorsTo::Output, "", ""},
    };
    for (const auto& c : cases) {
        const auto run =
            runProcess(failingCat, 10s, fromPath({.output = c.output, .errors = c.errors}));
        EXPECT_EQ(run.exitStatus, 1) << c.name;
        EXPECT_EQ(run.output, c.expectedOutput) << c.name;
        EXPECT_EQ(run.errors, c.expectedErrors) << c.name;
    }
}

TEST(Process, InputIsFedWhileOutputIsCollected) {
    // Far more than a pipe holds in both directions: feeding and reading must interleave.
    std::string big;
    for (int i = 0; big.size() < 1'000'000; ++i) {
        big += std::to_string(i) + "\n";
    }
    // The kept size is above the input's size of just over 1,000,000 bytes, because otherwise only
    // the end of the output would be returned.
    const auto run = runProcess({"cat"}, 30s, fromPath({.input = big, .keptOutput = 2'000'000}));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0);
    // Compared inside EXPECT_TRUE so that a failure prints a byte count and not a megabyte of text
    // twice.
    EXPECT_TRUE(run.output == big) << run.output.size() << " bytes came back";
    // Without input the program reads an empty /dev/null, and a program that reads nothing
    // may be given input all the same.
    EXPECT_EQ(runProcess({"cat"}, 10s, fromPath()).output, "");
    // The program exits without reading, so the pipe breaks while input is still being written.
    // That must neither end the test process with SIGPIPE nor change the exit status.
    EXPECT_EQ(runProcess({"true"}, 10s, fromPath({.input = big})).exitStatus, 0);
}

TEST(Process, EnvironmentEntriesReplaceTheInheritedOnes) {
    ::setenv("NERIM_PROCESS_TEST", "inherited", 1);
    ::setenv("NERIM_PROCESS_KEPT", "kept", 1);
    const auto run =
        runProcess({"env"}, 10s, fromPath({.environment = {"NERIM_PROCESS_TEST=given"}}));
    EXPECT_NE(run.output.find("\nNERIM_PROCESS_TEST=given\n"), std::string::npos);
    // An entry that was merely added would leave two values for one name, and the program might
    // pick the inherited one.
    EXPECT_EQ(run.output.find("NERIM_PROCESS_TEST=inherited"), std::string::npos);
    EXPECT_NE(run.output.find("\nNERIM_PROCESS_KEPT=kept\n"), std::string::npos);
}

TEST(Process, OnlyTheEndOfALongOutputIsKept) {
    // 13 bytes are exactly the last two lines: "99999" and "100000" with their newlines take 6 and
    // 7.
    const auto run = runProcess({"seq", "1", "100000"}, 10s, fromPath({.keptOutput = 13}));
    EXPECT_EQ(run.output, "99999\n100000\n");
}

TEST(Process, AProgramThatCannotStartSaysWhy) {
    // Three ways to fail: a path that does not exist, a bare name without the search flag, and an
    // empty argument list with no program to start.
    for (const auto& [argv, options] :
         std::vector<std::pair<std::vector<std::string>, ProcessOptions>>{
             {{"/nonexistent/program"}, {}},
             {{"echo", "PATH is searched only when asked"}, {}},
             {{}, {}},
         }) {
        const auto run = runProcess(argv, 10s, options);
        EXPECT_FALSE(run.started);
        EXPECT_FALSE(run.startError.empty());
    }
    Process p;
    EXPECT_FALSE(p.start({"/nonexistent/program"}));
    EXPECT_EQ(p.startError(), "No such file or directory");
    EXPECT_FALSE(p.running());
}

TEST(Process, AProgramPastItsTimeIsKilled) {
    const auto start = std::chrono::steady_clock::now();
    const auto run = runProcess({"sleep", "30"}, 200ms, fromPath());
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.finished);
    // A killed program has no exit code, so -1 keeps it apart from the statuses a program can
    // return.
    EXPECT_EQ(run.exitStatus, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Process, LinesAreReadAsTheyComeAndTheEndIsSeen) {
    Process p;
    ASSERT_TRUE(p.start({"printf", "first\\nsecond\\npartial"}, fromPath()));
    EXPECT_EQ(p.readLine(10s), "first");
    EXPECT_EQ(p.readLine(10s), "second");
    // The last piece has no newline, so it is not returned as a line. It stays available through
    // output().
    EXPECT_EQ(p.readLine(10s), std::nullopt);
    EXPECT_EQ(p.output(), "partial");
    EXPECT_TRUE(p.wait(10s));
    EXPECT_EQ(p.status().code, 0);

    Process silent;
    ASSERT_TRUE(silent.start({"sleep", "30"}, fromPath()));
    // Here the empty result means a time-out and not the end of the output, and running() is what
    // tells the two apart.
    EXPECT_EQ(silent.readLine(50ms), std::nullopt);
    EXPECT_TRUE(silent.running());
    EXPECT_FALSE(silent.wait(50ms));
}

TEST(Process, StopEndsTheProgramPolitelyThenByForce) {
    Process polite;
    ASSERT_TRUE(polite.start({"sleep", "30"}, fromPath()));
    const pid_t pid = polite.pid();
    EXPECT_EQ(polite.stop().signal, SIGTERM);
    EXPECT_FALSE(polite.running());
    EXPECT_TRUE(gone(pid));

    // A program that ignores SIGTERM (the ignoring is inherited through exec).
    struct sigaction ignore {
    }, old{};
    // The signal is ignored only around the start, long enough for the child to inherit it. The
    // old action is restored before the assertion, so a failed start does not leave the test
    // process ignoring SIGTERM.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, &old);
    Process stubborn;
    const bool started = stubborn.start({"sleep", "30"}, fromPath());
    ::sigaction(SIGTERM, &old, nullptr);
    ASSERT_TRUE(started);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(stubborn.stop(300ms).signal, SIGKILL);
    // The forced kill may come only after the full grace period given to stop().
    EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
    EXPECT_TRUE(gone(stubborn.pid()));
}

// A caller that waits, then acts on the time-out (stop() sends SIGKILL after its grace), must
// have waited the whole time: not a fraction of a millisecond less.
TEST(Process, AWaitThatTimesOutLastsItsWholeTimeOut) {
    Process p;
    ASSERT_TRUE(p.start({"sleep", "30"}, fromPath()));
    // Several short times are tried, since a rounding error in the remaining time would show at
    // some lengths and not at others.
    for (const auto timeout : {1ms, 3ms, 5ms, 7ms, 12ms, 25ms}) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(p.wait(timeout));
        EXPECT_GE(std::chrono::steady_clock::now() - before, timeout) << timeout.count() << " ms";
    }
}

TEST(Process, ARunningProgramEndsWithItsOwner) {
    // Declared outside the block so that the number is still known once the destructor has ended
    // the program.
    pid_t pid = -1;
    {
        Process p;
        ASSERT_TRUE(p.start({"sleep", "30"}, fromPath()));
        pid = p.pid();
    }
    EXPECT_TRUE(gone(pid));
}

}  // namespace
}  // namespace nerim
