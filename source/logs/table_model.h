// A plain table for the grids of the event and log pages: cells as shown, header captions
// by text key, sorting by any column. The Qt views sit on this and add nothing but pixels.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "text/ui_text.h"

namespace nerim {

class TableModel {
public:
    virtual ~TableModel() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // The cell of a row in the current sort order.
    virtual std::string cell(int row, int column) const = 0;
    // A column's caption in a language.
    virtual std::string header(int column, Language lang) const = 0;
    // Stable: rows that compare equal keep their order, so sorting by a second column
    // keeps the first as the tie-break.
    virtual void sort(int column, bool ascending) = 0;
    virtual bool columnVisible(int /*column*/) const { return true; }
};

// Row order shared by both models: list positions, permuted by sorting.
class RowOrder {
public:
    void reset(std::size_t rows);
    std::size_t size() const { return order_.size(); }
    std::size_t operator[](int row) const { return order_[static_cast<std::size_t>(row)]; }
    // Sorts by a less-than on list positions.
    template <class Less>
    void sort(Less less, bool ascending);

private:
    std::vector<std::size_t> order_;
};

// The captions of a grid: the "|"-separated items of its control text, each falling back to
// the form's own caption when the table has none.
std::string gridCaption(std::string_view itemsKey, int column, Language lang,
                        const std::vector<std::string_view>& formCaptions);

}  // namespace nerim

#include <algorithm>
#include <numeric>

namespace nerim {

inline void RowOrder::reset(std::size_t rows) {
    order_.resize(rows);
    std::iota(order_.begin(), order_.end(), std::size_t{0});
}

template <class Less>
void RowOrder::sort(Less less, bool ascending) {
    if (ascending) {
        std::stable_sort(order_.begin(), order_.end(), less);
    } else {
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return less(b, a); });
    }
}

}  // namespace nerim
