/*
 * Runs each message as one block transfer under a deadline sized to its bytes, and polls for the
 * 4-byte result word that ends an exchange.
 */
#include "message_link.h"

#include <array>
#include <cstdlib>

#include "block_layer.h"
#include "common/bytes.h"

namespace nerim {

int BlockMessageLink::sendMessage(std::span<const std::uint8_t> data) {
    return xmodemSend(io_, state_, data, messageDeadline(data.size()));
}

// Only these two codes blame the module; a line error leaves the fault at None.
int MessageLink::noteBlockReply(int result) {
    return noteReply(result, result == kBlockTooLong   ? ReplyFault::TooLong
                             : result == kBlockOverdue ? ReplyFault::Overdue
                                                       : ReplyFault::None);
}

int BlockMessageLink::receiveMessage(std::span<std::uint8_t> buffer) {
    return noteBlockReply(xmodemReceive(io_, state_, buffer, messageDeadline(buffer.size())));
}

void BlockMessageLink::cancelTransfer() {
    xmodemCancel(io_);
}

int waitResult(MessageLink& link, int seconds) {
    Clock& clock = link.clock();
    const std::int64_t start = clock.nowMs();
    for (;;) {
        std::array<std::uint8_t, 4> word{};
        // The limit is tested only after a receive, so even 0 seconds allows one attempt, and a
        // message of another length is dropped and the wait goes on.
        if (link.receiveMessage(word) == 4) {
            return readLeI32(word, 0);
        }
        if (link.state().linkLost || link.stopRequested() ||
            std::llabs(clock.nowMs() - start) > static_cast<std::int64_t>(seconds) * 1000) {
            return -1;
        }
        clock.sleepMs(1);
    }
}

}  // namespace nerim
