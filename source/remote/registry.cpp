/*
 * Sends add, remove and check requests for IDs to the relay service and reports the replies
 * through messages and beeps. Each request is one BridgeRequest call whose reply line decides the
 * result: add and remove succeed only on exactly "OK", while a check succeeds when the service
 * itself answered. A single add first completes the ID with the date, then updates the form fields
 * and may queue a write to the module. The bulk add reads a text file into lines and sends them
 * one after another, counting successes and failures.
 */
#include "registry.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "link/commands.h"
#include "settings/communication.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

constexpr int kAfterAddMs = 1000;
constexpr int kBetweenLinesMs = 10;

}  // namespace

// A 10-character text on 5 March 2025 gets "250305" and is exactly 16 long; a 12-character one
// grows to 18 and is cut, so only "2503" of the date remains. A text of 16 or more gets no date.
std::string registryIdWithDate(std::string text, const std::tm& today) {
    if (text.size() < 16) {
        char date[16];
        // tm_year counts from 1900 and tm_mon from 0. The % 100 holds each field to two digits, so
        // the text fits the buffer.
        std::snprintf(date, sizeof date, "%02u%02u%02u",
                      static_cast<unsigned>(std::abs(today.tm_year + 1900 - 2000)) % 100u,
                      static_cast<unsigned>(today.tm_mon + 1) % 100u,
                      static_cast<unsigned>(today.tm_mday) % 100u);
        text += date;
    }
    if (text.size() > 16) {
        text.resize(16);
    }
    return text;
}

RegistryResult registryAdd(BridgeClient& client, LinkUi& ui, Clock& clock,
                           const std::string& serviceId, const std::tm& today,
                           const RegistryFields& fields) {
    RegistryResult r;
    r.id = registryIdWithDate(serviceId, today);
    // The field takes the completed ID before the request, so it keeps it even when the service
    // refuses.
    if (fields.setServiceId) {
        fields.setServiceId(r.id);
    }
    r.reply = BridgeRequest(client, kAddDevice, r.id);
    r.ok = r.reply == "OK";
    if (r.ok) {
        ui.showMessage({"IDS_777", {}});
        if (fields.queue) {
            fields.queue->enqueue(code(Command::WriteModuleId));
        }
        clock.sleepMs(kAfterAddMs);
        ui.beep(Beep::Info);
    } else {
        ui.showMessage({"IDS_778", r.reply});
        ui.beep(Beep::Error);
    }
    // The next settings write gives the module a fresh key.
    if (fields.setTransmissionKey) {
        // Reached after a refused add as well as after a successful one.
        fields.setTransmissionKey(generateTransmissionKey());
    }
    return r;
}

RegistryResult registryRemove(BridgeClient& client, LinkUi& ui, const std::string& serviceId) {
    RegistryResult r;
    r.id = serviceId;
    r.reply = BridgeRequest(client, kRemoveDevice, serviceId);
    r.ok = r.reply == "OK";
    if (r.ok) {
        ui.showMessage({"Registry.removed", serviceId});
        ui.beep(Beep::Info);
    } else {
        ui.showMessage({"Registry.remove_error", {}});
        ui.beep(Beep::Error);
    }
    return r;
}

// A line of the service's own, not the name of a failure to reach it or of a missing line.
bool serviceAnswered(const std::string& reply) {
    if (reply == "ERROR") {
        return false;
    }
    // StatusName is walked from 0 up to the first empty name, so a gap in the names would hide the
    // later ones.
    for (int code = 0; !StatusName(code).empty(); ++code) {
        if (reply == StatusName(code)) {
            return statusFromLine(reply) != BridgeStatus::OtherProblem;
        }
    }
    return true;
}

RegistryResult registryCheck(BridgeClient& client, LinkUi& ui, const std::string& boardId) {
    RegistryResult r;
    r.id = boardId;
    r.reply = BridgeRequest(client, kCheckDevice, boardId);
    r.ok = serviceAnswered(r.reply);
    ui.showMessage({"Registry.check", boardId + " " + uiText("IDS_266") + r.reply});
    ui.showPopup({"Registry.check_popup", r.reply});
    ui.beep(Beep::Info);
    return r;
}

std::optional<std::vector<std::string>> readTextLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            // CR LF ends one line, not two: "A", CR LF, CR LF, "B" gives "A", an empty line and
            // "B".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line.push_back(c);
        }
    }
    // Text after the last line end still counts as a line; a file that ends with a line end gets
    // no extra empty one.
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

BulkAddResult registryAddFile(BridgeClient& client, LinkUi& ui, Clock& clock,
                              const std::filesystem::path& path) {
    BulkAddResult result;
    const auto lines = readTextLines(path);
    if (!lines) {
        ui.beep(Beep::Error);
        ui.messageBox({"IDS_268", {}}, {"IDS_4", {}});
        return result;
    }
    result.fileRead = true;
    // An empty line is sent like the others, and a failed one does not stop the loop. The number
    // shown is the index, so the first line is 0.
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const std::string& line = (*lines)[i];
        const std::string reply = BridgeRequest(client, kAddDevice, line);
        if (reply == "OK") {
            ++result.added;
            ui.showMessage({"IDS_281", line + "  " + std::to_string(i)});
        } else {
            ++result.failed;
            ui.showMessage({"Registry.add_error", reply + "  " + std::to_string(i)});
            ui.beep(Beep::Error);
        }
        clock.sleepMs(kBetweenLinesMs);
    }
    ui.showMessage({"IDS_283", {}});
    ui.beep(Beep::Info);
    return result;
}

}  // namespace nerim
