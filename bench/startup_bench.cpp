// NerimManager's start to its first exposed window against a bare Qt window, each as a new
// process (offscreen): the bar is a ratio below 3. The main-window child does what
// NerimManager's main() does before the event loop.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "main_window.h"
#include "os/process.h"

namespace {

int mainWindowChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Nerim Manager");
    QApplication::setOrganizationName("NerimManager");
    nerim::app::MainWindow window;
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? 0 : 1;
}

std::string selfPath() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Runs the program to its end; false when it could not start or failed.
bool runChild(const std::vector<std::string>& argv) {
    const auto run =
        nerim::runProcess(argv, std::chrono::seconds(60),
                          {.output = nerim::OutputTo::Inherit, .errors = nerim::ErrorsTo::Inherit});
    return run.finished && run.exitStatus == 0;
}

void measure(benchmark::State& state, const std::vector<std::string>& argv) {
    for (auto _ : state) {
        if (!runChild(argv)) {
            state.SkipWithError("the child failed");
            return;
        }
    }
}

void BM_BareQtWindow(benchmark::State& state) {
    const std::string self = selfPath();
    measure(state, {self.substr(0, self.rfind('/')) + "/startup_bare_window"});
}
BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_NerimManagerWindow(benchmark::State& state) {
    measure(state, {selfPath(), "--main-window-child"});
}
BENCHMARK(BM_NerimManagerWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--main-window-child") == 0) {
        return mainWindowChild(argc, argv);
    }
    // Both children offscreen and with a configuration folder of their own.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char home[] = "/tmp/nerim-startup-XXXXXX";
    const bool ownHome = ::mkdtemp(home) != nullptr;
    if (ownHome) {
        ::setenv("XDG_CONFIG_HOME", home, 1);
        ::setenv("XDG_DATA_HOME", home, 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ownHome) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    return 0;
}
