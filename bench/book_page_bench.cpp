// The module book's page with a book the size of a service company's: 500 modules of 40
// history entries each, generated on SQLite and on a PostgreSQL server of the bench's own.
// Bars: the page opens (made, given the book, its table filled, laid out and painted) in
// under 200 ms; each keystroke of a filter typed into it takes under 50 ms.
// Each repetition is one opening or one keystroke: the median and max are over those.
// Run: build/bin/bench_book_page (offscreen unless a display is chosen). As root, the
// PostgreSQL server runs as the user nobody.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../tests/book/postgres_server.h"
#include "book/module_book.h"
#include "book_generator.h"
#include "pages/book_page.h"

namespace {

using namespace nerim;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kModules = 500;
constexpr int kRepetitions = 15;
const std::string kTyped = "Warszawa";

struct BackEnd {
    std::string name;
    std::unique_ptr<ModuleBook> book;
};

double secondsSince(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Generates the book and says how long that took; false when it failed.
bool generate(BackEnd& backEnd) {
    const auto start = Clock::now();
    try {
        bench::generateBook(*backEnd.book, {});
    } catch (const BookError& e) {
        std::fprintf(stderr, "%s: the book could not be generated: %s\n", backEnd.name.c_str(),
                     e.what());
        return false;
    }
    std::fprintf(stderr, "%s: 500 modules x 40 entries generated in %.1f s\n", backEnd.name.c_str(),
                 secondsSince(start));
    return true;
}

QTableView* tableOf(app::BookPage& page) {
    return page.findChild<QTableView*>("book_table");
}

// What the user sees after a change: the table laid out and its visible rows painted.
void showTable(QTableView* table) {
    QApplication::processEvents();
    table->doItemsLayout();
    table->viewport()->repaint();
}

// The engine alone: the list of modules the page opens with.
void BM_BookModules(benchmark::State& state, ModuleBook* book) {
    for (auto _ : state) {
        const auto modules = book->modules();
        if (modules.size() != kModules) {
            state.SkipWithError("the book does not hold 500 modules");
            return;
        }
        benchmark::DoNotOptimize(modules.data());
    }
}

void BM_OpenBookPage(benchmark::State& state, ModuleBook* book) {
    for (auto _ : state) {
        const auto start = Clock::now();
        app::BookPage page;
        page.resize(1280, 800);
        page.setBook(book);
        page.show();
        showTable(tableOf(page));
        state.SetIterationTime(secondsSince(start));
        if (tableOf(page)->model()->rowCount() != kModules) {
            state.SkipWithError("the table does not show 500 modules");
            return;
        }
    }
}

// One keystroke into the filter: typed is what it holds before, character the key typed;
// without one, the user selects the whole text and deletes it. A filter that narrows
// nothing, or a cleared one that does not show every module again, is a fault of the page,
// not a figure.
void BM_FilterKeystroke(benchmark::State& state, ModuleBook* book, QString typed,
                        std::optional<char> character) {
    app::BookPage page;
    page.resize(1280, 800);
    page.setBook(book);
    page.show();
    auto* filter = page.findChild<QLineEdit*>("book_filter");
    QTableView* table = tableOf(page);
    for (auto _ : state) {
        filter->setText(typed);
        if (!character) {
            filter->selectAll();
        }
        showTable(table);
        const int before = table->model()->rowCount();
        const auto start = Clock::now();
        if (character) {
            QTest::keyClick(filter, *character);
        } else {
            QTest::keyClick(filter, Qt::Key_Backspace);
        }
        showTable(table);
        state.SetIterationTime(secondsSince(start));
        const int after = table->model()->rowCount();
        if (character ? after == 0 || after > before || after == kModules : after != kModules) {
            state.SkipWithError("the filter did not narrow the table as typed");
            return;
        }
    }
}

double maximum(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

template <class... Args>
void add(const std::string& name, Args&&... args) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("max", maximum)
        ->ReportAggregatesOnly();
}

void addBenchmarks(const BackEnd& backEnd) {
    ModuleBook* book = backEnd.book.get();
    benchmark::RegisterBenchmark(("BM_BookModules/" + backEnd.name).c_str(), BM_BookModules, book)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("max", maximum)
        ->ReportAggregatesOnly();
    add("BM_OpenBookPage/" + backEnd.name, BM_OpenBookPage, book);
    // "W", "Wa", ... "Warszawa" one character at a time, then the whole text cleared.
    for (std::size_t n = 1; n <= kTyped.size(); ++n) {
        add("BM_FilterKeystroke/" + backEnd.name + "/" + kTyped.substr(0, n), BM_FilterKeystroke,
            book, QString::fromStdString(kTyped.substr(0, n - 1)), kTyped[n - 1]);
    }
    add("BM_FilterKeystroke/" + backEnd.name + "/clear", BM_FilterKeystroke, book,
        QString::fromStdString(kTyped), std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::string folder = (fs::temp_directory_path() / "nerim-book-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("no temporary folder");
        return 1;
    }
    // Each book as the window holds it: its page and its session take turns.
    std::vector<BackEnd> backEnds;
    backEnds.push_back(
        {"sqlite", serializedBook(openLocalBook(fs::path(folder) / "book.sqlite",
                                                fs::path(folder) / "backups", defaultFileSecrets())
                                      .book)});
    test::PostgresServer server;
    if (server.error().empty()) {
        backEnds.push_back(
            {"postgres", serializedBook(openSharedBook(server.newDatabase(), std::nullopt))});
    } else {
        std::fprintf(stderr, "postgres: not measured, %s\n", server.error().c_str());
    }
    int result = 0;
    for (BackEnd& backEnd : backEnds) {
        if (!generate(backEnd)) {
            result = 1;
            continue;
        }
        addBenchmarks(backEnd);
    }
    {
        // The fonts and styles a program loads once, at its start, are not the page's.
        app::BookPage warmUp;
        warmUp.setBook(backEnds.front().book.get());
        warmUp.show();
        showTable(tableOf(warmUp));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    backEnds.clear();
    fs::remove_all(folder);
    return result;
}
