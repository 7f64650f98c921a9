// The measurement log grid as a plain table: one row per log record, ten columns, some of
// which the user may hide. Cells are formatted when asked for, so a long log shows at once.
#pragma once

#include <array>

#include "log_record.h"
#include "table_model.h"

namespace nerim {

class LogTableModel final : public TableModel {
public:
    void setLogs(LogList logs);
    void clear();
    // Cells are shown in this language (separators of the measured values).
    void setLanguage(Language lang) { lang_ = lang; }

    int rowCount() const override { return static_cast<int>(order_.size()); }
    int columnCount() const override { return kLogColumnCount; }
    std::string cell(int row, int column) const override;
    std::string header(int column, Language lang) const override;
    void sort(int column, bool ascending) override;
    bool columnVisible(int column) const override;
    void setColumnVisible(int column, bool visible);

    // The record shown in a row and its position in the list.
    const LogRecord& record(int row) const { return logs_.records[order_[row]]; }
    std::size_t listIndex(int row) const { return order_[row]; }

private:
    LogList logs_;
    RowOrder order_;
    Language lang_ = uiLanguage();
    std::array<bool, kLogColumnCount> visible_ = {true, true, true, true, true,
                                                  true, true, true, true, true};
};

}  // namespace nerim
