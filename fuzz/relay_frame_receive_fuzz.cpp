// The relay frame receiver on arbitrary bytes: first byte picks the capacity, the rest is
// what the relay delivers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/clock.h"
#include "remote/relay_frame.h"

namespace {

// Plays the relay: each read takes the next input byte and returns -1 once they run out, whatever
// the time-out. Writes succeed and are dropped.
class FuzzTransport final : public nerim::ByteTransport {
public:
    FuzzTransport(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool write(std::span<const std::uint8_t>) override { return true; }
    int readByte(int, const nerim::Deadline&) override { return at_ < size_ ? data_[at_++] : -1; }
    void purgeInput() override {}
    void flushOutput() override {}

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // Capacities run from 0 to 255 * 64 = 16320 bytes; a first byte of 3 gives 192.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(data[0]) * 64);
    FuzzTransport io(data + 1, size - 1);
    nerim::LinkState state;
    nerim::RelayKey key;
    // A constant key makes the same input take the same path on every run.
    key.key.fill(0x5A);
    const int n = nerim::relayReceive(io, state, buffer, key, nerim::Deadline::none());
    // The cast keeps the comparison signed, so a negative result does not trap.
    if (n > static_cast<int>(buffer.size())) {
        __builtin_trap();
    }
    return 0;
}
