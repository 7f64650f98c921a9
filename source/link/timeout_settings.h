// The link's time-outs from [Timeouts] of the app settings, in milliseconds, for a slow
// relay or a line that needs more patience than the defaults; absent keys keep them.
#pragma once

#include <optional>
#include <string>

#include "link_timeouts.h"
#include "text/app_settings.h"

namespace nerim {

// ConnectMs, ByteGapMs, HandshakeMs, MessageMs, MessagePerKiBMs, SessionEndMs, PairingMs,
// each 1..3600000; nullopt and a reason naming the key when one is malformed, in English in
// error and for the UI text table in fault.
std::optional<LinkTimeouts> linkTimeoutsFrom(const AppSettings& settings, std::string* error,
                                             TextFault* fault = nullptr);

}  // namespace nerim
