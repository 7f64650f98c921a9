/*
 * Starts a program with posix_spawn, gathers its two output streams through one pipe and reaps it.
 * runProcess first lets collectOutput read until the pipe closes, then polls for the exit; one
 * deadline covers both phases. If it passes in either, the child is killed and finished stays
 * false.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace nerim {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Reads until the output closes or the time is up; keeps the end.
bool collectOutput(int fd, std::string& kept, std::size_t keep, SteadyTime deadline) {
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // What is left is rounded down to whole milliseconds, so less than one counts as time up.
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of at most a second keeps a long timeout within poll's int; the loop
        // then works out the time left again.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            return true;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return true;
        }
        kept.append(buf, static_cast<std::size_t>(n));
        // Trimming waits until twice the limit is held, so that the text is not shifted on each
        // read. With keep 2048, 4500 bytes are cut to 2048 but 4000 stay, hence the final cut in
        // runProcess.
        if (kept.size() > 2 * keep) {
            kept.erase(0, kept.size() - keep);
        }
    }
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                         std::size_t keptOutput) {
    ProcessResult result;
    if (args.empty()) {
        result.startError = "no program";
        return result;
    }
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // posix_spawn needs the null at the end. The other pointers borrow the strings of args, which
    // must stay unchanged until the spawn returns.
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps the original pipe ends out of the started program; the copies that dup2
    // makes on 1 and 2 do not carry the flag and stay open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.startError = std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent must also give up its own write end, or the read would never see the end of the
    // output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        result.startError = std::strerror(spawnError);
        return result;
    }
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    result.finished = collectOutput(pipeFds[0], result.output, keptOutput, deadline);
    ::close(pipeFds[0]);
    int status = 0;
    // A program can close its output and still run, and waitpid takes no time limit, so the exit
    // is polled about every 2 ms. The loop is skipped when reading already used up the time.
    while (result.finished) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.finished = false;  // closed its output but goes on running
            break;
        }
        ::usleep(2000);
    }
    if (!result.finished) {
        ::kill(pid, SIGKILL);
        // The blocking wait reaps the killed child so that no zombie remains. Its status is not
        // reported: signal stays 0 and exitStatus stays -1.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return result;
    }
    if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    }
    if (result.output.size() > keptOutput) {
        result.output.erase(0, result.output.size() - keptOutput);
    }
    return result;
}

}  // namespace nerim
