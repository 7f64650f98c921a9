// Settings read and write against nerim-emu module paced at 115200 baud. Reports the ratio
// of the measured time to the time the bytes need on a real line (both directions, 10 bits
// a byte) plus the fixed waits of the exchange (none for a USB settings transfer).
#include <benchmark/benchmark.h>

#include <chrono>

#include "../tests/link/emulator_process.h"
#include "link/module_operations.h"
#include "link/serial_link.h"

namespace nerim {
namespace {

// Compares the duration of settings transfers with the time their bytes need at 115200 / 10 =
// 11520 bytes per second. PacedModule stacks the message link on a counting transport, and that on
// the serial link to an emulator, so the bytes of an exchange are counted as they pass. measure()
// runs an exchange repeatedly on one such stack and turns the counts into the ratio; the two
// benchmarks supply the exchange.
constexpr double kLineBytesPerSecond = 11520.0;

// Counts every byte that crosses the line.
class CountingTransport final : public ByteTransport {
public:
    explicit CountingTransport(ByteTransport& inner) : inner_(inner) {}
    // Bytes are counted before the inner write reports its outcome, so a failed write counts as
    // well.
    bool write(std::span<const std::uint8_t> bytes) override {
        written += bytes.size();
        return inner_.write(bytes);
    }
    int readByte(int polls, const Deadline& deadline) override {
        const int b = inner_.readByte(polls, deadline);
        // A negative result carries no byte. Zero is a valid byte value and is counted.
        read += b >= 0 ? 1 : 0;
        return b;
    }
    void purgeInput() override { inner_.purgeInput(); }
    void flushOutput() override { inner_.flushOutput(); }
    std::size_t written = 0;
    std::size_t read = 0;

private:
    ByteTransport& inner_;
};

// The order of the members matters: each layer takes a reference to one declared above it, and
// members are built in that order and destroyed in reverse.
struct PacedModule {
    test::EmulatorProcess emulator{std::string(NERIM_BIN_DIR) + "/nerim-emu", {"--pace", "115200"}};
    LinkState state;
    SerialLink serial{state, steadyClock()};
    CountingTransport counting{serial};
    BlockMessageLink link{counting, state, steadyClock()};

    PacedModule() {
        state.portPresent = true;
        serial.attach(SerialLink::openPort(emulator.devicePath()));
    }
};

template <class Exchange>
void measure(benchmark::State& st, Exchange exchange) {
    PacedModule m;
    double measured = 0, wire = 0;
    for (auto _ : st) {
        // The totals are public so that they can be cleared here; each iteration then adds only
        // its own bytes to wire.
        m.counting.written = m.counting.read = 0;
        const auto t0 = std::chrono::steady_clock::now();
        if (!exchange(m)) {
            st.SkipWithError("the exchange failed");
            return;
        }
        measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        wire += static_cast<double>(m.counting.written + m.counting.read) / kLineBytesPerSecond;
    }
    // A ratio of sums, not a mean of ratios: 3.3 s measured for 3.0 s of wire time gives 1.1.
    st.counters["ratio"] = measured / wire;
    st.counters["wire_s"] = wire / static_cast<double>(st.iterations());
}

void BM_SettingsRead(benchmark::State& st) {
    measure(st, [](PacedModule& m) {
        std::vector<std::uint8_t> image(kImageSize);
        return sendRequest(m.link, textRequest(Command::ReadSettings, "123456", kPasswordField)) &&
               receiveSettings(m.link, image) == SettingsReadOutcome::Ok;
    });
}

// The image to write is first read from a separate emulator, whose scope closes before measure()
// starts its own, so this preparation is not timed.
void BM_SettingsWrite(benchmark::State& st) {
    std::vector<std::uint8_t> image;
    {
        PacedModule m;
        image.resize(kImageSize);
        sendRequest(m.link, textRequest(Command::ReadSettings, "123456", kPasswordField));
        if (receiveSettings(m.link, image) != SettingsReadOutcome::Ok) {
            st.SkipWithError("no image to write");
            return;
        }
    }
    // The checksum is taken from the image itself, low byte first: bytes 0x34 and 0x12 give
    // 0x1234. It goes out with the write request, so the payload must be the same unchanged image.
    const std::uint16_t crc = static_cast<std::uint16_t>(image[12296] | (image[12297] << 8));
    measure(st, [&](PacedModule& m) {
        return sendRequest(m.link, writeSettingsRequest(crc)) &&
               sendSettingsPayload(m.link, image) == 1;
    });
}

// Real time is used because the thread spends much of an exchange waiting for the paced line,
// which CPU time would not show.
BENCHMARK(BM_SettingsRead)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SettingsWrite)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace nerim

BENCHMARK_MAIN();
