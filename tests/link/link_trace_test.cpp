/*
 * Checks what a LinkTrace writes about traffic with a module, above all which bytes it shows as
 * hex and which it replaces by "**". The fixture traces into a string, pushes messages through
 * sent() and received(), then splits the last line into cells and compares the masked positions
 * with an expected index set. A trace carries state from call to call: the request sent before a
 * payload or reply decides how that one is masked, so the order of calls within a test matters.
 * The last test works without a sink, on the lines the trace keeps in memory.
 */
#include "link/link_trace.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <set>
#include <sstream>

#include "common/bytes.h"
#include "configuration/settings_image.h"
#include "link/commands.h"
#include "settings/communication.h"

namespace nerim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the standard directory puts a section in the image.
std::size_t sectionStart(const SettingsImage& image, std::string_view name) {
    // Directory offsets count from the start of the section area, so the area's own offset is
    // added to give an index into the whole image.
    for (std::size_t i = 0; i < kDirectoryEntries; ++i) {
        if (image.directoryEntry(i).name == name) {
            return kSectionAreaOffset + image.directoryEntry(i).offset;
        }
    }
    // ADD_FAILURE marks the test failed but lets it run on, so the helper still has to return an
    // index.
    ADD_FAILURE() << "no section " << name;
    return 0;
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// An image with distinctive secrets and one distinctive plain byte (the first user's phone).
struct SecretImage {
    SettingsImage image;
    std::size_t password = 0, key = 0, phone = 0;

    SecretImage() {
        password = sectionStart(image, "COMM") + comm::kCommPassword;
        key = sectionStart(image, "COMM") + comm::kTransmissionKey;
        phone = sectionStart(image, "USERS") + 21;
        auto& b = image.bytes();
        // Six characters without a terminator, the same text the tests pass to textRequest().
        std::copy_n("Q7x!k2", 6, b.begin() + static_cast<std::ptrdiff_t>(password));
        std::copy_n("K3yZ9wQpL2mN8vRt", 16, b.begin() + static_cast<std::ptrdiff_t>(key));
        // The character '5' is 0x35, so an unmasked phone byte appears in the trace as "35".
        b[phone] = '5';
    }
    Bytes bytes() const { return Bytes(image.bytes().begin(), image.bytes().end()); }
};

class LinkTraceTest : public ::testing::Test {
protected:
    LinkTrace trace;
    std::ostringstream out;

    // The stream gathers the output of the whole test, which is why lastHex() has to pick out the
    // final line.
    void SetUp() override { trace.addSink(std::make_shared<spdlog::sinks::ostream_sink_mt>(out)); }

    // The hex of the last line written.
    std::string lastHex() {
        std::istringstream lines(out.str());
        std::string line, last;
        while (std::getline(lines, line)) {
            last = line;
        }
        // Hex cells hold no colon, so the last ": " is the one before the bytes. A line ending in
        // ": 01 00 00 00" gives "01 00 00 00".
        return last.substr(last.rfind(": ") + 2);
    }
    // Each byte of the last traced message as shown: two hex digits, or "**" when masked.
    std::vector<std::string> shown() {
        // Splitting at blanks makes cell i stand for byte i of the message. Tests compare the
        // count with the message size before they rely on that.
        std::vector<std::string> cells;
        std::istringstream in(lastHex());
        for (std::string cell; in >> cell;) {
            cells.push_back(cell);
        }
        return cells;
    }
    void sent(const Bytes& message) {
        // The trace sees the message before its frame is written, so it can choose the mask for
        // this frame and remember the request for the next one.
        trace.beginSend(message);
        trace.frame(TraceDir::Out, message, "sent");
    }
    void received(const Bytes& message) {
        // No message is passed here: what gets masked in a reply has to follow from the request
        // sent before it.
        trace.beginReceive();
        trace.frame(TraceDir::In, message, "crc ok");
    }
};

std::set<std::size_t> maskedIn(const std::vector<std::string>& cells) {
    std::set<std::size_t> at;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == "**") {
            at.insert(i);
        }
    }
    return at;
}

// Covers from up to but not including from + count: span(1, 6) is 1, 2, 3, 4, 5, 6.
std::set<std::size_t> span(std::size_t from, std::size_t count) {
    std::set<std::size_t> s;
    for (std::size_t i = 0; i < count; ++i) {
        s.insert(from + i);
    }
    return s;
}

// The cases share one trace, so a request from an earlier case is still its latest one when the
// next begins. Cases whose payload depends on a request therefore send that request first, through
// before.
TEST_F(LinkTraceTest, RequestsAndPayloadsMaskExactlyTheirSecrets) {
    struct Case {
        const char* name;
        std::vector<Bytes> before;  // sent first, in order
        Bytes message;
        std::set<std::size_t> masked;
    };
    const auto readSettings = textRequest(Command::ReadSettings, "Q7x!k2", kPasswordField);
    const auto changesRequest = writeChangesRequest(6, 0);
    const std::size_t passwordIndex =
        SecretImage().password - kSectionAreaOffset;  // within the section area
    // Two triples of index low byte, index high byte and value. The first puts 'Q' on a password
    // byte, so its value at position 2 is masked; the second writes 0x55 to index 0 and stays
    // readable.
    const Bytes changes = {static_cast<std::uint8_t>(passwordIndex),
                           static_cast<std::uint8_t>(passwordIndex >> 8),
                           'Q',
                           0,
                           0,
                           0x55};
    const Case cases[] = {
        {"identify", {}, plainRequest(Command::Identify), {}},
        {"read settings carries the password", {}, readSettings, span(1, 6)},
        {"a status request after it is plain",
         {readSettings},
         plainRequest(Command::GetStatus),
         {}},
        // Voice data that happens to start with the ReadSettings code is not a request.
        {"voice data", {voiceRequest(7, "A")}, text("\x03secret"), {}},
        {"change list: the value of a secret byte", {changesRequest}, changes, {2}},
        {"a torn change list is masked from its torn triple",
         {changesRequest},
         {0, 0, 1, 9},
         {3, 4, 5}},
        {"number list text", {numberListRequest(1, text("112"))}, text("1,A,\x03\x01,a\n"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Bytes& m : c.before) {
            sent(m);
        }
        sent(c.message);
        const auto cells = shown();
        ASSERT_EQ(cells.size(), c.message.size());
        std::set<std::size_t> expected;
        // The torn case lists the full triple 3, 4, 5, but its message has four bytes, so the
        // expectation shrinks to 3.
        for (std::size_t i : c.masked) {
            if (i < c.message.size()) {
                expected.insert(i);
            }
        }
        EXPECT_EQ(maskedIn(cells), expected);
    }
}

TEST_F(LinkTraceTest, SettingsImagesHideEverySecretFieldInBothDirections) {
    const SecretImage s;
    std::set<std::size_t> secret = span(s.password, comm::kCommPasswordWidth);
    const auto key = span(s.key, comm::kKeyWidth);
    secret.insert(key.begin(), key.end());

    sent(writeSettingsRequest(0));
    sent(s.bytes());
    auto cells = shown();
    ASSERT_EQ(cells.size(), kImageSize);
    const auto writeMasked = maskedIn(cells);
    // Asks that the known secrets are among the masked bytes, not that they are the whole set. The
    // phone and header checks below catch a mask that covers too much.
    for (std::size_t i : secret) {
        EXPECT_TRUE(writeMasked.contains(i)) << i;
    }
    EXPECT_EQ(cells[s.phone], "35");
    EXPECT_EQ(cells[0], "0C");  // the header stays readable

    sent(textRequest(Command::ReadSettings, "Q7x!k2", kPasswordField));
    // The four bytes that come ahead of the image are shown in full, and tracing them must not use
    // up the masking due to the image that follows.
    received({1, 0, 0, 0});
    EXPECT_EQ(lastHex(), "01 00 00 00");
    received(s.bytes());
    EXPECT_EQ(maskedIn(shown()), writeMasked);
}

TEST_F(LinkTraceTest, AnImageIsMaskedWhereItsOwnDirectoryPutsTheSecrets) {
    SecretImage s;
    // The module's directory places COMM 100 bytes later than ours does.
    auto& b = s.image.bytes();
    for (std::size_t i = 0; i < kDirectoryEntries; ++i) {
        const std::size_t at = kDirectoryOffset + i * kDirectoryEntrySize;
        if (s.image.directoryEntry(i).name == "COMM") {
            // The entry's offset is a little-endian 16-bit value 8 bytes into it. s.key was worked
            // out before this change, so it still names the standard place and s.key + 100 the
            // moved one.
            writeLe16(b, at + 8, static_cast<std::uint16_t>(readLe16(b, at + 8) + 100));
        }
    }
    sent(textRequest(Command::ReadSettings, "Q7x!k2", kPasswordField));
    received(s.bytes());
    const auto masked = maskedIn(shown());
    for (std::size_t i : span(s.key + 100, comm::kKeyWidth)) {
        EXPECT_TRUE(masked.contains(i)) << i;
    }
    // Where ours put them is masked too: a directory is outside input.
    for (std::size_t i : span(s.key, comm::kKeyWidth)) {
        EXPECT_TRUE(masked.contains(i)) << i;
    }
}

TEST_F(LinkTraceTest, BlocksHideTheCheckOfMaskedDataAndAllDataWhenTheirPlaceIsUnknown) {
    const auto request = textRequest(Command::ReadSettings, "Q7x!k2", kPasswordField);
    trace.beginSend(request);
    Bytes wire = {0x19, 1, 0xFE};
    wire.insert(wire.end(), request.begin(), request.end());
    wire.push_back(0x1A);
    // Three header bytes and 64 data bytes, padded with zeros; the two check bytes then land at 67
    // and 68.
    wire.resize(3 + 64, 0);
    wire.insert(wire.end(), {0xAB, 0xCD});
    trace.block(TraceDir::Out, wire, 3, 64, std::size_t{0}, "try 1");
    auto cells = shown();
    ASSERT_EQ(cells.size(), wire.size());
    EXPECT_EQ(cells[0], "19");
    EXPECT_EQ(cells[3], "03");
    // The password is at 1 to 6 of the request and the data starts at 3, which gives 4 to 9. The
    // check is hidden as well, because it would tell something about the masked bytes.
    EXPECT_EQ(maskedIn(cells), (std::set<std::size_t>{4, 5, 6, 7, 8, 9, 67, 68}));

    // A plain request keeps its check.
    trace.beginSend(plainRequest(Command::Identify));
    // The password characters are still in wire at 4 to 9. Nothing is masked even so, since the
    // mask follows the message given to beginSend() and not what the bytes look like.
    wire[3] = 1;
    trace.block(TraceDir::Out, wire, 3, 64, std::size_t{0}, "try 1");
    EXPECT_TRUE(maskedIn(shown()).empty());

    // A block out of order in a settings reply: every data byte and the check.
    trace.beginSend(request);
    trace.beginReceive();
    // With nullopt the trace cannot tell which part of the reply these bytes are, so 64 data bytes
    // and 2 check bytes are masked, positions 3 to 68.
    trace.block(TraceDir::In, wire, 3, 64, std::nullopt, "number out of order");
    cells = shown();
    EXPECT_EQ(maskedIn(cells), span(3, 66));
}

TEST_F(LinkTraceTest, HandshakeProofIsMaskedAndEventsAreKeptInOrder) {
    const Bytes challenge = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes proof(16, 0x5A);
    trace.event("relay 127.0.0.1:1: connecting");
    trace.handshake(TraceDir::In, "challenge", challenge, false);
    trace.handshake(TraceDir::Out, "proof", proof, true);
    trace.error("relay 127.0.0.1:1: CONNECTION_REFUSE");
    const std::string all = out.str();
    const auto connecting = all.find("connecting");
    const auto ch = all.find("< handshake challenge (8 bytes): 01 02 03 04 05 06 07 08");
    const auto pr = all.find(
        "> handshake proof (16 bytes): ** ** ** ** ** ** ** ** ** ** ** ** ** "
        "** ** **");
    const auto err = all.find("error: relay 127.0.0.1:1: CONNECTION_REFUSE");
    // These must be fatal: npos is the largest size_t, so a missing last line would otherwise pass
    // the order checks below.
    ASSERT_NE(connecting, std::string::npos) << all;
    ASSERT_NE(ch, std::string::npos) << all;
    ASSERT_NE(pr, std::string::npos) << all;
    ASSERT_NE(err, std::string::npos) << all;
    EXPECT_LT(connecting, ch);
    EXPECT_LT(ch, pr);
    EXPECT_LT(pr, err);
    EXPECT_EQ(all.find("5A"), std::string::npos);
}

TEST(LinkTraceMemory, KeepsTheLastLinesOnly) {
    LinkTrace trace;
    EXPECT_FALSE(trace.enabled());
    trace.keepRecent(3);
    EXPECT_TRUE(trace.enabled());
    for (int i = 1; i <= 5; ++i) {
        trace.event("line " + std::to_string(i));
    }
    const auto lines = trace.recentLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with(" line 3")) << lines[0];
    EXPECT_TRUE(lines[2].ends_with(" line 5")) << lines[2];
}

}  // namespace
}  // namespace nerim
