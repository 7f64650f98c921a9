// Faults seen by nerimctl, run as a process against nerim-emu: each ends with its message
// and a failure exit within its time-out, and the next run against the same (recovered or
// replaced) device succeeds. Hostile modules and relays end a settings read with a message
// and exit 1, and the file named by -o is left as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "../link/emulator_process.h"
#include "../remote/stand_in_process.h"
#include "../updater/firmware_fixture.h"
#include "../updater/test_support.h"
#include "remote/tcp_socket.h"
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
    // Time-outs short enough for slow peers to be given up in seconds, and no wait for the
    // wake-up SMS before pairing. A dripping peer's bytes come well within the byte gap, and
    // a short request or a whole settings image goes well within a message's bound, also on
    // a loaded machine.
    void shortTimeouts() {
        fs::create_directories(dir.file("config/NerimManager"));
        updater::test::writeFile(dir.file("config/NerimManager/config.ini"),
                                 "[Timeouts]\nByteGapMs=2000\nHandshakeMs=1500\nMessageMs=3000\n"
                                 "MessagePerKiBMs=500\nPairingMs=3000\nSessionEndMs=2000\n"
                                 "[Remote]\nSmsWaitSeconds=0\n");
    }
    // A settings read to a file the user already has; the run's result.
    ProgramResult readOverKeptFile(std::vector<std::string> link) {
        updater::test::writeFile(kept(), kKeptText);
        std::vector<std::string> args{"settings", "read", "-o", kept(), "--password", "123456"};
        args.insert(args.end(), link.begin(), link.end());
        return nerimctl(args);
    }
    std::string kept() const { return dir.file("kept.nmc"); }

    static constexpr const char* kKeptText = "the user's earlier settings file";
    TempDir dir;
};

// A hostile peer's case: how it is started and what nerimctl must say of it.
struct HostileCase {
    std::string fault;
    std::string said;
};

// Runs one case's read and checks the common outcome: a message, exit 1 before the run's
// limit, the kept file untouched.
void expectRefused(const ProgramResult& r, const HostileCase& c, const std::string& keptPath,
                   const char* keptText) {
    EXPECT_EQ(r.exitCode, 1) << r.err;  // -1 would be a run killed at its limit
    ASSERT_FALSE(c.said.empty());
    EXPECT_THAT(r.err, HasSubstr(c.said));
    EXPECT_EQ(updater::test::readFile(keptPath), keptText);
}

TEST_F(NerimctlFaults, HostileModuleOnThePortEndsTheReadAndKeepsTheFile) {
    shortTimeouts();
    const std::string invalid = english("Komunikacja.no_valid_settings");
    const HostileCase cases[] = {
        {"blank", invalid + " (image size 0 in the header is outside 4..12300)"},
        {"ff", invalid + " (image size 4294967295 in the header is outside 4..12300)"},
        {"badimage:size", invalid + " (image size 99999 in the header is outside 4..12300)"},
        {"badimage:crc", invalid + " (image checksum does not match)"},
        {"badimage:section", invalid + " (a section is missing"},
        {"flood", english("Komunikacja.reply_too_long")},
        // Each byte well within the line's byte time-out; the reply never within its own.
        {"drip:100", english("Komunikacja.reply_overdue")},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto emu = module({"--fault", c.fault});
        ASSERT_TRUE(emu->running());
        expectRefused(readOverKeptFile({"--port", port()}), c, kept(), kKeptText);
    }
}

TEST_F(NerimctlFaults, HostileModuleOnTheDirectConnectionEndsTheReadAndKeepsTheFile) {
    shortTimeouts();
    const HostileCase cases[] = {
        {"flood", english("Komunikacja.reply_too_long")},
        {"drip:300", english("Komunikacja.reply_overdue")},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.fault);
        TcpListener probe;
        ASSERT_TRUE(probe.listen("127.0.0.1", 0));
        const int port = probe.port();
        probe.close();
        // The module dials until nerimctl listens.
        test::StandInProcess emu(
            {"module", "--tcp", "127.0.0.1:" + std::to_string(port), "--fault", c.fault});
        const ProgramResult r =
            readOverKeptFile({"--listen", std::to_string(port), "--id", "NRM0001A2B3C4D5E"});
        expectRefused(r, c, kept(), kKeptText);
        EXPECT_THAT(r.err, HasSubstr("gives no usable reply over the remote link"));
    }
}

// Through the relay stand-in: a relay that drips, floods or garbles, and a module that
// drips or floods behind a sound relay.
TEST_F(NerimctlFaults, HostileRelayOrModuleBehindItEndsTheReadAndKeepsTheFile) {
    constexpr const char* kId = "NRM0001A2B3C4D5E";
    constexpr const char* kKey = "a1b2c3d4e5f60718";
    shortTimeouts();
    const std::string unpaired = "no remote connection with the module";
    struct RelayCase {
        HostileCase c;
        bool relayFault;  // else the module's
    };
    const RelayCase cases[] = {
        // The challenge alone takes longer than the whole handshake may.
        {{"drip:300", "READ_TIMEOUT"}, true},
        {{"flood", unpaired}, true},
        {{"garbage", english("Komunikacja.reply_too_long")}, true},
        {{"drip:300", english("Komunikacja.reply_overdue")}, false},
        {{"flood", english("Komunikacja.reply_too_long")}, false},
    };
    for (const RelayCase& rc : cases) {
        SCOPED_TRACE((rc.relayFault ? "relay " : "module ") + rc.c.fault);
        std::vector<std::string> relayArgs{"bridge", "--port-base", "0", "--register", kId};
        if (rc.relayFault) {
            relayArgs.insert(relayArgs.end(), {"--fault", rc.c.fault});
        }
        test::StandInProcess bridge(relayArgs);
        const auto ports = test::bridgePorts(bridge, 10s);
        ASSERT_GT(ports.modulePort, 0);
        std::vector<std::string> moduleArgs{
            "module", "--bridge", "127.0.0.1:" + std::to_string(ports.modulePort), "--id", kId,
            "--key",  kKey};
        if (!rc.relayFault) {
            moduleArgs.insert(moduleArgs.end(), {"--fault", rc.c.fault});
        }
        test::StandInProcess emu(moduleArgs);
        ASSERT_TRUE(bridge.waitFor(std::string("module ") + kId + ": OK", 20s));
        const ProgramResult r =
            readOverKeptFile({"--bridge", "127.0.0.1:" + std::to_string(ports.operatorPort), "--id",
                              kId, "--key", kKey});
        expectRefused(r, rc.c, kept(), kKeptText);
        if (rc.relayFault && rc.c.fault != "garbage") {
            EXPECT_THAT(r.err, HasSubstr(unpaired));
        }
    }
}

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
    shortTimeouts();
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
