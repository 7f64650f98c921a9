/*
 * Holds the decoded texts of the events grid. setEvents decodes the list once into rows_, which
 * stays in list order; sort changes only order_, and cell reads through it. The texts keep the
 * language given to setEvents, so another language needs a new call, while header takes its
 * language each time.
 */
#include "event_table.h"

namespace nerim {

void EventTableModel::setEvents(const EventList& events, DeviceModel model, Language lang) {
    const EventNameTable names = EventNameTable::build(lang);
    rows_.clear();
    rows_.reserve(events.records.size());
    for (std::size_t i = 0; i < events.records.size(); ++i) {
        DecodedEvent e = decodeEvent(events.records[i], names, model, lang);
        // Unnamed records keep their place in the count: if the second of three is unknown, the
        // IDs are "1", "" and "3".
        rows_.push_back({e.named ? std::to_string(i + 1) : std::string(), std::move(e.date),
                         std::move(e.name), std::move(e.source), std::move(e.info)});
    }
    // rowCount reads order_, so it must be reset whenever rows_ changes size.
    order_.reset(rows_.size());
}

void EventTableModel::clear() {
    rows_.clear();
    order_.reset(0);
}

std::string EventTableModel::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns) {
        return {};
    }
    return rows_[order_[row]][static_cast<std::size_t>(column)];
}

std::string EventTableModel::header(int column, Language lang) const {
    return gridCaption("Tokno.lista_zdarzen.items", column, lang,
                       {"ID", "Data i czas", "Zdarzenie",
                        // The literal is split to end its hex escape.
                        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                        "\xC5\xB9r\xC3\xB3"
                        "d\xC5\x82o",
                        "Dodatkowe informacje"});
}

void EventTableModel::sort(int column, bool ascending) {
    if (column < 0 || column >= kColumns) {
        return;
    }
    if (column == 0) {
        // Numbers in list order; rows left empty (unknown codes) come first.
        order_.sort(
            [&](std::size_t a, std::size_t b) {
                const bool emptyA = rows_[a][0].empty(), emptyB = rows_[b][0].empty();
                // List positions are compared because as text "10" would sort before "2". Two
                // empty rows count as equal.
                return emptyA != emptyB ? emptyA : !emptyA && a < b;
            },
            ascending);
        return;
    }
    const auto c = static_cast<std::size_t>(column);
    // Plain text comparison; zero-padded dates with the year first therefore sort by time.
    order_.sort([&](std::size_t a, std::size_t b) { return rows_[a][c] < rows_[b][c]; }, ascending);
}

}  // namespace nerim
