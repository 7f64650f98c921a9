// Verbs that talk to a module over its USB serial port (or a pseudo-terminal of nerim-emu):
// the communication task runs headless and its messages are printed.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "configuration/settings_backup.h"
#include "configuration/settings_file.h"
#include "json_output.h"
#include "link/status_rows.h"
#include "module_connection.h"
#include "output.h"
#include "settings/communication.h"
#include "settings/device_model.h"
#include "settings/field_text.h"
#include "settings/number_list.h"
#include "text/app_settings.h"
#include "text/printable.h"
#include "text/ui_text.h"
#include "texts.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

using namespace std::chrono_literals;

// Turns the message key that ended a command into an exit code. Anything but ok, the empty string
// included, is a failure.
int outcome(const std::string& got, std::string_view ok) {
    return got == ok ? kExitOk : kExitFailure;
}

// Writes the lowest bit first, so position i of the text is bit i: 0x05 with n = 8 gives
// "10100000". Bits from n upwards are left out.
std::string bits(std::uint8_t v, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) {
        r += (v >> i) & 1 ? '1' : '0';
    }
    return r;
}

// The online view's rows, after the module's identity and before its input, output and failure
// states.
void printStatus(std::ostream& out, const ModuleIdentity& id, const ModuleStatus& s) {
    // One language is taken for the whole printout, so the status lines and the failure texts
    // cannot differ in it.
    const Language lang = uiLanguage();
    std::vector<LabelledRow> rows = {
        {tr("nerimctl.module_id"), printableText(id.moduleId)},
        {tr("nerimctl.model"), std::string(modelName(id.model))},
        {tr("nerimctl.status.firmware"), versionText(id.firmwareVersion)},
        {tr("nerimctl.status.hardware"), versionText(id.hardwareVersion)}};
    // The loop takes each line by non-const reference because its label is moved out; the value is
    // still needed whole for printableText.
    for (StatusLine& line : statusLines(s, id.model, lang)) {
        rows.emplace_back(std::move(line.label), printableText(line.value));
    }
    const std::vector<std::string> failures = failureTexts(s, lang);
    // The failures row reads IDS_499 when there are none. Otherwise its value stays empty and the
    // failures follow as indented lines below the table.
    rows.insert(rows.end(),
                {{tr("nerimctl.status.inputs"), bits(s.inputStates(), 8)},
                 {tr("nerimctl.status.alarms"), bits(s.inputAlarms(), 8)},
                 {tr("nerimctl.status.outputs"), bits(s.outputStates(), 4)},
                 {tr("nerimctl.status.analog"),
                  tr("nerimctl.status.analog_values", {double(s.analog(0)), double(s.analog(1))})},
                 {tr("Tokno.failures_group.text"), failures.empty() ? tr("IDS_499") : ""}});
    printLabelled(out, rows);
    for (const std::string& failure : failures) {
        out << "  " << failure << '\n';
    }
}

// Malformed secrets do not stop the settings verbs here, unlike the verbs that work on files
// alone: a warning is printed and the default secrets are used. A file read or written by this run
// then goes with those defaults.
FileSecrets secretsOrDefault(const ModuleConnection& c, std::ostream& err) {
    std::string why;
    if (auto s = fileSecretsFrom(c.settings(), &why)) {
        return *s;
    }
    err << "nerimctl: " << tr("nerimctl.secrets_malformed", {why}) << '\n';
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
    // resolve can come back empty for two reasons, and failed tells them apart. A source that
    // could not be read ends the verb, while no source at all falls back to the default code, so a
    // mistyped password file does not lead to a try with the default password.
    bool failed = false;
    auto found = password.resolve("communication password", false, inv.err, failed);
    if (failed) {
        return std::nullopt;
    }
    return found.value_or(defaultCodes(c.settings()).commPassword);
}

// Reads the module's settings into the connection's image and store.
bool readModuleSettings(ModuleConnection& c, const std::string& password) {
    // The password must be in place before run, which is not given it as an argument.
    c.ui().setRequestText(RequestField::CommunicationPassword, password);
    const std::string got =
        c.run(code(Command::ReadSettings), 0,
              {"IDS_133", "IDS_580", "IDS_582", "Komunikacja.no_valid_settings"});
    // IDS_133 alone is not enough: settingsRead copies the image next, so what was read must also
    // have been applied, for which 10 seconds are allowed. The other listed keys, like any other
    // result, give false.
    return got == "IDS_133" && c.ui().waitForApplied(10s);
}

int settingsRead(ModuleConnection& c, const Password& password, const std::string& path,
                 Invocation& inv) {
    const auto given = passwordOf(password, c, inv);
    if (!given || !readModuleSettings(c, *given)) {
        return kExitFailure;
    }
    // Only model, module ID and image are filled in; the rest keeps the defaults of SettingsFile.
    // The image is copied as the connection holds it, so this must come after readModuleSettings.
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

// Puts argument in place of the first %1: "Saved as %1." with a.nmc gives "Saved as a.nmc.". A
// text without %1 gets the argument at its end after a blank, so the path is shown in any case.
std::string withArgument(std::string text, const std::string& argument) {
    if (const auto at = text.find("%1"); at != std::string::npos) {
        return text.replace(at, 2, argument);
    }
    return text + ' ' + argument;
}

// What settings write may do beyond the plain case.
struct WriteLicence {
    // Lets the write go on when the module's settings cannot be backed up; otherwise a failed
    // backup stops it.
    bool withoutBackup = false;
    bool force = false;  // to a module other than the file's
    bool full = false;   // the whole image, also to a module that holds no valid settings
};

// Loads the file and checks it against the connected module before the password is resolved or the
// write command is run. Then it hands the licence to the connection's ui, runs the write, and
// turns the messages that came into hints. The file's settings go into c.store() ahead of the
// write, so a write that fails later does not take them out again.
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
    // The file's image goes into scratch and not into c.image(), so this function does not replace
    // the connection's own image.
    SettingsImage scratch;
    const ConnectedModule connected{c.data().identity.model, c.data().identity.firmwareVersion,
                                    c.data().identity.hardwareVersion};
    const LoadOutcome loaded = applySettingsFile(decoded, connected, scratch, c.store());
    if (loaded.result != FileResult::Ok) {
        inv.err << uiText(loaded.messageKey()) << ": " << path
                << (loaded.detail.empty() ? "" : " (" + loaded.detail + ")") << '\n';
        return kExitFailure;
    }
    // Resolved only after the file was accepted, so a bad file does not cost the user a typed
    // password.
    const auto given = passwordOf(password, c, inv);
    if (!given) {
        return kExitFailure;
    }
    // These values steer the write and have to be complete before run starts it. The licence flags
    // are passed on when false as well as when true, so the write does not depend on what the ui
    // held before.
    c.ui().setRequestText(RequestField::CommunicationPassword, *given);
    c.ui().setBackupPlace(BackupPlace{backupDirectory(c.settings()), secrets});
    c.ui().setWriteWithoutBackup(licence.withoutBackup);
    // Gives the ui the module the file was made for, so that a write to another one can be
    // noticed; force on the next line allows that write.
    c.ui().setSettingsModuleId(decoded.file.moduleId);
    c.ui().setWriteOtherModules(licence.force);
    c.ui().setWriteOverInvalid(licence.full);
    c.ui().setRetryInFull(true);
    if (licence.full) {
        // Only set to true here: without --full the state keeps the value it had.
        c.state().forceFullWrite = true;
    }
    // Marks the end of the earlier messages, so that the tests after the run see only what came
    // since.
    const std::size_t mark = c.ui().messageCount();
    const std::string got =
        c.run(code(Command::WriteSettings), 0,
              {"IDS_573", "IDS_578", "IDS_580", "IDS_582", "Komunikacja.module_changed"});
    // A wait of 0s means that it only looks for messages that have already come.
    const auto shown = [&](const std::string& key) { return c.ui().waitForMessage(key, 0s, mark); };
    // The hint names the option that is missing. With --force already given it would be of no use,
    // and the same goes for --full below.
    if (shown("Komunikacja.other_module_settings") && !licence.force) {
        inv.err << "nerimctl: " << tr("nerimctl.write.needs_force", {path}) << '\n';
    }
    if (shown("Komunikacja.no_valid_settings") && !licence.full) {
        inv.err << "nerimctl: " << tr("nerimctl.write.needs_full") << '\n';
    }
    // Reported whatever the outcome of the write, since a backup can exist although the write
    // failed. The text for a failed backup depends on the licence: it says either that writing
    // went on or that it stopped.
    if (const auto backup = c.ui().lastBackup(); !backup.empty()) {
        inv.out << withArgument(uiText("Tokno.msg_backup_saved.text"), backup.string()) << '\n';
    } else if (const std::string why = c.ui().backupFailure(); !why.empty()) {
        inv.err << "nerimctl: "
                << tr(licence.withoutBackup ? "nerimctl.write.no_backup_writing"
                                            : "nerimctl.write.no_backup_stopped",
                      {why})
                << '\n';
    }
    // The hints and the backup lines do not change the exit code; IDS_573 alone decides.
    return outcome(got, "IDS_573");
}

// "name,phone,group" lines; false with a message naming the line when one is wrong.
bool readNumberFile(const std::string& path, LinkData& d, std::ostream& err) {
    std::error_code ec;
    // Opening a directory as a stream can succeed on some systems and fail only at reading, so it
    // is refused here, and pipes and devices with it. The error_code form returns false where the
    // other would throw.
    if (!std::filesystem::is_regular_file(path, ec)) {
        err << "nerimctl: " << tr("nerimctl.cannot_open", {path}) << '\n';
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    if (!in.is_open() || in.bad()) {
        err << "nerimctl: " << tr("nerimctl.cannot_open", {path}) << '\n';
        return false;
    }
    // The whole text is parsed before d is touched, so a file with a wrong line leaves the list as
    // it was.
    const NumberCsvImport read = numberListFromLines(path, content);
    if (!read.rows) {
        err << "nerimctl: " << read.detail << '\n';
        return false;
    }
    // Clearing first keeps entries of a longer earlier list from staying behind a shorter one:
    // after 5 entries, a file of 2 leaves slots 2 to 4, counted from 0, empty.
    std::fill(d.numberEntries.begin(), d.numberEntries.end(), NumberListEntry{});
    for (std::size_t i = 0; i < read.rows->size(); ++i) {
        // The row number is the slot number, so numberListFromLines must not give more rows than
        // numberEntries has slots.
        setNumberEntry(d.numberEntries[i], (*read.rows)[i]);
    }
    d.numberCount = static_cast<int>(read.rows->size());
    return true;
}

// A verb that takes one argument, such as the file or the text it sends.
Verb moduleVerbOn(std::string_view words, std::string_view argument, std::string_view summary,
                  std::string_view help,
                  std::function<int(ModuleConnection&, const std::string&, Invocation&)> body) {
    // The lambda keeps argument as a view, so the text behind it has to outlive the verb; the
    // callers below pass string literals.
    return moduleVerb(words, summary, help, [=](cli::Command command) -> ModuleBody {
        const cli::Option value = command.value(std::string(argument)).required();
        return [value, body](ModuleConnection& c, Invocation& inv) {
            // The value is read here, when the verb runs, because it is not known yet when the
            // option is declared.
            return body(c, value.text(), inv);
        };
    });
}

// A verb that prints what the connection holds: as text, or with --json as JSON.
std::function<ModuleBody(cli::Command)> textOrJson(
    ModuleBody text, std::function<std::string(ModuleConnection&)> json) {
    return [=](cli::Command command) -> ModuleBody {
        // Shared between the parser, which sets it later, and the body, which reads it; a plain
        // local would be gone by then.
        auto asJson = std::make_shared<bool>(false);
        addJsonFlag(command, *asJson);
        return [=](ModuleConnection& c, Invocation& inv) {
            if (*asJson) {
                inv.out << json(c);
                // The cast makes both returns of the lambda an int, which its deduced return type
                // requires.
                return int(kExitOk);
            }
            return text(c, inv);
        };
    };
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
    v.push_back(moduleVerb(
        "identify", "identify the connected module", kPortHelp,
        textOrJson(
            [](ModuleConnection& c, Invocation& inv) {
                const auto& id = c.data().identity;
                inv.out << printableText(id.moduleId) << ' ' << modelName(id.model) << ' '
                        << tr("nerimctl.identify.firmware") << ' '
                        << versionText(id.firmwareVersion) << ' '
                        << tr("nerimctl.identify.hardware") << ' '
                        << versionText(id.hardwareVersion) << ' ' << tr("nerimctl.identify.layout")
                        << ' ' << int(id.layoutVersion) << '\n';
                return int(kExitOk);
            },
            [](ModuleConnection& c) { return identifyJson(c.data().identity); })));
    v.push_back(moduleVerb("status", "print the module's live status", kPortHelp,
                           textOrJson(
                               [](ModuleConnection& c, Invocation& inv) {
                                   // Neither form runs a command of its own: text and JSON both
                                   // show the last status that the ui holds.
                                   printStatus(inv.out, c.data().identity, c.ui().lastStatus());
                                   return int(kExitOk);
                               },
                               [](ModuleConnection& c) {
                                   return statusJson(c.data().identity, c.ui().lastStatus(),
                                                     uiLanguage());
                               })));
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
            // Starts with each permission off, so only the flags given on the command line loosen
            // the checks.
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
    // Makes the body of a verb that ends in one of two messages, ok or fail, with a limit of 60
    // seconds. The inner lambda copies cmd and both keys, since it is called long after this one
    // has returned.
    auto result = [](int cmd, std::string ok, std::string fail) {
        return [=](ModuleConnection& c, Invocation&) {
            return outcome(c.run(cmd, 0, {ok, fail}, 60s), ok);
        };
    };
    v.push_back(moduleVerb("clock set", "set the module's clock from this PC", "",
                           [](ModuleConnection& c, Invocation&) {
                               // Only the success key is listed, with a limit of 15 seconds;
                               // anything else that run returns is a failure.
                               return outcome(c.run(code(Command::SetClock), 0, {"IDS_590"}, 15s),
                                              "IDS_590");
                           }));
    v.push_back(moduleVerb(
        "pin set", "make the module enter its SIM PIN", "", [](ModuleConnection& c, Invocation&) {
            return outcome(c.run(code(Command::SetPin), 0, {"IDS_589"}, 20s), "IDS_589");
        }));
    v.push_back(moduleVerbOn(
        "test sms", "TEXT", "send a test SMS (the module takes 49 characters)",
        "The module takes 49 characters of its code page (Windows-1250): a longer TEXT is cut "
        "after the 49th character, and a character the code page lacks arrives as '?'.",
        [](ModuleConnection& c, const std::string& text, Invocation&) {
            // The text must be stored before run, whose arguments do not carry it.
            c.ui().setRequestText(RequestField::TestSmsText, text);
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
                       // An empty result means that the command was not confirmed with IDS_585, so
                       // there is no text to wait for.
                       if (c.run(code(Command::NetMonitorOn), 0, {"IDS_585"}, 15s).empty()) {
                           return int(kExitFailure);
                       }
                       // The text can arrive later than the confirmation. The loop ends as soon as
                       // there are lines, or after three waits of up to 10 seconds, which makes
                       // about 30 seconds at most.
                       for (int i = 0; i < 3 && c.ui().netMonitorLines().empty(); ++i) {
                           c.ui().waitForStatus(10s);
                       }
                       for (const auto& l : c.ui().netMonitorLines()) {
                           inv.out << printableText(l) << '\n';
                       }
                       // The confirmed command decides the exit code, not whether a text came in
                       // time.
                       return int(kExitOk);
                   }));
    v.push_back(moduleVerb(
        "netmonitor off", "turn the GSM net monitor off", "", [](ModuleConnection& c, Invocation&) {
            return outcome(c.run(code(Command::NetMonitorOff), 0, {"IDS_586"}, 15s), "IDS_586");
        }));
    v.push_back(moduleVerb(
        "numbers read", "read the Quadrim number list (name,phone,group lines)",
        "Writes to standard output unless -o names a file (- is standard output); with --json "
        "the file holds the JSON.",
        [](cli::Command command) -> ModuleBody {
            // Stays empty when -o is not given, which sends the list to standard output.
            auto path = std::make_shared<std::optional<std::string>>();
            command.option("-o", *path, "the file to write").typeName("FILE");
            auto json = std::make_shared<bool>(false);
            addJsonFlag(command, *json);
            return [path, json](ModuleConnection& c, Invocation& inv) {
                if (c.run(code(Command::ReadNumberList), 0, {"IDS_167", "IDS_170"}) != "IDS_167") {
                    return int(kExitFailure);
                }
                const auto& d = c.data();
                std::ostringstream out;
                // The '#' makes this line a comment for 'numbers write', so the output can be fed
                // back as it is. The number may fill all 16 bytes without a final zero, which is
                // why strnlen limits the search.
                out << "# " << tr("nerimctl.numbers.service_number") << ": "
                    << std::string(
                           reinterpret_cast<const char*>(d.serviceNumber.data()),
                           strnlen(reinterpret_cast<const char*>(d.serviceNumber.data()), 16))
                    << '\n';
                std::vector<NumberEntry> entries;
                // Slots from numberCount on are not part of the list and are left out, whatever
                // they hold.
                for (int i = 0; i < d.numberCount; ++i) {
                    entries.push_back(numberEntry(d.numberEntries[static_cast<std::size_t>(i)]));
                }
                out << numberListLines(entries);
                return writeOutput(inv, *path, *json ? numbersJson(d) : out.str());
            };
        }));
    v.push_back(moduleVerbOn(
        "numbers write", "FILE", "write a Quadrim number list from name,phone,group lines",
        "The lines are those 'numbers read' writes: CSV quoting, lines starting with # are "
        "comments, an empty group is a. Nothing is written when a line does not fit the list: "
        "a name over 20 bytes of UTF-8, a phone number over 16 characters, a comma or line break "
        "inside either, text that is not UTF-8, a group other than a..h, more than 999 entries; "
        "the message names the line.",
        [](ModuleConnection& c, const std::string& path, Invocation& inv) {
            // The file is checked before the list commands are run, so a wrong line ends the verb
            // with the module's list untouched.
            if (!readNumberFile(path, c.data(), inv.err)) {
                return int(kExitFailure);
            }
            // The service number stays as the module has it: read it first.
            auto& d = c.data();
            // Copies, not references: reading the list from the module next overwrites d. The
            // file's entries and count are put back afterwards, so d then holds the module's
            // service number together with the new list.
            const auto entries = d.numberEntries;
            const auto count = d.numberCount;
            // Without a successful read the module's service number would not be known, so nothing
            // is written.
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
            // runQuiet gives a yes or no and not a message key, so outcome cannot be used here.
            return c.runQuiet(code(Command::ClearNumberList)) ? int(kExitOk) : int(kExitFailure);
        }));
    v.push_back(
        moduleVerbOn("sms", "TEXT", "send TEXT as a virtual SMS and print the module's answer",
                     "The module takes 160 characters of its code page, cut as by 'test sms'.",
                     [](ModuleConnection& c, const std::string& text, Invocation& inv) {
                         c.ui().setRequestText(RequestField::VirtualSmsText, text);
                         // The result of runQuiet is not looked at: an answer that has come is
                         // what counts as success, and its absence as failure.
                         c.runQuiet(code(Command::VirtualSms));
                         const auto answers = c.ui().virtualSmsAnswers();
                         if (answers.empty()) {
                             inv.err << "nerimctl: " << tr("nerimctl.sms.no_answer") << '\n';
                             return int(kExitFailure);
                         }
                         // When several answers have come, only the last one is printed.
                         inv.out << printableText(answers.back(), true) << '\n';
                         return int(kExitOk);
                     }));
    return v;
}

}  // namespace nerim::ctl
