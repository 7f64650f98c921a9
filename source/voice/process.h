// Running another program: an argument vector, never a shell, bounded in time, with its
// output collected.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace nerim {

struct ProcessResult {
    bool started = false;
    bool finished = false;  // false: stopped at the time limit
    int exitStatus = -1;    // when it exited
    int signal = 0;         // when a signal ended it
    std::string startError;
    std::string output;  // standard output and error together; the end of it when long
};

// argv[0] is the program's path (no PATH search). Standard input is /dev/null.
ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         std::size_t keptOutput = 64 * 1024);

}  // namespace nerim
