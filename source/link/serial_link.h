// The serial port as the module link's byte transport: purge, read with a poll count and
// write, tied to the link-lost and port-present flags.
#pragma once

#include <memory>
#include <vector>

#include "byte_transport.h"
#include "comm.h"
#include "common/clock.h"
#include "link_state.h"

namespace nerim {

class SerialLink final : public ByteTransport {
public:
    SerialLink(LinkState& state, Clock& clock) : state_(state), clock_(clock) {}
    ~SerialLink() override { release(); }
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Takes an open port (or none); the previous one is closed.
    void attach(std::unique_ptr<Comm> comm);
    void release();
    Comm* comm() { return comm_.get(); }
    // Creates, names, sets 115200 and opens a port; raises CommError.
    static std::unique_ptr<Comm> openPort(const std::string& name);

    bool write(std::span<const std::uint8_t> bytes) override;
    int readByte(int polls, const Deadline& deadline) override;
    void purgeInput() override;  // purgeIfLinked
    void flushOutput() override {}

    // flush, then discard what is waiting; raises CommError.
    void purgeInputNow();

private:
    LinkState& state_;
    Clock& clock_;
    std::unique_ptr<Comm> comm_;
    // Bytes already taken from the driver in one read and not yet handed out.
    std::vector<std::uint8_t> pending_;
    std::size_t pendingAt_ = 0;
};

}  // namespace nerim
