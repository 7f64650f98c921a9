// Uploading voice files: the slot button's checks, the split into 1024-byte messages, and
// whole uploads received byte for byte by nerim-emu module in the right slot.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>

#include "../logs/emulated_module.h"
#include "link/commands.h"
#include "link/module_operations.h"
#include "voice/voice_upload.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;

// Records the length of every message sent; the n-th send (1-based) can fail.
class RecordingLink final : public MessageLink {
public:
    // The data is recorded before the result is chosen, so a failed send shows up in sizes too.
    // With failAt at 0 no send fails, because the count is already 1 at the first comparison.
    int sendMessage(std::span<const std::uint8_t> data) override {
        sizes.push_back(data.size());
        sent.insert(sent.end(), data.begin(), data.end());
        return static_cast<int>(sizes.size()) == failAt ? -4 : static_cast<int>(data.size());
    }
    // There is never an answer to read, so a test that succeeds with this link shows that sending
    // the parts does not depend on one.
    int receiveMessage(std::span<std::uint8_t>) override { return -2; }
    void purgeInput() override {}
    void cancelTransfer() override {}
    bool remote() const override { return false; }
    LinkState& state() override { return state_; }
    Clock& clock() override { return clock_; }

    std::vector<std::size_t> sizes;
    std::vector<std::uint8_t> sent;
    int failAt = 0;
    // Public so that a test can read how much virtual time the sender's pauses took.
    VirtualClock clock_;

private:
    LinkState state_;
};

// A status whose modem takes files.
ModuleStatus modemUp() {
    ModuleStatus status;
    // This one flag is enough for uploadVoiceSlot to go on to the file; a default LinkData, which
    // lacks it, is turned away with IDS_305.
    status.raw[48] = 0x01;
    return status;
}

// Counting bytes make a lost or shifted byte visible in a comparison. The magic then replaces the
// first six, so the size must be at least 6 and byte 6 holds 13.
std::vector<std::uint8_t> amrBytes(std::size_t size) {
    std::vector<std::uint8_t> b(size);
    std::iota(b.begin(), b.end(), std::uint8_t{7});
    const char magic[] = "#!AMR\n";
    // Six, not the array's size, which is 7 with the closing zero.
    std::copy(magic, magic + 6, b.begin());
    return b;
}

TEST(VoiceParts, SplitIntoWholeKilobytesAndTheRest) {
    // Exact multiples are included to show that no empty message follows them. The pause counts
    // whole parts only, even a last one: 2048 bytes take 200 ms, 1500 take 100 ms and 500 take
    // none.
    const struct {
        std::size_t length;
        std::vector<std::size_t> messages;
    } cases[] = {{2048, {1024, 1024}}, {1500, {1024, 476}}, {500, {500}}, {1024, {1024}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        RecordingLink link;
        const auto file = amrBytes(c.length);
        ASSERT_TRUE(sendVoiceParts(link, file));
        EXPECT_EQ(link.sizes, c.messages);
        EXPECT_EQ(link.sent, file);
        // 100 ms after each whole part.
        EXPECT_EQ(link.clock_.nowMs(), 100 * static_cast<std::int64_t>(c.length / 1024));
    }
}

TEST(VoiceParts, AFailedFirstPartSendsNothingFurther) {
    RecordingLink link;
    link.failAt = 1;
    // Left alone, 2500 bytes would go out as 1024, 1024 and 452. The single recorded size proves
    // that sending stopped at the failure and that the part was not tried again.
    EXPECT_FALSE(sendVoiceParts(link, amrBytes(2500)));
    EXPECT_EQ(link.sizes, (std::vector<std::size_t>{1024}));
}

TEST(VoiceSlotButton, ModemNotReadyQueuesNothing) {
    LinkData data;  // modem flags 0
    CommandQueue queue;
    // The file does not exist, yet the answer is about the modem: its state is checked before the
    // file is touched.
    const auto start = uploadVoiceSlot(1, "/nonexistent.amr", data, queue, Converter{});
    EXPECT_FALSE(start.queued);
    EXPECT_EQ(start.messageKey, "IDS_305");
    EXPECT_EQ(queue.count(), 0u);
}

TEST(VoiceSlotButton, QueuesBehindWaitingOperations) {
    const auto dir = fs::path(::testing::TempDir()) / "voice_queue";
    fs::create_directories(dir);
    const auto file = amrBytes(700);
    std::ofstream(dir / "m.amr", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), 700);
    LinkData data;
    data.status.set(modemUp());
    CommandQueue queue;
    // Something already waiting makes the order visible: the upload must come out second.
    queue.enqueue(code(Command::ReadEvents), 1);
    // An empty Converter is enough here, because an .amr source needs no conversion.
    const auto start = uploadVoiceSlot(6, dir / "m.amr", data, queue, Converter{});
    ASSERT_TRUE(start.queued) << start.messageKey << " " << start.detail;
    EXPECT_EQ(start.messageKey, "IDS_304");
    EXPECT_EQ(queue.dequeue().code, code(Command::ReadEvents));
    const auto upload = queue.dequeue();
    EXPECT_EQ(upload.code, code(Command::WriteVoiceFile));
    // The queue entry carries only the slot number. The bytes travel separately in
    // data.voiceUploads, filed under that number.
    EXPECT_EQ(upload.parameter, 6);
    const auto waiting = data.voiceUploads.take(6);
    ASSERT_TRUE(waiting);
    // The name sent comes from the slot, not from the chosen file m.amr.
    EXPECT_EQ(waiting->fileName, "6.amr");
    EXPECT_EQ(waiting->bytes, file);
}

TEST(VoiceSlotButton, EachSlotKeepsItsOwnFileUntilItsUploadTakesIt) {
    const auto dir = fs::path(::testing::TempDir()) / "voice_slots";
    fs::create_directories(dir);
    const std::vector<std::vector<std::uint8_t>> files = {amrBytes(700), amrBytes(900),
                                                          amrBytes(1100)};
    // The sources are named by index and not by slot, so 1.amr goes to slot 2 and a name taken
    // from the source would be noticed.
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::ofstream(dir / (std::to_string(i) + ".amr"), std::ios::binary)
            .write(reinterpret_cast<const char*>(files[i].data()),
                   static_cast<std::streamsize>(files[i].size()));
    }
    LinkData data;
    data.status.set(modemUp());
    CommandQueue queue;
    // Slot 1, then slot 2, then slot 1 again, all before the task runs any of them.
    for (const auto& [slot, file] : {std::pair{1, "0.amr"}, {2, "1.amr"}, {1, "2.amr"}}) {
        ASSERT_TRUE(uploadVoiceSlot(slot, dir / file, data, queue, Converter{}).queued);
    }
    // Slot 2 is taken first, although it was filled between the two choices for slot 1, to show
    // that the slots do not depend on each other's order.
    const auto second = data.voiceUploads.take(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fileName, "2.amr");
    EXPECT_EQ(second->bytes, files[1]);
    const auto first = data.voiceUploads.take(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fileName, "1.amr");
    EXPECT_EQ(first->bytes, files[2]);        // the later choice
    EXPECT_FALSE(data.voiceUploads.take(1));  // the second upload of slot 1 finds it sent
    // Choosing a new file for slot 1 replaced its bytes but not its queue entry. Two entries for
    // slot 1 therefore remain, and whoever runs the second must cope with take returning nothing.
    EXPECT_EQ(queue.count(), 3u);

    // A full queue keeps nothing of a slot that had nothing waiting.
    CommandQueue full;
    // Fills the queue without knowing its capacity, by adding entries until enqueue refuses one.
    while (full.enqueue(code(Command::GetStatus))) {
    }
    EXPECT_EQ(uploadVoiceSlot(3, dir / "0.amr", data, full, Converter{}).messageKey, "IDS_148");
    // Bytes left behind here would have no queue entry to send them, and a later upload of slot 3
    // could pick them up.
    EXPECT_FALSE(data.voiceUploads.take(3));
}

TEST(VoiceSlotButton, AnAmrFileWithoutSoundIsRefusedBeforeAnythingIsQueued) {
    const auto dir = fs::path(::testing::TempDir()) / "voice_frameless";
    fs::create_directories(dir);
    // What a converter makes of input too short for one frame: the header alone.
    std::ofstream(dir / "empty.amr", std::ios::binary) << "#!AMR\n";
    LinkData data;
    data.status.set(modemUp());
    CommandQueue queue;
    // The modem is up, so the refusal can come only from the file's content.
    const auto start = uploadVoiceSlot(4, dir / "empty.amr", data, queue, Converter{});
    EXPECT_FALSE(start.queued);
    EXPECT_EQ(start.messageKey, "IDS_141");
    EXPECT_NE(start.detail.find((dir / "empty.amr").string() + ": holds no sound"),
              std::string::npos)
        << start.detail;
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_FALSE(data.voiceUploads.take(4));
}

// A missing file reads as empty, so a dump that was never written fails the comparison instead of
// stopping the test.
std::vector<std::uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes the lowest `bytes` bytes of v, low byte first, so it serves 4-byte fields too: 16000 in 4
// bytes becomes 80 3E 00 00.
void put16(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// A mono 16-bit WAV of a 1 s tone at 16 kHz.
std::string toneWav() {
    // As many frames as the rate, which makes exactly one second.
    const std::uint32_t rate = 16000, frames = rate;
    std::string w = "RIFF";
    put16(w, 36 + frames * 2, 4);
    w += "WAVEfmt ";
    put16(w, 16, 4);
    put16(w, 1, 2);
    put16(w, 1, 2);
    put16(w, rate, 4);
    put16(w, rate * 2, 4);
    put16(w, 2, 2);
    put16(w, 16, 2);
    w += "data";
    put16(w, frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The cast through int16_t and uint16_t keeps a negative sample's two's complement in the
        // low 16 bits, so -1 is written as FF FF.
        put16(w,
              static_cast<std::uint16_t>(static_cast<std::int16_t>(
                  std::lround(12000 * std::sin(2 * M_PI * 600 * i / rate)))),
              2);
    }
    return w;
}

TEST(ModuleVoice, UploadsReachTheirSlotsByteForByte) {
    test::EmulatedModule s({});
    ASSERT_TRUE(s.connect());
    // Kept in a folder of its own, apart from the voice-N.amr files that the emulator puts in the
    // dump folder.
    const fs::path work = s.dumpDir() / "work";
    fs::create_directories(work);
    std::ofstream(work / "tone.wav", std::ios::binary) << toneWav();
    const Converter converter{"nerim-amrconv", fs::path(NERIM_BIN_DIR) / "nerim-amrconv", "test"};

    struct Upload {
        int slot;
        fs::path file;
    };
    std::vector<Upload> uploads = {{3, work / "tone.wav"}};
    // These sizes cover the ways a file can split: two whole parts, a whole part with a rest of
    // 476, and a single short part.
    for (const auto& [slot, size] : {std::pair{1, 2048}, {2, 1500}, {8, 500}}) {
        const auto bytes = amrBytes(static_cast<std::size_t>(size));
        const auto path = work / ("f" + std::to_string(size) + ".amr");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), size);
        uploads.push_back({slot, path});
    }
    for (const auto& u : uploads) {
        SCOPED_TRACE(u.slot);
        // Taken before the click, so that the wait below cannot be satisfied by the IDS_190 of the
        // previous upload.
        const std::size_t mark = s.ui.messageCount();
        const auto start = uploadVoiceSlot(u.slot, u.file, s.data, s.queue, converter, work);
        ASSERT_TRUE(start.queued) << start.messageKey << " " << start.detail;
        ASSERT_TRUE(s.ui.waitForMessage("IDS_190", test::kModuleWait, mark));
        // The dump is read only after both waits; read earlier, it could still be incomplete.
        ASSERT_TRUE(s.ui.waitForStatus(test::kModuleWait));
        const auto sent = readFile(s.dumpDir() / ("voice-" + std::to_string(u.slot) + ".amr"));
        // The converted file has no source to compare with byte for byte, so its length is checked
        // against the one reported when it was queued, and its start against the magic.
        if (u.slot == 3) {
            EXPECT_TRUE(start.converted);
            EXPECT_EQ(sent.size(), start.length);
            ASSERT_GE(sent.size(), 6u);
            EXPECT_EQ(std::string(sent.begin(), sent.begin() + 6), "#!AMR\n");
        } else {
            EXPECT_EQ(sent, readFile(u.file));
        }
    }
}

TEST(ModuleVoice, ClicksOnTwoSlotsBeforeTheFirstUploadRunsReachTheirOwnSlots) {
    // The large number of events keeps the read below running long enough for both clicks to
    // arrive while it is at work.
    test::EmulatedModule s({"--events", "1100"});
    ASSERT_TRUE(s.connect());
    const fs::path work = s.dumpDir() / "work";
    fs::create_directories(work);
    const auto one = amrBytes(1500), two = amrBytes(800);
    std::ofstream(work / "one.amr", std::ios::binary)
        .write(reinterpret_cast<const char*>(one.data()), 1500);
    std::ofstream(work / "two.amr", std::ios::binary)
        .write(reinterpret_cast<const char*>(two.data()), 800);
    // Taken before anything is queued, so no message of the work that follows can be missed.
    const std::size_t mark = s.ui.messageCount();
    // The task is busy with the whole event memory while both slots are clicked.
    s.queue.enqueue(code(Command::ReadEvents), 1);
    ASSERT_TRUE(uploadVoiceSlot(5, work / "one.amr", s.data, s.queue, Converter{}, work).queued);
    ASSERT_TRUE(uploadVoiceSlot(7, work / "two.amr", s.data, s.queue, Converter{}, work).queued);
    ASSERT_TRUE(s.ui.waitForMessage("IDS_563", test::kModuleWait, mark));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_190", test::kModuleWait, mark));
    // Both uploads end with the same message, so the search for the second must begin after the
    // first. Without a new mark the first would be found twice.
    const std::size_t afterFirst = s.ui.messageCount();
    ASSERT_TRUE(s.ui.waitForMessage("IDS_190", test::kModuleWait, afterFirst));
    ASSERT_TRUE(s.ui.waitForStatus(test::kModuleWait));
    // The two files differ in length as well as destination, so bytes swapped between the slots or
    // mixed together would fail here.
    EXPECT_EQ(readFile(s.dumpDir() / "voice-5.amr"), one);
    EXPECT_EQ(readFile(s.dumpDir() / "voice-7.amr"), two);
}

}  // namespace
}  // namespace nerim
