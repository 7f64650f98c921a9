// Showing the module's records: decoding and sorting a full measurement log (16 799 records,
// bar < 100 ms) and a full event memory (1 199 records, bar < 20 ms).
// Run: build/bin/bench_logs
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "common/bytes.h"
#include "logs/event_table.h"
#include "logs/log_table.h"

namespace {

using namespace nerim;

std::vector<std::uint8_t> randomLogBytes(std::size_t count) {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> raw(count * LogRecord::kSize);
    std::uniform_real_distribution<float> value(-40.0f, 2000.0f);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* r = raw.data() + i * LogRecord::kSize;
        r[1] = static_cast<std::uint8_t>(20 + rng() % 6);
        r[2] = static_cast<std::uint8_t>(1 + rng() % 12);
        r[3] = static_cast<std::uint8_t>(1 + rng() % 28);
        r[4] = static_cast<std::uint8_t>(rng() % 24);
        r[5] = static_cast<std::uint8_t>(rng() % 60);
        for (std::size_t at : {8, 16, 20}) {
            const float v = value(rng);
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            writeLe32(std::span(r, LogRecord::kSize), at, bits);
        }
        r[12] = static_cast<std::uint8_t>(rng() % 2);
        r[28] = static_cast<std::uint8_t>(rng());
        r[29] = static_cast<std::uint8_t>(rng());
    }
    return raw;
}

std::vector<std::uint8_t> randomEventBytes(std::size_t count) {
    std::mt19937 rng(11);
    std::vector<std::uint8_t> raw(count * EventRecord::kSize);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* r = raw.data() + i * EventRecord::kSize;
        r[1] = 24;
        r[2] = static_cast<std::uint8_t>(1 + rng() % 12);
        r[3] = static_cast<std::uint8_t>(1 + rng() % 28);
        r[7] = static_cast<std::uint8_t>(rng() % 86);
        r[9] = static_cast<std::uint8_t>(rng() % 10);
        r[10] = static_cast<std::uint8_t>(rng() % 10);
        std::memcpy(r + 11, "+48600100200", 13);
    }
    return raw;
}

// From the raw buffer to a sorted model and the texts of one screen of rows.
void BM_ShowLogs16799(benchmark::State& state) {
    const auto raw = randomLogBytes(16799);
    for (auto _ : state) {
        LogTableModel model;
        model.setLanguage(Language::Polish);
        model.setLogs(LogList::fromBytes(raw, 16799));
        model.sort(static_cast<int>(state.range(0)), true);
        for (int row = 0; row < 40; ++row) {
            for (int c = 0; c < kLogColumnCount; ++c) {
                benchmark::DoNotOptimize(model.cell(row, c));
            }
        }
    }
}
BENCHMARK(BM_ShowLogs16799)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

// Every cell of the log as text, as the export and a full scroll need.
void BM_FormatAllLogCells16799(benchmark::State& state) {
    LogTableModel model;
    model.setLanguage(Language::English);
    model.setLogs(LogList::fromBytes(randomLogBytes(16799), 16799));
    for (auto _ : state) {
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int c = 0; c < kLogColumnCount; ++c) {
                benchmark::DoNotOptimize(model.cell(row, c));
            }
        }
    }
}
BENCHMARK(BM_FormatAllLogCells16799)->Unit(benchmark::kMillisecond);

// Decoding every event into its row texts, then sorting by the event name.
void BM_ShowEvents1199(benchmark::State& state) {
    const auto raw = randomEventBytes(1199);
    for (auto _ : state) {
        EventTableModel model;
        model.setEvents(EventList::fromBytes(raw, 1199), DeviceModel::Quadrim, Language::Polish);
        model.sort(2, true);
        benchmark::DoNotOptimize(model.cell(0, 2));
    }
}
BENCHMARK(BM_ShowEvents1199)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
