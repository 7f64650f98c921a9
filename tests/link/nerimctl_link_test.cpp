// nerimctl's module verbs as a process against nerim-emu module: the status rows, the number
// list through the entry layout both ways, and a log verb over a direct TCP connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "../remote/stand_in_process.h"
#include "configuration/new_configuration.h"
#include "configuration/settings_file.h"
#include "emulator_process.h"
#include "link/status_rows.h"
#include "os/process.h"
#include "remote/tcp_socket.h"
#include "settings/communication.h"
#include "trace_secrets.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kNerimctl = std::string(NERIM_BIN_DIR) + "/nerimctl";

fs::path freshDir(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A port nothing listens on now.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
        port = ntohs(a.sin_port);
    }
    ::close(fd);
    return port;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(NerimctlLink, NumberListWrittenIsReadBackWithTheEntryRules) {
    const fs::path dir = freshDir("nerimctl_numbers");
    const std::string tty = (dir / "tty").string();
    test::EmulatorProcess emulator(std::string(NERIM_BIN_DIR) + "/nerim-emu",
                                   {"--model", "quadrim", "--numbers", "3", "--link", tty});
    ASSERT_TRUE(emulator.running());
    // As an editor on another system saves it: a byte order mark, CR LF, quotes, an empty
    // group; the longest name and phone number the entry holds.
    std::ofstream(dir / "in.txt", std::ios::binary) << "\xEF\xBB\xBF# list\r\n"
                                                    << "Anna,+48600100200,b\r\n"
                                                    << "\"Łukasz Żółkiewsk\",+486001002001234,h\r\n"
                                                    << "Serwis,112,\r\n";
    const auto write =
        runProcess({kNerimctl, "numbers", "write", (dir / "in.txt").string(), "--port", tty}, 60s);
    ASSERT_TRUE(write.finished && write.exitStatus == 0) << write.output;
    const std::string expected =
        "\nAnna,+48600100200,b\n"
        "Łukasz Żółkiewsk,+486001002001234,h\n"
        "Serwis,112,a\n";
    const auto readBack = [&] {
        const auto read = runProcess(
            {kNerimctl, "numbers", "read", "-o", (dir / "out.txt").string(), "--port", tty}, 60s);
        EXPECT_TRUE(read.finished && read.exitStatus == 0) << read.output;
        return fileText(dir / "out.txt");
    };
    const std::string out = readBack();
    EXPECT_NE(out.find(expected), std::string::npos) << out;

    // A value the entry cannot hold is never cut or stored raw: the list stays as it was.
    const struct {
        std::string line;
        std::string says;
    } refused[] = {
        {"Anna,+4860010020012345678901,b\n",
         "bad.txt, line 2: phone number \"+4860010020012345678901\" has 23 characters"},
        {"\xa3ukasz,+48600,b\n", "bad.txt, line 2: name is not UTF-8 text"},
    };
    for (const auto& r : refused) {
        std::ofstream(dir / "bad.txt", std::ios::binary) << "Ewa,1,a\n" << r.line;
        const auto bad = runProcess(
            {kNerimctl, "numbers", "write", (dir / "bad.txt").string(), "--port", tty}, 60s);
        EXPECT_EQ(bad.exitStatus, 1) << bad.output;
        EXPECT_NE(bad.output.find(r.says), std::string::npos) << bad.output;
    }
    EXPECT_EQ(readBack(), out);

    // A full disk (the device /dev/full is, made in our folder) is an error, the list read
    // before stays as it was, and "-" is standard output.
    const fs::path full = dir / "full";
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        const auto lost =
            runProcess({kNerimctl, "numbers", "read", "-o", full.string(), "--port", tty}, 60s);
        EXPECT_EQ(lost.exitStatus, 1) << lost.output;
        EXPECT_NE(lost.output.find(full.string() + ": cannot write"), std::string::npos)
            << lost.output;
        EXPECT_TRUE(fs::is_character_file(full));
    } else {
        ADD_FAILURE() << "cannot make a device node: " << std::strerror(errno);
    }
    EXPECT_EQ(fileText(dir / "out.txt"), out);
    const auto piped = runProcess({kNerimctl, "numbers", "read", "-o", "-", "--port", tty}, 60s);
    EXPECT_EQ(piped.exitStatus, 0) << piped.output;
    EXPECT_NE(piped.output.find(out), std::string::npos) << piped.output;

    const auto missing = runProcess(
        {kNerimctl, "numbers", "write", (dir / "missing.txt").string(), "--port", tty}, 60s);
    EXPECT_EQ(missing.exitStatus, 1) << missing.output;
    EXPECT_NE(missing.output.find("missing.txt"), std::string::npos) << missing.output;
}

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(NerimctlLink, SmsTextsAreCutInCharactersOfTheModulesCodePage) {
    const fs::path dir = freshDir("nerimctl_sms_cut");
    const std::string tty = (dir / "tty").string();
    test::EmulatorProcess emulator(std::string(NERIM_BIN_DIR) + "/nerim-emu",
                                   {"--dump-dir", dir.string(), "--link", tty});
    ASSERT_TRUE(emulator.running());
    // "ą" is two bytes in UTF-8 and one (0xB9) in the module's code page; "€" three and one.
    const struct {
        std::string text;
        std::string received;
    } cases[] = {
        {repeated("ą", 30), repeated("\xB9", 30)},
        {repeated("ą", 60), repeated("\xB9", 49)},
        {"x" + repeated("€ą", 30), "x" + repeated("\x80\xB9", 24)},
        {repeated("a", 49) + "ą", repeated("a", 49)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto sent =
            runProcess({kNerimctl, "--lang", "en", "test", "sms", c.text, "--port", tty}, 60s);
        ASSERT_TRUE(sent.finished && sent.exitStatus == 0) << sent.output;
        EXPECT_EQ(fileText(dir / "test-sms.txt"), c.received);
    }
    // The virtual SMS follows the same rule at its 160 characters: the module echoes what it
    // did not understand, after the user code and its blank.
    const auto sms = runProcess(
        {kNerimctl, "--lang", "en", "sms", "1234 " + repeated("ą", 200), "--port", tty}, 60s);
    ASSERT_TRUE(sms.finished && sms.exitStatus == 0) << sms.output;
    EXPECT_NE(sms.output.find(": " + repeated("ą", 155) + "\n"), std::string::npos) << sms.output;
}

// A module ID that is not text (what a relay link with the wrong key yields) is an error, and
// its bytes reach the terminal only as \xNN.
TEST(NerimctlLink, AModuleIdThatIsNotTextIsRefusedAndShownEscaped) {
    const fs::path dir = freshDir("nerimctl_binary_id");
    const std::string tty = (dir / "tty").string();
    test::EmulatorProcess emulator(std::string(NERIM_BIN_DIR) + "/nerim-emu",
                                   {"--id",
                                    "\x1B]0;owned\x07\x9B"
                                    "2JNRM",
                                    "--link", tty});
    ASSERT_TRUE(emulator.running());
    for (const char* verb : {"identify", "status"}) {
        const auto r = runProcess({kNerimctl, "--lang", "en", verb, "--port", tty}, 60s);
        ASSERT_TRUE(r.finished) << verb;
        EXPECT_EQ(r.exitStatus, 1) << verb << "\n" << r.output;
        EXPECT_NE(r.output.find("the module's ID is not text (\"\\x1B]0;owned\\x07\\x9B2JNRM\")"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find('\x1B'), std::string::npos) << verb;
        EXPECT_EQ(r.output.find('\x07'), std::string::npos) << verb;
    }
}

TEST(NerimctlLink, LogVerbsTakeTheModulesDirectConnection) {
    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    // The module dials until nerimctl listens.
    test::StandInProcess module({"module", "--model", "quadrim", "--events", "40", "--tcp",
                                 "127.0.0.1:" + std::to_string(port)});
    const auto events = runProcess({kNerimctl, "--lang", "en", "events", "read", "--listen",
                                    std::to_string(port), "--id", "NRM0001A2B3C4D5E"},
                                   60s, {.keptOutput = 1 << 20});
    ASSERT_TRUE(events.finished && events.exitStatus == 0) << events.output;
    EXPECT_NE(events.output.find("\n40\t"), std::string::npos) << events.output;

    const auto clash = runProcess({kNerimctl, "logs", "read", "--listen", "1", "--bridge",
                                   "127.0.0.1:1", "--id", "NRM0001A2B3C4D5E", "--key", "k"},
                                  30s);
    EXPECT_EQ(clash.exitStatus, 2) << clash.output;
    EXPECT_NE(clash.output.find("--bridge excludes --listen"), std::string::npos) << clash.output;
}

const std::string kEmulator = std::string(NERIM_BIN_DIR) + "/nerim-emu";

// --listen with --bind takes connections on that address only, and lets in only the module
// of --id: another that knows the handshake as well never gets a command, nor the password.
TEST(NerimctlLink, TheDirectServerListensWhereToldAndLetsInOnlyTheModuleExpected) {
    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    const fs::path dir = freshDir("nerimctl_direct_expected");
    fs::create_directories(dir / "impostor");
    fs::create_directories(dir / "module");
    const std::string at = "127.0.0.2:" + std::to_string(port);
    test::StandInProcess impostor({"module", "--id", "NRM0009F0F0F0F0F", "--password", "864209",
                                   "--tcp", at, "--dump-dir", (dir / "impostor").string()});
    test::StandInProcess module(
        {"module", "--password", "864209", "--tcp", at, "--dump-dir", (dir / "module").string()});
    // Meanwhile, no one gets in on another address of this computer.
    std::atomic<bool> running{true}, elsewhere{false};
    std::jthread probe([&] {
        while (running) {
            TcpSocket s;
            if (s.connect("127.0.0.1", port, 200) == NetError::None) {
                elsewhere = true;
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto read = runProcess(
        {kNerimctl, "--lang", "en", "settings", "read", "-o", (dir / "read.nmc").string(),
         "--listen", std::to_string(port), "--bind", "127.0.0.2", "--id", "NRM0001A2B3C4D5E"},
        90s, {.environment = {"NERIM_PASSWORD=864209"}});
    running = false;
    probe.join();
    EXPECT_EQ(read.exitStatus, 0) << read.output;
    EXPECT_TRUE(fs::exists(dir / "read.nmc"));
    EXPECT_FALSE(elsewhere) << "the server took a connection on 127.0.0.1";
    EXPECT_NE(fileText(dir / "module" / "commands.log"), "");
    EXPECT_FALSE(fs::exists(dir / "impostor" / "commands.log"))
        << fileText(dir / "impostor" / "commands.log");

    const auto noId = runProcess({kNerimctl, "identify", "--listen", std::to_string(port)}, 30s);
    EXPECT_EQ(noId.exitStatus, 2) << noId.output;
    EXPECT_NE(noId.output.find("--listen requires --id"), std::string::npos) << noId.output;
}

// A verb run against the emulated module at tty, in English, and how long it took.
struct TimedRun {
    ProcessResult result;
    std::chrono::steady_clock::duration took;
};

TimedRun runVerb(std::vector<std::string> verb, const std::string& tty) {
    std::vector<std::string> argv{kNerimctl, "--lang", "en"};
    argv.insert(argv.end(), verb.begin(), verb.end());
    argv.insert(argv.end(), {"--port", tty});
    const auto start = std::chrono::steady_clock::now();
    ProcessResult result = runProcess(argv, 30s);
    return {std::move(result), std::chrono::steady_clock::now() - start};
}

std::string lastLine(const std::string& text) {
    const std::string body = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
    return body.substr(body.rfind('\n') + 1);
}

// How soon a command must end once the module is gone. The old fault held commands 16 to
// 121 s; a sanitizer build starts and runs the programs about twice as slowly.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto kEndsAtOnce = 15s;
#else
constexpr auto kEndsAtOnce = 10s;
#endif

TEST(NerimctlLink, AModuleGoneBetweenCommandsEndsTheCommandAtOnce) {
    const fs::path dir = freshDir("nerimctl_gone");
    const std::string tty = (dir / "tty").string();
    const std::vector<std::vector<std::string>> verbs = {
        {"settings", "read", "-o", (dir / "read.nmc").string()},
        {"numbers", "read", "-o", (dir / "numbers.txt").string()},
        {"sms", "STATUS"},
        {"clock", "set"}};
    for (const auto& verb : verbs) {
        SCOPED_TRACE(verb[0] + " " + verb[1]);
        // Identification and the first status are answered; then the port goes for good.
        test::EmulatorProcess emulator(kEmulator,
                                       {"--model", "quadrim", "--fault", "gone:2", "--link", tty});
        ASSERT_TRUE(emulator.running());
        const TimedRun run = runVerb(verb, tty);
        EXPECT_TRUE(run.result.finished) << run.result.output;
        EXPECT_EQ(run.result.exitStatus, 1) << run.result.output;
        EXPECT_LT(run.took, kEndsAtOnce) << run.result.output;
        EXPECT_NE(run.result.output.find("Connection with module established\n"), std::string::npos)
            << run.result.output;
        EXPECT_NE(run.result.output.find("No active connection with module\n"), std::string::npos)
            << run.result.output;
    }
    EXPECT_FALSE(fs::exists(dir / "read.nmc"));
    EXPECT_FALSE(fs::exists(dir / "numbers.txt"));
}

TEST(NerimctlLink, ARefusedReadLeavesTheModuleFreeForTheNextCommand) {
    const fs::path dir = freshDir("nerimctl_refused_read");
    const std::string tty = (dir / "tty").string();
    // More records than the program holds: the read is refused after the count.
    const struct {
        std::vector<std::string> module;
        std::vector<std::string> verb;
        std::string error;
    } cases[] = {
        {{"--events", "1300"}, {"events", "read"}, "Events reading error !"},
        {{"--model", "quadrim", "--logs", "16800"}, {"logs", "read"}, "Error reading logs !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb[0]);
        std::vector<std::string> args = c.module;
        args.insert(args.end(), {"--link", tty});
        test::EmulatorProcess emulator(kEmulator, args);
        ASSERT_TRUE(emulator.running());
        const TimedRun read = runVerb(c.verb, tty);
        ASSERT_TRUE(read.result.finished) << read.result.output;
        EXPECT_EQ(read.result.exitStatus, 1) << read.result.output;
        EXPECT_NE(read.result.output.find(c.error), std::string::npos) << read.result.output;
        // A module still sending the refused records would not take a request for seconds
        // (8.5 s before the cancel); about 1.2 s is the identify itself, with room for load.
        const TimedRun identify = runVerb({"identify"}, tty);
        ASSERT_TRUE(identify.result.finished) << identify.result.output;
        EXPECT_EQ(identify.result.exitStatus, 0) << identify.result.output;
        EXPECT_NE(identify.result.output.find("NRM0001A2B3C4D5E "), std::string::npos)
            << identify.result.output;
        EXPECT_LT(identify.took, 6500ms) << identify.result.output;
    }
}

TEST(NerimctlLink, AFailedConnectNamesThePortInItsLastLine) {
    const fs::path dir = freshDir("nerimctl_failed_connect");
    const std::string tty = (dir / "tty").string();
    // The identity answered and the port gone before the first status; a module that never
    // answers, while the task keeps asking.
    for (const std::string fault : {"gone:1", "silence"}) {
        SCOPED_TRACE(fault);
        test::EmulatorProcess emulator(kEmulator, {"--fault", fault, "--link", tty});
        ASSERT_TRUE(emulator.running());
        const TimedRun identify = runVerb({"identify"}, tty);
        ASSERT_TRUE(identify.result.finished) << identify.result.output;
        EXPECT_EQ(identify.result.exitStatus, 1) << identify.result.output;
        EXPECT_EQ(lastLine(identify.result.output),
                  "nerimctl: the module at " + tty + " does not answer")
            << identify.result.output;
    }
}

// Every status reply of a trace, from its "< cmd 36 block" lines.
std::vector<ModuleStatus> tracedStatuses(const std::string& trace) {
    static const std::regex block(R"(< cmd 36 block 1 len (\d+) crc ok: ([0-9A-F ]+))");
    std::vector<ModuleStatus> statuses;
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), block);
         it != std::sregex_iterator(); ++it) {
        const std::size_t length = std::stoul((*it)[1].str());
        std::istringstream hex((*it)[2].str());
        std::vector<std::uint8_t> wire;
        for (std::string byte; hex >> byte;) {
            wire.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
        }
        constexpr std::size_t kHeader = 3;
        if (wire.size() < kHeader + length || length > kStatusCapacity) {
            ADD_FAILURE() << "unreadable status block: " << it->str();
            continue;
        }
        ModuleStatus s;
        std::copy_n(wire.begin() + kHeader, length, s.raw.begin());
        statuses.push_back(s);
    }
    return statuses;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? "" : std::string(text.substr(first));
}

TEST(NerimctlLink, StatusPrintsTheOnlineViewsRows) {
    const fs::path dir = freshDir("nerimctl_status");
    const std::string tty = (dir / "tty").string();
    test::EmulatorProcess emulator(std::string(NERIM_BIN_DIR) + "/nerim-emu",
                                   {"--model", "quadrim", "--link", tty});
    ASSERT_TRUE(emulator.running());
    const auto status = runProcess({kNerimctl, "--lang", "pl", "--trace",
                                    (dir / "trace.log").string(), "status", "--port", tty},
                                   60s);
    ASSERT_TRUE(status.finished && status.exitStatus == 0) << status.output;

    // The rows printed, as label and text.
    std::vector<std::pair<std::string, std::string>> printed;
    std::istringstream out(status.output);
    for (std::string line; std::getline(out, line);) {
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            printed.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
        }
    }
    // The module's status changes from poll to poll: the rows are those of one of the
    // replies the link carried.
    const std::vector<ModuleStatus> replies = tracedStatuses(fileText(dir / "trace.log"));
    ASSERT_FALSE(replies.empty());
    bool matched = false;
    for (const ModuleStatus& reply : replies) {
        const auto lines = statusLines(reply, DeviceModel::Quadrim, Language::Polish);
        ASSERT_EQ(lines.back().row, StatusRow::DoorPhone);
        matched = matched || std::all_of(lines.begin(), lines.end(), [&](const StatusLine& l) {
                      return std::find(printed.begin(), printed.end(),
                                       std::pair{l.label, trimmed(l.value)}) != printed.end();
                  });
    }
    EXPECT_TRUE(matched) << status.output;
    // The emulated Quadrim reports its door-phone module and no modem activity.
    EXPECT_NE(status.output.find("\nModuł domofonowy:"), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("\nStan modemu:\n"), std::string::npos) << status.output;
}

TEST(NerimctlTrace, SettingsReadShowsEveryBlockWithItsCommandAndVerdict) {
    const fs::path dir = freshDir("nerimctl_trace_read");
    const std::string tty = (dir / "tty").string();
    test::EmulatorProcess emulator(std::string(NERIM_BIN_DIR) + "/nerim-emu",
                                   {"--password", "246810", "--link", tty});
    ASSERT_TRUE(emulator.running());
    const auto read =
        runProcess({kNerimctl, "--trace", (dir / "trace.log").string(), "settings", "read", "-o",
                    (dir / "read.nmc").string(), "--password", "246810", "--port", tty},
                   60s);
    ASSERT_TRUE(read.finished && read.exitStatus == 0) << read.output;
    const std::string trace = fileText(dir / "trace.log");
    std::size_t at = 0;
    for (const std::string& line :
         {"port " + tty + " opened", std::string("> cmd 1 block 1 len 64 try 1: 19 01 FE 01 1A"),
          std::string("< ACK"), std::string("< cmd 1 block 1 len 64 crc ok: 19 01 FE"),
          // The request's password is masked; the reply's result word and image are not.
          std::string("> cmd 3 block 1 len 64 try 1: 19 01 FE 03 ** ** ** ** ** ** 1A 00"),
          std::string("< cmd 3 block 1 len 64 crc ok: 19 01 FE 01 00 00 00 1A"),
          std::string("< cmd 3 block 1 len 1024 crc ok: 02 01 FE 0C 30 00 00"),
          std::string("< cmd 3 block 13 len 1024 crc ok: 02 0D F2"),
          std::string("< cmd 3 message of 12300 bytes received"), std::string("port closed")}) {
        at = trace.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << trace;
    }
    // A trace file that cannot be made (its folder is a file) stops before the session.
    const std::string unwritable = (dir / "read.nmc" / "t.log").string();
    const auto bad = runProcess({kNerimctl, "--trace", unwritable, "identify", "--port", tty}, 30s);
    EXPECT_EQ(bad.exitStatus, 1) << bad.output;
    EXPECT_NE(bad.output.find(unwritable), std::string::npos) << bad.output;
}

TEST(NerimctlTrace, SecretsWrittenToAndReadFromAModuleNeverAppear) {
    constexpr std::string_view kPassword = "Wq8Zt5";
    constexpr std::string_view kKey = "Kx4Lm9Pq2Rs7Tv3Y";
    const fs::path dir = freshDir("nerimctl_trace_secrets");
    SettingsStore store;
    newConfiguration(store, DeviceModel::Nerim);
    const auto comm = store.bytes(SectionId::Comm);
    std::copy(kPassword.begin(), kPassword.end(), comm.begin() + comm::kCommPassword);
    std::copy(kKey.begin(), kKey.end(), comm.begin() + comm::kTransmissionKey);
    SettingsImage image;
    ASSERT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
    SettingsFile file;
    file.image = image.bytes();
    ASSERT_EQ(writeSettingsFile(dir / "secret.nmc", file, defaultFileSecrets()).result,
              FileResult::Ok);

    const std::string tty = (dir / "tty").string();
    test::EmulatorProcess emulator(std::string(NERIM_BIN_DIR) + "/nerim-emu",
                                   {"--password", "135791", "--link", tty});
    ASSERT_TRUE(emulator.running());
    const auto write =
        runProcess({kNerimctl, "--trace", (dir / "write.log").string(), "settings", "write",
                    (dir / "secret.nmc").string(), "--password", "135791", "--port", tty},
                   60s, {.environment = {"XDG_DATA_HOME=" + (dir / "data").string()}});
    ASSERT_TRUE(write.finished && write.exitStatus == 0) << write.output;
    // The module now answers to the new password only, so the read proves the write.
    const auto read = runProcess(
        {kNerimctl, "--trace", (dir / "read.log").string(), "settings", "read", "-o",
         (dir / "back.nmc").string(), "--password", std::string(kPassword), "--port", tty},
        60s);
    ASSERT_TRUE(read.finished && read.exitStatus == 0) << read.output;
    const std::string written = fileText(dir / "write.log");
    const std::string readBack = fileText(dir / "read.log");
    // The whole image went out, in 13 blocks of 1024.
    EXPECT_NE(written.find("> cmd 2 message of 13312 bytes sent"), std::string::npos) << written;
    EXPECT_NE(readBack.find("< cmd 3 message of 12300 bytes received"), std::string::npos)
        << readBack;
    test::expectNoSecret(written, {kPassword, kKey, "135791"});
    test::expectNoSecret(readBack, {kPassword, kKey});
}

// A settings file as the tests below see it: the byte they change, and whose it is.
constexpr std::size_t kChangedInputByte = 40;
struct SettingsSeen {
    std::uint8_t byte = 0;
    ModuleId moduleId{};
    SettingsStore store;
};

std::optional<SettingsSeen> settingsIn(const fs::path& path) {
    SettingsImage image;
    SettingsSeen seen;
    const LoadOutcome loaded =
        loadSettingsFile(path, defaultFileSecrets(), std::nullopt, image, seen.store);
    if (loaded.result != FileResult::Ok) {
        ADD_FAILURE() << path << ": " << loaded.detail;
        return std::nullopt;
    }
    seen.byte = seen.store.bytes(SectionId::Input)[kChangedInputByte];
    seen.moduleId = loaded.moduleId;
    return seen;
}

constexpr const char* kModuleId = "NRM0001A2B3C4D5E";
// The module nerim-emu's swap fault puts on the port.
constexpr const char* kSwappedId = "NRM0002F6E5D4C3B";

// Writes a settings file of these settings for the module moduleId ("" for none).
void writeSettingsOf(const fs::path& path, const SettingsStore& store,
                     const std::string& moduleId = "") {
    SettingsStore settings = store;
    SettingsImage image;
    ASSERT_EQ(image.buildFromSettings(settings), static_cast<int>(kImageSize));
    SettingsFile file;
    file.model = settings.model;
    file.moduleId = moduleIdFrom(moduleId);
    file.image = image.bytes();
    ASSERT_EQ(writeSettingsFile(path, file, defaultFileSecrets()).result, FileResult::Ok);
}

// An emulated module with a password that keeps what it receives in dump/, and edit.nmc:
// its settings with one byte changed, for no module in particular.
class SettingsWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = freshDir(std::string("nerimctl_") + test->name());
        tty_ = (dir_ / "tty").string();
    }

    // Starts (or starts again) the module with these further arguments.
    void startModule(const std::vector<std::string>& extra = {}) {
        emulator_.reset();
        fs::remove_all(dump());
        fs::create_directories(dump());
        std::vector<std::string> args{"--password", "246810",     "--link",
                                      tty_,         "--dump-dir", dump().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        emulator_ = std::make_unique<test::EmulatorProcess>(
            std::string(NERIM_BIN_DIR) + "/nerim-emu", args);
        ASSERT_TRUE(emulator_->running());
    }

    // Starts the module and makes edit.nmc from its settings.
    void startModuleAndEdit(const std::vector<std::string>& extra = {}) {
        ASSERT_NO_FATAL_FAILURE(startModule(extra));
        const auto module = moduleSettings("module.nmc");
        ASSERT_TRUE(module);
        before_ = *module;
        SettingsStore edited = module->store;
        edited.bytes(SectionId::Input)[kChangedInputByte] ^= 0x5A;
        writeSettingsOf(dir_ / "edit.nmc", edited);
    }

    fs::path dump() const { return dir_ / "dump"; }

    // The settings write requests (whole and short) the module received, in order.
    std::vector<std::string> writesReceived() const {
        std::vector<std::string> writes;
        std::ifstream log(dump() / "commands.log");
        for (std::string code; std::getline(log, code);) {
            if (code == "2" || code == "48") {
                writes.push_back(code);
            }
        }
        return writes;
    }

    // The module's settings as nerimctl reads them into a file of the test's folder.
    // A password of nullopt: the program's default, as a new configuration has it.
    std::optional<SettingsSeen> moduleSettings(
        const std::string& name, const std::optional<std::string>& password = "246810") {
        std::vector<std::string> argv{kNerimctl, "settings", "read", "-o", (dir_ / name).string(),
                                      "--port",  tty_};
        if (password) {
            argv.insert(argv.end(), {"--password", *password});
        }
        const auto read = runProcess(argv, 60s);
        if (!read.finished || read.exitStatus != 0) {
            ADD_FAILURE() << read.output;
            return std::nullopt;
        }
        return settingsIn(dir_ / name);
    }

    ProcessResult writeFile(const fs::path& file, const std::vector<std::string>& extra,
                            const std::string& dataHome, const std::string& password = "246810") {
        std::vector<std::string> argv{kNerimctl,     "--lang",     "en",     "settings", "write",
                                      file.string(), "--password", password, "--port",   tty_};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runProcess(argv, 60s, {.environment = {"XDG_DATA_HOME=" + dataHome}});
    }

    ProcessResult writeEdited(const std::string& dataHome, bool evenWithoutBackup = false) {
        return writeFile(dir_ / "edit.nmc",
                         evenWithoutBackup ? std::vector<std::string>{"--even-without-backup"}
                                           : std::vector<std::string>{},
                         dataHome);
    }

    std::uint8_t editedByte() const { return before_.byte ^ 0x5A; }

    fs::path dir_;
    std::string tty_;
    std::unique_ptr<test::EmulatorProcess> emulator_;
    SettingsSeen before_;
};

TEST_F(SettingsWriteTest, KeepsTheModulesSettingsAsABackupFirst) {
    ASSERT_NO_FATAL_FAILURE(startModuleAndEdit());
    const auto write = writeEdited(dir_.string());
    ASSERT_TRUE(write.finished && write.exitStatus == 0) << write.output;

    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(dir_ / "NerimManager" / "backups")) {
        backups.push_back(entry.path());
    }
    ASSERT_EQ(backups.size(), 1u) << write.output;
    const ModuleId& moduleId = before_.moduleId;
    const std::string id(moduleId.begin(), std::find(moduleId.begin(), moduleId.end(), 0));
    ASSERT_FALSE(id.empty());
    const std::string name = backups[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(id + R"(_\d{4}-\d\d-\d\d_\d{6}\.nmc)"))) << name;
    EXPECT_NE(write.output.find("backed up: " + backups[0].string() + "\n"), std::string::npos)
        << write.output;
    // The backup holds the module's byte from before the write, and the module the new one.
    const auto backup = settingsIn(backups[0]);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->byte, before_.byte);
    EXPECT_EQ(backup->moduleId, moduleId);
    const auto after = moduleSettings("after.nmc");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->byte, editedByte());
    // A file of no module in particular needed no --force, and few changes went short.
    EXPECT_EQ(writesReceived(), std::vector<std::string>{"48"});
}

TEST_F(SettingsWriteTest, WritesWithoutABackupOnlyWhenTold) {
    ASSERT_NO_FATAL_FAILURE(startModuleAndEdit());
    // The data folder is a file: no backup folder can be made in it.
    const fs::path plain = dir_ / "plain";
    std::ofstream(plain) << "not a folder";
    const struct {
        bool told;
        int exitStatus;
        std::uint8_t moduleHolds;
    } cases[] = {{false, 1, before_.byte}, {true, 0, editedByte()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told ? "told" : "not told");
        const auto write = writeEdited(plain.string(), c.told);
        ASSERT_TRUE(write.finished) << write.output;
        EXPECT_EQ(write.exitStatus, c.exitStatus) << write.output;
        EXPECT_NE(write.output.find(plain.string()), std::string::npos) << write.output;
        const auto now = moduleSettings("now.nmc");
        ASSERT_TRUE(now);
        EXPECT_EQ(now->byte, c.moduleHolds);
    }
}

// Even told to write without a backup, nothing goes to a module that refused the password
// or that is not the one the session identified first.
TEST_F(SettingsWriteTest, WritesNothingToAModuleThatRefusedThePasswordOrWasSwapped) {
    const struct {
        const char* name;
        std::vector<std::string> faults;
        std::string password;
        std::vector<std::string> shown;
    } cases[] = {
        {"wrong password", {}, "135791", {"Communication passwords don't match"}},
        {"swapped", {"--fault", "swap:2"}, "246810", {kModuleId, kSwappedId}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startModule(c.faults));
        writeSettingsOf(dir_ / "new.nmc", [] {
            SettingsStore store;
            newConfiguration(store, DeviceModel::Nerim);
            return store;
        }());
        const auto write =
            writeFile(dir_ / "new.nmc", {"--even-without-backup"}, dir_.string(), c.password);
        ASSERT_TRUE(write.finished) << write.output;
        EXPECT_EQ(write.exitStatus, 1) << write.output;
        for (const std::string& text : c.shown) {
            EXPECT_NE(write.output.find(text), std::string::npos) << text << "\n" << write.output;
        }
        EXPECT_EQ(writesReceived(), std::vector<std::string>{}) << write.output;
        EXPECT_FALSE(fs::exists(dump() / "settings.bin"));
    }
}

TEST_F(SettingsWriteTest, WritesAnotherModulesFileOnlyWithForce) {
    ASSERT_NO_FATAL_FAILURE(startModuleAndEdit());
    const struct {
        const char* fileFor;
        bool force;
        int exitStatus;
    } cases[] = {
        {kSwappedId, false, 1},
        {kModuleId, false, 0},
        {kSwappedId, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fileFor) + (c.force ? " --force" : ""));
        fs::remove(dump() / "commands.log");
        writeSettingsOf(dir_ / "for.nmc", settingsIn(dir_ / "edit.nmc")->store, c.fileFor);
        const auto write =
            writeFile(dir_ / "for.nmc",
                      c.force ? std::vector<std::string>{"--force"} : std::vector<std::string>{},
                      dir_.string());
        ASSERT_TRUE(write.finished) << write.output;
        EXPECT_EQ(write.exitStatus, c.exitStatus) << write.output;
        const bool foreign = std::string(c.fileFor) != kModuleId;
        EXPECT_EQ(write.output.find(std::string("another module (settings, module): ") + c.fileFor +
                                    ", " + kModuleId) != std::string::npos,
                  foreign)
            << write.output;
        EXPECT_EQ(writesReceived().size(), c.exitStatus == 0 ? 1u : 0u) << write.output;
        const auto now = moduleSettings("now.nmc");
        ASSERT_TRUE(now);
        EXPECT_EQ(now->byte, c.exitStatus == 0 ? editedByte() : before_.byte);
        // Back to the module's own settings for the next case.
        if (c.exitStatus == 0) {
            writeSettingsOf(dir_ / "undo.nmc", before_.store);
            ASSERT_EQ(writeFile(dir_ / "undo.nmc", {}, dir_.string()).exitStatus, 0);
        }
    }
}

// A blank module: its read says so and saves nothing, and a write sends the whole
// configuration only when asked, never a change list against the zeros.
TEST_F(SettingsWriteTest, ABlankModuleGetsTheWholeConfigurationOnlyWithFull) {
    ASSERT_NO_FATAL_FAILURE(startModule({"--fault", "blank"}));
    SettingsStore kept;
    newConfiguration(kept, DeviceModel::Nerim);
    writeSettingsOf(dir_ / "kept.nmc", kept);
    const std::string keptBytes = fileText(dir_ / "kept.nmc");
    // Into a new file and over one that holds settings: neither is written.
    for (const char* name : {"blank.nmc", "kept.nmc"}) {
        SCOPED_TRACE(name);
        const auto read =
            runProcess({kNerimctl, "--lang", "en", "settings", "read", "-o", (dir_ / name).string(),
                        "--password", "246810", "--port", tty_},
                       60s);
        ASSERT_TRUE(read.finished) << read.output;
        EXPECT_EQ(read.exitStatus, 1) << read.output;
        EXPECT_NE(read.output.find("The module holds no valid settings (image size 0 in the "
                                   "header is outside 4..12300)"),
                  std::string::npos)
            << read.output;
    }
    EXPECT_FALSE(fs::exists(dir_ / "blank.nmc"));
    EXPECT_EQ(fileText(dir_ / "kept.nmc"), keptBytes);

    SettingsStore configuration;
    newConfiguration(configuration, DeviceModel::Nerim);
    configuration.bytes(SectionId::Input)[kChangedInputByte] = 0x5A;
    writeSettingsOf(dir_ / "new.nmc", configuration);
    const struct {
        std::vector<std::string> flags;
        int exitStatus;
        std::vector<std::string> writes;
    } cases[] = {
        {{"--even-without-backup"}, 1, {}},
        {{"--full"}, 0, {"2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags[0]);
        const auto write = writeFile(dir_ / "new.nmc", c.flags, dir_.string());
        ASSERT_TRUE(write.finished) << write.output;
        EXPECT_EQ(write.exitStatus, c.exitStatus) << write.output;
        EXPECT_NE(write.output.find("The module holds no valid settings"), std::string::npos)
            << write.output;
        EXPECT_EQ(writesReceived(), c.writes) << write.output;
    }
    const auto now = moduleSettings("now.nmc", std::nullopt);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->byte, 0x5A);
}

// A module whose stored layout is older measures a change list against its own header and
// refuses it: the whole image goes at once and the output says so.
TEST_F(SettingsWriteTest, AShortWriteTheModuleRefusesGoesAgainInFull) {
    ASSERT_NO_FATAL_FAILURE(startModuleAndEdit({"--layout", "13"}));
    const auto write = writeEdited(dir_.string());
    ASSERT_TRUE(write.finished) << write.output;
    EXPECT_EQ(write.exitStatus, 0) << write.output;
    EXPECT_NE(write.output.find("The module refused the short write; writing the whole "
                                "configuration"),
              std::string::npos)
        << write.output;
    EXPECT_EQ(writesReceived(), (std::vector<std::string>{"48", "2"}));
    const auto now = moduleSettings("now.nmc");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->byte, editedByte());
}

// The key and the password need not be on the command line, where every user sees them: a
// file or the environment serves. The module's password is not the default, so a read
// that succeeds took the one given.
TEST(NerimctlLink, KeyAndPasswordComeFromAFileOrTheEnvironment) {
    constexpr const char* kId = "NRM0001A2B3C4D5E";
    constexpr const char* kKey = "Zr5Yq8Wn3Vm6Ux1T";
    const fs::path dir = freshDir("nerimctl_secret_sources");
    std::ofstream(dir / "key") << kKey << "\n";
    std::ofstream(dir / "password") << "864209\r\n";
    std::ofstream(dir / "wrong") << "111111\n";

    // The password, over the module's port.
    const std::string tty = (dir / "tty").string();
    test::EmulatorProcess emulator(kEmulator, {"--password", "864209", "--link", tty});
    ASSERT_TRUE(emulator.running());
    const auto read = [&](const std::string& name, std::vector<std::string> sources,
                          std::vector<std::string> environment) {
        std::vector<std::string> args = {
            kNerimctl, "--lang", "en", "settings", "read", "-o", (dir / name).string(),
            "--port",  tty};
        args.insert(args.end(), sources.begin(), sources.end());
        return runProcess(args, 60s, {.environment = environment});
    };
    const auto fromFile = read("file.nmc", {"--password-file", (dir / "password").string()}, {});
    EXPECT_EQ(fromFile.exitStatus, 0) << fromFile.output;
    EXPECT_TRUE(fs::exists(dir / "file.nmc"));
    const auto fromEnvironment = read("environment.nmc", {}, {"NERIM_PASSWORD=864209"});
    EXPECT_EQ(fromEnvironment.exitStatus, 0) << fromEnvironment.output;
    EXPECT_TRUE(fs::exists(dir / "environment.nmc"));
    // The file is what counts: its wrong password is refused by the module, not replaced.
    const auto wrong =
        read("wrong.nmc", {"--password-file", (dir / "wrong").string()}, {"NERIM_PASSWORD=864209"});
    EXPECT_EQ(wrong.exitStatus, 1) << wrong.output;
    EXPECT_FALSE(fs::exists(dir / "wrong.nmc"));
    const auto unread = read("unread.nmc", {"--password-file", (dir / "nofile").string()}, {});
    EXPECT_EQ(unread.exitStatus, 1) << unread.output;
    EXPECT_NE(unread.output.find((dir / "nofile").string() + ": "), std::string::npos)
        << unread.output;

    // The key, through the relay service.
    test::StandInProcess bridge({"bridge", "--port-base", "0", "--register", kId});
    const auto [operatorPort, modulePort, registryPort] = test::bridgePorts(bridge, 10s);
    ASSERT_GT(modulePort, 0);
    test::StandInProcess module({"module", "--bridge", "127.0.0.1:" + std::to_string(modulePort),
                                 "--id", kId, "--key", kKey});
    ASSERT_TRUE(bridge.waitFor(std::string("module ") + kId + ": OK", 20s));
    // The module stand-in needs no time to act on the wake-up SMS.
    fs::create_directories(dir / "config" / "NerimManager");
    std::ofstream(dir / "config" / "NerimManager" / "config.ini") << "[Remote]\nSmsWaitSeconds=0\n";
    const auto identify = [&](std::vector<std::string> sources,
                              std::vector<std::string> environment) {
        std::vector<std::string> args = {kNerimctl,  "--lang",
                                         "en",       "identify",
                                         "--bridge", "127.0.0.1:" + std::to_string(operatorPort),
                                         "--id",     kId};
        args.insert(args.end(), sources.begin(), sources.end());
        environment.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
        // What it prints apart from its messages.
        return runProcess(args, 60s, {.errors = ErrorsTo::Capture, .environment = environment});
    };
    for (const auto& [sources, environment] :
         {std::pair<std::vector<std::string>, std::vector<std::string>>{
              {"--key-file", (dir / "key").string()}, {}},
          {{}, {"NERIM_KEY=" + std::string(kKey)}}}) {
        const auto r = identify(sources, environment);
        EXPECT_EQ(r.exitStatus, 0) << r.errors;
        EXPECT_EQ(r.output.rfind(std::string(kId) + " Nerim firmware", 0), 0u) << r.output;
    }
    const auto missing = identify({"--key-file", (dir / "nokey").string()}, {});
    EXPECT_EQ(missing.exitStatus, 1) << missing.errors;
    EXPECT_NE(missing.errors.find((dir / "nokey").string() + ": "), std::string::npos)
        << missing.errors;
    const auto none = identify({}, {"NERIM_KEY="});
    EXPECT_EQ(none.exitStatus, 1) << none.errors;
    EXPECT_NE(none.errors.find("--key-file FILE, NERIM_KEY or --key"), std::string::npos)
        << none.errors;
}

TEST(NerimctlTrace, ARelaySessionShowsFramesAndHandshakeButNoKeyOrProof) {
    constexpr const char* kId = "NRM0001A2B3C4D5E";
    constexpr std::string_view kKey = "Zr5Yq8Wn3Vm6Ux1T";
    const fs::path dir = freshDir("nerimctl_trace_relay");
    test::StandInProcess bridge({"bridge", "--port-base", "0", "--register", kId});
    const auto [operatorPort, modulePort, registryPort] = test::bridgePorts(bridge, 10s);
    ASSERT_GT(modulePort, 0);
    test::StandInProcess module({"module", "--password", "864209", "--bridge",
                                 "127.0.0.1:" + std::to_string(modulePort), "--id", kId, "--key",
                                 std::string(kKey)});
    ASSERT_TRUE(bridge.waitFor(std::string("module ") + kId + ": OK", 20s));
    const auto read = runProcess(
        {kNerimctl, "--trace", (dir / "relay.log").string(), "settings", "read", "-o",
         (dir / "relay.nmc").string(), "--password", "864209", "--bridge",
         "127.0.0.1:" + std::to_string(operatorPort), "--id", kId, "--key", std::string(kKey)},
        60s);
    ASSERT_TRUE(read.finished && read.exitStatus == 0) << read.output;
    const std::string trace = fileText(dir / "relay.log");
    std::size_t at = 0;
    for (std::string_view line :
         {"< handshake challenge (8 bytes): ",
          "> handshake proof (16 bytes): ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** **",
          "< relay status line: OK",
          "> cmd 3 relay frame len 7 sent scrambled: 03 ** ** ** ** ** **",
          "< cmd 3 relay frame len 12300 crc ok: 0C 30 00 00"}) {
        at = trace.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << trace;
    }
    test::expectNoSecret(trace, {kKey, "864209"});
}

}  // namespace
}  // namespace nerim
