// Preparing voice files: converting WAV with nerim-amrconv (checked by a third-party decoder),
// the AMR checks and size limits, and the converter's failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "os/process.h"
#include "text/app_settings.h"
#include "voice/voice_file.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;

fs::path testFolder(const std::string& name) {
    const auto dir = fs::path(::testing::TempDir()) / ("voice_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

// A 16-bit PCM WAV: a tone on channel 0, silence on channel 1.
std::string toneWav(double seconds, int rate, int channels, double hz) {
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataBytes = frames * channels * 2;
    std::string w = "RIFF";
    put32(w, 36 + dataBytes);
    w += "WAVEfmt ";
    put32(w, 16);
    put16(w, 1);
    put16(w, static_cast<std::uint16_t>(channels));
    put32(w, static_cast<std::uint32_t>(rate));
    put32(w, static_cast<std::uint32_t>(rate * channels * 2));
    put16(w, static_cast<std::uint16_t>(channels * 2));
    put16(w, 16);
    w += "data";
    put32(w, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * hz * i / rate);
        put16(w, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
        for (int c = 1; c < channels; ++c) {
            put16(w, 0);
        }
    }
    return w;
}

Converter ownConverter() {
    return {"nerim-amrconv", fs::path(NERIM_BIN_DIR) / "nerim-amrconv", "test"};
}

std::string amrOfSize(std::size_t size) {
    std::string s = "#!AMR\n";
    s.resize(size, '\x3C');
    return s;
}

TEST(VoiceConversion, ToneBecomesAmrThatAThirdPartyDecoderPlays) {
    const auto dir = testFolder("tone");
    const auto wav = dir / "tone.wav";
    writeBytes(wav, toneWav(1.0, 44100, 2, 440));
    const VoiceFile f = prepareVoiceFile(wav, "3.amr", ownConverter(), dir / "work");
    ASSERT_TRUE(f.ok()) << voiceFileMessage(f, Language::English);
    EXPECT_TRUE(f.converted);
    ASSERT_GE(f.data.size(), 6u);
    EXPECT_EQ(std::string(f.data.begin(), f.data.begin() + 6), "#!AMR\n");
    EXPECT_EQ(readBytes(dir / "work" / "3.amr"), std::string(f.data.begin(), f.data.end()));

    const fs::path ffmpeg = "/usr/bin/ffmpeg";
    if (!fs::exists(ffmpeg)) {
        GTEST_SKIP() << ffmpeg << " is needed to decode the AMR file";
    }
    const auto raw = dir / "decoded.raw";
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
        std::int16_t s;
        std::memcpy(&s, pcm.data() + 2 * i, 2);
        if ((s >= 0) != (previous >= 0) && i > 0) {
            ++crossings;
        }
        previous = s;
    }
    EXPECT_NEAR(crossings, 880, 60);
}

TEST(VoiceConversion, FileNamesCannotChangeTheCommand) {
    const auto dir = testFolder("names");
    const auto wav = dir / "a;touch pwned $(touch pwned2) -y.WAV";  // upper-case extension too
    writeBytes(wav, toneWav(0.2, 8000, 1, 300));
    const VoiceFile f = prepareVoiceFile(wav, "1.amr", ownConverter(), dir);
    ASSERT_TRUE(f.ok()) << voiceFileMessage(f, Language::English);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST(VoiceConversion, ConverterFailuresNameTheConverterAndNeverLoadAnOlderFile) {
    const auto dir = testFolder("fail");
    const auto wav = dir / "in.wav";
    writeBytes(wav, "this is no sound file");
    writeBytes(dir / "2.amr", amrOfSize(100));  // left from an earlier conversion

    VoiceFile f = prepareVoiceFile(wav, "2.amr", ownConverter(), dir);
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.messageKey, "IDS_235");
    EXPECT_NE(f.detail.find("nerim-amrconv"), std::string::npos) << f.detail;
    EXPECT_NE(f.detail.find("exit status 1"), std::string::npos) << f.detail;
    EXPECT_NE(f.detail.find("in.wav"), std::string::npos) << f.detail;  // its own complaint

    writeBytes(wav, toneWav(0.1, 8000, 1, 300));
    f = prepareVoiceFile(wav, "2.amr", {"nerim-amrconv", {}, "beside the program"}, dir);
    EXPECT_EQ(f.messageKey, "IDS_235");
    EXPECT_EQ(f.detail, "nerim-amrconv: not found (beside the program)");
    EXPECT_NE(voiceFileMessage(f, Language::English).find("not found"), std::string::npos);

    f = prepareVoiceFile(wav, "2.amr", {"false", "/bin/false", "test"}, dir);
    EXPECT_EQ(f.messageKey, "IDS_235");
    EXPECT_NE(f.detail.find("false (/bin/false): exit status 1"), std::string::npos) << f.detail;
    EXPECT_FALSE(fs::exists(dir / "2.amr"));
}

TEST(VoiceConversion, UsersConverterFromTheSettings) {
    auto settings = AppSettings::parse("[Voice]\nConverter=/no/such/ffmpeg\n");
    Converter c = findConverter(&settings);
    EXPECT_EQ(c.name, "/no/such/ffmpeg");
    EXPECT_TRUE(c.program.empty());
    settings = AppSettings::parse("[Voice]\nConverter=/bin/true\n");
    EXPECT_EQ(findConverter(&settings).program, fs::path("/bin/true"));
    EXPECT_EQ(findConverter(nullptr).name, "nerim-amrconv");
}

struct AmrCase {
    const char* what;
    std::string bytes;
    bool accepted;
};

TEST(VoiceFileChecks, AcceptOnlyNarrowBandAmrUpToTheLimit) {
    const AmrCase cases[] = {
        {"65534 bytes", amrOfSize(65534), true},
        {"65535 bytes", amrOfSize(65535), false},
        {"six bytes", "#!AMR\n", true},
        {"wide-band magic", "#!AMR-WB\n" + std::string(100, '\0'), false},
        {"a WAV loaded as AMR", toneWav(0.01, 8000, 1, 100), false},
        {"empty", "", false},
        {"five bytes", "#!AMR", false},
    };
    const auto dir = testFolder("checks");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / "x.amr";
        writeBytes(file, c.bytes);
        const VoiceFile f = loadAmrFile(file);
        EXPECT_EQ(f.ok(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(std::string(f.data.begin(), f.data.end()), c.bytes);
        } else {
            EXPECT_EQ(f.messageKey, "IDS_141");
            EXPECT_NE(f.detail.find(file.string()), std::string::npos);
        }
    }
    const VoiceFile missing = prepareVoiceFile(dir / "none.amr", "1.amr", ownConverter(), dir);
    EXPECT_EQ(missing.messageKey, "IDS_141");
    EXPECT_EQ(missing.detail, (dir / "none.amr").string());
}

TEST(VoiceSlots, NamesOneToEight) {
    EXPECT_EQ(voiceSlotName(1), "1.amr");
    EXPECT_EQ(voiceSlotName(8), "8.amr");
    EXPECT_EQ(voiceSlotName(0), "");
    EXPECT_EQ(voiceSlotName(9), "");
}

}  // namespace
}  // namespace nerim
