// The demonstration module of `NerimManager --demo`: nerim-emu's module on a pseudo-terminal,
// started from the folder of the executable and stopped with the program.
#pragma once

#include <QProcess>
#include <string>
#include <vector>

namespace nerim::app {

// Every signal that ends this program and can be caught ends the running demonstration
// module first; the program then ends as the signal says.
void endDemoOnSignals();

class DemoModule {
public:
    DemoModule();
    ~DemoModule() { stop(); }
    DemoModule(const DemoModule&) = delete;
    DemoModule& operator=(const DemoModule&) = delete;

    // Starts `program module ARGS...` and waits (at most timeoutMs) for the device path it
    // prints first. False with the reason in error.
    bool start(const std::string& program, const std::vector<std::string>& args, int timeoutMs,
               std::string* error);
    void stop();
    bool running() const { return process_.state() != QProcess::NotRunning; }
    const std::string& devicePath() const { return device_; }

    // The arguments for a model: "nerim" or "quadrim", with events and a log to look at.
    static std::vector<std::string> moduleArguments(const std::string& model);

private:
    QProcess process_;
    std::string device_;
};

}  // namespace nerim::app
