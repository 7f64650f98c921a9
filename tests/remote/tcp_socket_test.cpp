// Reads of a TCP connection bounded by the exchange they belong to.
#include <gtest/gtest.h>

#include "remote/tcp_socket.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;

// A read that brings nothing has waited until the exchange's deadline, to its last fraction
// of a millisecond: one that gave up before would let a caller's retries run out at once,
// and a peer still sending within the bound would look silent.
TEST(TcpSocket, AReadOfASilentPeerEndsOnlyOnceTheExchangeIsOver) {
    TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    TcpSocket socket;
    ASSERT_EQ(socket.connect("127.0.0.1", listener.port(), 1000), NetError::None);
    TcpSocket peer(listener.accept(1000));
    for (int exchange = 0; exchange < 20; ++exchange) {
        const Deadline deadline(steadyClock(), 3ms);
        while (!deadline.expired()) {
            EXPECT_EQ(socket.readByte(1000, deadline), -1);
            EXPECT_TRUE(deadline.expired()) << "exchange " << exchange;
        }
    }
    // What the peer sends within the bound is read.
    ASSERT_TRUE(peer.write(std::string_view("x")));
    EXPECT_EQ(socket.readByte(1000, Deadline(steadyClock(), 1s)), 'x');
}

}  // namespace
}  // namespace nerim
