/*
 * Carries out the part of each command that comes after its request: receiving replies, or sending
 * a payload and waiting for the module's result word. The functions are free of state of their
 * own; they work on the link passed in and leave their results in LinkData or the return value.
 * The order of receives and pauses is the protocol itself, so a message skipped or taken twice
 * would put the following ones out of step. Long replies start with a count, which is checked
 * before it is used to size or place anything.
 */
#include "module_operations.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "common/bytes.h"
#include "configuration/settings_image.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

constexpr int kWriteResultSeconds = 30;
constexpr int kReadResultSeconds = 10;
constexpr int kRemoteWritePauseMs = 2000;
constexpr int kChunkPauseMs = 200;
constexpr int kNumberListPauseMs = 1000;
constexpr int kVoicePartPauseMs = 100;
constexpr int kWrongPassword = 2;

// A failed or short receive gives nullopt, which keeps it apart from a valid count of 0.
std::optional<std::int32_t> receiveCount(MessageLink& link) {
    std::array<std::uint8_t, 4> word{};
    if (link.receiveMessage(word) != 4) {
        return std::nullopt;
    }
    return readLeI32(word, 0);
}

}  // namespace

// A link already marked lost is refused before anything is sent.
bool sendRequest(MessageLink& link, std::span<const std::uint8_t> request) {
    return !link.state().linkLost && link.sendMessage(request) >= 1;
}

std::optional<ModuleIdentity> receiveIdentity(MessageLink& link) {
    std::array<std::uint8_t, kIdentitySize> reply{};
    const int r = link.receiveMessage(reply);
    if (r < 1) {
        return std::nullopt;
    }
    // Only the bytes received are parsed, so a short reply is not padded out with the buffer's
    // zeros.
    return ModuleIdentity::parse(
        std::span<const std::uint8_t>(reply).first(static_cast<std::size_t>(r)));
}

SettingsReadOutcome receiveSettings(MessageLink& link, std::span<std::uint8_t> out) {
    // A remote link sends no result word here, so waiting for one would take up the image's place.
    // Over USB only the word 2 ends the read; any other, and the -1 of a timeout, goes on to the
    // image, whose length decides.
    if (!link.remote() && waitResult(link, kReadResultSeconds) == kWrongPassword) {
        return SettingsReadOutcome::WrongPassword;
    }
    // Collected apart from the caller's buffer, so a transfer that breaks off leaves the old image
    // whole.
    std::vector<std::uint8_t> image(kImageSize);
    if (link.receiveMessage(image) != static_cast<int>(kImageSize) || out.size() != kImageSize) {
        return SettingsReadOutcome::Failed;
    }
    std::copy(image.begin(), image.end(), out.begin());
    return SettingsReadOutcome::Ok;
}

// A failed send and a result that did not come both return -1.
int sendSettingsPayload(MessageLink& link, std::span<const std::uint8_t> payload) {
    if (link.sendMessage(payload) < 1) {
        return -1;
    }
    if (link.remote()) {
        link.clock().sleepMs(kRemoteWritePauseMs);
    }
    return waitResult(link, kWriteResultSeconds);
}

bool receiveStatus(MessageLink& link, ModuleStatus& status, std::string& netMonitorText) {
    ModuleStatus received;
    // The caller's status is replaced only after a reply has come, so a failed poll leaves the
    // last one standing.
    if (link.receiveMessage(received.raw) < 1) {
        return false;
    }
    status = received;
    netMonitorText.clear();
    if (status.netMonitorFollows()) {
        std::vector<std::uint8_t> text(kNetMonitorCapacity);
        // A failed text receive does not fail the status: the negative length goes to the cleaning
        // function and the result is still true.
        const int r = link.receiveMessage(text);
        netMonitorText =
            cleanNetMonitorText(text, r, netMonitorStamp(std::time(nullptr), uiLanguage()));
    }
    return true;
}

ChunkedRead receiveEvents(MessageLink& link, LinkData& data,
                          const std::function<void(std::int32_t)>& onCount) {
    // Cleared before the count is asked for, so a failed read does not leave old events behind;
    // chunks that arrived before a failure do stay.
    std::fill(data.events.begin(), data.events.end(), 0);
    const auto count = receiveCount(link);
    if (!count) {
        return {};
    }
    if (onCount) {
        onCount(*count);
    }
    // The limit also bounds the slot offsets below, and a refused count is reported to onCount
    // first.
    if (*count < 0 || *count >= kEventCountLimit) {
        link.cancelTransfer();
        return {ChunkedOutcome::Failed, 0};
    }
    link.clock().sleepMs(kChunkPauseMs);
    const std::size_t chunkBytes = kEventsPerChunk * kEventRecordSize;
    // The division rounds down and the loop includes its end: 120 events give 2, so three messages
    // (0, 1, 2) are read. 100 events also take three and 0 events take one, and each must be
    // received to keep the link in step.
    const std::int32_t chunks = *count / static_cast<std::int32_t>(kEventsPerChunk);
    for (std::int32_t i = 0; i <= chunks; ++i) {
        const auto slot = std::span<std::uint8_t>(data.events)
                              .subspan(static_cast<std::size_t>(i) * chunkBytes, chunkBytes);
        if (link.receiveMessage(slot) != static_cast<int>(chunkBytes)) {
            return {ChunkedOutcome::Failed, 0};
        }
        // Percent of events before this chunk, from 50 per chunk times 100: with 120 events it
        // goes 0, 41, 83. A count of 0 is handled apart because it would divide by zero.
        link.state().chunkProgress =
            *count == 0 ? 100 : static_cast<int>(i * 5000.0 / static_cast<double>(*count));
    }
    return {ChunkedOutcome::Ok, *count};
}

ChunkedRead receiveLogs(MessageLink& link, LinkData& data,
                        const std::function<void(std::int32_t)>& onCount) {
    std::fill(data.logs.begin(), data.logs.end(), 0);
    const auto count = receiveCount(link);
    if (!count) {
        return {};
    }
    if (onCount) {
        onCount(*count);
    }
    if (*count < 0 || *count >= kLogCountLimit) {
        link.cancelTransfer();
        return {ChunkedOutcome::Failed, 0};
    }
    link.clock().sleepMs(kChunkPauseMs);
    // Unlike the events, an empty log is followed by no message at all, so a receive here would
    // wait for nothing.
    if (*count > 0) {
        const std::size_t chunkBytes = kLogsPerChunk * kLogRecordSize;
        const std::int32_t chunks = *count / static_cast<std::int32_t>(kLogsPerChunk);
        for (std::int32_t i = 0; i <= chunks; ++i) {
            const auto slot = std::span<std::uint8_t>(data.logs).subspan(
                static_cast<std::size_t>(i) * chunkBytes, chunkBytes);
            // A chunk may be shorter than its slot, so only a negative result fails; the events
            // insist on full chunks. The next chunk still starts at its own slot, 350 records
            // further on.
            if (link.receiveMessage(slot) < 0) {
                return {ChunkedOutcome::Failed, 0};
            }
            link.state().chunkProgress =
                static_cast<int>((i + 1) * 35000.0 / static_cast<double>(*count));
        }
    }
    return {ChunkedOutcome::Ok, *count};
}

NumberListRead receiveNumberList(MessageLink& link, LinkData& data) {
    NumberListRead read;
    std::array<std::uint8_t, kServiceNumberField> service{};
    if (link.receiveMessage(service) < 1) {
        return read;
    }
    // Stored at once: the service number stays valid even when the list after it fails, which is
    // why the result reports the two separately.
    data.serviceNumber = service;
    read.serviceNumberReceived = true;
    std::array<std::uint8_t, 2> countBytes{};
    if (link.receiveMessage(countBytes) != 2) {
        return read;
    }
    const int count = readLe16(countBytes, 0);
    // Set before the checks, so the caller can name the count that was refused.
    read.count = count;
    if (count == 0) {
        data.numberCount = 0;
        read.listRead = true;
        return read;
    }
    if (count >= static_cast<int>(kNumberListCapacity)) {
        link.cancelTransfer();
        return read;
    }
    // Chunks: an announced length (4-byte message), then its text; more follow while the
    // announced length is 4000 or more. Each lands at the sum of the lengths before it.
    std::vector<std::uint8_t> collected(kNumberCollectionSize + 1, 0);
    std::size_t offset = 0;
    for (;;) {
        const auto announced = receiveCount(link);
        // Checked before the text is received, so the offset cannot pass the end of the collection
        // buffer.
        if (!announced || *announced < 0 ||
            offset + static_cast<std::size_t>(*announced) > kNumberCollectionSize) {
            return read;
        }
        // Near the end of the buffer the room shrinks: at offset 59000 only 1000 bytes are offered
        // instead of 4096.
        const std::size_t room = std::min(kNumberChunkCapacity, kNumberCollectionSize - offset);
        if (link.receiveMessage(std::span<std::uint8_t>(collected).subspan(offset, room)) < 0) {
            return read;
        }
        // The offset moves by the announced length, not the received one. An announced 4010 puts
        // the next chunk at 4010 and goes on; an announced 1200 ends the loop.
        offset += static_cast<std::size_t>(*announced);
        if (static_cast<std::size_t>(*announced) < kNumberChunkThreshold) {
            break;
        }
    }
    // The buffer is one byte longer than the chunks can fill, so the text ends in a NUL even when
    // they fill it.
    parseNumberListText(collected, data.numberEntries);
    data.numberCount = count;
    read.listRead = true;
    return read;
}

// The pauses stand before the first message and after the last; the messages themselves follow one
// another directly. A negative count is raised to 0 before the cast, which would turn it into a
// huge one, and even then the closing message is sent.
int sendNumberList(MessageLink& link, const LinkData& data) {
    link.clock().sleepMs(kNumberListPauseMs);
    const auto count = static_cast<std::size_t>(std::max(data.numberCount, 0));
    for (const auto& message : numberListMessages(data.numberEntries, count)) {
        if (link.sendMessage(message) < 1) {
            return -1;
        }
    }
    link.clock().sleepMs(kNumberListPauseMs);
    return waitResult(link, kWriteResultSeconds);
}

// A file of 2500 bytes goes out as two parts of 1024 and a rest of 452. A file that divides evenly
// sends no empty last message, and an empty file sends nothing and succeeds.
bool sendVoiceParts(MessageLink& link, std::span<const std::uint8_t> file) {
    const std::size_t whole = file.size() / kVoicePart;
    for (std::size_t i = 0; i < whole; ++i) {
        if (link.sendMessage(file.subspan(i * kVoicePart, kVoicePart)) < 0) {
            return false;
        }
        link.clock().sleepMs(kVoicePartPauseMs);
    }
    const std::size_t rest = file.size() % kVoicePart;
    return rest == 0 || link.sendMessage(file.subspan(whole * kVoicePart, rest)) >= 0;
}

std::optional<std::string> receiveTextReply(MessageLink& link, int attempts) {
    std::vector<std::uint8_t> reply(kTextReplyCapacity);
    for (int i = 0; i < attempts; ++i) {
        const int r = link.receiveMessage(reply);
        // Only a negative result uses up an attempt and tries again; with no attempts left, or
        // none given, the answer is nullopt.
        if (r >= 0) {
            return replyText(
                std::span<const std::uint8_t>(reply).first(static_cast<std::size_t>(r)));
        }
    }
    return std::nullopt;
}

}  // namespace nerim
