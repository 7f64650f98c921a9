// CPU of a connection that idles and polls the module's status: the communication task
// alone (headless, as nerimctl runs it) and NerimManager's main window with it (offscreen),
// each against nerim-emu module paced at 115200 baud for 30 s. The bar is 1 % of one core.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableWidget>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

#include "../tests/link/emulator_process.h"
#include "link/communication_task.h"
#include "link/headless_link_ui.h"
#include "link/serial_link.h"
#include "main_window.h"
#include "pages/online_page.h"
#include "ui_wait.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;
// Two benchmarks connect to an emulator process of their own, wait for the first status, then
// compare the CPU time of this process before and after a window of kIdleSeconds. The first builds
// the link objects by hand and sleeps through the window while the communication task polls. The
// second drives the main window and runs a Qt event loop instead. The reported time is the length
// of the window; the result to read is the cpu_percent counter.
constexpr int kIdleSeconds = 30;

double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // User and system time are added, for all threads of the process, so a background thread's
    // work counts too. RUSAGE_SELF leaves out child processes, which keeps the emulator's own load
    // out of the figure.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_EngineIdlePolling(benchmark::State& state) {
    auto emulator = std::make_unique<test::EmulatorProcess>(
        std::string(NERIM_BIN_DIR) + "/nerim-emu", std::vector<std::string>{"--pace", "115200"});
    LinkState link;
    PortMonitor ports(link, [&] { return discoverModulePort(emulator->devicePath()); });
    SerialLink serial(link, steadyClock());
    BlockMessageLink messages(serial, link, steadyClock());
    CommandQueue queue;
    SettingsImage image;
    SettingsStore store;
    LinkData data;
    HeadlessLinkUi ui(store, image, data, &ports);
    ports.check();
    serial.attach(SerialLink::openPort(ports.portName()));
    CommunicationTask task({messages, &serial, link, queue, image, data, ui, steadyClock()});
    task.start();
    // Waiting for the first status as well as the identification keeps the busy opening exchange
    // out of the idle window.
    if (!ui.waitForIdentified(20s) || !ui.waitForStatus(20s)) {
        state.SkipWithError("no connection to nerim-emu");
        return;
    }
    for (auto _ : state) {
        // Baselines are taken just before the window because both sources only give running
        // totals.
        const int polls = ui.statusCount();
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        // CPU seconds over wall seconds, as a share of one core: 0.15 s of CPU in a 30 s window
        // gives 0.5.
        state.counters["cpu_percent"] = (processCpuSeconds() - cpu) / wall * 100;
        // Shows that polling really went on; a low CPU figure with no polls would say nothing
        // about the cost of polling.
        state.counters["status_polls"] = ui.statusCount() - polls;
    }
    // The task works on the local objects above by reference, so its end has to be awaited before
    // they are destroyed.
    task.requestStop();
    task.join();
}
// One iteration already lasts the whole window, so the count is fixed instead of left to the
// library to raise.
BENCHMARK(BM_EngineIdlePolling)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_MainWindowIdlePolling(benchmark::State& state) {
    auto emulator = std::make_unique<test::EmulatorProcess>(
        std::string(NERIM_BIN_DIR) + "/nerim-emu", std::vector<std::string>{"--pace", "115200"});
    app::MainWindow w;
    // Answers in place of a message box, which would otherwise wait for a user who is not there.
    w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
    w.setPortOverride(emulator->devicePath());
    w.discoverModulePort();
    w.show();
    w.openComm();
    QTableWidget* status = w.onlinePage()->statusGrid();
    // The cell may have no item yet, so the pointer is tested before its text; a filled cell is
    // the sign that a status has arrived.
    const auto polled = [&] { return status->item(1, 0) && !status->item(1, 0)->text().isEmpty(); };
    if (!app::waitProcessingEvents(polled, 20000)) {
        state.SkipWithError("no connection to nerim-emu");
        return;
    }
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        // The application's own event loop, as with a user looking at the window.
        QEventLoop loop;
        // Sleeping here would block the window's thread and hide the cost of its timers and
        // repaints; the single shot ends the loop instead.
        QTimer::singleShot(kIdleSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wall = static_cast<double>(clock.elapsed()) / 1000;
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = (processCpuSeconds() - cpu) / wall * 100;
    }
    w.close();
}
BENCHMARK(BM_MainWindowIdlePolling)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace nerim

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
