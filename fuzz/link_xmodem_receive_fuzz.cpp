// xmodemReceive fed with arbitrary bytes from the module; the buffer bound must hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/clock.h"
#include "link/block_layer.h"

namespace {

// Plays the module: hands out the input one byte at a time, then -1 without waiting, and accepts
// and drops all writes. It does not own the bytes, which must outlive it.
class FuzzBytes final : public nerim::ByteTransport {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool write(std::span<const std::uint8_t>) override { return true; }
    int readByte(int, const nerim::Deadline&) override { return at_ < size_ ? data_[at_++] : -1; }
    // Leaves the unread bytes in place, so a purge by the receiver does not use up input.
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
    // The first byte picks the capacity: 0, 4, 150 or 3200 bytes.
    static constexpr std::size_t kCapacities[] = {0, 4, 150, 3200};
    std::vector<std::uint8_t> buffer(kCapacities[data[0] % 4]);
    nerim::LinkState state;
    state.portPresent = true;
    FuzzBytes io(data + 1, size - 1);
    const int r = nerim::xmodemReceive(io, state, buffer, nerim::Deadline::none());
    // Compared as int, because a negative result converted to an unsigned size would look larger
    // than any buffer.
    if (r > static_cast<int>(buffer.size())) {
        __builtin_trap();
    }
    return 0;
}
