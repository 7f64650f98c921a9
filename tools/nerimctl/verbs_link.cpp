// Verbs that talk to a module over its USB serial port (or a pseudo-terminal of nerim-emu):
// the communication task runs headless and its messages are printed.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "configuration/settings_backup.h"
#include "configuration/settings_file.h"
#include "link/status_rows.h"
#include "module_connection.h"
#include "output.h"
#include "settings/communication.h"
#include "settings/field_text.h"
#include "settings/number_list.h"
#include "text/app_settings.h"
#include "text/printable.h"
#include "text/ui_text.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

using namespace std::chrono_literals;

int outcome(const std::string& got, std::string_view ok) {
    return got == ok ? kExitOk : kExitFailure;
}

std::string fixed(const float v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
    return buf;
}

void printStatus(std::ostream& out, const ModuleIdentity& id, const ModuleStatus& s) {
    const auto bits = [](std::uint8_t v, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) {
            r += (v >> i) & 1 ? '1' : '0';
        }
        return r;
    };
    out << "module ID:    " << printableText(id.moduleId) << '\n'
        << "model:        " << (id.model == DeviceModel::Quadrim ? "Quadrim" : "Nerim") << '\n'
        << "firmware:     " << fixed(id.firmwareVersion / 10.0f, 1) << '\n'
        << "hardware:     " << fixed(id.hardwareVersion / 10.0f, 1) << '\n';
    const Language lang = uiLanguage();
    const std::vector<StatusLine> lines = statusLines(s, id.model, lang);
    std::size_t width = 0;
    for (const StatusLine& line : lines) {
        width = std::max(width, utf8Length(line.label));
    }
    for (const StatusLine& line : lines) {
        out << line.label << ':';
        if (!line.value.empty()) {
            out << std::string(width + 1 - utf8Length(line.label), ' ')
                << printableText(line.value);
        }
        out << '\n';
    }
    out << "inputs 1-8:   " << bits(s.inputStates(), 8) << '\n'
        << "alarms 1-8:   " << bits(s.inputAlarms(), 8) << '\n'
        << "outputs 1-4:  " << bits(s.outputStates(), 4) << '\n'
        << "analog 1, 2:  " << fixed(s.analog(0), 1) << ", " << fixed(s.analog(1), 1) << '\n';
    const std::vector<std::string> failures = failureTexts(s, lang);
    out << "failures:     " << (failures.empty() ? "none" : "") << '\n';
    for (const std::string& failure : failures) {
        out << "  " << failure << '\n';
    }
}

FileSecrets secretsOrDefault(const ModuleConnection& c, std::ostream& err) {
    std::string why;
    if (auto s = fileSecretsFrom(c.settings(), &why)) {
        return *s;
    }
    err << "nerimctl: the file key settings are malformed (" << why << "); using the defaults\n";
    return defaultFileSecrets();
}

// The communication password from --password, --password-file or NERIM_PASSWORD.
using Password = SecretOption;

cli::Option addPasswordOption(cli::Command command, Password& password) {
    return password.addTo(command, "password", "P", "NERIM_PASSWORD", "the communication password");
}

// The password given, else the program's default code; nullopt when a source given cannot
// be read.
std::optional<std::string> passwordOf(const Password& password, const ModuleConnection& c,
                                      Invocation& inv) {
    bool failed = false;
    auto found = password.resolve("communication password", false, inv.err, failed);
    if (failed) {
        return std::nullopt;
    }
    return found.value_or(defaultCodes(c.settings()).commPassword);
}

// Reads the module's settings into the connection's image and store.
bool readModuleSettings(ModuleConnection& c, const std::string& password) {
    c.ui().setRequestText(RequestField::CommunicationPassword, password);
    const std::string got =
        c.run(code(Command::ReadSettings), 0,
              {"IDS_133", "IDS_580", "IDS_582", "Komunikacja.no_valid_settings"});
    return got == "IDS_133" && c.ui().waitForApplied(10s);
}

int settingsRead(ModuleConnection& c, const Password& password, const std::string& path,
                 Invocation& inv) {
    const auto given = passwordOf(password, c, inv);
    if (!given || !readModuleSettings(c, *given)) {
        return kExitFailure;
    }
    SettingsFile file;
    file.model = c.data().identity.model;
    file.moduleId = moduleIdFrom(c.data().identity.moduleId);
    file.image = c.image().bytes();
    const SaveOutcome saved = writeSettingsFile(path, file, secretsOrDefault(c, inv.err));
    if (saved.result != FileResult::Ok) {
        inv.err << uiText(saved.messageKey()) << ": " << saved.detail << '\n';
        return kExitFailure;
    }
    inv.out << uiText(kFileSavedKey) << path << uiText(kFileSizeKey) << saved.size
            << uiText(kBytesKey) << '\n';
    return kExitOk;
}

std::string withArgument(std::string text, const std::string& argument) {
    if (const auto at = text.find("%1"); at != std::string::npos) {
        return text.replace(at, 2, argument);
    }
    return text + ' ' + argument;
}

// What settings write may do beyond the plain case.
struct WriteLicence {
    bool withoutBackup = false;
    bool force = false;  // to a module other than the file's
    bool full = false;   // the whole image, also to a module that holds no valid settings
};

int settingsWrite(ModuleConnection& c, const Password& password, const std::string& path,
                  const WriteLicence& licence, Invocation& inv) {
    std::string why;
    const auto bytes = readSettingsFileBytes(path, &why);
    if (!bytes) {
        inv.err << "nerimctl: " << why << '\n';
        return kExitFailure;
    }
    const FileSecrets secrets = secretsOrDefault(c, inv.err);
    const DecodedFile decoded = decodeSettingsFile(bytes->bytes, bytes->size, secrets);
    SettingsImage scratch;
    const ConnectedModule connected{c.data().identity.model, c.data().identity.firmwareVersion,
                                    c.data().identity.hardwareVersion};
    const LoadOutcome loaded = applySettingsFile(decoded, connected, scratch, c.store());
    if (loaded.result != FileResult::Ok) {
        inv.err << uiText(loaded.messageKey()) << ": " << path
                << (loaded.detail.empty() ? "" : " (" + loaded.detail + ")") << '\n';
        return kExitFailure;
    }
    const auto given = passwordOf(password, c, inv);
    if (!given) {
        return kExitFailure;
    }
    c.ui().setRequestText(RequestField::CommunicationPassword, *given);
    c.ui().setBackupPlace(BackupPlace{backupDirectory(c.settings()), secrets});
    c.ui().setWriteWithoutBackup(licence.withoutBackup);
    c.ui().setSettingsModuleId(decoded.file.moduleId);
    c.ui().setWriteOtherModules(licence.force);
    c.ui().setWriteOverInvalid(licence.full);
    c.ui().setRetryInFull(true);
    if (licence.full) {
        c.state().forceFullWrite = true;
    }
    const std::size_t mark = c.ui().messageCount();
    const std::string got =
        c.run(code(Command::WriteSettings), 0,
              {"IDS_573", "IDS_578", "IDS_580", "IDS_582", "Komunikacja.module_changed"});
    const auto shown = [&](const std::string& key) { return c.ui().waitForMessage(key, 0s, mark); };
    if (shown("Komunikacja.other_module_settings") && !licence.force) {
        inv.err << "nerimctl: nothing written (--force writes " << path << " to this module)\n";
    }
    if (shown("Komunikacja.no_valid_settings") && !licence.full) {
        inv.err << "nerimctl: nothing written (--full writes the whole configuration to it)\n";
    }
    if (const auto backup = c.ui().lastBackup(); !backup.empty()) {
        inv.out << withArgument(uiText("Tokno.msg_backup_saved.text"), backup.string()) << '\n';
    } else if (const std::string why = c.ui().backupFailure(); !why.empty()) {
        inv.err << "nerimctl: the module's settings could not be backed up: " << why
                << (licence.withoutBackup
                        ? "; writing without a backup\n"
                        : "; nothing written (--even-without-backup writes without one)\n");
    }
    return outcome(got, "IDS_573");
}

// "name,phone,group" lines; false with a message naming the line when one is wrong.
bool readNumberFile(const std::string& path, LinkData& d, std::ostream& err) {
    std::ifstream in(path);
    if (!in) {
        err << "nerimctl: cannot open " << path << '\n';
        return false;
    }
    std::fill(d.numberEntries.begin(), d.numberEntries.end(), NumberListEntry{});
    std::string line;
    int n = 0, lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto a = line.find(','), b = line.find(',', a + 1);
        if (a == std::string::npos || b == std::string::npos || n >= 999) {
            err << "nerimctl: " << path << ":" << lineNo
                << ": expected name,phone,group (at most 999 lines)\n";
            return false;
        }
        const std::string g = line.substr(b + 1);
        const char group = g.empty() ? 'a' : g[0];
        if (group < 'a' || group > 'h') {
            err << "nerimctl: " << path << ":" << lineNo << ": the group is a letter a..h\n";
            return false;
        }
        setNumberEntry(d.numberEntries[static_cast<std::size_t>(n)],
                       {line.substr(0, a), line.substr(a + 1, b - a - 1), group});
        ++n;
    }
    d.numberCount = n;
    return true;
}

// A verb that takes one argument, such as the file or the text it sends.
Verb moduleVerbOn(std::string_view words, std::string_view argument, std::string_view summary,
                  std::string_view help,
                  std::function<int(ModuleConnection&, const std::string&, Invocation&)> body) {
    return moduleVerb(words, summary, help, [=](cli::Command command) -> ModuleBody {
        const cli::Option value = command.value(std::string(argument)).required();
        return [value, body](ModuleConnection& c, Invocation& inv) {
            return body(c, value.text(), inv);
        };
    });
}

}  // namespace

std::vector<Verb> linkVerbs() {
    constexpr std::string_view kPortHelp =
        "The module's port is found as the first tty of the cdc_acm driver, or named by "
        "--port, NERIM_PORT or the Port key of the [Serial] section of config.ini; "
        "--bridge HOST[:PORT] --id ID reaches it through the relay service with the transmission "
        "key of --key-file FILE, NERIM_KEY, --key or, at a terminal, typed without echo (--key "
        "shows in the process list to every user), and "
        "--listen PORT --id ID waits for the direct connection of that module.";
    std::vector<Verb> v;
    v.push_back(moduleVerb("identify", "identify the connected module", kPortHelp,
                           [](ModuleConnection& c, Invocation& inv) {
                               const auto& id = c.data().identity;
                               inv.out << printableText(id.moduleId) << ' '
                                       << (id.model == DeviceModel::Quadrim ? "Quadrim" : "Nerim")
                                       << " firmware " << fixed(id.firmwareVersion / 10.0f, 1)
                                       << " hardware " << fixed(id.hardwareVersion / 10.0f, 1)
                                       << " layout " << int(id.layoutVersion) << '\n';
                               return int(kExitOk);
                           }));
    v.push_back(moduleVerb("status", "print the module's live status", kPortHelp,
                           [](ModuleConnection& c, Invocation& inv) {
                               printStatus(inv.out, c.data().identity, c.ui().lastStatus());
                               return int(kExitOk);
                           }));
    v.push_back(moduleVerb(
        "settings read", "read the module's settings into a settings file",
        "--password is the communication password (default: the program's default code). On "
        "the command line it is visible to every user in the process list: --password-file "
        "FILE (- reads it from standard input, without echo at a terminal) or NERIM_PASSWORD "
        "keep it out of there.",
        [](cli::Command command) -> ModuleBody {
            auto password = std::make_shared<Password>();
            addPasswordOption(command, *password);
            const cli::Option out =
                command.value("-o", "the settings file to write").typeName("FILE.nmc").required();
            return [password, out](ModuleConnection& c, Invocation& inv) {
                return settingsRead(c, *password, out.text(), inv);
            };
        }));
    v.push_back(moduleVerb(
        "settings write", "write a settings file to the module (only the changes when few)",
        "The module's settings are read first (with --password) and kept as a backup file, named "
        "after the module and the time, in the Folder of the [Backup] section of config.ini or "
        "else the backups folder of the user's data (the same as the window's); its path is "
        "printed. A change of at most 66 bytes against them goes as a short write; when the "
        "module refuses it, the whole image goes at once. Nothing is written when the module "
        "does not accept the password, when another module answers than the one identified "
        "first, or when the settings cannot be kept as a backup (unless --even-without-backup "
        "is given). A file made for another module is written only with --force (a file of no "
        "module, as from file new, needs none); a module that holds no valid settings (blank or "
        "damaged) gets only the whole image, and only with --full.",
        [](cli::Command command) -> ModuleBody {
            auto password = std::make_shared<Password>();
            addPasswordOption(command, *password);
            auto licence = std::make_shared<WriteLicence>();
            command.flag("--even-without-backup", licence->withoutBackup,
                         "write even when the module's settings cannot be kept as a backup");
            command.flag("--force", licence->force,
                         "write a file made for another module to the connected one");
            command.flag("--full", licence->full,
                         "write the whole image, also to a module that holds no valid settings");
            const cli::Option file =
                command.value("FILE.nmc", "the settings file to write").required();
            return [password, licence, file](ModuleConnection& c, Invocation& inv) {
                return settingsWrite(c, *password, file.text(), *licence, inv);
            };
        }));
    auto result = [](int cmd, std::string ok, std::string fail) {
        return [=](ModuleConnection& c, Invocation&) {
            return outcome(c.run(cmd, 0, {ok, fail}, 60s), ok);
        };
    };
    v.push_back(moduleVerb("clock set", "set the module's clock from this PC", "",
                           [](ModuleConnection& c, Invocation&) {
                               return outcome(c.run(code(Command::SetClock), 0, {"IDS_590"}, 15s),
                                              "IDS_590");
                           }));
    v.push_back(moduleVerb(
        "pin set", "make the module enter its SIM PIN", "", [](ModuleConnection& c, Invocation&) {
            return outcome(c.run(code(Command::SetPin), 0, {"IDS_589"}, 20s), "IDS_589");
        }));
    v.push_back(moduleVerbOn(
        "test sms", "TEXT", "send a test SMS (at most 49 characters)", "",
        [](ModuleConnection& c, const std::string& text, Invocation&) {
            c.ui().setRequestText(RequestField::TestSmsText, text.substr(0, 49));
            return outcome(c.run(code(Command::TestSms), 0, {"IDS_86", "IDS_588"}), "IDS_86");
        }));
    v.push_back(moduleVerb("test email", "send a test e-mail", "",
                           result(code(Command::TestEmail), "IDS_86a", "IDS_588a")));
    v.push_back(moduleVerb(
        "restart module", "restart the module", "", [](ModuleConnection& c, Invocation&) {
            return outcome(c.run(code(Command::ModuleRestart), 0, {"IDS_603"}, 20s), "IDS_603");
        }));
    v.push_back(moduleVerb(
        "restart modem", "restart the module's modem", "", [](ModuleConnection& c, Invocation&) {
            return outcome(c.run(code(Command::ModemRestart), 0, {"IDS_602"}, 20s), "IDS_602");
        }));
    v.push_back(
        moduleVerb("netmonitor on", "turn the GSM net monitor on and print one text", "",
                   [](ModuleConnection& c, Invocation& inv) {
                       if (c.run(code(Command::NetMonitorOn), 0, {"IDS_585"}, 15s).empty()) {
                           return int(kExitFailure);
                       }
                       for (int i = 0; i < 3 && c.ui().netMonitorLines().empty(); ++i) {
                           c.ui().waitForStatus(10s);
                       }
                       for (const auto& l : c.ui().netMonitorLines()) {
                           inv.out << printableText(l) << '\n';
                       }
                       return int(kExitOk);
                   }));
    v.push_back(moduleVerb(
        "netmonitor off", "turn the GSM net monitor off", "", [](ModuleConnection& c, Invocation&) {
            return outcome(c.run(code(Command::NetMonitorOff), 0, {"IDS_586"}, 15s), "IDS_586");
        }));
    v.push_back(moduleVerb(
        "numbers read", "read the Quadrim number list (name,phone,group lines)",
        "Writes to standard output unless -o names a file; - is standard output.",
        [](cli::Command command) -> ModuleBody {
            auto path = std::make_shared<std::optional<std::string>>();
            command.option("-o", *path, "the file to write").typeName("FILE");
            return [path](ModuleConnection& c, Invocation& inv) {
                if (c.run(code(Command::ReadNumberList), 0, {"IDS_167", "IDS_170"}) != "IDS_167") {
                    return int(kExitFailure);
                }
                const auto& d = c.data();
                std::ostringstream out;
                out << "# service number: "
                    << std::string(
                           reinterpret_cast<const char*>(d.serviceNumber.data()),
                           strnlen(reinterpret_cast<const char*>(d.serviceNumber.data()), 16))
                    << '\n';
                for (int i = 0; i < d.numberCount; ++i) {
                    const NumberEntry e = numberEntry(d.numberEntries[static_cast<std::size_t>(i)]);
                    out << e.name << ',' << e.phone << ',' << e.group << '\n';
                }
                return writeOutput(inv, *path, out.str());
            };
        }));
    v.push_back(moduleVerbOn(
        "numbers write", "FILE", "write a Quadrim number list from name,phone,group lines", "",
        [](ModuleConnection& c, const std::string& path, Invocation& inv) {
            if (!readNumberFile(path, c.data(), inv.err)) {
                return int(kExitFailure);
            }
            // The service number stays as the module has it: read it first.
            auto& d = c.data();
            const auto entries = d.numberEntries;
            const auto count = d.numberCount;
            if (c.run(code(Command::ReadNumberList), 0, {"IDS_167", "IDS_170"}) != "IDS_167") {
                return int(kExitFailure);
            }
            d.numberEntries = entries;
            d.numberCount = count;
            return outcome(c.run(code(Command::WriteNumberList), 0, {"IDS_153", "IDS_156"}),
                           "IDS_153");
        }));
    v.push_back(moduleVerb(
        "numbers clear", "clear the Quadrim number list", "", [](ModuleConnection& c, Invocation&) {
            return c.runQuiet(code(Command::ClearNumberList)) ? int(kExitOk) : int(kExitFailure);
        }));
    v.push_back(moduleVerbOn("sms", "TEXT",
                             "send TEXT as a virtual SMS and print the module's answer", "",
                             [](ModuleConnection& c, const std::string& text, Invocation& inv) {
                                 c.ui().setRequestText(RequestField::VirtualSmsText, text);
                                 c.runQuiet(code(Command::VirtualSms));
                                 const auto answers = c.ui().virtualSmsAnswers();
                                 if (answers.empty()) {
                                     inv.err << "nerimctl: no answer from the module\n";
                                     return int(kExitFailure);
                                 }
                                 inv.out << printableText(answers.back(), true) << '\n';
                                 return int(kExitOk);
                             }));
    return v;
}

}  // namespace nerim::ctl
