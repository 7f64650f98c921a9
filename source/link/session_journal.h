// What a session did that a record of the modules keeps: the module met, each image read
// from it or written to it, the events and log read. Called on the communication task's
// thread; a journal that cannot record must not end the session's command.
#pragma once

#include <cstdint>
#include <span>

#include "commands.h"
#include "configuration/settings_image.h"

namespace nerim {

class SessionJournal {
public:
    virtual ~SessionJournal() = default;
    virtual void identified(const ModuleIdentity& module) = 0;
    // A valid image read to be shown.
    virtual void settingsRead(const ModuleIdentity& module, const SettingsImage::Bytes& image) = 0;
    // The module's valid image, read just before a write.
    virtual void beforeWrite(const ModuleIdentity& module, const SettingsImage::Bytes& image) = 0;
    // The image the module holds after a write it accepted.
    virtual void written(const ModuleIdentity& module, const SettingsImage::Bytes& image) = 0;
    // The raw records of a complete event or log read.
    virtual void eventsRead(const ModuleIdentity& module, std::int32_t count,
                            std::span<const std::uint8_t> records) = 0;
    virtual void logsRead(const ModuleIdentity& module, std::int32_t count,
                          std::span<const std::uint8_t> records) = 0;
};

}  // namespace nerim
