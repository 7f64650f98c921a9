/*
 * Turns link traffic into text lines in which secret bytes appear as "**", and passes them to the
 * sinks that were added. beginSend and beginReceive come before the traffic of a message and
 * decide which of its byte ranges are secret; block and frame then format the bytes against those
 * ranges, and endMessage logs the outcome. A request that announces a payload leaves a pending
 * content and count, by which the next beginSend recognises the payload. The message state is
 * shared under one mutex, which line() also takes, so text is built under the lock and logged
 * after its release.
 */
#include "link_trace.h"

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <climits>

#include "commands.h"
#include "common/bytes.h"
#include "configuration/section_layouts.h"
#include "configuration/settings_image.h"
#include "settings/fields.h"

namespace nerim {
namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kCrcRequest = 0x43;

// Appends the place of each secret field of one section, as [from, to) offsets into the whole
// image. With start 100, an element 32 bytes into the section and a field at offset 4 of width 8,
// the range is [136, 144). A section without a layout adds nothing.
void addSectionSecrets(SectionId id, std::size_t start, Ranges& out) {
    const Layout* layout = sectionLayout(id);
    if (!layout) {
        return;
    }
    // Only where the fields lie matters, not what they hold.
    const std::vector<std::uint8_t> zeros(std::max<std::size_t>(layout->extent(), sectionSize(id)));
    forEachField(*layout, zeros, "",
                 [&](const std::string&, const Field& f, std::span<const std::uint8_t> element) {
                     if (f.isSecret) {
                         const auto at = start +
                                         static_cast<std::size_t>(element.data() - zeros.data()) +
                                         f.offset;
                         out.emplace_back(at, at + f.width);
                     }
                 });
}

// The secret fields of every section that the image's own directory names. A directory
// entry is outside input: every one of the 20 is taken, whatever the section count says.
Ranges imageSecrets(std::span<const std::uint8_t> image) {
    // A shorter input, such as a header alone, is enough: the rest stays as clear() left it, and
    // bytes past kImageSize are dropped.
    SettingsImage parsed;
    parsed.clear();
    std::copy_n(image.begin(), std::min(image.size(), kImageSize), parsed.bytes().begin());
    Ranges out;
    for (std::size_t i = 0; i < kDirectoryEntries; ++i) {
        const DirectoryEntry e = parsed.directoryEntry(i);
        // Names that match no section are skipped. Two entries for one section may give
        // overlapping ranges, which within() accepts.
        if (const auto id = sectionByName(e.name)) {
            addSectionSecrets(*id, kSectionAreaOffset + e.offset, out);
        }
    }
    return out;
}

// Where the program's own directory puts them; masked in every image whatever it says.
const Ranges& standardSecrets() {
    // Built once, on first use, from the directory that a default-constructed image holds.
    static const Ranges ranges = [] {
        SettingsImage image;
        return imageSecrets(image.bytes());
    }();
    return ranges;
}

void append(Ranges& to, const Ranges& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The end is exclusive: for a range {10, 14}, 10 and 13 are inside and 14 is not.
bool within(const Ranges& ranges, std::size_t at) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [at](const auto& r) { return at >= r.first && at < r.second; });
}

// Takes an int so that -1, nothing received, stays distinct from byte FF. An unlisted value such
// as 0x41 becomes "byte 41".
std::string controlName(int byte) {
    switch (byte) {
        case -1:
            return "nothing";
        case kAck:
            return "ACK";
        case kNak:
            return "NAK";
        case kCan:
            return "CAN";
        case kEot:
            return "EOT";
        case kCrcRequest:
            return "C";
        default:
            return fmt::format("byte {:02X}", byte);
    }
}

}  // namespace

// The logger is built from sinks_, which works because sinks_ is declared before logger_ in the
// class. Sinks added later reach the logger through this one distributing sink.
LinkTrace::LinkTrace()
    : sinks_(std::make_shared<spdlog::sinks::dist_sink_mt>()),
      logger_(std::make_shared<spdlog::logger>("link", sinks_)),
      start_(std::chrono::steady_clock::now()) {
    logger_->set_level(spdlog::level::info);
    // A trace is read after a failure, perhaps after a crash: nothing waits in a buffer.
    logger_->flush_on(spdlog::level::info);
}

void LinkTrace::addSink(const spdlog::sink_ptr& sink) {
    // Only the bare text, since line() writes its own time stamp. This replaces whatever pattern
    // the caller had set on the sink.
    sink->set_pattern("%v");
    std::lock_guard lock(mutex_);
    // The clock restarts when tracing goes from off to on, so times count from the first sink; a
    // further sink joins the running clock.
    if (!enabled_) {
        start_ = std::chrono::steady_clock::now();
    }
    sinks_->add_sink(sink);
    enabled_ = true;
}

void LinkTrace::removeSink(const spdlog::sink_ptr& sink) {
    std::lock_guard lock(mutex_);
    sinks_->remove_sink(sink);
    // Without this, recentLines() would go on returning lines from a ring that no longer receives
    // any.
    if (sink == recent_) {
        recent_.reset();
    }
    enabled_ = !sinks_->sinks().empty();
}

void LinkTrace::keepRecent(std::size_t lines) {
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(lines);
    // removeSink and addSink lock the mutex themselves and it is not recursive, so it is taken
    // here only after both. If the old ring was the only sink, removing it turns tracing off and
    // the new one restarts the clock.
    if (recent_) {
        removeSink(recent_);
    }
    addSink(ring);
    std::lock_guard lock(mutex_);
    recent_ = ring;
}

std::vector<std::string> LinkTrace::recentLines() const {
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> ring;
    {
        std::lock_guard lock(mutex_);
        // The copied pointer keeps the ring alive if another thread removes it meanwhile.
        ring = recent_;
    }
    if (!ring) {
        return {};
    }
    auto lines = ring->last_formatted();
    for (auto& l : lines) {
        // The ring stores formatted lines with their line ending, one or two characters depending
        // on the platform.
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) {
            l.pop_back();
        }
    }
    return lines;
}

// Classifies the message and sets its secret ranges before its bytes are traced. It runs with no
// sink too, so a trace turned on in mid-exchange already knows the command and the payload due.
void LinkTrace::beginSend(std::span<const std::uint8_t> message) {
    std::lock_guard lock(mutex_);
    // A payload does not carry its command, so the one of its request is kept for the trace lines.
    const std::uint8_t command = message_.command;
    message_ = {};
    message_.command = command;
    if (pendingCount_ > 0) {
        message_.content = pendingContent_;
        // A number list has no known message count: its count stays at INT_MAX until a message
        // holding a NUL arrives. Other payloads count down.
        if (pendingContent_ != Content::NumberText) {
            --pendingCount_;
        } else if (std::find(message.begin(), message.end(), 0) != message.end()) {
            pendingCount_ = 0;  // the list's last message ends with its NUL
        }
        if (message_.content == Content::Image) {
            learnImage(message);
        } else if (message_.content == Content::Changes) {
            // Index (u16) and new value: the value of a secret byte is masked.
            Ranges secretBytes = standardSecrets();
            append(secretBytes, imageRanges_);
            // In a triple at bytes 6 to 8, bytes 6 and 7 are the index and stay visible, and only
            // [8, 9) is masked if the index points at a secret. The index counts from the section
            // area, hence the added offset. With a size of 8 that triple is torn, and [6, 9) hides
            // what there is of it.
            for (std::size_t i = 0; i < message.size(); i += 3) {
                if (i + 2 >= message.size()) {
                    message_.ranges.emplace_back(i, i + 3);  // a torn triple: all of it
                } else if (within(secretBytes, kSectionAreaOffset + readLe16(message, i))) {
                    message_.ranges.emplace_back(i + 2, i + 3);
                }
            }
        }
        return;
    }
    // No payload is due, so this is a request and its first byte is the command.
    message_.content = Content::Request;
    message_.command = message.empty() ? 0 : message[0];
    switch (static_cast<Command>(message_.command)) {
        case Command::ReadSettings:
            // The password field follows the command byte.
            message_.ranges.emplace_back(1, 1 + kPasswordField);
            break;
        case Command::WriteSettings:
            pendingContent_ = Content::Image;
            pendingCount_ = 1;
            break;
        case Command::WriteChanges:
            pendingContent_ = Content::Changes;
            pendingCount_ = 1;
            break;
        case Command::WriteVoiceFile:
            if (message.size() >= 3) {
                const std::size_t length = readLe16(message, 1);
                pendingContent_ = Content::Data;
                // Rounded up to whole parts: a length of kVoicePart + 1 gives 2 messages. A length
                // of 0 gives none, so the next message is read as a request again.
                pendingCount_ = static_cast<int>((length + kVoicePart - 1) / kVoicePart);
            }
            break;
        case Command::WriteNumberList:
            pendingContent_ = Content::NumberText;
            pendingCount_ = INT_MAX;
            break;
        default:
            break;
    }
}

// Starts a fresh message but keeps the command, which tells what the reply holds. An image reply
// is masked at the standard places from its first block, before its own directory is known.
void LinkTrace::beginReceive() {
    std::lock_guard lock(mutex_);
    const std::uint8_t command = message_.command;
    message_ = {};
    message_.command = command;
    message_.content = Content::Reply;
    if (command == static_cast<std::uint8_t>(Command::ReadSettings)) {
        message_.content = Content::Image;
        message_.ranges = standardSecrets();
    }
}

// Replaces the ranges rather than adding to them, so repeated calls for one image do not pile up.
// The caller holds the mutex.
void LinkTrace::learnImage(std::span<const std::uint8_t> image) {
    imageRanges_ = imageSecrets(image);
    message_.ranges = standardSecrets();
    append(message_.ranges, imageRanges_);
}

void LinkTrace::endMessage(TraceDir dir, int result, std::string_view errorName) {
    unsigned command = 0;
    {
        std::lock_guard lock(mutex_);
        command = message_.command;
        // Otherwise the next request would be taken for the payload that never followed.
        if (result < 0 && dir == TraceDir::Out) {
            pendingCount_ = 0;  // a failed message ends its exchange
        }
    }
    if (result < 0) {
        error(fmt::format("cmd {} {}: {} ({})", command, dir == TraceDir::Out ? "send" : "receive",
                          errorName, result));
    } else if (enabled_) {
        line(dir, fmt::format("cmd {} message of {} bytes {}", command, result,
                              dir == TraceDir::Out ? "sent" : "received"));
    }
}

bool LinkTrace::masked(std::size_t at) const {
    return within(message_.ranges, at);
}

// Formats wire bytes with the secret ones hidden; the caller holds the mutex. Bytes before
// dataStart are header and stay visible. With offset 128 and dataStart 3, wire byte 5 is message
// byte 130, and that is the place checked against the ranges.
std::string LinkTrace::hex(std::span<const std::uint8_t> bytes, std::size_t dataStart,
                           std::size_t dataSize, std::optional<std::size_t> offset) const {
    const std::size_t dataEnd = std::min(dataStart + dataSize, bytes.size());
    // Where a block's place in the message is unknown, any secret the message may hold
    // could be in it.
    const auto dataMasked = [&](std::size_t i) {
        return offset ? masked(*offset + i - dataStart) : !message_.ranges.empty();
    };
    bool anyMasked = false;
    for (std::size_t i = dataStart; i < dataEnd && !anyMasked; ++i) {
        anyMasked = dataMasked(i);
    }
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            out += ' ';
        }
        // The check over masked data would tell something about them.
        const bool hide = i >= dataEnd ? anyMasked : i >= dataStart && dataMasked(i);
        out += hide ? std::string("**") : fmt::format("{:02X}", bytes[i]);
    }
    return out;
}

void LinkTrace::block(TraceDir dir, std::span<const std::uint8_t> wire, std::size_t dataStart,
                      std::size_t dataSize, std::optional<std::size_t> offset,
                      std::string_view verdict) {
    if (!enabled_) {
        return;
    }
    std::string text;
    {
        std::lock_guard lock(mutex_);
        // Runs before hex() below, so the block that completes the header is already masked by the
        // directory it completes. A repeated block overwrites the same place in head.
        if (dir == TraceDir::In && offset && message_.content == Content::Image &&
            *offset < kSectionAreaOffset) {
            // The directory arrives first: the rest of the image is masked by it.
            const auto data = wire.subspan(dataStart, std::min(dataSize, wire.size() - dataStart));
            message_.head.resize(std::max(message_.head.size(), *offset + data.size()));
            std::copy(data.begin(), data.end(), message_.head.begin() + *offset);
            if (message_.head.size() >= kSectionAreaOffset) {
                learnImage(message_.head);
            }
        }
        const unsigned number = wire.size() > 1 ? wire[1] : 0;
        text = fmt::format("cmd {} block {} len {} {}: {}", message_.command, number, dataSize,
                           verdict, hex(wire, dataStart, dataSize, offset));
    }
    line(dir, text);
}

void LinkTrace::frame(TraceDir dir, std::span<const std::uint8_t> message,
                      std::string_view verdict) {
    if (!enabled_) {
        return;
    }
    std::string text;
    {
        std::lock_guard lock(mutex_);
        // A frame carries the message in one piece, so its directory can be learned at once and
        // its data start at offset 0.
        if (dir == TraceDir::In && message_.content == Content::Image &&
            message.size() >= kSectionAreaOffset) {
            learnImage(message);
        }
        text = fmt::format("cmd {} relay frame len {} {}: {}", message_.command, message.size(),
                           verdict, hex(message, 0, message.size(), std::size_t{0}));
    }
    line(dir, text);
}

void LinkTrace::control(TraceDir dir, int byte) {
    if (enabled_) {
        line(dir, controlName(byte));
    }
}

void LinkTrace::handshake(TraceDir dir, std::string_view step, std::span<const std::uint8_t> bytes,
                          bool proof) {
    if (!enabled_) {
        return;
    }
    std::string shown;
    // For a proof the number of bytes stays visible, but none of their values.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        shown += i == 0 ? "" : " ";
        shown += proof ? std::string("**") : fmt::format("{:02X}", bytes[i]);
    }
    line(dir, fmt::format("handshake {} ({} bytes): {}", step, bytes.size(), shown));
}

void LinkTrace::event(std::string_view text) {
    if (enabled_) {
        line(std::string(text));
    }
}

void LinkTrace::error(std::string_view text) {
    if (enabled_) {
        line("error: " + std::string(text));
    }
}

void LinkTrace::line(TraceDir dir, const std::string& text) {
    // The enum's value is itself the character shown, '>' or '<'.
    line(std::string(1, static_cast<char>(dir)) + ' ' + text);
}

// Takes the mutex to read start_, which addSink may change, so callers must not hold it.
void LinkTrace::line(const std::string& text) {
    std::chrono::steady_clock::time_point start;
    {
        std::lock_guard lock(mutex_);
        start = start_;
    }
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start;
    // The text goes in as an argument, so braces in it are not read as format fields.
    logger_->info("{:10.3f} {}", since.count(), text);
}

LinkTrace& linkTrace() {
    // Created on the first call; the language makes that initialisation thread-safe.
    static LinkTrace trace;
    return trace;
}

}  // namespace nerim
