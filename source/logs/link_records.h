// The communication task's record buffers as event and log lists, once a read has ended.
#pragma once

#include "event_record.h"
#include "link/link_data.h"
#include "log_record.h"

namespace nerim {

// The records the last event read delivered (none after a failed read).
EventList eventListOf(const LinkData& data);
// The records the last log read delivered (none after a failed read).
LogList logListOf(const LinkData& data);

}  // namespace nerim
