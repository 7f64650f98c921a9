// The relay service's status line reader and its mapping to a status, on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "remote/bridge_client.h"
#include "remote/tcp_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    const auto line = nerim::readTextLine([&] { return at < size ? data[at++] : -1; }, 256);
    if (line) {
        if (line->size() > 256) {
            __builtin_trap();
        }
        const auto status = nerim::statusFromLine(*line);
        if (nerim::StatusName(status).empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
