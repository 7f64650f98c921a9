// What the local and the shared book read alike: the columns of their tables and how a row
// becomes a module or a history entry. A row gives text(column) and integer(column).
#pragma once

#include <cstdint>

#include "module_book.h"

namespace nerim::book_rows {

inline constexpr const char* kModuleColumns =
    "SELECT module_id, model, firmware, hardware, first_seen, last_seen, transport, relay_id, "
    "name, site, notes FROM modules";
inline constexpr const char* kHistoryColumns =
    "SELECT id, module_id, at, kind, model, summary, source FROM history";

inline DeviceModel modelFrom(std::int64_t code) {
    return code == 1 ? DeviceModel::Quadrim : DeviceModel::Nerim;
}

inline std::int64_t modelCode(DeviceModel model) {
    return model == DeviceModel::Quadrim ? 1 : 0;
}

template <class Row>
BookModule moduleFrom(const Row& row) {
    BookModule m;
    m.moduleId = row.text(0);
    m.model = modelFrom(row.integer(1));
    m.firmwareVersion = static_cast<int>(row.integer(2));
    m.hardwareVersion = static_cast<int>(row.integer(3));
    m.firstSeen = row.integer(4);
    m.lastSeen = row.integer(5);
    m.transport = row.text(6);
    m.relayId = row.text(7);
    m.name = row.text(8);
    m.site = row.text(9);
    m.notes = row.text(10);
    return m;
}

template <class Row>
HistoryEntry entryFrom(const Row& row) {
    HistoryEntry e;
    e.id = row.integer(0);
    e.moduleId = row.text(1);
    e.when = row.integer(2);
    e.kind = historyKindFrom(row.text(3)).value_or(HistoryKind::Read);
    e.model = modelFrom(row.integer(4));
    e.summary = row.text(5);
    e.source = row.text(6);
    return e;
}

}  // namespace nerim::book_rows
