// Showing a full measurement log (16 799 records, bar < 100 ms) in the log page: the model
// reset, the grid's layout and a paint of what is on screen, with and without the chart.
// Run: build/bin/bench_ui_log_view (offscreen unless a display is chosen)
#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "link/command_queue.h"
#include "pages/log_page.h"
#include "pages/record_view.h"
#include "pages/table_adapter.h"

namespace {

using namespace nerim;

// Times how long a full log takes to appear, once in the whole log page and once in a bare grid
// over the same kind of table model. The records are made up here byte by byte from a fixed seed,
// so both benchmarks show the same data in every run. Each iteration replaces the log, then forces
// layout and painting at once, so that work Qt would otherwise put off falls inside the measured
// time.
LogList randomLog(std::size_t count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-20.0f, 40.0f);
    LogList list;
    list.records.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto& r = list.records[i].bytes;
        // Records lie ten minutes apart: i = 150 gives 1500 minutes, which is day 2 at 01:00.
        // Months are taken as 28 days so that every date exists; 16799 records reach only month 5,
        // so the times rise throughout.
        const std::size_t minutes = i * 10;
        r[1] = 24;
        r[2] = static_cast<std::uint8_t>(1 + minutes / (60 * 24 * 28) % 12);
        r[3] = static_cast<std::uint8_t>(1 + minutes / (60 * 24) % 28);
        r[4] = static_cast<std::uint8_t>(minutes / 60 % 24);
        r[5] = static_cast<std::uint8_t>(minutes % 60);
        for (std::size_t at : {8, 16, 20}) {
            const float v = value(rng);
            std::memcpy(&r[at], &v, 4);
        }
        r[28] = static_cast<std::uint8_t>(rng());
        r[29] = static_cast<std::uint8_t>(rng() % 6);
    }
    return list;
}

void BM_ShowLogs16799InLogPage(benchmark::State& state) {
    CommandQueue queue;
    app::LogPage page(queue);
    page.resize(1280, 800);
    // The first show and its events are dealt with before the loop, so they are not charged to the
    // first iteration.
    page.show();
    QApplication::processEvents();
    const LogList logs = randomLog(16799);
    for (auto _ : state) {
        page.showLogs(logs);
        page.view()->doItemsLayout();
        // repaint() paints immediately, where update() would only queue a paint; processEvents()
        // then handles whatever the change has posted.
        page.view()->viewport()->repaint();
        QApplication::processEvents();
        benchmark::DoNotOptimize(page.view()->model()->rowCount());
    }
}
BENCHMARK(BM_ShowLogs16799InLogPage)->Unit(benchmark::kMillisecond);

// The grid alone: the engine's model behind the page's view, reset and laid out.
void BM_ShowLogs16799InGrid(benchmark::State& state) {
    LogTableModel table;
    app::TableAdapter adapter(table);
    QTableView* view = app::makeRecordView("loggrid");
    view->setModel(&adapter);
    view->resize(1000, 600);
    view->show();
    QApplication::processEvents();
    const LogList logs = randomLog(16799);
    for (auto _ : state) {
        // The table is replaced between these two calls so that the view behind the adapter learns
        // of the change.
        adapter.beginChange();
        table.setLogs(logs);
        adapter.endChange();
        app::fitRecordColumns(view);
        // The paint below therefore covers the last rows of the log, not the first.
        view->scrollToBottom();
        view->doItemsLayout();
        view->viewport()->repaint();
        QApplication::processEvents();
        benchmark::DoNotOptimize(adapter.rowCount());
    }
    // Deleted while the adapter and table still exist, since the view refers to the adapter as its
    // model.
    delete view;
}
BENCHMARK(BM_ShowLogs16799InGrid)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // An unset and an empty variable are treated alike. The choice has to be made before
    // QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
