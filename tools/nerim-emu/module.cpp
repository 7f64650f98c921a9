// nerim-emu module: a Nerim or Quadrim module on a pseudo-terminal, answering every command
// of the module protocol with plausible, changing state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/crc16.h"
#include "module.h"
#include "module_remote.h"
#include "module_state.h"
#include "module_wire.h"

namespace nerim::emu {
namespace {

// A byte every few seconds: within any byte time-out, far beyond any reply's.
constexpr int kDripMs = 3000;

// An unknown word gives nullopt, which makes parseFault() refuse the fault.
std::optional<BadImage> badImageKind(const std::string& what) {
    if (what == "size") {
        return BadImage::Size;
    }
    if (what == "crc") {
        return BadImage::Crc;
    }
    if (what == "section") {
        return BadImage::Section;
    }
    return std::nullopt;
}

// Splits the text at its first colon and sets the one fault it names. An unknown name, a missing
// or unwanted argument or a number below 1 gives false and leaves faults as it was. For example,
// nak:3 sets nakBlock to 3, plain nak keeps n at 0 and is refused, and silence:1 is refused
// because it is not bare.
bool parseFault(const std::string& text, Faults& faults) {
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const bool bare = colon == std::string::npos;
    const std::string argument = bare ? "" : text.substr(colon + 1);
    int n = 0;
    // The argument of badimage is a word, so it must bypass the number parser.
    if (!bare && name != "badimage") {
        try {
            std::size_t used = 0;
            n = std::stoi(argument, &used);
            // stoi() stops at the first character that is no digit: for 12x it returns 12 with
            // used at 2 instead of 3, and the fault is refused. Text without digits or a number
            // too big for int throws and is refused in the catch.
            if (used != argument.size()) {
                return false;
            }
        } catch (...) {
            return false;
        }
        if (n < 1) {
            return false;
        }
    }
    if (name == "silence" && bare) {
        faults.silence = true;
    } else if (name == "wrongpass" && bare) {
        faults.wrongPassword = true;
    } else if (name == "blank" && bare) {
        faults.blank = true;
    } else if (name == "ff" && bare) {
        faults.erased = true;
    } else if (name == "badimage" && badImageKind(argument)) {
        faults.badImage = *badImageKind(argument);
    } else if (name == "flood" && bare) {
        faults.flood = true;
    } else if (name == "drip") {
        // The one fault whose number is optional: drip means 3000 ms, drip:50 means 50 ms.
        faults.dripMs = bare ? kDripMs : n;
    } else if (name == "swap" && n > 0) {
        faults.swapAt = n;
    } else if (name == "nak" && n > 0) {
        faults.nakBlock = n;
    } else if (name == "badcrc" && n > 0) {
        faults.badCrcBlock = n;
    } else if (name == "drop" && n > 0) {
        faults.dropBlock = n;
    } else if (name == "gone" && n > 0) {
        faults.goneAfter = n;
    } else {
        return false;
    }
    return true;
}

// What the command line gives the module stand-in.
struct ModuleStart {
    ModuleConfig config;
    Faults faults;
    int pace = 0;
    std::string linkPath;
    // The values are matched by position: tcp, bridge and key start empty, then come proofConstant
    // and fixedIv. A field added in front of those two in RemoteModuleOptions has to be added here
    // too.
    RemoteModuleOptions remote{{}, {}, {}, kDefaultProofConstant, kDefaultFixedIv};
};

// Serves requests until a stop is asked for. Returns 0 after a stop and 1 when the pseudo-terminal
// cannot be opened, at the start or after a replug.
int runModule(ModuleStart& start) {
    ModuleConfig& config = start.config;
    Faults& faults = start.faults;
    const RemoteModuleOptions& remote = start.remote;
    // These faults change what the module answers, so they travel to ModuleState inside the
    // config. The others act on the transfer, in the block layer or in the loop below.
    config.wrongPassword = faults.wrongPassword;
    config.blank = faults.blank;
    config.erased = faults.erased;
    config.badImage = faults.badImage;
    config.swapAt = faults.swapAt;

    installStopHandler();
    // Either remote address takes the place of the pseudo-terminal; pace and linkPath are then not
    // used.
    if (!remote.tcp.empty() || !remote.bridge.empty()) {
        return runRemoteModule(config, faults, remote);
    }
    PtyLine line(start.pace, start.linkPath);
    if (!line.open()) {
        std::cerr << "nerim-emu module: cannot open a pseudo-terminal: " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    // endl flushes, so a program that reads this output through a pipe gets the path before the
    // first request.
    std::cout << line.devicePath() << std::endl;
    DrippingLine dripping(line, std::chrono::milliseconds(faults.dripMs));
    // The cast gives both branches the common type ByteLine, so that blocks refers to one of the
    // two lines and copies neither. Without drip the bytes go straight to the pseudo-terminal.
    ModuleBlocks blocks(faults.dripMs > 0 ? static_cast<ByteLine&>(dripping) : line, faults);
    ModuleState module(config, blocks);
    int answered = 0;
    while (!stopRequested()) {
        // Input is still read and thrown away, in waits of 200 ms, so that a stop request is
        // noticed soon.
        if (faults.silence) {
            line.readByte(std::chrono::milliseconds(200));
            continue;
        }
        if (const auto request = blocks.receiveRequest()) {
            module.handle(*request);
            // The count is raised first, so the N-th request is still handled in full before the
            // device goes: gone:2 unplugs after the second. With goneAfter at 0 the test cannot
            // hold, because the count starts at 1.
            if (++answered == faults.goneAfter) {
                line.unplug();
                std::cout << "unplugged" << std::endl;
                while (!stopRequested()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
                return 0;
            }
        }
        // Tested after handle(), since the cut happens while an answer or a transfer is under way.
        // The mark is cleared only once the line is open again; the module's state lives on across
        // the gap, and the device path is printed anew because it can differ.
        if (blocks.dropped()) {
            // Unplugged in the middle of a transfer; back after a while as a new device.
            line.unplug();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            if (!line.open()) {
                std::cerr << "nerim-emu module: cannot plug in again\n";
                return 1;
            }
            std::cout << "replugged " << line.devicePath() << std::endl;
            blocks.clearDropped();
        }
    }
    return 0;
}

}  // namespace

StandInRun defineModule(cli::Command command) {
    command.footer("A module on a pseudo-terminal. The first line on stdout is the device path.");
    // The option handlers below write through references into this object, and they run after this
    // function has returned. The function returned at the end holds a share of it, which keeps it
    // alive through parsing and the run.
    auto start = std::make_shared<ModuleStart>();
    ModuleConfig& config = start->config;
    constexpr int kMost = std::numeric_limits<int>::max();
    command
        .option<std::string>(
            "--model", [&config](const std::string& model) { config.quadrim = model == "quadrim"; },
            "the module model (default nerim)")
        .typeName("nerim|quadrim")
        .expect("nerim or quadrim",
                [](const std::string& model) { return model == "nerim" || model == "quadrim"; });
    command
        .option<std::string>(
            "--id", [&config](const std::string& id) { config.moduleId = id.substr(0, 16); },
            "the 16-character module ID")
        .typeName("TEXT");
    command
        .option<double>(
            "--firmware",
            [&config](double version) {
                // Kept in tenths, so 2.3 becomes 23. Rounding matters: a product just below a
                // whole number would lose a tenth if it were cut.
                config.firmware = static_cast<int>(std::lround(version * 10));
            },
            "firmware version, e.g. 2.3 (default 2.3)")
        .typeName("V");
    command.option("--layout", config.layout, "settings layout version")
        .typeName("N")
        .showDefault();
    command
        .option<std::string>(
            "--password",
            [&config](const std::string& password) { config.password = password.substr(0, 6); },
            "communication password (default: the program's default)")
        .typeName("P");
    command.option("--events", config.events, "records in the event memory")
        .typeName("N")
        .range(0, kMost)
        .showDefault();
    command.option("--logs", config.logs, "records in the measurement log (Quadrim)")
        .typeName("N")
        .range(0, kMost)
        .showDefault();
    command.option("--numbers", config.numbers, "entries in the number list (Quadrim)")
        .typeName("N")
        .range(0, 999)
        .showDefault();
    command.option("--pace", start->pace, "send and take bytes no faster than a line of BAUD")
        .typeName("BAUD")
        .range(0, kMost);
    command.option("--link", start->linkPath, "keep a symbolic link to the device at PATH")
        .typeName("PATH");
    command
        .option("--dump-dir", config.dumpDir,
                "write received images, voice slots, number lists, the last test SMS "
                "(test-sms.txt) and the codes of the commands received (commands.log) to DIR")
        .typeName("DIR");
    command
        .option<std::vector<std::string>>(
            "--fault",
            [start](const std::vector<std::string>& faults) {
                // The result is not looked at here: expect() below runs the same parser on a
                // scratch Faults as its test of a valid word. Several faults add up in the one
                // start->faults.
                for (const std::string& fault : faults) {
                    parseFault(fault, start->faults);
                }
            },
            "silence | nak:N | badcrc:N | drop:N | gone:N (unplugged for good after N "
            "requests) | wrongpass | blank (an all-zero settings image) | ff (an all-0xFF "
            "settings image) | badimage:size|crc|section (a settings image with a wrong size "
            "field, a wrong checksum or no COMM section) | flood (every reply goes on with "
            "blocks without end) | drip[:MS] (every byte sent alone, MS apart, default " +
                std::to_string(kDripMs) + ") | swap:N (from the N-th identification on, module " +
                std::string(kSwappedModuleId) + " answers) (repeatable)")
        .typeName("F")
        .oneValueEach()
        .expect(
            "silence, nak:N, badcrc:N, drop:N, gone:N, wrongpass, blank, ff, "
            "badimage:size|crc|section, flood, drip[:MS] or swap:N",
            [](const std::string& fault) {
                Faults scratch;
                return parseFault(fault, scratch);
            });
    addRemoteModuleOptions(command, start->remote);
    return [start] { return runModule(*start); };
}

}  // namespace nerim::emu
