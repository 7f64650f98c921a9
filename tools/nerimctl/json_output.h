// What the data verbs print with --json: one JSON document each, member names in English,
// numbers as numbers, times in ISO 8601, texts for people in the UI language. The shapes are
// documented in nerimctl(1). Each document ends with a line end; texts that are not UTF-8
// come out with U+FFFD in place of the bad bytes, so the output is always valid JSON.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "command_line.h"
#include "configuration/settings_diff.h"
#include "configuration/settings_file.h"
#include "link/commands.h"
#include "link/link_data.h"
#include "logs/event_record.h"
#include "logs/log_record.h"
#include "remote/registry.h"
#include "text/ui_text.h"

namespace nerim {
struct SimulatorState;
}

namespace nerim::ctl {

// The --json flag of a verb that prints data.
void addJsonFlag(cli::Command command, bool& json);

std::string identifyJson(const ModuleIdentity& id);
std::string statusJson(const ModuleIdentity& id, const ModuleStatus& status, Language lang);
std::string eventsJson(const EventList& events, DeviceModel model, Language lang);
std::string logsJson(const LogList& logs);
std::string numbersJson(const LinkData& data);
std::string fileInfoJson(const std::string& name, const DecodedFile& decoded);
// Values as the settings export writes them, taken from the two files.
std::string diffJson(const SettingsFile& before, const SettingsFile& after,
                     std::span<const FieldChange> changes);
std::string registryCheckJson(const RegistryResult& result);

// logic run: the document is written as the run goes, so that a long run needs no memory
// for its passes; it is complete once end() was called.
class LogicRunJson {
public:
    LogicRunJson(std::ostream& out, const std::string& script);
    void pass(const SimulatorState& state);
    void end(const SimulatorState& state);

private:
    std::ostream& out_;
    bool firstPass_ = true;
};

}  // namespace nerim::ctl
