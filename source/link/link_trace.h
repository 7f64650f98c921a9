// The link trace for support: every block and relay frame of a session with its bytes, the
// transport events and the errors, with passwords, keys and proofs masked as "**". The
// engine owns one; a front end adds where its lines go (a file, the recent lines in memory).
#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nerim {

enum class TraceDir : char { Out = '>', In = '<' };

class LinkTrace {
public:
    LinkTrace();

    // Lines go to every sink added; with none, nothing is formatted.
    void addSink(const spdlog::sink_ptr& sink);
    void removeSink(const spdlog::sink_ptr& sink);
    bool enabled() const { return enabled_; }
    // Keeps the last `lines` lines in memory from now on, for saving after a failure.
    void keepRecent(std::size_t lines);
    std::vector<std::string> recentLines() const;

    // A message is about to be sent: a request, or the payload that its request announced.
    void beginSend(std::span<const std::uint8_t> message);
    // A reply to the last request is about to be received.
    void beginReceive();
    // How the message ended: its length, or the error of the layer that carried it.
    void endMessage(TraceDir dir, int result, std::string_view errorName);

    // One block as it travelled: header, data and check. `offset` is where its data lie in
    // the message; unknown for a block that is not the expected one.
    void block(TraceDir dir, std::span<const std::uint8_t> wire, std::size_t dataStart,
               std::size_t dataSize, std::optional<std::size_t> offset, std::string_view verdict);
    // A relay frame: the message it carries, never the scrambled bytes.
    void frame(TraceDir dir, std::span<const std::uint8_t> message, std::string_view verdict);
    // A control byte of the block protocol, or -1 for nothing received.
    void control(TraceDir dir, int byte);
    // A handshake step; the bytes of a proof are masked.
    void handshake(TraceDir dir, std::string_view step, std::span<const std::uint8_t> bytes,
                   bool proof);
    void event(std::string_view text);
    void error(std::string_view text);

private:
    enum class Content { Request, Reply, Image, Changes, Data, NumberText };
    struct Message {
        Content content = Content::Request;
        std::uint8_t command = 0;
        std::vector<bool> secret;                                 // per byte of a sent message
        std::vector<std::pair<std::size_t, std::size_t>> ranges;  // [from, to) of an image
        std::vector<std::uint8_t> head;  // a received image's header, for its directory
    };

    void line(TraceDir dir, const std::string& text);
    void line(const std::string& text);
    bool masked(std::size_t at) const;
    bool anySecret() const;
    void learnImage(std::span<const std::uint8_t> image);
    std::string hex(std::span<const std::uint8_t> bytes, std::size_t dataStart,
                    std::size_t dataSize, std::optional<std::size_t> offset) const;

    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks_;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> recent_;
    std::atomic<bool> enabled_{false};
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point start_;
    Message message_;
    // What the last request announced: payload messages still to come.
    Content pendingContent_ = Content::Request;
    int pendingCount_ = 0;
    // The secret ranges of the last image seen, for the change lists that follow it.
    std::vector<std::pair<std::size_t, std::size_t>> imageRanges_;
};

// The trace of this process.
LinkTrace& linkTrace();

}  // namespace nerim
