// Which transport the updater uses: the bootloader stand-in's socket when one is named,
// else the USB HID device.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/clock.h"
#include "updater/boot_transport.h"

namespace nerim::updater {

// socketPath, else the NERIM_BOOT_SOCKET variable, else HID 0x04D8:0x003C.
std::unique_ptr<BootTransport> makeBootTransport(Clock& clock,
                                                 const std::optional<std::string>& socketPath);

}  // namespace nerim::updater
