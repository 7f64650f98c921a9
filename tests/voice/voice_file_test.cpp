// Preparing voice files: converting WAV with nerim-amrconv (checked by a third-party decoder),
// the AMR checks and size limits, and the converter's failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "os/process.h"
#include "text/app_settings.h"
#include "voice/voice_file.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;

// Starts from an empty folder, so nothing left by an earlier run can satisfy or break a check on
// what exists. Two calls with the same name share one folder, and the later call wipes what the
// earlier one held.
fs::path testFolder(const std::string& name) {
    const auto dir = fs::path(::testing::TempDir()) / ("voice_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the
// converter can then open a complete file.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, because the stream iterator is at its end
// at once.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// WAV fields are little-endian, so the low byte goes first: 0x1234 is stored as 34 12.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

// A 16-bit PCM WAV of `frames` frames: a tone on channel 0, silence on the others. The
// header says what it is told, however absurd.
std::string pcmWav(std::uint32_t frames, std::uint32_t rate, int channels, double hz) {
    // Two bytes per sample and one sample per channel in each frame: 400 frames of 9 channels make
    // 7200 bytes.
    const std::uint32_t dataBytes = frames * static_cast<std::uint32_t>(channels) * 2;
    std::string w = "RIFF";
    // The RIFF size leaves out its own first 8 bytes. What remains before the samples is 4 for
    // "WAVE", 24 for the format chunk and 8 for the data chunk's header, 36 in all.
    put32(w, 36 + dataBytes);
    w += "WAVEfmt ";
    put32(w, 16);
    put16(w, 1);
    put16(w, static_cast<std::uint16_t>(channels));
    put32(w, rate);
    // Bytes per second. Even the largest rate used below, 2147483647 in mono, gives 4294967294,
    // which still fits 32 bits.
    put32(w, rate * static_cast<std::uint32_t>(channels) * 2);
    put16(w, static_cast<std::uint16_t>(channels * 2));
    put16(w, 16);
    w += "data";
    put32(w, dataBytes);
    w.reserve(w.size() + dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The factor hz makes the product a double before it meets i, so no integer overflow can
        // occur. Half amplitude keeps the peak near 16384, well inside 16 bits.
        const double v = 0.5 * std::sin(2 * M_PI * hz * i / rate);
        put16(w, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
        for (int c = 1; c < channels; ++c) {
            put16(w, 0);
        }
    }
    return w;
}

std::string toneWav(double seconds, int rate, int channels, double hz) {
    // The frame count is cut to a whole number: 0.2 s at 22050 Hz is 4410 frames.
    return pcmWav(static_cast<std::uint32_t>(seconds * rate), static_cast<std::uint32_t>(rate),
                  channels, hz);
}

// 12.2 kbit/s: a 20 ms frame is 32 bytes.
std::size_t amrSizeOf(double seconds) {
    // Six bytes of "#!AMR\n", then 50 frames a second with a started frame counted whole: 0.5 s is
    // 25 frames, or 806 bytes.
    return 6 + 32 * static_cast<std::size_t>(std::ceil(seconds * 50));
}

Converter ownConverter() {
    // The last field is the place shown in brackets when the program is not found; it plays no
    // part in running it.
    return {"nerim-amrconv", fs::path(NERIM_BIN_DIR) / "nerim-amrconv", "test"};
}

// The size must be at least 6, or resize would cut the magic itself. The filler is also the first
// byte of a 12.2 kbit/s frame, so each 32-byte step starts a valid frame and only the last can be
// cut: 100 bytes hold two whole frames and 30 bytes of a third.
std::string amrOfSize(std::size_t size) {
    std::string s = "#!AMR\n";
    s.resize(size, '\x3C');
    return s;
}

TEST(VoiceConversion, ToneBecomesAmrThatAThirdPartyDecoderPlays) {
    const auto dir = testFolder("tone");
    const auto wav = dir / "tone.wav";
    // Stereo at 44100 Hz makes the converter both resample and reduce the channels, since the AMR
    // is mono at 8000 Hz.
    writeBytes(wav, toneWav(1.0, 44100, 2, 440));
    const VoiceFile f = prepareVoiceFile(wav, "3.amr", ownConverter(), dir / "work");
    ASSERT_TRUE(f.ok()) << voiceFileMessage(f, Language::English);
    EXPECT_TRUE(f.converted);
    // An assertion rather than an expectation, because the next line moves an iterator six bytes
    // into the data.
    ASSERT_GE(f.data.size(), 6u);
    EXPECT_EQ(std::string(f.data.begin(), f.data.begin() + 6), "#!AMR\n");
    // The bytes returned must be the ones left on disk, as the decoder below reads the file and
    // not f.data.
    EXPECT_EQ(readBytes(dir / "work" / "3.amr"), std::string(f.data.begin(), f.data.end()));

    const fs::path ffmpeg = "/usr/bin/ffmpeg";
    // Skipping only here keeps the checks above in force on a machine without the decoder.
    if (!fs::exists(ffmpeg)) {
        GTEST_SKIP() << ffmpeg << " is needed to decode the AMR file";
    }
    const auto raw = dir / "decoded.raw";
    // No output rate is asked for, so the decoder keeps the file's own 8000 Hz and the sample
    // count below measures the duration.
    const auto run =
        runProcess({ffmpeg.string(), "-v", "error", "-i", (dir / "work" / "3.amr").string(), "-f",
                    "s16le", "-ac", "1", "-y", raw.string()},
                   std::chrono::seconds(60));
    ASSERT_TRUE(run.finished && run.exitStatus == 0) << run.output;
    const std::string pcm = readBytes(raw);
    const std::size_t samples = pcm.size() / 2;
    // About one second at 8 kHz (whole 20 ms frames).
    EXPECT_NEAR(static_cast<double>(samples), 8000.0, 200.0);
    // Still a 440 Hz tone: about 880 sign changes.
    int crossings = 0;
    std::int16_t previous = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        // Copied out with memcpy because the string's bytes need not be aligned for a 16-bit read.
        std::int16_t s;
        std::memcpy(&s, pcm.data() + 2 * i, 2);
        // A tone crosses zero twice a cycle, hence 880 for 440 Hz in one second. The first sample
        // is left out because previous holds no sample yet.
        if ((s >= 0) != (previous >= 0) && i > 0) {
            ++crossings;
        }
        previous = s;
    }
    EXPECT_NEAR(crossings, 880, 60);
}

TEST(VoiceConversion, FileNamesCannotChangeTheCommand) {
    const auto dir = testFolder("names");
    // If the name were pasted into a shell command, the semicolon and the $( ) would each run a
    // touch, and the spaces would split it into several arguments, one of them -y.
    const auto wav = dir / "a;touch pwned $(touch pwned2) -y.WAV";  // upper-case extension too
    writeBytes(wav, toneWav(0.2, 8000, 1, 300));
    const VoiceFile f = prepareVoiceFile(wav, "1.amr", ownConverter(), dir);
    ASSERT_TRUE(f.ok()) << voiceFileMessage(f, Language::English);
    // Only the absence of these files shows that the name stayed a single argument; a successful
    // conversion alone would not prove it.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST(VoiceConversion, ConverterFailuresNameTheConverterAndNeverLoadAnOlderFile) {
    const auto dir = testFolder("fail");
    const auto wav = dir / "in.wav";
    writeBytes(wav, "this is no sound file");
    writeBytes(dir / "2.amr", amrOfSize(100));  // left from an earlier conversion

    // The old 2.amr is a loadable file under exactly the output's name, so only the converter's
    // failure can make this result not ok.
    VoiceFile f = prepareVoiceFile(wav, "2.amr", ownConverter(), dir);
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.messageKey, "IDS_235");
    EXPECT_NE(f.detail.find("nerim-amrconv"), std::string::npos) << f.detail;
    EXPECT_NE(f.detail.find("exit status 1"), std::string::npos) << f.detail;
    EXPECT_NE(f.detail.find("in.wav"), std::string::npos) << f.detail;  // its own complaint

    writeBytes(wav, toneWav(0.1, 8000, 1, 300));
    // An empty program path stands for a converter that was not found. The WAV is valid by now, so
    // the message can come only from the missing program.
    f = prepareVoiceFile(wav, "2.amr", {"nerim-amrconv", {}, "beside the program"}, dir);
    EXPECT_EQ(f.messageKey, "IDS_235");
    EXPECT_EQ(f.detail, "nerim-amrconv: not found (beside the program)");
    EXPECT_NE(voiceFileMessage(f, Language::English).find("not found"), std::string::npos);

    // This program prints nothing and exits with 1, so the detail has just the name, the path and
    // the status to offer.
    f = prepareVoiceFile(wav, "2.amr", {"false", "/bin/false", "test"}, dir);
    EXPECT_EQ(f.messageKey, "IDS_235");
    EXPECT_NE(f.detail.find("false (/bin/false): exit status 1"), std::string::npos) << f.detail;
    // The file planted at the start must be gone by now, so a later load cannot mistake it for a
    // fresh result.
    EXPECT_FALSE(fs::exists(dir / "2.amr"));
}

TEST(VoiceConversion, UsersConverterFromTheSettings) {
    auto settings = AppSettings::parse("[Voice]\nConverter=/no/such/ffmpeg\n");
    Converter c = findConverter(&settings);
    // The setting's text is kept as the name even when no such file exists, while program stays
    // empty. The test above shows how prepareVoiceFile reports that combination.
    EXPECT_EQ(c.name, "/no/such/ffmpeg");
    EXPECT_TRUE(c.program.empty());
    settings = AppSettings::parse("[Voice]\nConverter=/bin/true\n");
    EXPECT_EQ(findConverter(&settings).program, fs::path("/bin/true"));
    EXPECT_EQ(findConverter(nullptr).name, "nerim-amrconv");
}

// One WAV and what should come of it. The field seconds is the expected length of the AMR and is
// read only when complaint is empty.
struct WavCase {
    const char* what;
    std::string wav;
    std::string complaint;  // in the converter's message; empty: converted
    double seconds = 0;
};

TEST(VoiceConversion, OnlyInputThatCanBeAVoiceMessageIsConverted) {
    // The limits are tested from both sides: 3999 against 4000 Hz, 384001 against 384000 Hz, 9
    // against 8 channels. One sample at 384 kHz lasts 1/48 of an output sample and so holds no
    // sound, while one at 8000 Hz is a whole output sample and fills one 20 ms frame, 38 bytes
    // with the magic.
    const WavCase cases[] = {
        {"1 Hz", pcmWav(2000, 1, 1, 0.1), "sample rate 1 Hz"},
        {"the largest rate a header holds", pcmWav(4000, 2147483647, 1, 100),
         "sample rate 2147483647 Hz"},
        {"just below 4000 Hz", pcmWav(400, 3999, 1, 300), "sample rate 3999 Hz"},
        {"just above 384 kHz", pcmWav(400, 384001, 1, 300), "sample rate 384001 Hz"},
        {"9 channels", pcmWav(400, 8000, 9, 300), "9 channels"},
        {"300 channels", pcmWav(100, 8000, 300, 300), "300 channels"},
        {"no samples", pcmWav(0, 8000, 1, 300), "holds no sound"},
        {"one sample at 384 kHz", pcmWav(1, 384000, 1, 300), "holds no sound"},
        {"4000 Hz", toneWav(0.5, 4000, 1, 300), "", 0.5},
        {"384 kHz", toneWav(0.1, 384000, 1, 300), "", 0.1},
        {"8 channels", toneWav(0.2, 22050, 8, 300), "", 0.2},
        {"one sample at 8000 Hz", pcmWav(1, 8000, 1, 300), "", 0.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Recreated for each case, so the emptiness check at the end of the loop sees only what
        // this case left.
        const auto dir = testFolder("refuse");
        const auto wav = dir / "in.wav";
        writeBytes(wav, c.wav);
        const VoiceFile f = prepareVoiceFile(wav, "4.amr", ownConverter(), dir / "work");
        if (c.complaint.empty()) {
            ASSERT_TRUE(f.ok()) << voiceFileMessage(f, Language::English);
            // One 32-byte frame of slack either way, since resampling may add or drop a frame at
            // the end.
            EXPECT_NEAR(static_cast<double>(f.data.size()),
                        static_cast<double>(amrSizeOf(c.seconds)), 32.0);
            continue;
        }
        EXPECT_FALSE(f.ok());
        EXPECT_EQ(f.messageKey, "IDS_235");
        EXPECT_NE(f.detail.find("exit status 1"), std::string::npos) << f.detail;
        EXPECT_NE(f.detail.find(wav.string()), std::string::npos) << f.detail;
        EXPECT_NE(f.detail.find(c.complaint), std::string::npos) << f.detail;
        // Neither the output nor a temporary file of it is left.
        EXPECT_TRUE(fs::is_empty(dir / "work"));
    }
}

// Runs our converter with little memory: 32 MB of address space where it needs about 12, or
// under the sanitizer, which reserves terabytes of address space, 48 MB resident where it
// needs about 30.
ProcessResult convertWithLittleMemory(const fs::path& wav, const fs::path& amr) {
    std::vector<std::string> argv = {
        ownConverter().program.string(), "-i", wav.string(), "-ar", "8000", "-y", amr.string()};
    ProcessOptions options;
#if defined(__SANITIZE_ADDRESS__)
    // The limit is added behind options already set for the run instead of replacing them.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    options.environment = {"ASAN_OPTIONS=" + std::string(inherited ? inherited : "") +
                           ":hard_rss_limit_mb=48"};
#else
    // The limit is 32 << 20, or 33554432 bytes. The "--" ends prlimit's own options, so that it
    // does not take the converter's -i for one of them.
    argv.insert(argv.begin(), {"prlimit", "--as=" + std::to_string(32 << 20), "--"});
    // prlimit is given without a folder, so it has to be looked up in the search path.
    options.searchPath = true;
#endif
    return runProcess(argv, std::chrono::seconds(100), options);
}

TEST(VoiceConversion, MemoryDoesNotGrowWithTheSoundOrItsRate) {
    const auto dir = testFolder("memory");
    // 400 KB declared at 1 Hz: resampled at once, it was 1.6 billion samples.
    writeBytes(dir / "slow.wav", pcmWav(200000, 1, 1, 0.1));
    ProcessResult run = convertWithLittleMemory(dir / "slow.wav", dir / "slow.amr");
    ASSERT_TRUE(run.started) << run.startError;
    EXPECT_TRUE(run.finished);
    // No signal together with status 1 means an orderly refusal; a process killed for lack of
    // memory would end by a signal.
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find("sample rate 1 Hz"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir / "slow.amr"));

    // Ten minutes at the lowest rate taken: read whole and resampled at once, over 48 MB.
    writeBytes(dir / "long.wav", toneWav(600, 4000, 1, 300));
    run = convertWithLittleMemory(dir / "long.wav", dir / "long.amr");
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // 600 s are 30000 frames, so about 960006 bytes: the whole sound was converted, not just a
    // first block.
    EXPECT_NEAR(static_cast<double>(fs::file_size(dir / "long.amr")),
                static_cast<double>(amrSizeOf(600)), 32.0);
}

struct AmrCase {
    const char* what;
    std::string bytes;
    bool accepted;
};

TEST(VoiceFileChecks, AcceptOnlyNarrowBandAmrUpToTheLimit) {
    // Bits 3 to 6 of a frame's first byte give its type. 0x3C is type 7, which needs 31 more
    // bytes, so the cut case supplies 30. The file of 65534 bytes also ends in a cut frame but
    // passes, because whole speech frames come before it.
    const AmrCase cases[] = {
        {"65534 bytes", amrOfSize(65534), true},
        {"65535 bytes", amrOfSize(65535), false},
        {"one speech frame", "#!AMR\n\x3C" + std::string(31, '\x55'), true},
        {"speech after comfort noise and no data",
         "#!AMR\n\x44" + std::string(5, '\0') + "\x7C\x04" + std::string(12, '\0'), true},
        {"the header alone", "#!AMR\n", false},
        {"frames without data", "#!AMR\n\x7C\x7C\x7C", false},
        {"a cut speech frame", "#!AMR\n\x3C" + std::string(30, '\x55'), false},
        {"an unused frame type", "#!AMR\n\x4C" + std::string(40, '\x55'), false},
        {"wide-band magic", "#!AMR-WB\n" + std::string(100, '\0'), false},
        {"a WAV loaded as AMR", toneWav(0.01, 8000, 1, 100), false},
        {"empty", "", false},
        {"five bytes", "#!AMR", false},
    };
    const auto dir = testFolder("checks");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / "x.amr";
        // Each case overwrites the same file, since opening it for output empties it first.
        writeBytes(file, c.bytes);
        const VoiceFile f = loadAmrFile(file);
        EXPECT_EQ(f.ok(), c.accepted);
        if (c.accepted) {
            // An accepted file comes back whole, with its magic, as it will be sent.
            EXPECT_EQ(std::string(f.data.begin(), f.data.end()), c.bytes);
        } else {
            EXPECT_EQ(f.messageKey, "IDS_141");
            EXPECT_NE(f.detail.find(file.string()), std::string::npos);
        }
    }
    // A source that is already .amr is not converted, so a missing one gives the AMR key IDS_141
    // and not the converter's IDS_235.
    const VoiceFile missing = prepareVoiceFile(dir / "none.amr", "1.amr", ownConverter(), dir);
    EXPECT_EQ(missing.messageKey, "IDS_141");
    EXPECT_EQ(missing.detail, (dir / "none.amr").string());
}

// Numbers next to the range give an empty name, so a caller can tell a bad slot from a good one
// without a separate check.
TEST(VoiceSlots, NamesOneToEight) {
    EXPECT_EQ(voiceSlotName(1), "1.amr");
    EXPECT_EQ(voiceSlotName(8), "8.amr");
    EXPECT_EQ(voiceSlotName(0), "");
    EXPECT_EQ(voiceSlotName(9), "");
}

}  // namespace
}  // namespace nerim
