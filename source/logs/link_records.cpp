/*
 * Cuts the link's raw buffers into records with fromBytes; the assertions stop the build if the
 * two sides disagree on record size or capacity.
 */
#include "link_records.h"

namespace nerim {

static_assert(EventRecord::kSize == kEventRecordSize && EventList::kCapacity == kEventSlots);
static_assert(LogRecord::kSize == kLogRecordSize && LogList::kCapacity == kLogSlots);

EventList eventListOf(const LinkData& data) {
    return EventList::fromBytes(data.events, data.eventCount);
}

LogList logListOf(const LinkData& data) {
    return LogList::fromBytes(data.logs, data.logCount);
}

}  // namespace nerim
