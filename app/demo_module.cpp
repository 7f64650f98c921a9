#include "demo_module.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDeadlineTimer>

#include <atomic>

#include "control_texts.h"

namespace nerim::app {
namespace {

// The running emulator, for the signal handler: only a pid is safe to read there.
std::atomic<pid_t> runningDemo{0};

// Signals that end the program and that a handler can catch.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};

void endDemoAndDie(int signal) {
    if (const pid_t pid = runningDemo.load(); pid > 0) {
        ::kill(pid, SIGTERM);
    }
    // The handler was reset on entry: the program ends the way the signal says.
    ::raise(signal);
}

}  // namespace

void endDemoOnSignals() {
    struct sigaction action {};
    action.sa_handler = endDemoAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndingSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

std::vector<std::string> DemoModule::moduleArguments(const std::string& model) {
    return {"module", "--model", model, "--events", "120", "--logs", "1000"};
}

DemoModule::DemoModule() {
    // Its diagnostics go where ours go; its standard output names the device.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardInputFile(QProcess::nullDevice());
    // Even when this program is killed, the module ends with it. A parent that died before
    // the request took effect would never send the signal: then the child ends at once.
    process_.setChildProcessModifier([parent = ::getpid()] {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) {
            ::_exit(1);
        }
    });
    // Lines after the device path (a replug) are not needed.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
        if (!device_.empty()) {
            process_.readAllStandardOutput();
        }
    });
}

bool DemoModule::start(const std::string& program, const std::vector<std::string>& args,
                       int timeoutMs, std::string* error) {
    stop();
    QStringList arguments;
    for (const std::string& a : args) {
        arguments << QString::fromStdString(a);
    }
    const QDeadlineTimer deadline(timeoutMs);
    process_.start(QString::fromStdString(program), arguments);
    const QString failed = ids("Tokno.demo_failed.text").arg(QString::fromStdString(program));
    if (!process_.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        *error = (failed + " " + process_.errorString()).toStdString();
        stop();
        return false;
    }
    // The first line on its standard output is the device path.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            const QString why = running() ? ids("Tokno.demo_silent.text").arg(timeoutMs)
                                          : ids("Tokno.demo_ended.text");
            *error = (failed + " " + why).toStdString();
            stop();
            return false;
        }
    }
    device_ = process_.readLine().trimmed().toStdString();
    runningDemo = static_cast<pid_t>(process_.processId());
    return true;
}

void DemoModule::stop() {
    runningDemo = 0;
    if (running()) {
        process_.terminate();
        // A stop request ends the emulator within its poll period; force it after 2 s.
        if (!process_.waitForFinished(2000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    device_.clear();
}

}  // namespace nerim::app
