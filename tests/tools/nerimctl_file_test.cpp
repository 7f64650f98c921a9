// Runs the built nerimctl on small settings files made here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/bytes.h"
#include "common/crc16.h"
#include "configuration/settings_file.h"
#include "os/process.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Result {
    int exitCode = -1;
    std::string out, err;
};

class NerimctlFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nerimctl-file-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        // An empty config folder: default key and IV, Polish unless --lang says otherwise.
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("NERIM_DATA_DIR", NERIM_SOURCE_DIR "/data", 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    Result run(std::vector<std::string> args) {
        const std::string program = NERIM_BIN_DIR "/nerimctl";
        args.insert(args.begin(), {program, "--lang", "en"});
        const auto run = runProcess(args, std::chrono::seconds(20),
                                    {.errors = ErrorsTo::Capture, .keptOutput = 16 << 20});
        EXPECT_TRUE(run.started) << run.startError;
        EXPECT_TRUE(run.finished) << "nerimctl did not finish";
        return {run.exitStatus, run.output, run.errors};
    }

    fs::path dir_;
};

SettingsFile quadrimFile() {
    SettingsImage image;
    image.reset(23, 10);
    SettingsStore store;
    store.model = DeviceModel::Quadrim;
    store.bytes(SectionId::Users)[0] = 'U';
    store.bytes(SectionId::Ptq1)[3] = 0xA5;
    image.buildFromSettings(store);
    SettingsFile f;
    f.model = DeviceModel::Quadrim;
    const std::string id = "QDR0000000004711";
    std::copy(id.begin(), id.end(), f.moduleId.begin());
    f.image = image.bytes();
    f.numberCount = 12;
    f.notes = "first line\nsecond line";
    return f;
}

TEST_F(NerimctlFile, InfoShowsWhatTheFileHolds) {
    const fs::path file = write("q.nmc", encodeSettingsFile(quadrimFile(), defaultFileSecrets()));
    const Result r = run({"file", "info", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* expected :
         {"q.nmc (84322 B, current layout)", "Model: Quadrim", "Module ID: QDR0000000004711",
          "Firmware: 2.3", "Hardware : 1.0", "Layout version: 14", "CRC: OK", "Number count: 12",
          "  first line\n  second line\n"}) {
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    }
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(NerimctlFile, InfoReadsTheEarlierLayout) {
    const Bytes current = encodeSettingsFile(quadrimFile(), defaultFileSecrets());
    Bytes earlier(kEarlierSettingsFileSize, 0);
    std::copy(current.begin(), current.begin() + 5, earlier.begin());  // magic
    std::copy(current.begin() + 6, current.begin() + 22 + 12300, earlier.begin() + 5);
    writeLe32(earlier, 12321, 3);
    const fs::path file = write("old.nmc", earlier);
    const Result r = run({"file", "info", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("earlier layout"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Model: Nerim"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Number count: 3"), std::string::npos) << r.out;
}

TEST_F(NerimctlFile, BadFilesAreNamedAndFail) {
    Bytes corrupted = encodeSettingsFile(quadrimFile(), defaultFileSecrets());
    corrupted[22 + 500] ^= 1;
    Bytes shortFile = encodeSettingsFile(quadrimFile(), defaultFileSecrets());
    shortFile.resize(82000);
    Bytes cut = encodeSettingsFile(quadrimFile(), defaultFileSecrets());
    cut.resize(30000);  // under 80000 bytes it reads as the earlier layout
    struct Case {
        const char* name;
        std::optional<Bytes> bytes;
        const char* says;
    };
    const Case cases[] = {
        {"missing.nmc", std::nullopt, "no such file"},
        {"short.nmc", shortFile, "82000 / 84322"},
        {"cut.nmc", cut, "File read error!"},
        {"foreign.nmc", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "device settings"},
        {"empty.nmc", Bytes{}, "device settings"},
        {"corrupted.nmc", corrupted, "Checksum error"},
    };
    for (const Case& c : cases) {
        const fs::path file = c.bytes ? write(c.name, *c.bytes) : dir_ / c.name;
        for (const char* verb : {"info", "sections"}) {
            const Result r = run({"file", verb, file.string()});
            EXPECT_EQ(r.exitCode, 1) << c.name << " " << verb;
            EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
}

// What loading refuses: "file info" fails on it, and "settings import" never writes it, the
// file already at the output path staying as it was.
TEST_F(NerimctlFile, WhatWouldNotLoadFailsAndIsNeverImported) {
    SettingsFile newer = quadrimFile();
    newer.image[4] = 255;
    writeLe16(newer.image, kImageCrcOffset, crc16Xmodem(newer.image.data(), kImageSize - 4));
    const fs::path newerFile = write("newer.nmc", encodeSettingsFile(newer, defaultFileSecrets()));
    const Result info = run({"file", "info", newerFile.string()});
    EXPECT_EQ(info.exitCode, 1) << info.out;
    EXPECT_NE(info.out.find("Layout version: 255"), std::string::npos) << info.out;
    EXPECT_NE(info.err.find(newerFile.string() + ": The file was saved by a newer version"),
              std::string::npos)
        << info.err;
    EXPECT_NE(info.err.find("layout version 255, supported up to 14"), std::string::npos)
        << info.err;

    const fs::path good = write("q.nmc", encodeSettingsFile(quadrimFile(), defaultFileSecrets()));
    const fs::path json = dir_ / "q.json";
    ASSERT_EQ(run({"settings", "export", good.string(), "--json", "--include-secrets", "-o",
                   json.string()})
                  .exitCode,
              0);
    std::ifstream in(json);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const fs::path out = write("kept.nmc", Bytes{'k', 'e', 'p', 't'});
    struct Case {
        std::string from, to, says;
    };
    const Case cases[] = {
        {"\"imageSize\": 12300", "\"imageSize\": 0",
         "image size 0 in the header is outside 4..12300"},
        {"\"imageSize\": 12300", "\"imageSize\": 99999",
         "image size 99999 in the header is outside 4..12300"},
        {"\"layoutVersion\": 14", "\"layoutVersion\": 255",
         "layout version 255, supported up to 14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string edited = text;
        ASSERT_NE(edited.find(c.from), std::string::npos);
        edited.replace(edited.find(c.from), c.from.size(), c.to);
        const fs::path bad = write("bad.json", Bytes(edited.begin(), edited.end()));
        const Result r = run({"settings", "import", bad.string(), "-o", out.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(bad.string() + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        std::ifstream kept(out, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    }

    // Saved with a byte order mark by an editor, the export still imports.
    const std::string marked = "\xEF\xBB\xBF" + text;
    const fs::path withMark = write("mark.json", Bytes(marked.begin(), marked.end()));
    const Result r = run({"settings", "import", withMark.string(), "-o", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::ifstream again(out, std::ios::binary);
    const Bytes expected = encodeSettingsFile(quadrimFile(), defaultFileSecrets());
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(again), {}), expected);
}

TEST_F(NerimctlFile, SectionsListTheDirectoryAndDumpEachSection) {
    const fs::path file = write("q.nmc", encodeSettingsFile(quadrimFile(), defaultFileSecrets()));
    const Result r = run({"file", "sections", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* expected :
         {"sectionCount 19", " 0  USERS         0    584           294",
          "18  PTQ1      11832     64         12126", "[0 USERS] 584 B @ 294", "  0000  55 00 00",
          "[18 PTQ1] 64 B @ 12126", "  0000  00 00 00 A5 00", "*\n"}) {
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n"
                                                           << r.out.substr(0, 2000);
    }
}

TEST_F(NerimctlFile, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"file", "info"},
                                                 {"file", "info", "a.nmc", "b.nmc"},
                                                 {"file", "sections", "--bogus", "a.nmc"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
    }
    EXPECT_EQ(run({"file", "info", "--help"}).exitCode, 0);
}

}  // namespace
}  // namespace nerim
