// The exchanges that follow a request, one function per command family. They move bytes
// and check lengths; what the user is told is the communication task's business.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "commands.h"
#include "link_data.h"
#include "message_link.h"

namespace nerim {

// Sends a request; false when nothing went out (a failure of the link).
bool sendRequest(MessageLink& link, std::span<const std::uint8_t> request);

std::optional<ModuleIdentity> receiveIdentity(MessageLink& link);

enum class SettingsReadOutcome { Ok, WrongPassword, Failed };
// Over USB the result word comes first; the image replaces out only when complete.
SettingsReadOutcome receiveSettings(MessageLink& link, std::span<std::uint8_t> out);

// Sends the image or the change list and waits for the result word (1 = written).
int sendSettingsPayload(MessageLink& link, std::span<const std::uint8_t> payload);

// A status reply and, when it announces one, the net-monitor text (cleaned).
bool receiveStatus(MessageLink& link, ModuleStatus& status, std::string& netMonitorText);

enum class ChunkedOutcome { NoCount, Failed, Ok };
struct ChunkedRead {
    ChunkedOutcome outcome = ChunkedOutcome::NoCount;
    std::int32_t count = 0;  // 0 unless Ok
};
// Event memory: the count, then count / 50 + 1 messages of 3200 bytes. onCount runs once
// the count is known. A count refused (the logs' and the number list's too) cancels the
// transfers that would follow it.
ChunkedRead receiveEvents(MessageLink& link, LinkData& data,
                          const std::function<void(std::int32_t)>& onCount);
// Measurement log: the count, then (when not 0) count / 350 + 1 messages of up to 11200.
ChunkedRead receiveLogs(MessageLink& link, LinkData& data,
                        const std::function<void(std::int32_t)>& onCount);

struct NumberListRead {
    bool serviceNumberReceived = false;
    std::optional<int> count;  // the announced count
    bool listRead = false;     // the list (possibly empty) is in LinkData
};
NumberListRead receiveNumberList(MessageLink& link, LinkData& data);
// After the WriteNumberList request: the text messages a second apart, then the result.
int sendNumberList(MessageLink& link, const LinkData& data);

// The voice file in 1024-byte messages 100 ms apart and the rest; false at a failed part.
bool sendVoiceParts(MessageLink& link, std::span<const std::uint8_t> file);

// Up to attempts receives of a text reply (at most 1024 bytes); the first that delivers
// a message, even an empty one, wins.
std::optional<std::string> receiveTextReply(MessageLink& link, int attempts);

}  // namespace nerim
