// NerimManager and Nerim2Update run as programs: their help and version need no display,
// and the demonstration module does not outlive NerimManager, however that ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"
#include "update_check.h"

namespace nerim::test {
namespace {

using namespace std::chrono_literals;

// Starts the built programs from NERIM_BIN_DIR as child processes and judges them from outside, by
// exit status, output and the process table in /proc. One test asks for help and version with no
// display to connect to. The other starts NerimManager in demo mode, finds its nerim-emu child,
// ends the parent with a signal and polls until the child is gone. The child's pid must be found
// while the parent lives, because an orphan gets a new parent and no longer matches.
std::string program(const char* name) {
    return std::string(NERIM_BIN_DIR) + "/" + name;
}

// No display of any kind: a QApplication made here would abort.
const std::vector<std::string> kNoDisplay = {"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="};

TEST(Programs, HelpAndVersionNeedNoDisplay) {
    const struct {
        const char* program;
        const char* option;
        std::vector<std::string> shown;
    } cases[] = {
        {"NerimManager", "--help", {"--demo", "--model <nerim|quadrim>", "--service", "--version"}},
        {"NerimManager", "--version", {"Nerim Manager " + app::programVersion().toStdString()}},
        {"Nerim2Update", "--help", {"bootloader", "--help", "--version"}},
        {"Nerim2Update", "--version", {"Nerim2Update 1.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.option);
        Process run;
        ASSERT_TRUE(run.start({program(c.program), c.option}, {.environment = kNoDisplay}));
        // Status and output are read only after the program has ended; one that stayed open
        // instead of printing and leaving would use up the 20 seconds and fail here.
        ASSERT_TRUE(run.wait(20s));
        EXPECT_EQ(run.status().code, 0) << run.output();
        EXPECT_EQ(run.status().signal, 0);
        for (const std::string& text : c.shown) {
            EXPECT_NE(run.output().find(text), std::string::npos) << "no \"" << text << "\" in\n"
                                                                  << run.output();
        }
    }
}

// The /proc/PID/stat fields after the command name: state and parent.
struct ProcStat {
    char state = '?';
    pid_t parent = 0;
    std::string name;
};

// Cuts at the first '(' and the last ')', since a command name may itself hold spaces and
// parentheses. From "42 (a) b) S 7" the name is "a) b", and skipping two characters from the last
// ')' leaves "S 7", so state is 'S' and parent 7. The result is empty when the process is gone or
// the line does not parse.
std::optional<ProcStat> procStat(pid_t pid) {
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = file.readAll();
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open) {
        return std::nullopt;
    }
    ProcStat stat;
    stat.name = line.mid(open + 1, close - open - 1).toStdString();
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 2) {
        return std::nullopt;
    }
    stat.state = rest[0].isEmpty() ? '?' : rest[0][0];
    stat.parent = static_cast<pid_t>(rest[1].toInt());
    return stat;
}

// Finds direct children only, not grandchildren. A process that ends between the listing and the
// read gives no stat and is passed over.
std::optional<pid_t> childNamed(pid_t parent, const std::string& name) {
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        // /proc also holds directories that are not processes, such as "sys"; their names do not
        // convert to a number.
        if (!number) {
            continue;
        }
        const auto stat = procStat(pid);
        if (stat && stat->parent == parent && stat->name == name) {
            return pid;
        }
    }
    return std::nullopt;
}

// Gone, or a zombie left for a parent that does not reap.
bool ended(pid_t pid) {
    const auto stat = procStat(pid);
    return !stat || stat->state == 'Z' || stat->state == 'X';
}

// The condition is tried before the clock is checked, so it runs at least once even with a limit
// of zero, and a wait can overrun the limit by about one 50 ms pause.
template <typename Done>
bool within(std::chrono::milliseconds limit, Done done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(Programs, DemoModuleEndsWithTheProgram) {
    // SIGKILL cannot be caught: the parent-death signal ends the module then.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
        SCOPED_TRACE(::strsignal(signal));
        // Each signal gets an empty home, so no round sees settings left by the one before.
        // Declared ahead of manager, it is also destroyed after it.
        QTemporaryDir home;
        Process manager;
        ASSERT_TRUE(manager.start({program("NerimManager"), "--demo"},
                                  {.output = OutputTo::Null,
                                   .errors = ErrorsTo::Null,
                                   .environment = {"QT_QPA_PLATFORM=offscreen",
                                                   "XDG_CONFIG_HOME=" + home.path().toStdString(),
                                                   "XDG_DATA_HOME=" + home.path().toStdString()}}));
        std::optional<pid_t> emulator;
        ASSERT_TRUE(within(20s, [&] {
            emulator = childNamed(manager.pid(), "nerim-emu");
            return emulator.has_value();
        }));
        // Past start-up, with the module's port found and its signals in place.
        std::this_thread::sleep_for(1s);
        manager.signal(signal);
        ASSERT_TRUE(manager.wait(10s));
        // The program must die of the signal itself: a handler that cleaned up and then exited
        // with an ordinary code would not pass.
        EXPECT_EQ(manager.status().signal, signal);
        EXPECT_TRUE(within(5s, [&] { return ended(*emulator); }))
            << "nerim-emu " << *emulator << " still runs";
        // Keeps a module that failed the check above from running on into the next round.
        if (!ended(*emulator)) {
            ::kill(*emulator, SIGKILL);
        }
    }
}

}  // namespace
}  // namespace nerim::test
