/*
 * Runs a child program, exchanges text with it and records how it ended. start sets up the
 * descriptors and returns; after that data moves only while readLine, wait or stop runs pump,
 * which feeds the input, collects both outputs and polls for the child's end through reap. Once
 * reap has set ended_, the pid is neither signalled nor waited for again, since the system may
 * give it to another process. start and the destructor both go through stop, so one object has at
 * most one child at a time.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

extern char** environ;

namespace nerim {
namespace {

// The parent's ends are closed in the child; dup2 clears that flag on the child's copies.
struct Pipe {
    int read = -1;
    int write = -1;
};

bool openPipe(Pipe& p) {
    int fds[2];
    // Setting the flag as the pipe is made leaves no moment in which a program started by another
    // thread could inherit the ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    p = {fds[0], fds[1]};
    return true;
}

// A socket rather than a pipe, so that feeding a program that has gone raises no SIGPIPE.
bool openInput(Pipe& p) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return false;
    }
    p = {fds[1], fds[0]};  // the child reads fds[0]; "write" names the parent's end here
    return true;
}

// The -1 makes a second close harmless and tells pump that this stream is over.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::string nameOf(std::string_view entry) {
    // The "=" belongs to the name. Without one, npos + 1 wraps to 0 and the name is empty.
    return std::string(entry.substr(0, entry.find('=') + 1));
}

// An override displaces the inherited entry of the same name: with LANG=de inherited and LANG=C
// given, the child sees just LANG=C.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string name = nameOf(*e);
        if (std::none_of(overrides.begin(), overrides.end(),
                         [&](const std::string& o) { return nameOf(o) == name; })) {
            env.emplace_back(*e);
        }
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// The result points into texts, which must outlive it unchanged. The null pointer at the end marks
// the end of the list for posix_spawn.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (const auto& t : texts) {
        out.push_back(const_cast<char*>(t.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

void keepEnd(std::string& text, std::size_t kept) {
    if (text.size() > kept) {
        text.erase(0, text.size() - kept);
    }
}

}  // namespace

Process::~Process() {
    stop();
}

bool Process::start(const std::vector<std::string>& argv, const ProcessOptions& options) {
    // Comes before the reset, since without its pid an earlier child could be neither stopped nor
    // reaped.
    stop();
    pid_ = -1;
    ended_ = false;
    status_ = {};
    startError_.clear();
    input_.clear();
    inputSent_ = 0;
    output_.clear();
    errors_.clear();
    kept_ = options.keptOutput;
    if (argv.empty()) {
        startError_ = "no program";
        return false;
    }
    Pipe in, out, err;
    // Stops at the first failure, so errno below belongs to it. The parent's ends go into members
    // before the check, so closeAll covers them while the loop closes the child's ends.
    const bool piped = (!options.input || openInput(in)) &&
                       (options.output != OutputTo::Capture || openPipe(out)) &&
                       (options.errors != ErrorsTo::Capture || openPipe(err));
    in_ = in.write;
    out_ = out.read;
    err_ = err.read;
    if (!piped) {
        startError_ = std::strerror(errno);
        for (int fd : {in.read, out.write, err.write}) {
            closeFd(fd);
        }
        closeAll();
        return false;
    }

    // The child carries these out in the order they are added, so standard output must be in place
    // before ErrorsTo::Output copies it to standard error.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input) {
        posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    } else {
        // Without input the child reads end of file at once instead of sharing the parent's
        // standard input.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (options.output == OutputTo::Capture) {
        posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    } else if (options.output == OutputTo::Null) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (options.errors == ErrorsTo::Output) {
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else if (options.errors == ErrorsTo::Capture) {
        posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    } else if (options.errors == ErrorsTo::Null) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    const auto args = pointers(argv);
    // Needs a variable of its own, because envp points into these strings until the spawn is done.
    const auto envText = environmentWith(options.environment);
    const auto envp = pointers(envText);
    const int rc = options.searchPath && argv[0].find('/') == std::string::npos
                       ? ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data())
                       : ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must let go of the child's ends: while it held a write end itself, reading would
    // never reach end of file.
    for (int fd : {in.read, out.write, err.write}) {
        closeFd(fd);
    }
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) {
        pid_ = -1;
        startError_ = std::strerror(rc);
        closeAll();
        return false;
    }
    input_ = options.input.value_or("");
    // Input that was given but is empty is closed right away, so the child sees its end.
    if (input_.empty()) {
        closeFd(in_);
    }
    return true;
}

void Process::signal(int number) const {
    // The test for a positive pid matters: kill with -1 would signal every process the caller may
    // reach.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, number);
    }
}

void Process::reap(bool block) {
    if (pid_ <= 0 || ended_) {
        return;
    }
    int st = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // Without blocking, 0 means the child is still running.
    if (done == 0) {
        return;
    }
    // Also reached when waitpid fails, for example because the child was reaped elsewhere. status_
    // then keeps its initial value, and waiting still comes to an end.
    ended_ = true;
    if (done == pid_ && WIFEXITED(st)) {
        status_.code = WEXITSTATUS(st);
    } else if (done == pid_ && WIFSIGNALED(st)) {
        status_.signal = WTERMSIG(st);
    }
}

void Process::transfer(int& fd, std::string& into) {
    char buf[16384];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<std::size_t>(n));
        // Text not yet taken is trimmed only when it has grown well past what is kept.
        if (into.size() > 2 * kept_) {
            keepEnd(into, kept_);
        }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        closeFd(fd);
    }
}

void Process::feedInput() {
    // Sends just what fits now, so a child that does not read cannot keep pump from emptying its
    // output; later rounds go on from inputSent_.
    const ssize_t n = ::send(in_, input_.data() + inputSent_, input_.size() - inputSent_,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        inputSent_ += static_cast<std::size_t>(n);
    }
    if (inputSent_ == input_.size() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        closeFd(in_);  // all given, or the program closed its input
    }
}

void Process::pump(Deadline deadline, bool untilLine) {
    for (;;) {
        // Checked before the time, so a line already held is returned even with a timeout of zero.
        if (untilLine && output_.find('\n') != std::string::npos) {
            return;
        }
        // Comes before poll: if the child had ended by now, a poll that finds nothing ready shows
        // that all it wrote has been taken.
        reap(false);
        // Rounded up: cut down, the last fraction of a millisecond would end a wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once it has ended, what it wrote is already in the pipes: take it without waiting,
        // since a program it started may hold them open.
        const bool draining = ended_;
        if (draining) {
            closeFd(in_);
        }
        // Without an output descriptor no further line can come. The deadline is not applied while
        // draining.
        if ((untilLine && out_ < 0) || (!draining && left.count() <= 0)) {
            return;
        }
        pollfd fds[3];
        nfds_t n = 0;
        for (int fd : {out_, err_}) {
            if (fd >= 0) {
                fds[n++] = {fd, POLLIN, 0};
            }
        }
        if (in_ >= 0) {
            fds[n++] = {in_, POLLOUT, 0};
        }
        // Short slices: the end of the program is noticed by polling for it.
        const int slice = draining ? 0 : static_cast<int>(std::min<long long>(left.count(), 10));
        // With all descriptors closed and the child still running, this merely sleeps for the
        // slice.
        const int ready = ::poll(fds, n, slice);
        if (draining && ready <= 0) {
            closeFd(out_);
            closeFd(err_);
            return;
        }
        for (nfds_t i = 0; ready > 0 && i < n; ++i) {
            // Any event counts, not just POLLIN: a hangup alone must reach read as well, or poll
            // would report it again without end.
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == in_) {
                feedInput();
            } else if (fds[i].fd == out_) {
                transfer(out_, output_);
            } else {
                transfer(err_, errors_);
            }
        }
    }
}

std::optional<std::string> Process::readLine(std::chrono::milliseconds timeout) {
    pump(std::chrono::steady_clock::now() + timeout, true);
    const auto nl = output_.find('\n');
    // An unfinished line stays in output_ and may be completed by a later call.
    if (nl == std::string::npos) {
        return std::nullopt;
    }
    std::string line = output_.substr(0, nl);
    output_.erase(0, nl + 1);
    return line;
}

bool Process::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        return false;
    }
    pump(std::chrono::steady_clock::now() + timeout, false);
    // transfer lets text grow to twice kept_, so the exact limit is applied here once no more can
    // come.
    if (ended_) {
        keepEnd(output_, kept_);
        keepEnd(errors_, kept_);
    }
    return ended_;
}

ExitStatus Process::stop(std::chrono::milliseconds grace) {
    if (running()) {
        signal(SIGTERM);
        // wait goes on pumping during the grace time, so a child stuck on a full pipe can still
        // finish. SIGKILL cannot be caught, which is why the blocking reap may follow it.
        if (!wait(grace)) {
            signal(SIGKILL);
            reap(true);
        }
    }
    closeAll();
    return status_;
}

void Process::closeAll() {
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
}

ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const ProcessOptions& options) {
    ProcessResult result;
    Process p;
    result.started = p.start(argv, options);
    result.startError = p.startError();
    if (!result.started) {
        return result;
    }
    result.finished = p.wait(timeout);
    if (!result.finished) {
        // The second wait reaps the killed child and gathers its last output, but finished stays
        // false.
        p.signal(SIGKILL);
        p.wait(std::chrono::seconds(10));
    }
    // After a timeout the caller gets -1 and signal 0, not the SIGKILL sent above, so finished is
    // what tells a timeout.
    result.exitStatus = result.finished ? p.status().code : -1;
    result.signal = result.finished ? p.status().signal : 0;
    result.output = p.output();
    result.errors = p.errors();
    return result;
}

}  // namespace nerim
