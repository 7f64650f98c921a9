/*
 * Keeps the records in list order and shows them through a permutation, so sorting moves no
 * record: a row number goes through order_ to a list position, and that position picks the record.
 * To sort, each record is reduced to one double for the chosen column, and RowOrder arranges the
 * positions by those keys. The permutation must be refilled with each new list, because cells and
 * keys are looked up by the positions it holds.
 */
#include "log_table.h"

#include <cmath>

namespace nerim {
namespace {

// A number that orders rows by a column the way its text reads; NaN values go last.
double sortKey(const LogRecord& r, std::size_t index, LogColumn column) {
    switch (column) {
        case LogColumn::Id:
            return static_cast<double>(index);
        case LogColumn::Date:
            if (!r.clockSet()) {
                // Below a dated key built from fields of zero or more, so ascending order puts
                // unset clocks first.
                return -1;
            }
            // Each field gets its own base-256 digit, so 14:30 adds 14 * 256 + 30 = 3614 and 15:00
            // adds 3840. Starting with 256.0 makes the sum a double: a year of 2024 gives about
            // 8.7e12, too much for a 32-bit int but still exact here.
            return ((((r.year() * 256.0 + r.month()) * 256 + r.day()) * 256 + r.hour()) * 256) +
                   r.minute();
        case LogColumn::Temperature:
        case LogColumn::Analog1:
        case LogColumn::Analog2:
            return logShownValue(r, column);
        case LogColumn::Inputs: {
            // The text shows I1 first, so I1 weighs most.
            unsigned reversed = 0;
            for (int bit = 0; bit < 8; ++bit) {
                // Mirrors the byte: bit 0 becomes 128 and bit 1 becomes 64, so bit 0 alone
                // outranks bits 1 and 2 together (96).
                reversed |= ((r.inputs() >> bit) & 1u) << (7 - bit);
            }
            return reversed;
        }
        case LogColumn::AlarmA:
            return r.alarmA();
        case LogColumn::AlarmB:
            return r.alarmB();
        case LogColumn::AcSupply:
            return r.acSupply();
        case LogColumn::NetworkLevel:
            return r.networkLevel();
    }
    return 0;
}

}  // namespace

void LogTableModel::setLogs(LogList logs) {
    logs_ = std::move(logs);
    // Drops any earlier sorting; the size is read after the move, from the new list.
    order_.reset(logs_.records.size());
}

void LogTableModel::clear() {
    setLogs({});
}

std::string LogTableModel::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kLogColumnCount) {
        return {};
    }
    const std::size_t index = order_[row];
    return logCellText(logs_.records[index], index, static_cast<LogColumn>(column), lang_);
}

std::string LogTableModel::header(int column, Language lang) const {
    return gridCaption("Tokno.loggrid.items", column, lang,
                       {"ID", "Data i czas",
                        // The literal is split to end its hex escape.
                        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                        "Temperatura [\xC2\xB0"
                        "C]",
                        "Wej\xC5\x9B"
                        "cie Ai1",
                        "Wej\xC5\x9B"
                        "cie Ai2",
                        "Wej\xC5\x9B"
                        "cia I1-I8",
                        "Temp. alarm (a)", "Temp. alarm (b)", "Zas. AC", "Net level"});
}

void LogTableModel::sort(int column, bool ascending) {
    if (column < 0 || column >= kLogColumnCount) {
        return;
    }
    const auto col = static_cast<LogColumn>(column);
    // Indexed by list position, not by row, since that is what the comparator receives.
    std::vector<double> keys(logs_.records.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = sortKey(logs_.records[i], i, col);
    }
    order_.sort(
        [&](std::size_t a, std::size_t b) {
            // A plain < would make NaN equal to every number and break the strict ordering
            // stable_sort needs. Keys {3, NaN, 1} give positions 2, 0, 1 ascending; descending
            // swaps the arguments, so NaN then comes first.
            const bool nanA = std::isnan(keys[a]), nanB = std::isnan(keys[b]);
            return nanA || nanB ? !nanA && nanB : keys[a] < keys[b];
        },
        ascending);
}

bool LogTableModel::columnVisible(int column) const {
    return column >= 0 && column < kLogColumnCount && visible_[static_cast<std::size_t>(column)];
}

void LogTableModel::setColumnVisible(int column, bool visible) {
    if (column >= 0 && column < kLogColumnCount) {
        visible_[static_cast<std::size_t>(column)] = visible;
    }
}

}  // namespace nerim
