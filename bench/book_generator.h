// A module book as a service company's would look after a few years: modules with names and
// sites, each with a history of reads and writes whose images differ a little from entry to
// entry. Always the same book for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "book/module_book.h"

namespace nerim::bench {

struct BookShape {
    std::size_t modules = 500;
    std::size_t entriesPerModule = 40;
    std::uint32_t seed = 25;
};

// Fills an empty book; the history of each module is added oldest first.
void generateBook(ModuleBook& book, const BookShape& shape);

}  // namespace nerim::bench
