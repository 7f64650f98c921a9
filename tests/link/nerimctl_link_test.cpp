// nerimctl's module verbs as a process against nerim-emu module: the number list through the
// entry layout both ways, and a log verb over a direct TCP connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../remote/stand_in_process.h"
#include "emulator_process.h"
#include "voice/process.h"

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
    // A name longer than 20 bytes is cut at a character boundary (Ł is two bytes); the
    // phone keeps 16 characters.
    std::ofstream(dir / "in.txt") << "# list\n"
                                  << "Anna,+48600100200,b\n"
                                  << "Łukasz Żółkiewski-Długi,+4860010020012345,h\n"
                                  << "Serwis,112,a\n";
    const auto write =
        runProcess({kNerimctl, "numbers", "write", (dir / "in.txt").string(), "--port", tty}, 60s);
    ASSERT_TRUE(write.finished && write.exitStatus == 0) << write.output;

    const auto read = runProcess(
        {kNerimctl, "numbers", "read", "-o", (dir / "out.txt").string(), "--port", tty}, 60s);
    ASSERT_TRUE(read.finished && read.exitStatus == 0) << read.output;
    const std::string out = fileText(dir / "out.txt");
    EXPECT_NE(out.find("\nAnna,+48600100200,b\n"
                       "Łukasz Żółkiewsk,+486001002001234,h\n"
                       "Serwis,112,a\n"),
              std::string::npos)
        << out;

    const auto bad = runProcess(
        {kNerimctl, "numbers", "write", (dir / "missing.txt").string(), "--port", tty}, 60s);
    EXPECT_EQ(bad.exitStatus, 1) << bad.output;
    EXPECT_NE(bad.output.find("missing.txt"), std::string::npos) << bad.output;
}

TEST(NerimctlLink, LogVerbsTakeTheModulesDirectConnection) {
    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    // The module dials until nerimctl listens.
    test::StandInProcess module({"module", "--model", "quadrim", "--events", "40", "--tcp",
                                 "127.0.0.1:" + std::to_string(port)});
    const auto events =
        runProcess({kNerimctl, "--lang", "en", "events", "read", "--listen", std::to_string(port)},
                   60s, 1 << 20);
    ASSERT_TRUE(events.finished && events.exitStatus == 0) << events.output;
    EXPECT_NE(events.output.find("\n40\t"), std::string::npos) << events.output;

    const auto clash = runProcess({kNerimctl, "logs", "read", "--listen", "1", "--bridge",
                                   "127.0.0.1:1", "--id", "NRM0001A2B3C4D5E", "--key", "k"},
                                  30s);
    EXPECT_EQ(clash.exitStatus, 2) << clash.output;
    EXPECT_NE(clash.output.find("--bridge excludes --listen"), std::string::npos) << clash.output;
}

}  // namespace
}  // namespace nerim
