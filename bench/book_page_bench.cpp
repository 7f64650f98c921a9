// The module book at the size of a service company's: 500 modules of 40 history entries
// each, generated on SQLite and on a PostgreSQL server of the bench's own. Measures what the
// book's page asks of the engine: the list of modules it opens with.
// Run: build/bin/bench_book_page [--benchmark_repetitions=N]
// As root, the PostgreSQL server runs as the user nobody.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/book/postgres_server.h"
#include "book/module_book.h"
#include "book_generator.h"

namespace {

using namespace nerim;
namespace fs = std::filesystem;

struct BackEnd {
    std::string name;
    std::unique_ptr<ModuleBook> book;
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Generates the book and says how long that took; false when it failed.
bool generate(BackEnd& backEnd) {
    const auto start = std::chrono::steady_clock::now();
    try {
        bench::generateBook(*backEnd.book, {});
    } catch (const BookError& e) {
        std::fprintf(stderr, "%s: the book could not be generated: %s\n", backEnd.name.c_str(),
                     e.what());
        return false;
    }
    std::fprintf(stderr, "%s: 500 modules x 40 entries generated in %.1f s\n", backEnd.name.c_str(),
                 seconds(start));
    return true;
}

void BM_BookModules(benchmark::State& state, ModuleBook* book) {
    for (auto _ : state) {
        const auto modules = book->modules();
        if (modules.size() != 500) {
            state.SkipWithError("the book does not hold 500 modules");
            return;
        }
        benchmark::DoNotOptimize(modules.data());
    }
}

double maximum(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

void addBenchmarks(const BackEnd& backEnd) {
    benchmark::RegisterBenchmark(("BM_BookModules/" + backEnd.name).c_str(), BM_BookModules,
                                 backEnd.book.get())
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(10)
        ->ComputeStatistics("max", maximum)
        ->ReportAggregatesOnly();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string folder = (fs::temp_directory_path() / "nerim-book-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("no temporary folder");
        return 1;
    }
    std::vector<BackEnd> backEnds;
    backEnds.push_back({"sqlite", openLocalBook(fs::path(folder) / "book.sqlite",
                                                fs::path(folder) / "backups", defaultFileSecrets())
                                      .book});
    nerim::test::PostgresServer server;
    if (server.error().empty()) {
        backEnds.push_back({"postgres", openSharedBook(server.newDatabase(), std::nullopt)});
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    backEnds.clear();
    fs::remove_all(folder);
    return result;
}
