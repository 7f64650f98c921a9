// Running another program: an argument vector, never a shell; its standard streams given,
// collected or silenced; waited for with a time-out, and ended when it overstays.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace nerim {

enum class OutputTo { Capture, Null, Inherit };
// Output: into the same stream as standard output, wherever that goes.
enum class ErrorsTo { Output, Capture, Null, Inherit };

struct ProcessOptions {
    std::optional<std::string> input{};  // its whole standard input; unset: /dev/null
    OutputTo output = OutputTo::Capture;
    ErrorsTo errors = ErrorsTo::Output;
    std::vector<std::string> environment{};  // "NAME=value" over the inherited environment
    bool searchPath = false;                 // a program name without '/' is looked up in PATH
    std::size_t keptOutput = std::size_t{64} * 1024;  // of a long captured stream, the end is kept
};

struct ExitStatus {
    int code = -1;   // when it exited
    int signal = 0;  // when a signal ended it
};

class Process {
public:
    Process() = default;
    // A program still running is stopped as stop() does.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // argv[0] is the program. False with the reason in startError() when it cannot start.
    bool start(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    const std::string& startError() const { return startError_; }
    bool running() const { return pid_ > 0 && !ended_; }
    pid_t pid() const { return pid_; }

    // The next line of captured output (without its line end); nullopt when none came in
    // time or the output ended.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Feeds the input and collects output until the program ends; false when it still runs
    // at the time-out.
    bool wait(std::chrono::milliseconds timeout);
    void signal(int number) const;
    // SIGTERM, grace for a clean end, then SIGKILL; the program is gone afterwards.
    ExitStatus stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

    ExitStatus status() const { return status_; }
    // Captured standard output (what readLine has not taken) and standard error.
    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

private:
    using Deadline = std::chrono::steady_clock::time_point;
    void pump(Deadline deadline, bool untilLine);
    void transfer(int& fd, std::string& into);
    void feedInput();
    void reap(bool block);
    void closeAll();

    pid_t pid_ = -1;
    bool ended_ = false;
    ExitStatus status_;
    std::string startError_;
    std::size_t kept_ = 0;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string input_;
    std::size_t inputSent_ = 0;
    std::string output_;
    std::string errors_;
};

struct ProcessResult {
    bool started = false;
    bool finished = false;  // false: stopped at the time limit
    int exitStatus = -1;    // when it exited
    int signal = 0;         // when a signal ended it
    std::string startError;
    std::string output;  // standard output (with standard error unless told otherwise)
    std::string errors;  // standard error, when captured on its own
};

// Runs the program to its end; at the time-out it is killed.
ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const ProcessOptions& options = {});

}  // namespace nerim
