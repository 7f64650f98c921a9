// Flashing a 256 KiB image through nerim-emu boot paced like USB (one 64-byte report per
// millisecond each way), against the bound of the reports the frames need.
// Run: build/bin/bench_updater_flash (nerim-emu beside it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "os/process.h"
#include "updater/socket_link.h"
#include "updater/updater_flow.h"

namespace {

using namespace nerim;
using namespace nerim::updater;

// Builds one Intel HEX record: length, address, type, data, then a checksum that is the two's
// complement of the byte sum, so that all bytes of a record add up to 0 modulo 256. For type 4,
// address 0 and data 1D 00 the sum is 0x23, the checksum DD and the line :020000041D00DD.
std::string hexLine(std::uint8_t type, std::uint16_t address, const std::uint8_t* data,
                    std::size_t n) {
    std::uint8_t sum = static_cast<std::uint8_t>(n + (address >> 8) + (address & 0xFF) + type);
    char text[8];
    std::string line = ":";
    // The mask keeps each call to two digits, so put(address) writes just the low byte of the
    // address.
    auto put = [&](unsigned b) {
        std::snprintf(text, sizeof text, "%02X", b & 0xFF);
        line += text;
    };
    put(static_cast<unsigned>(n));
    put(address >> 8);
    put(address);
    put(type);
    for (std::size_t i = 0; i < n; ++i) {
        put(data[i]);
        sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    put(static_cast<std::uint8_t>(-sum));
    return line + "\n";
}

// Data goes out in full 16-byte records, so a size that is not a multiple of 16 is rounded up. 256
// KiB gives 16384 data records and four address records.
std::string firmwareText(std::size_t size) {
    std::string text;
    std::uint8_t data[16];
    for (std::size_t at = 0; at < size; at += 16) {
        // A data record holds only 16 address bits, so every 64 KiB a type 4 record sets the upper
        // half. At 0x20000 it carries 1D 02, which puts the following data at 0x1D020000.
        if (at % 0x10000 == 0) {
            const std::uint8_t base[2] = {0x1D, static_cast<std::uint8_t>(at >> 16)};
            text += hexLine(4, 0, base, 2);
        }
        for (std::size_t i = 0; i < 16; ++i) {
            // The multiplication comes before the shift: for offset 16, 16 * 131 = 2096, 2096 >> 3
            // = 262, stored as 6.
            data[i] = static_cast<std::uint8_t>((at + i) * 131 >> 3);
        }
        text += hexLine(0, static_cast<std::uint16_t>(at), data, 16);
    }
    return text + ":00000001FF\n?bench\n+5\n";
}

class QuietView : public UpdaterView {
public:
    void appendLog(const std::string&) override {}
    void clearLog() override {}
    void showError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void showButtons(const ButtonStates&) override {}
};

// Carries events from the flow's callback to the benchmark loop. The mutex guards the deque, so
// push may run on another thread than pop.
struct EventQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<BootEvent> events;
    void push(BootEvent e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
        ready.notify_one();
    }
    std::optional<BootEvent> pop() {
        std::unique_lock lock(mutex);
        // The predicate covers an event pushed before the wait began as well as a spurious
        // wake-up. The 30 seconds apply to each event, not to the whole flash.
        if (!ready.wait_for(lock, std::chrono::seconds(30), [&] { return !events.empty(); })) {
            return std::nullopt;
        }
        BootEvent e = std::move(events.front());
        events.pop_front();
        return e;
    }
};

void BM_FlashPacedEmulator(benchmark::State& state) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("nerim-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string socket = (dir / "boot.sock").string();
    const std::string file = (dir / "fw.flsh").string();
    // The temporary stream closes at the end of this statement, so the whole text is in the file
    // before the flow opens it.
    std::ofstream(file) << firmwareText(256 * 1024);

    const std::string emu =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "nerim-emu").string();
    nerim::Process emulator;
    if (!emulator.start({emu, "boot", "--socket", socket, "--pace"},
                        {.output = nerim::OutputTo::Inherit, .errors = nerim::ErrorsTo::Inherit})) {
        state.SkipWithError("cannot start nerim-emu");
        return;
    }
    // Waits at most 200 * 10 ms = 2 s for the socket to appear, then goes on either way.
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A Unix socket's file appears at bind, before listen, so its presence alone does not mean
    // that a connection will be accepted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    for (auto _ : state) {
        QuietView view;
        // The flow's callbacks refer to queue and link, so both are declared before the flow and
        // outlive it.
        EventQueue queue;
        SocketLink* link = nullptr;
        UpdaterFlow flow(
            view, steadyClock(),
            [&] {
                auto l = std::make_unique<SocketLink>(socket);
                // The flow takes ownership of the link; this plain pointer only serves to read the
                // report counter while the flow holds it.
                link = l.get();
                return l;
            },
            [&](BootEvent e) { queue.push(std::move(e)); });
        flow.connectClicked();
        while (!flow.connected()) {
            auto e = queue.pop();
            if (!e) {
                state.SkipWithError("no boot information");
                break;
            }
            flow.handleEvent(*e);
        }
        flow.openFile(file);
        // Taken after connecting, so the reports of the connection stay out of the count.
        const long reportsBefore = link->reportsWritten();
        const auto start = std::chrono::steady_clock::now();
        flow.updateClicked();
        while (flow.sequenceRunning()) {
            auto e = queue.pop();
            if (!e) {
                break;
            }
            flow.handleEvent(*e);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        const long reports = link->reportsWritten() - reportsBefore;
        // At one report per millisecond, 5000 reports need at least 5 s; a flash of 6 s would give
        // a ratio of 1.2.
        const double ratio = seconds / (reports * 0.001);
        state.counters["reports"] = static_cast<double>(reports);
        state.counters["bound_s"] = reports * 0.001;
        state.counters["ratio"] = ratio;
        std::printf(
            "flashed 256 KiB in %.3f s; %ld reports sent, bound %.3f s; ratio %.2f "
            "(target <= 1.5); %s\n",
            seconds, reports, reports * 0.001, ratio,
            flow.outcome() == UpdateOutcome::Verified ? "verified" : "NOT verified");
        flow.shutdown();
    }
    emulator.stop();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FlashPacedEmulator)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
