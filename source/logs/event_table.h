// The events grid as a plain table: one row per record of the list, five columns.
#pragma once

#include <array>

#include "event_record.h"
#include "table_model.h"

namespace nerim {

class EventTableModel final : public TableModel {
public:
    static constexpr int kColumns = 5;

    // Decodes every record in `lang` (names, sources and additional information).
    void setEvents(const EventList& events, DeviceModel model, Language lang);
    void clear();

    int rowCount() const override { return static_cast<int>(order_.size()); }
    int columnCount() const override { return kColumns; }
    std::string cell(int row, int column) const override;
    std::string header(int column, Language lang) const override;
    void sort(int column, bool ascending) override;

private:
    std::vector<std::array<std::string, kColumns>> rows_;  // list order
    RowOrder order_;
};

}  // namespace nerim
