/*
 * Runs the block sender and receiver against a scripted peer on a virtual clock, so waits of many
 * seconds cost no real time. Bytes pushed to the peer are what the code under test reads, and the
 * peer's output collects what it writes. Receiver and Sender play the other end: each installs a
 * write callback that answers as the bytes arrive, so no second thread is needed. The callbacks
 * keep a pointer to their script object, which must therefore live through the transfer. The last
 * tests read the same exchanges back from the process-wide link trace.
 */
#include "link/block_layer.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <numeric>
#include <sstream>

#include "common/crc16.h"
#include "link/link_trace.h"
#include "link/message_link.h"
#include "scripted_peer.h"

namespace nerim {
namespace {

using test::ScriptedPeer;

// Control bytes only count between blocks; the same values also occur as ordinary data, as in
// counting(64), which holds 0x04, 0x06, 0x15 and 0x18.
constexpr std::uint8_t kAck = 0x06, kNak = 0x15, kCan = 0x18, kEot = 0x04;

struct Block {
    std::uint8_t header;
    std::uint8_t number;
    std::vector<std::uint8_t> data;
};

// Every header other than 0x01 and 0x02 counts as a 64-byte block, so callers must sort out EOT
// and CAN before they ask.
std::size_t dataSize(std::uint8_t header) {
    return header == 0x02 ? 1024 : header == 0x01 ? 128 : 64;
}

// Splits what a sender wrote into its blocks (CRC mode), checking each frame.
std::vector<Block> blocksIn(const std::vector<std::uint8_t>& wire) {
    // Expects the wire to begin with a block header and to hold whole frames, because the indexes
    // below are not checked against its end. Reading stops at the first EOT or CAN found where a
    // header would stand.
    std::vector<Block> blocks;
    std::size_t at = 0;
    while (at < wire.size() && wire[at] != kEot && wire[at] != kCan) {
        const std::size_t size = dataSize(wire[at]);
        // A frame is header, number, complement, data and a two-byte CRC, high byte first. For a
        // 64-byte block at 0 the data is at 3 to 66, the CRC at 67 and 68, and the next frame
        // starts at 69.
        Block b{wire[at], wire[at + 1], {wire.begin() + at + 3, wire.begin() + at + 3 + size}};
        EXPECT_EQ(wire[at + 2], static_cast<std::uint8_t>(~wire[at + 1]));
        const std::uint16_t crc = crc16Xmodem(b.data);
        EXPECT_EQ(wire[at + 3 + size], crc >> 8);
        EXPECT_EQ(wire[at + 4 + size], crc & 0xFF);
        blocks.push_back(std::move(b));
        at += size + 5;
    }
    return blocks;
}

// A receiver that answers each whole block from a list of answers (then ACK) and ACKs EOT.
struct Receiver {
    // One answer is used up per whole block, resends included, so {NAK, ACK} describes a single
    // block that needs two tries.
    std::vector<std::uint8_t> answers;
    std::size_t next = 0;
    std::size_t pending = 0;  // bytes still missing from the block being written

    void attach(ScriptedPeer& peer) {
        // Queued before the sender runs: the 'C' asks it to start, with CRC frames instead of
        // checksum ones.
        peer.push('C');
        peer.onWrite = [this](ScriptedPeer& p, std::span<const std::uint8_t> bytes) {
            // The count in pending survives from one write to the next, so a frame is recognised
            // whether it comes in one write or in several.
            for (std::uint8_t b : bytes) {
                if (pending == 0) {
                    if (b == kEot) {
                        p.push(kAck);
                        continue;
                    }
                    // A cancel gets no answer. Without this check dataSize would take 0x18 for a
                    // 64-byte header and the script would wait for a block that never comes.
                    if (b == kCan) {
                        continue;
                    }
                    // For a 64-byte block 68 bytes are still to come, which makes 69 with the
                    // header just seen.
                    pending = dataSize(b) + 4;  // number, complement, data, CRC
                    continue;
                }
                if (--pending == 0) {
                    p.push(next < answers.size() ? answers[next++] : kAck);
                }
            }
        };
    }
};

class BlockLayerTest : public ::testing::Test {
protected:
    // Shared by the peer and the code under test, and declared before the peer, which is built
    // from both members. Each test gets a new fixture, so a lost link set in one test does not
    // reach the next.
    LinkState state;
    VirtualClock clock;
    ScriptedPeer peer{state, clock};

    void SetUp() override { state.portPresent = true; }
};

// The values run 1 to 255, then 0, and start over, since the element type wraps.
std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), std::uint8_t{1});
    return v;
}

// The block size follows the data length alone, then the 0x1A mark adds one byte to what must fit.
// 64 bytes keep 64-byte blocks but become 65 with the mark, so they need two; 1023 become 1024 and
// fill eight blocks of 128 exactly.
TEST_F(BlockLayerTest, ChoosesOneBlockSizeByLengthAndPadsTheEnd) {
    struct Case {
        std::size_t length;
        std::uint8_t header;
        std::size_t blocks;
    };
    for (const Case c : {Case{1, 0x19, 1}, Case{64, 0x19, 2}, Case{65, 0x01, 1}, Case{128, 0x01, 2},
                         Case{1023, 0x01, 8}, Case{1024, 0x02, 2}, Case{12300, 0x02, 13}}) {
        SCOPED_TRACE(c.length);
        // The peer is reused by all the cases, and blocksIn has to find a header at the first
        // byte. Attaching below also replaces the callback that still points to the previous
        // case's Receiver.
        peer.output.clear();
        Receiver r;
        r.attach(peer);
        const auto data = counting(c.length);
        const int sent = xmodemSend(peer, state, data, Deadline::none());
        const auto blocks = blocksIn(peer.output);
        ASSERT_EQ(blocks.size(), c.blocks);
        // The result counts the padding too: 65 bytes of data are reported as 128.
        EXPECT_EQ(sent, static_cast<int>(c.blocks * dataSize(c.header)));
        std::vector<std::uint8_t> joined;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].header, c.header);
            EXPECT_EQ(blocks[i].number, i + 1);
            joined.insert(joined.end(), blocks[i].data.begin(), blocks[i].data.end());
        }
        // The data, 0x1A right after it, zeros to the end of the last block.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), joined.begin()));
        EXPECT_EQ(joined[c.length], 0x1A);
        EXPECT_TRUE(std::all_of(joined.begin() + c.length + 1, joined.end(),
                                [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(peer.output.back(), kEot);
    }
}

TEST_F(BlockLayerTest, OneByteRequestIsOneShortBlock) {
    Receiver r;
    r.attach(peer);
    const std::uint8_t request[] = {36};
    ASSERT_EQ(xmodemSend(peer, state, request, Deadline::none()), 64);
    // 69 bytes are the whole frame: three of head, 64 of data and two of CRC.
    ASSERT_GE(peer.output.size(), 69u);
    EXPECT_EQ(peer.output[0], 0x19);
    EXPECT_EQ(peer.output[1], 1);
    EXPECT_EQ(peer.output[2], 0xFE);
    EXPECT_EQ(peer.output[3], 36);
    EXPECT_EQ(peer.output[4], 0x1A);
    // Bytes 5 to 66 are the 62 padding bytes after the request and its end mark; the CRC starts at
    // 67.
    EXPECT_TRUE(std::all_of(peer.output.begin() + 5, peer.output.begin() + 67,
                            [](std::uint8_t b) { return b == 0; }));
}

TEST_F(BlockLayerTest, ThreeNaksThenAckCompletes) {
    Receiver r{{kNak, kNak, kNak, kAck}};
    r.attach(peer);
    const std::uint8_t request[] = {1};
    EXPECT_EQ(xmodemSend(peer, state, request, Deadline::none()), 64);
    // Counting 0x19 counts the tries, because the number, its complement, the data byte, the end
    // mark and the padding have other values.
    EXPECT_EQ(std::count(peer.output.begin(), peer.output.end(), 0x19), 4);
}

// One NAK more than the test above: the fourth refusal of the same block ends the transfer, and
// the three CANs are the last bytes written.
TEST_F(BlockLayerTest, FourNaksCancelWithThreeCans) {
    Receiver r{{kNak, kNak, kNak, kNak}};
    r.attach(peer);
    const std::uint8_t request[] = {1};
    EXPECT_EQ(xmodemSend(peer, state, request, Deadline::none()), kBlockNotAccepted);
    ASSERT_GE(peer.output.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(peer.output.end() - 3, peer.output.end()),
              (std::vector<std::uint8_t>{kCan, kCan, kCan}));
}

TEST_F(BlockLayerTest, ChecksumModeWhenTheReceiverStartsWithNak) {
    peer.push(kNak);
    peer.onWrite = [](ScriptedPeer& p, std::span<const std::uint8_t> bytes) {
        // Each write longer than one byte is taken for a whole frame and gets one ACK, so this
        // script relies on a frame being sent in a single write.
        if (bytes.size() > 1 || bytes[0] == kEot) {
            p.push(kAck);
        }
    };
    const std::uint8_t request[] = {5, 6};
    ASSERT_EQ(xmodemSend(peer, state, request, Deadline::none()), 64);
    ASSERT_EQ(peer.output.size(), 3u + 64 + 1 + 1);  // one check byte, then EOT
    // The checksum is the sum of the data bytes modulo 256, end mark included and header and
    // number left out: 5 + 6 + 26 = 37.
    EXPECT_EQ(peer.output[3 + 64], static_cast<std::uint8_t>(5 + 6 + 0x1A));
}

// The steps share one peer, so each has to deal with the input, output and callbacks that the step
// before it left behind.
TEST_F(BlockLayerTest, SenderErrors) {
    const std::uint8_t request[] = {1};
    // Nobody starts the transfer: 16 waits of 401 polls.
    EXPECT_EQ(xmodemSend(peer, state, request, Deadline::none()), kBlockNoStart);
    // The waits add up to at least 6416 ms of virtual time.
    EXPECT_GE(clock.nowMs(), 16 * 401);

    // The receiver cancels.
    peer.output.clear();
    peer.push(kCan);
    peer.push(kCan);
    EXPECT_EQ(xmodemSend(peer, state, request, Deadline::none()), kBlockLinkLost);
    // The cancel is confirmed with a single ACK and no block goes out.
    EXPECT_EQ(peer.output, std::vector<std::uint8_t>{kAck});

    // A write that fails.
    peer.push('C');
    // A failed write is reported with the same code as a block refused too often.
    peer.failWrites = true;
    EXPECT_EQ(xmodemSend(peer, state, request, Deadline::none()), kBlockNotAccepted);
    peer.failWrites = false;

    // The end is never acknowledged.
    peer.input.clear();
    peer.push('C');
    // Frames are acknowledged, but the one-byte EOT is left without an answer.
    peer.onWrite = [](ScriptedPeer& p, std::span<const std::uint8_t> bytes) {
        if (bytes.size() > 1) {
            p.push(kAck);
        }
    };
    EXPECT_EQ(xmodemSend(peer, state, request, Deadline::none()), kBlockNoEndAck);

    // A lost link ends every loop at once.
    peer.push('C');
    // The flag decides although a 'C' is waiting in the input, so the transfer does not start.
    state.linkLost = true;
    EXPECT_EQ(xmodemSend(peer, state, request, Deadline::none()), kBlockLinkLost);
}

// A sender that starts on the first "C" and sends its blocks, resending on NAK.
struct Sender {
    std::vector<std::vector<std::uint8_t>> frames;  // whole frames, in order
    // Index of the frame last sent. An ACK moves it on, so a NAK without advanceOnNak sends the
    // same frame again.
    std::size_t next = 0;
    bool started = false;

    static std::vector<std::uint8_t> frame(std::uint8_t header, std::uint8_t number,
                                           std::vector<std::uint8_t> data) {
        // Short data is filled up with zeros before the CRC is taken, so the CRC covers the
        // padding. No 0x1A is added here; a test that wants one puts it into the data.
        data.resize(dataSize(header), 0);
        std::vector<std::uint8_t> f;
        f.reserve(data.size() + 5);
        f.push_back(header);
        f.push_back(number);
        f.push_back(static_cast<std::uint8_t>(~number));
        f.insert(f.end(), data.begin(), data.end());
        const std::uint16_t crc = crc16Xmodem(data);
        f.push_back(static_cast<std::uint8_t>(crc >> 8));
        f.push_back(static_cast<std::uint8_t>(crc));
        return f;
    }

    // advanceOnNak: a NAK moves on to the next frame, as the ACK does (the script holds the
    // resend itself).
    void attach(ScriptedPeer& peer, bool advanceOnNak = false) {
        peer.onWrite = [this, advanceOnNak](ScriptedPeer& p, std::span<const std::uint8_t> bytes) {
            // Only the last byte of a write is looked at, so the answers of the receiver under
            // test are understood one at a time.
            const std::uint8_t b = bytes.back();
            if (b == 'C' && !started) {
                started = true;
            } else if (b == kAck || (b == kNak && advanceOnNak)) {
                ++next;
            } else if (b != kNak) {
                // Further 'C's and cancels end here without an answer.
                return;
            }
            if (next < frames.size()) {
                p.push(frames[next]);
            } else if (next == frames.size()) {
                // The ACK of the last frame makes next equal to the number of frames and brings
                // the EOT. The ACK of the EOT moves it one past that, and the script falls silent.
                p.push(kEot);
            }
        };
    }
};

TEST_F(BlockLayerTest, ReceivesBlocksUpToTheCapacity) {
    Sender s;
    s.frames = {Sender::frame(0x02, 1, counting(1024)), Sender::frame(0x01, 2, {7, 8, 9, 0x1A})};
    s.attach(peer);
    // The 0xEE filling shows whether anything is written behind the 1152 bytes received.
    std::vector<std::uint8_t> buffer(2000, 0xEE);
    EXPECT_EQ(xmodemReceive(peer, state, buffer, Deadline::none()), 1024 + 128);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 1024, counting(1024).begin()));
    EXPECT_EQ(buffer[1024], 7);
    // The receiver hands over whole blocks: the end mark and padding stay in the buffer, and the
    // caller has to find the end of the data.
    EXPECT_EQ(buffer[1027], 0x1A);
    EXPECT_EQ(buffer[1152], 0xEE);
    // Progress is the share of the buffer filled, in percent and cut to a whole number: 1152 *
    // 0.05 = 57.6 gives 57.
    EXPECT_EQ(state.connectProgress, static_cast<int>(1152 * (100.0 / 2000)));
}

TEST_F(BlockLayerTest, FourByteBufferFromA64ByteBlock) {
    Sender s;
    s.frames = {Sender::frame(0x19, 1, {1, 0, 0, 0, 0x1A})};
    s.attach(peer);
    std::array<std::uint8_t, 4> word{};
    // Only the bytes that fit are stored and counted, not the 64 of the block.
    EXPECT_EQ(xmodemReceive(peer, state, word, Deadline::none()), 4);
    EXPECT_EQ(word, (std::array<std::uint8_t, 4>{1, 0, 0, 0}));
}

// A sender that missed an ACK sends the same number again. The receiver must acknowledge it, or
// the sender would not move on, but must not store it: block 2 still lands at offset 64.
TEST_F(BlockLayerTest, RepeatedBlockIsStoredOnceAndAcknowledgedTwice) {
    Sender s;
    const auto first = Sender::frame(0x19, 1, {1, 2, 3});
    s.frames = {first, first, Sender::frame(0x19, 2, {4, 5, 6})};
    s.attach(peer);
    std::vector<std::uint8_t> buffer(256);
    EXPECT_EQ(xmodemReceive(peer, state, buffer, Deadline::none()), 128);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[64], 4);
    EXPECT_EQ(std::count(peer.output.begin(), peer.output.end(), kAck), 4);  // 3 blocks + EOT
}

TEST_F(BlockLayerTest, BadCrcIsRefusedAndTheResendTaken) {
    Sender s;
    auto bad = Sender::frame(0x19, 1, {9});
    // Spoils only the low CRC byte; the data itself arrives intact.
    bad.back() ^= 0x55;
    s.frames = {bad, Sender::frame(0x19, 1, {9})};
    // The NAK for the bad frame makes the script send the next (good) frame.
    s.attach(peer, true);
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(xmodemReceive(peer, state, buffer, Deadline::none()), 64);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(std::count(peer.output.begin(), peer.output.end(), kNak), 1);
}

TEST_F(BlockLayerTest, FourRepeatsInARowCancel) {
    Sender s;
    const auto first = Sender::frame(0x19, 1, {1});
    // The first frame is accepted and the other four are repeats of it.
    s.frames = {first, first, first, first, first};
    s.attach(peer);
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(xmodemReceive(peer, state, buffer, Deadline::none()), kBlockRepeats);
}

TEST_F(BlockLayerTest, SilentSenderGivesNoStartAfterSixteenRequests) {
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(xmodemReceive(peer, state, buffer, Deadline::none()), kBlockNoStart);
    EXPECT_EQ(std::count(peer.output.begin(), peer.output.end(), 'C'), 16);
    // Each of the 16 requests is followed by its own wait, 6416 ms at least in all.
    EXPECT_GE(clock.nowMs(), 16 * 401);
}

TEST_F(BlockLayerTest, WaitResultTimesOutOnASilentModule) {
    BlockMessageLink link(peer, state, clock);
    EXPECT_EQ(waitResult(link, 3), -1);
    // The argument is in seconds, and silence is reported as -1 rather than as a block error code.
    EXPECT_GE(clock.nowMs(), 3000);
    // The last attempt may overrun by one whole receive attempt, no more.
    EXPECT_LE(clock.nowMs(), 3000 + 2 * 16 * 401);
}

TEST_F(BlockLayerTest, WaitResultReturnsTheWord) {
    Sender s;
    s.frames = {Sender::frame(0x19, 1, {2, 0, 0, 0})};
    s.attach(peer);
    BlockMessageLink link(peer, state, clock);
    // The four reply bytes form a number with the low byte first, so {2, 0, 0, 0} reads as 2.
    EXPECT_EQ(waitResult(link, 10), 2);
}

// A module that never ends its reply: each block costs a second, and an ACK or NAK brings
// the next one. The receiver must give up on its own, tell the module, and return: after
// the blocks the reply can hold, after ten refused in a row (well before the deadline), or
// at a stop.
TEST_F(BlockLayerTest, AReplyThatNeverEndsIsCutOff) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool corrupt;         // every block fails its CRC
        bool stopAfterFirst;  // the task's stop comes with the first ACK
        int result;
        long acks;
    };
    const Case cases[] = {
        {"good blocks far past a 20-byte reply", false, false, kBlockTooLong, 1},
        {"bad blocks, ten refused in a row", true, false, kBlockNotAccepted, 0},
        {"a stop after the first block", false, true, kBlockOverdue, 1},
    };
    const LinkTimeouts timeouts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own clock and module, so its times count from its own start; only the
        // link state is shared with the fixture.
        VirtualClock time;
        ScriptedPeer module(state, time);
        std::stop_source stop;
        std::uint8_t number = 1;
        module.onWrite = [&](ScriptedPeer& p, std::span<const std::uint8_t> bytes) {
            const std::uint8_t b = bytes.back();
            // The stop is requested, and then the next block is still sent, so the receiver has to
            // notice the stop although data is waiting.
            if (b == kAck && c.stopAfterFirst) {
                stop.request_stop();
            }
            if (b == 'C' || b == kAck || b == kNak) {
                auto block = Sender::frame(0x19, number, counting(64));
                // A spoiled block keeps its number, as a true resend would. Good blocks count up,
                // so they are not taken for repeats and reach the limit on the reply's length.
                if (c.corrupt) {
                    block.back() ^= 0x55;
                } else {
                    ++number;
                }
                time.advance(1s);
                p.push(block);
            }
        };
        // Twenty bytes fit into the first 64-byte block, so the second block is already more than
        // the reply can hold, hence a single ACK.
        std::array<std::uint8_t, 20> reply{};
        const Deadline deadline(time, timeouts.message(reply.size()), stop.get_token());
        EXPECT_EQ(xmodemReceive(module, state, reply, deadline), c.result);
        EXPECT_EQ(std::count(module.output.begin(), module.output.end(), kAck), c.acks);
        EXPECT_EQ(std::count(module.output.begin(), module.output.end(), kCan), 3);
        EXPECT_LE(time.now(), timeouts.message(reply.size()) + 2s);
        if (c.corrupt) {
            // The first nine bad blocks get a NAK each; the tenth gets the three CANs instead.
            EXPECT_EQ(std::count(module.output.begin(), module.output.end(), kNak), 9);
            // Ten blocks of a second each stay well within the time allowed, so it is the count of
            // refusals that ends this transfer and not the deadline.
            EXPECT_LT(time.now(), timeouts.message(reply.size()) / 2);
        }
    }
}

// Captures the process's link trace while it lives.
class TraceCapture {
public:
    // The trace belongs to the whole process, so the sink must be taken out again before the
    // stream it writes to goes away.
    TraceCapture() { linkTrace().addSink(sink_); }
    ~TraceCapture() { linkTrace().removeSink(sink_); }
    // The positions of the lines, in order, or a failure naming the first line missing.
    ::testing::AssertionResult inOrder(const std::vector<std::string>& lines) const {
        const std::string all = out_.str();
        std::size_t at = 0;
        for (const auto& line : lines) {
            // The search goes on behind the last match, so a text listed twice must occur twice,
            // while other lines may stand in between.
            at = all.find(line, at);
            if (at == std::string::npos) {
                return ::testing::AssertionFailure() << "missing in order: " << line << "\n" << all;
            }
            at += line.size();
        }
        return ::testing::AssertionSuccess();
    }

private:
    // Declared before the sink, which keeps a reference to it: it is built first and destroyed
    // last.
    std::ostringstream out_;
    spdlog::sink_ptr sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
};

TEST_F(BlockLayerTest, TraceShowsEachSentBlockItsTriesAndTheAnswers) {
    // Must exist before the transfer starts, since it sees only what is traced while it lives.
    TraceCapture trace;
    Receiver r{{kNak, kAck}};
    r.attach(peer);
    // The trace names a message by its first byte, here 36, which shows up again as 24 in the hex
    // dump. "<" marks what came from the peer and ">" what was sent to it.
    const std::uint8_t request[] = {36};
    ASSERT_EQ(xmodemSend(peer, state, request, Deadline::none()), 64);
    EXPECT_TRUE(
        trace.inOrder({"< C\n", "> cmd 36 block 1 len 64 try 1: 19 01 FE 24 1A 00", "< NAK\n",
                       "> cmd 36 block 1 len 64 try 2: 19 01 FE 24 1A 00", "< ACK\n", "> EOT\n",
                       "< ACK\n", "> cmd 36 message of 64 bytes sent"}));
}

TEST_F(BlockLayerTest, TraceShowsReceivedBlocksWithTheirCrcVerdictRepeatsAndNaks) {
    TraceCapture trace;
    Sender s;
    auto bad = Sender::frame(0x19, 1, {9});
    bad.back() ^= 0x55;
    const auto first = Sender::frame(0x19, 1, {9});
    // Every answer moves the script on: the NAK brings the good block 1, its ACK the repeat, the
    // next ACK block 2. Only two blocks are stored, which gives the 128 bytes.
    s.frames = {bad, first, first, Sender::frame(0x19, 2, {8})};
    s.attach(peer, true);
    std::vector<std::uint8_t> buffer(128);
    ASSERT_EQ(xmodemReceive(peer, state, buffer, Deadline::none()), 128);
    EXPECT_TRUE(trace.inOrder({"> C\n", "block 1 len 64 crc bad: 19 01 FE 09 00", "> NAK\n",
                               "block 1 len 64 crc ok: 19 01 FE 09 00", "> ACK\n",
                               "block 1 len 64 crc ok, repeat: 19 01 FE 09", "> ACK\n",
                               "block 2 len 64 crc ok: 19 02 FD 08 00", "> ACK\n", "< EOT\n",
                               "> ACK\n", "message of 128 bytes received"}));
}

TEST_F(BlockLayerTest, TraceNamesTheErrorThatEndsATransfer) {
    TraceCapture trace;
    Receiver r{{kNak, kNak, kNak, kNak}};
    r.attach(peer);
    const std::uint8_t request[] = {1};
    ASSERT_EQ(xmodemSend(peer, state, request, Deadline::none()), kBlockNotAccepted);
    EXPECT_TRUE(trace.inOrder(
        {"try 4:", "< NAK\n", "> CAN CAN CAN\n", "error: cmd 1 send: block not accepted (-4)"}));
}

}  // namespace
}  // namespace nerim
