// The command lines of nerimctl and nerim-emu, run as programs: --help of the program, of a
// group and of a command prints what it takes; wrong usage exits 2 naming what was wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../updater/test_support.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;
using updater::test::ProgramResult;
using updater::test::runProgram;

// One run of a program and what it must answer. The arguments leave out the program name, which
// check() puts in front.
struct UsageCase {
    std::vector<std::string> args;
    // Besides being compared, the code selects the stream that is searched: 0 means standard
    // output, anything else standard error.
    int exitCode;
    // Texts the answer holds: on standard output after help, on standard error otherwise.
    std::vector<std::string> expected;
};

// Gives each test a fresh temporary folder and runs the built programs as child processes, so what
// is tested is the exit code and the two output streams a user would see.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place and creates the folder, so the pattern
        // has to be a writable string that outlives the call.
        std::string pattern = (fs::temp_directory_path() / "command-line-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the cases one after another, each in a process of its own. The checks are EXPECT and
    // not ASSERT, so a failing case is reported and the remaining ones still run.
    void check(const std::string& program, const std::vector<UsageCase>& cases) {
        for (const UsageCase& c : cases) {
            // Each argument stays a separate element, so a value with a space in it, such as a
            // date and time, reaches the program as one argument.
            std::vector<std::string> argv{std::string(NERIM_BIN_DIR) + "/" + program};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            // The command as it would be typed, kept for the failure messages; with many cases in
            // one table it is what tells which of them failed.
            std::string shown = program;
            for (const auto& a : c.args) {
                shown += " " + a;
            }
            // An empty config folder: the language and keys are the defaults.
            const ProgramResult r =
                runProgram(argv, std::chrono::seconds(20),
                           {"XDG_CONFIG_HOME=" + (dir_ / "config").string(), "LANG=C.UTF-8"});
            EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.out << r.err;
            // Help is an answer and belongs on standard output, while a complaint belongs on
            // standard error. The texts may stand anywhere in that stream and in any order.
            const std::string& answer = c.exitCode == 0 ? r.out : r.err;
            for (const std::string& text : c.expected) {
                EXPECT_NE(answer.find(text), std::string::npos)
                    << shown << ": no \"" << text << "\" in\n"
                    << answer;
            }
            // The other stream must stay empty, so help prints no stray warnings and an error
            // leaves nothing on standard output that a pipe would take for a result.
            if (c.exitCode == 0) {
                EXPECT_EQ(r.err, "") << shown;
            } else {
                EXPECT_EQ(r.out, "") << shown;
            }
        }
    }

    // Holds the config folder path handed to the programs. TearDown removes it with whatever was
    // written there.
    fs::path dir_;
};

TEST_F(CommandLine, NerimctlHelpListsEveryVerbAndDescribesGroupsAndVerbs) {
    // Only the presence of each text is checked. A verb added to the program is not noticed by
    // this test until it gets an entry here.
    const std::vector<std::string> everyVerb = {"file info",
                                                "file sections",
                                                "file new",
                                                "settings export",
                                                "settings import",
                                                "settings read",
                                                "settings write",
                                                "settings diff",
                                                "identify",
                                                "status",
                                                "clock set",
                                                "pin set",
                                                "test sms",
                                                "test email",
                                                "restart module",
                                                "restart modem",
                                                "netmonitor on",
                                                "netmonitor off",
                                                "numbers read",
                                                "numbers write",
                                                "numbers clear",
                                                "sms",
                                                "flash",
                                                "logic generate",
                                                "logic check",
                                                "logic run",
                                                "events read",
                                                "events erase",
                                                "logs read",
                                                "logs delete",
                                                "voice upload",
                                                "registry add",
                                                "registry remove",
                                                "registry check",
                                                "registry add-file"};
    // The full list is expected from both "--help" and "help", so the two spellings have to stay
    // equivalent.
    std::vector<std::string> overview = everyVerb;
    overview.push_back("--lang pl|en|it|de|cs|sv|sk");
    // Texts such as "  info " keep their surrounding spaces to match a line of the verb list and
    // not the word somewhere in a sentence. Entries such as "--ticks N=100" hold the default too,
    // so changing a default in the program means changing it here. The last case puts a global
    // option before the verb and still expects the help of that verb.
    check(
        "nerimctl",
        {
            {{"--help"}, 0, overview},
            {{"help"}, 0, overview},
            {{"file", "--help"},
             0,
             {"Usage: nerimctl file VERB", "  info ", "  sections ", "  new "}},
            {{"file", "new", "--help"},
             0,
             {"Usage: nerimctl file new --model nerim|quadrim -o FILE.nmc", "--model", "-o"}},
            {{"settings", "export", "-h"},
             0,
             {"Usage: nerimctl settings export --json FILE.nmc [OPTIONS]", "--include-secrets",
              "-o FILE.json", "Passwords and keys"}},
            {{"logic", "--help"},
             0,
             {"Usage: nerimctl logic VERB", "  generate ", "  check ", "  run "}},
            {{"logic", "run", "--help"},
             0,
             {"--set NAME=VALUE", "--ticks N=100", "--max-steps N=1000000", "--timers N=10",
              "--settings FILE.nmc", "--at"}},
            {{"events", "read", "--help"},
             0,
             {"Usage: nerimctl events read [OPTIONS]", "--last100", "--csv FILE", "--port DEV",
              "--bridge HOST[:PORT]", "--id ID", "--key KEY", "--listen PORT"}},
            {{"--lang", "en", "flash", "--help"}, 0, {"FILE.flsh", "--socket PATH", "--progress"}},
        });
}

// The files named in these cases, such as a.nmc and s.txt, are not created. The command line has
// to be judged before any of them is opened, because a missing file ends with 1, as the next test
// shows, and not with 2. An empty command line also counts as wrong usage, so it prints the usage
// on standard error.
TEST_F(CommandLine, NerimctlUsageErrorsExitWithTwoAndNameTheFault) {
    // Several values sit just past a limit: -56 below -55, 10001 above 10000, 2 above 1. Names
    // given to --set work in either case and come back as typed, hence "tv within" and "TV
    // within". A value that is no number, tv=x, gets the same range message. 30 February is well
    // formed but not in the calendar, even in the leap year 2024, and 70000 is above the highest
    // TCP port, 65535.
    check(
        "nerimctl",
        {
            {{}, 2, {"Usage: nerimctl VERB", "file info"}},
            {{"bogus"}, 2, {"unknown verb 'bogus'", "'nerimctl --help'"}},
            {{"file", "bogus"}, 2, {"unknown verb 'file bogus'", "'nerimctl file --help'"}},
            {{"file"}, 2, {"no verb given after file"}},
            {{"--bogus"}, 2, {"unknown option '--bogus'"}},
            {{"file", "info", "--bogus", "a.nmc"},
             2,
             {"--bogus", "Usage: nerimctl file info FILE.nmc", "'nerimctl file info --help'"}},
            {{"file", "info"}, 2, {"FILE.nmc is required"}},
            {{"settings", "diff", "a.nmc", "b.nmc", "c.nmc"}, 2, {"c.nmc"}},
            {{"file", "new", "-o", "x.nmc"}, 2, {"--model is required"}},
            {{"file", "new", "--model", "tri", "-o", "x.nmc"},
             2,
             {"--model: expected nerim or quadrim, not 'tri'"}},
            {{"settings", "read", "--port", "/dev/null"}, 2, {"-o is required"}},
            {{"logic", "run", "s.txt", "--ticks", "many"}, 2, {"--ticks", "many"}},
            {{"logic", "run", "s.txt", "--timers", "11"}, 2, {"--timers", "11"}},
            {{"logic", "run", "s.txt", "--ticks"}, 2, {"--ticks"}},
            {{"logic", "run", "s.txt", "--set", "Q9=1"}, 2, {"--set", "'Q9=1'"}},
            // The ranges of the simulator window's editors.
            {{"logic", "run", "s.txt", "--set", "tv=500"},
             2,
             {"--set", "tv within -55..120", "'tv=500'"}},
            {{"logic", "run", "s.txt", "--set", "TV=-56"}, 2, {"TV within -55..120", "'TV=-56'"}},
            {{"logic", "run", "s.txt", "--set", "aiv2=10001"},
             2,
             {"aiv2 within -10000..10000", "'aiv2=10001'"}},
            {{"logic", "run", "s.txt", "--set", "I1=2"}, 2, {"I1 within 0..1", "'I1=2'"}},
            {{"logic", "run", "s.txt", "--set", "tv=x"}, 2, {"tv within -55..120", "'tv=x'"}},
            {{"logic", "run", "s.txt", "--max-steps", "0"}, 2, {"--max-steps", "0"}},
            {{"logic", "run", "s.txt", "--at", "2024-02-30 10:00:00"},
             2,
             {"--at", "'2024-02-30 10:00:00'"}},
            {{"--lang", "xx", "file", "info", "a.nmc"}, 2, {"--lang", "'xx'"}},
            {{"identify", "--listen", "70000"}, 2, {"--listen", "70000"}},
            {{"identify", "--bridge", "relay.example:0", "--id", "NRM0001A2B3C4D5E", "--key", "k"},
             2,
             {"--bridge", "'relay.example:0'"}},
            {{"status", "--bridge", "relay.example"}, 2, {"--bridge requires --id"}},
            {{"status", "--id", "short", "--bridge", "relay.example", "--key", "k"},
             2,
             {"--id", "'short'"}},
            {{"voice", "upload", "9", "x.wav"}, 2, {"SLOT", "9"}},
            {{"registry", "check", "ID", "--model", "x"}, 2, {"--model", "'x'"}},
        });
}

TEST_F(CommandLine, NerimctlGlobalOptionsStandAfterTheVerbToo) {
    // The folder is fresh, so this path does not exist, yet the name can be looked for in the
    // error text. Both spellings, "--lang en" and "--lang=en", are tried, one after the operand
    // and one before it. An option not accepted there would end with 2.
    const std::string missing = (dir_ / "missing.txt").string();
    // Past the command line, the verb fails on the missing file: exit 1, not 2.
    check("nerimctl", {{{"logic", "check", missing, "--lang", "en"}, 1, {missing}},
                       {{"logic", "check", "--lang=en", missing}, 1, {missing}}});
}

// The second program follows the same conventions as nerimctl: help on standard output with 0,
// wrong usage on standard error with 2, and the offending value quoted.
TEST_F(CommandLine, NerimEmuHelpAndUsageErrors) {
    // The refusals have to come from the command line alone, before a socket or port is set up, or
    // a run would wait instead of ending. The --fault cases cover a count of zero (nak:0, drip:0),
    // a number with a unit stuck to it (drip:3s), and a name with no value (noise). "--port-base"
    // stands last with its value missing, and "--proof 12" has 2 digits where 16 are needed.
    check(
        "nerim-emu",
        {
            {{"--help"}, 0, {"boot", "bridge", "module"}},
            {{"module", "--help"},
             0,
             {"--model nerim|quadrim", "--events N=30", "--fault F", "--pace BAUD",
              "--tcp HOST:PORT", "--bridge HOST:PORT", "--proof HEX16", "--fixed-iv HEX16",
              "--forge-answer", "device path"}},
            {{"bridge", "-h"},
             0,
             {"--port-base P=8080", "--register ID", "--force-status LINE", "--fault F"}},
            {{"boot", "--help"},
             0,
             {"Usage: nerim-emu boot --socket PATH [OPTIONS]", "--silent-after N", "--dump FILE"}},
            {{}, 2, {"Usage: nerim-emu STAND-IN"}},
            {{"bogus"}, 2, {"unknown stand-in 'bogus'"}},
            {{"module", "--bogus"}, 2, {"--bogus", "'nerim-emu module --help'"}},
            {{"boot"}, 2, {"--socket is required"}},
            {{"boot", "--socket", "s", "--version", "1"}, 2, {"--version", "'1'"}},
            {{"module", "--events", "many"}, 2, {"--events", "many"}},
            {{"module", "--numbers", "1000"}, 2, {"--numbers", "1000"}},
            {{"module", "--fault", "nak:0"}, 2, {"--fault", "'nak:0'"}},
            {{"module", "--fault", "badimage:width"}, 2, {"--fault", "'badimage:width'"}},
            {{"module", "--fault", "drip:3s"}, 2, {"--fault", "'drip:3s'"}},
            {{"module", "--fault", "flood:2"}, 2, {"--fault", "'flood:2'"}},
            {{"bridge", "--fault", "drip:0"}, 2, {"--fault", "'drip:0'"}},
            {{"bridge", "--fault", "noise"}, 2, {"--fault", "'noise'"}},
            {{"module", "--tcp", "nohost"}, 2, {"--tcp", "'nohost'"}},
            {{"bridge", "--port-base"}, 2, {"--port-base"}},
            {{"bridge", "--proof", "12"}, 2, {"--proof", "16 hexadecimal digits"}},
        });
}

}  // namespace
}  // namespace nerim
