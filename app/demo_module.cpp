#include "demo_module.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>

namespace nerim::app {

std::vector<std::string> DemoModule::moduleArguments(const std::string& model) {
    return {"module", "--model", model, "--events", "120", "--logs", "1000"};
}

DemoModule::DemoModule() {
    // Its diagnostics go where ours go; its standard output names the device.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardInputFile(QProcess::nullDevice());
    // Even when this program is killed, the module ends with it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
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
    if (!process_.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        *error = program + ": " + process_.errorString().toStdString();
        stop();
        return false;
    }
    // The first line on its standard output is the device path.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            *error = program + (running()
                                    ? ": no device path within " + std::to_string(timeoutMs) + " ms"
                                    : ": ended before naming its device");
            stop();
            return false;
        }
    }
    device_ = process_.readLine().trimmed().toStdString();
    return true;
}

void DemoModule::stop() {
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
