/*
 * Picks the transport by precedence, treating an empty path or variable as absent, and returns it
 * unopened.
 */
#include "updater/default_transport.h"

#include <cstdlib>

#include "updater/hid_link.h"
#include "updater/socket_link.h"

namespace nerim::updater {

std::unique_ptr<BootTransport> makeBootTransport(Clock& clock,
                                                 const std::optional<std::string>& socketPath) {
    if (socketPath && !socketPath->empty()) {
        return std::make_unique<SocketLink>(*socketPath);
    }
    if (const char* env = std::getenv("NERIM_BOOT_SOCKET"); env && *env) {
        return std::make_unique<SocketLink>(env);
    }
    // HidLink keeps a reference to clock, so the clock must outlive the returned transport.
    return std::make_unique<HidLink>(kBootVendorId, kBootProductId, clock);
}

}  // namespace nerim::updater
