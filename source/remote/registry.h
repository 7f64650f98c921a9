// The service tool for the relay service's ID registry: add an ID (with the date rule),
// remove one, check one, and add a list of IDs from a text file.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "bridge_client.h"
#include "link/command_queue.h"
#include "link/link_ui.h"

namespace nerim {

inline constexpr std::string_view kAddDevice = "ADD_DEVICE";
inline constexpr std::string_view kRemoveDevice = "REMOVE_DEVICE";
inline constexpr std::string_view kCheckDevice = "CHECK_DEVICE";

// The controls an add changes, and the module link that takes the new ID.
struct RegistryFields {
    std::function<void(const std::string&)> setServiceId;        // boardid_service
    std::function<void(const std::string&)> setTransmissionKey;  // tcpippassword
    CommandQueue* queue = nullptr;  // WriteModuleId is queued here when set
};

struct RegistryResult {
    bool ok = false;    // done; for a check, the service answered
    std::string id;     // the ID sent
    std::string reply;  // the service's line, a status name, or "ERROR"
};

// A text of fewer than 16 characters gets the date appended as YYMMDD; at most 16 kept.
std::string registryIdWithDate(std::string text, const std::tm& today);

RegistryResult registryAdd(BridgeClient& client, LinkUi& ui, Clock& clock,
                           const std::string& serviceId, const std::tm& today,
                           const RegistryFields& fields);
RegistryResult registryRemove(BridgeClient& client, LinkUi& ui, const std::string& serviceId);
// Uses the main window's module ID (boardID), not the service field.
RegistryResult registryCheck(BridgeClient& client, LinkUi& ui, const std::string& boardId);

struct BulkAddResult {
    bool fileRead = false;
    int added = 0;
    int failed = 0;
};
// Every line of the file as it is (no date, no length check); the bulk add neither writes
// IDs into a module nor changes the transmission key.
BulkAddResult registryAddFile(BridgeClient& client, LinkUi& ui, Clock& clock,
                              const std::filesystem::path& path);
// The lines of a text file (LF, CR LF or CR ends a line); nullopt when it cannot be read.
std::optional<std::vector<std::string>> readTextLines(const std::filesystem::path& path);

}  // namespace nerim
