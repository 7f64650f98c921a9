// Faults seen by nerimctl, run as a process against nerim-emu: each ends with its message
// and a failure exit within its time-out, and the next run against the same (recovered or
// replaced) device succeeds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "../link/emulator_process.h"
#include "../remote/stand_in_process.h"
#include "../updater/firmware_fixture.h"
#include "../updater/test_support.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using updater::test::ProgramResult;
using updater::test::TempDir;
namespace fs = std::filesystem;

constexpr auto kRunLimit = 60s;

std::string english(std::string_view key) {
    return uiTextTable().text(key, Language::English);
}

class NerimctlFaults : public ::testing::Test {
protected:
    // nerimctl in English with its own (empty) configuration.
    ProgramResult nerimctl(std::vector<std::string> args) {
        args.insert(args.begin(), std::string(NERIM_BIN_DIR) + "/nerimctl");
        args.insert(args.end(), {"--lang", "en"});
        return updater::test::runProgram(
            args, kRunLimit,
            {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.file("config"),
             "XDG_DATA_HOME=" + dir.file("data")});
    }
    std::unique_ptr<test::EmulatorProcess> module(std::vector<std::string> args) {
        args.insert(args.end(), {"--link", port()});
        return std::make_unique<test::EmulatorProcess>(std::string(NERIM_BIN_DIR) + "/nerim-emu",
                                                       args);
    }
    std::string port() const { return dir.file("tty"); }
    // The emulated device plugged in again after a cut (it takes it a second and a half).
    bool portBack() const {
        for (int i = 0; i < 100 && !fs::exists(port()); ++i) {
            std::this_thread::sleep_for(100ms);
        }
        return fs::exists(port());
    }
    ProgramResult readSettings(const std::string& password = "123456") {
        return nerimctl({"settings", "read", "-o", dir.file("read.nmc"), "--port", port(),
                         "--password", password});
    }

    TempDir dir;
};

TEST_F(NerimctlFaults, SettingsReadCutByTheLinkFailsAndTheNextReadSucceeds) {
    const auto emu = module({"--fault", "drop:5"});
    ASSERT_TRUE(emu->running());
    ProgramResult r = readSettings();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(english("IDS_582")));
    EXPECT_FALSE(fs::exists(dir.file("read.nmc")));
    // The emulated device comes back under its name by itself.
    ASSERT_TRUE(portBack());
    r = readSettings();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("read.nmc")));
}

TEST_F(NerimctlFaults, EventReadCutByTheLinkFailsAndTheNextReadSucceeds) {
    const auto emu = module({"--events", "600", "--fault", "drop:3"});
    ASSERT_TRUE(emu->running());
    ProgramResult r = nerimctl({"events", "read", "--port", port()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(english("IDS_561")));
    ASSERT_TRUE(portBack());
    r = nerimctl({"events", "read", "--csv", dir.file("events.csv"), "--port", port()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr(english("IDS_563")));
}

TEST_F(NerimctlFaults, SingleNakOrBadCrcIsRepeatedAndTheReadSucceeds) {
    for (const char* fault : {"nak:2", "badcrc:3"}) {
        SCOPED_TRACE(fault);
        const auto emu = module({"--fault", fault});
        ASSERT_TRUE(emu->running());
        const ProgramResult r = readSettings();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr(english("IDS_133")));
    }
}

TEST_F(NerimctlFaults, SilentModuleIsReportedAndAnAnsweringOneIsFound) {
    auto emu = module({"--fault", "silence"});
    ASSERT_TRUE(emu->running());
    ProgramResult r = nerimctl({"identify", "--port", port()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("does not answer"));
    emu.reset();
    emu = module({});
    ASSERT_TRUE(emu->running());
    r = nerimctl({"identify", "--port", port()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(NerimctlFaults, WrongPasswordIsReportedAndTheRightOneReads) {
    const auto emu = module({"--password", "654321"});
    ASSERT_TRUE(emu->running());
    ProgramResult r = readSettings("123456");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(english("IDS_580")));
    EXPECT_FALSE(fs::exists(dir.file("read.nmc")));
    r = readSettings("654321");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(NerimctlFaults, RelayCutMidSessionFailsAndTheNextSessionReads) {
    constexpr const char* kId = "NRM0001A2B3C4D5E";
    constexpr const char* kKey = "a1b2c3d4e5f60718";
    test::StandInProcess bridge({"bridge", "--port-base", "0", "--register", kId});
    const auto [operatorPort, modulePort, registryPort] = test::bridgePorts(bridge, 10s);
    ASSERT_GT(modulePort, 0);
    // The module cuts its connection in the middle of its first long message, then dials
    // the relay again.
    test::StandInProcess emu({"module", "--bridge", "127.0.0.1:" + std::to_string(modulePort),
                              "--id", kId, "--key", kKey, "--fault", "drop:1"});
    ASSERT_TRUE(bridge.waitFor(std::string("module ") + kId + ": OK", 20s));
    const auto readOverRelay = [&] {
        return nerimctl({"settings", "read", "-o", dir.file("relay.nmc"), "--password", "123456",
                         "--bridge", "127.0.0.1:" + std::to_string(operatorPort), "--id", kId,
                         "--key", kKey});
    };
    ProgramResult r = readOverRelay();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(english("IDS_582")));
    EXPECT_FALSE(fs::exists(dir.file("relay.nmc")));
    ASSERT_TRUE(bridge.waitFor(std::string("module ") + kId + ": OK", 20s));
    r = readOverRelay();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("relay.nmc")));
}

TEST_F(NerimctlFaults, BootloaderSilentMidFlashIsReportedAndTheNextFlashSucceeds) {
    const auto fw = updater::test::makeFirmware(dir, 4096);
    const std::string socket = dir.file("boot.sock");
    const auto flash = [&] {
        return updater::test::runProgram(
            {std::string(NERIM_BIN_DIR) + "/nerimctl", "flash", fw.path, "--socket", socket},
            kRunLimit, {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.file("config")});
    };
    {
        // Answers the boot information, the erase and one write, then nothing.
        updater::test::BootEmulator emu(socket, {"--silent-after", "3"});
        const ProgramResult r = flash();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.out, HasSubstr("Brak odpowiedzi"));
    }
    fs::remove(socket);
    updater::test::BootEmulator emu(socket, {});
    const ProgramResult r = flash();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace
}  // namespace nerim
