// nerimctl logic ...: the script of a settings file's wizard, checking a script file, and
// running one in the simulator on a virtual clock.
#include <charconv>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

#include "command_line.h"
#include "common/clock.h"
#include "configuration/settings_file.h"
#include "json_output.h"
#include "logic/logic_sections.h"
#include "logic/script_checker.h"
#include "logic/script_generator.h"
#include "logic/script_interpreter.h"
#include "logic/simulator.h"
#include "logic/timer_schedules.h"
#include "options.h"
#include "text/app_settings.h"
#include "text/paths.h"
#include "text/printable.h"
#include "text/ui_text.h"
#include "texts.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

// Script text (CP1250, CR) as terminal lines.
std::string printable(std::string_view script) {
    // The text is split at its line ends first, so printableText converts one line at a time and
    // the CR never reaches the terminal. The last line gets a '\n' too.
    std::string out;
    for (const std::string& line : scriptLines(script)) {
        out += printableText(line) + '\n';
    }
    return out;
}

// The table text of a failing cell with its block (where the table has blocks), row and
// column put in for its "%d" items, counted from 1.
std::string cellErrorText(const GeneratorError& e) {
    // The numeric value of e.table is the index into this array, so the order of the keys must
    // follow the enumerators of GeneratorError::Table. A new enumerator needs its key here, or the
    // lookup below reads past the end.
    static constexpr const char* kKeys[] = {
        "nerimctl.logic.error_start", "nerimctl.logic.error_actions", "nerimctl.logic.error_else",
        "nerimctl.logic.error_conditions", "nerimctl.logic.error_timers"};
    const bool inBlock =
        e.table != GeneratorError::Table::Start && e.table != GeneratorError::Table::Timers;
    // The generator counts from 0. A cell in block 0, row 2, column 1 gives the numbers 1, 3, 2;
    // in the Start or Timers table the same cell gives only 3, 2. The order must match that of the
    // "%d" items in the text.
    std::vector<int> numbers = {e.row + 1, e.column + 1};
    if (inBlock) {
        numbers.insert(numbers.begin(), e.block + 1);
    }
    std::string text = uiText(kKeys[static_cast<int>(e.table)]);
    // Each search starts behind the number just put in, so the items are filled from left to
    // right. A text with fewer items than numbers simply drops the rest.
    std::size_t from = 0;
    for (const int n : numbers) {
        const auto at = text.find("%d", from);
        if (at == std::string::npos) {
            break;
        }
        text.replace(at, 2, std::to_string(n));
        from = at + std::to_string(n).size();
    }
    return text;
}

// The sections of a settings file; false after the error was printed.
bool loadStore(Invocation& inv, const std::string& name, SettingsStore& store) {
    // The secrets come from the app settings and are needed to open the settings file, so they are
    // read first. A failure here names the path of the app settings, not the file the user gave.
    const auto app = loadAppSettings();
    std::string why;
    const auto secrets = fileSecretsFrom(app.settings, &why);
    if (!secrets) {
        inv.err << "nerimctl: " << appSettingsPath().string() << ": " << why << '\n';
        return false;
    }
    // The load call fills this as well, but the caller gets only the sections in store; the image
    // is dropped on return.
    SettingsImage image;
    const LoadOutcome loaded = loadSettingsFile(name, *secrets, std::nullopt, image, store);
    if (loaded.result != FileResult::Ok) {
        inv.err << "nerimctl: " << name << ": " << uiText(loaded.messageKey());
        if (!loaded.detail.empty()) {
            inv.err << " (" << loaded.detail << ")";
        }
        inv.err << '\n';
        return false;
    }
    return true;
}

// "YYYY-MM-DD HH:MM:SS" (or with a T) as a local time.
std::optional<std::time_t> localTimeFrom(const std::string& text) {
    std::tm t{};
    char separator = 0;
    // All seven items must be read, so a date without a time is refused. %c takes any character,
    // hence the separate test of the separator.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &separator, &t.tm_hour, &t.tm_min, &t.tm_sec) != 7 ||
        (separator != ' ' && separator != 'T')) {
        return std::nullopt;
    }
    // mktime rewrites its argument, so the values as typed are kept for the comparison below. The
    // copy is taken before the shifts, which is why its month still counts from 1.
    const std::tm asked = t;
    // std::tm counts years from 1900 and months from 0: 2024-03-05 becomes tm_year 124 and tm_mon
    // 2. A tm_isdst of -1 lets mktime find out whether daylight saving time applies on that date.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    const std::time_t result = std::mktime(&t);
    // mktime moves a day or time that does not exist; such a text is refused.
    if (result == -1 || t.tm_mday != asked.tm_mday || t.tm_mon != asked.tm_mon - 1 ||
        t.tm_hour != asked.tm_hour || t.tm_min != asked.tm_min || t.tm_sec != asked.tm_sec) {
        return std::nullopt;
    }
    return result;
}

// Loads the sections, then the wizard's word lists, and generates from the decoded LOGBIN section.
// A failure in one of these steps, or a cell the generator rejects, ends the verb before anything
// goes to the standard output.
int generate(Invocation& inv, const std::string& name) {
    SettingsStore store;
    if (!loadStore(inv, name, store)) {
        return kExitFailure;
    }
    const ListLoadResult lists = loadWizardLists(dataDirectory());
    if (!lists.ok()) {
        for (const std::string& f : lists.failedFiles) {
            inv.err << "nerimctl: " << f << ": " << uiText("IDS_807") << '\n';
        }
        return kExitFailure;
    }
    const GeneratedScript script =
        ScriptGenerator(lists.lists).generate(decodeLogBin(store.bytes(SectionId::LogBin)));
    if (script.error) {
        inv.err << "nerimctl: " << name << ": " << cellErrorText(*script.error) << '\n';
        return kExitFailure;
    }
    // The script is printed before the two tests below, so a script with an unfilled cell or one
    // that is too long can still be read. Both messages may appear for the same script, and either
    // one sets the failure code.
    inv.out << printable(script.text);
    int code = kExitOk;
    if (hasUnfilledCell(script.text)) {
        inv.err << "nerimctl: " << name << ": " << uiText("IDS_810") << '\n';
        code = kExitFailure;
    }
    // Measured on the script as generated, not on the printed lines, whose characters and line
    // ends have been converted.
    if (script.text.size() > kMaxScriptChars) {
        inv.err << "nerimctl: " << name << ": " << uiText("IDS_813") << " (" << script.text.size()
                << " / " << kMaxScriptChars << ")\n";
        code = kExitFailure;
    }
    return code;
}

// A script file as the module would get it; nullopt after the error was printed.
std::optional<std::string> readScript(Invocation& inv, const std::string& name) {
    std::string why;
    const auto lines = loadScriptFile(name, &why);
    if (!lines) {
        inv.err << "nerimctl: " << why << '\n';
        return std::nullopt;
    }
    const EditorScript script = editorScript(*lines);
    // A script that is too long is reported but not refused: the caller goes on with the shortened
    // text, and the cut alone does not change the exit code.
    if (script.cut) {
        inv.err << "nerimctl: " << name << ": " << uiText("IDS_813") << '\n';
    }
    return script.text;
}

// Checks the lines as loaded, not the shortened text that readScript would return, so errors
// beyond the length limit are found too. Findings go to the standard output and the error count to
// the error stream; only errors, not warnings, decide the exit code.
int check(Invocation& inv, const std::string& name) {
    std::string why;
    const auto lines = loadScriptFile(name, &why);
    if (!lines) {
        inv.err << "nerimctl: " << why << '\n';
        return kExitFailure;
    }
    const ScriptCheck result = checkScriptLines(*lines);
    for (const CheckFinding& f : result.findings) {
        inv.out << name << ':' << f.line << ':' << f.column << ": "
                << (f.isError() ? "" : tr("nerimctl.warning") + ": ")
                << printableText(checkFindingText(f)) << '\n';
    }
    if (const int errors = result.errorCount()) {
        inv.err << "nerimctl: " << name << ": "
                << tr("nerimctl.logic.check_errors", {std::int64_t{errors}}) << '\n';
        return kExitFailure;
    }
    // The size shown is that of the text built by editorScript, the same text that a run of this
    // file gets.
    inv.out << name << ": OK (" << editorScript(*lines).text.size() << " / " << kMaxScriptChars
            << ")\n";
    return kExitOk;
}

// Puts a simulator state on one line. A tick is a tenth of a second, so 123 ticks are shown as
// "t=12.3s".
std::string stateLine(const SimulatorState& s) {
    std::string line = "t=" + std::to_string(s.simulationTicks / 10) + "." +
                       std::to_string(s.simulationTicks % 10) + "s O=";
    for (auto o : s.outputStates) {
        line += o ? '1' : '0';
    }
    line += " M=";
    for (bool m : s.markers) {
        line += m ? '1' : '0';
    }
    line += " L=";
    // Outputs and markers are single digits and run together, but an integer may have several
    // digits or a sign, so these are separated by commas.
    for (std::size_t i = 0; i < s.integers.size(); ++i) {
        line += (i ? "," : "") + std::to_string(s.integers[i]);
    }
    if (!s.smsText.empty()) {
        line += " sms=\"" + s.smsText + "\"";
    }
    return line;
}

// Accepts a text only if all of it is one decimal int. "12a" leaves characters behind the number,
// an empty text holds none and a value too large for int sets ec; each gives nullopt. from_chars
// takes no leading blank or '+' either.
std::optional<int> number(const std::string& text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

// Why --set refuses a text: the name it does not know or the range its value leaves.
std::string settingFault(const std::string& text) {
    // Without a '=' there is no name to look up, so such a text and one with an unknown name end
    // in the same message.
    const auto eq = text.find('=');
    const auto range =
        eq == std::string::npos ? std::nullopt : simulatorValueRange(text.substr(0, eq));
    if (!range) {
        return "expected NAME=VALUE with NAME one of I1..I8, O1..O4, aiv1, aiv2, tv, sec, fcd or "
               "a flag (tla ... al), not '" +
               text + "'";
    }
    const auto value = number(text.substr(eq + 1));
    if (!value || !range->contains(*value)) {
        return "expected " + text.substr(0, eq) + " within " + std::to_string(range->min) + ".." +
               std::to_string(range->max) + ", not '" + text + "'";
    }
    // An empty text means that the setting is accepted. run() depends on this check: it splits at
    // the '=' and uses the number without testing either again.
    return {};
}

// defineRun binds the options to these fields, so the initial values are the defaults of the
// command line. The help text in logicVerbs repeats some of them (100, 1000000, 10) and has to be
// changed along with them.
struct RunArgs {
    std::string script;
    std::vector<std::string> sets;
    int ticks = 100;
    int timers = kVirtualTimers;
    std::uint64_t maxSteps = 1000000;
    std::optional<std::string> settings;
    std::optional<std::string> at;
    bool json = false;
};

// Reads the script and the optional schedules, sets up simulator and interpreter on one virtual
// clock, and lets the callbacks print each pass and ask for the stop. The exit code is decided
// only after the end state was written.
int run(Invocation& inv, const RunArgs& args) {
    std::optional<std::time_t> at = std::time(nullptr);
    if (args.at) {
        // The option's own check in defineRun has put the same text through localTimeFrom, so
        // there is a value when this is dereferenced below.
        at = localTimeFrom(*args.at);
    }
    const std::string& name = args.script;
    const auto text = readScript(inv, name);
    if (!text) {
        return kExitFailure;
    }
    // tk1..tk4 follow the file's timer schedules; without a file they stay 0.
    std::function<bool(int, const std::tm&)> schedules;
    if (const auto& file = args.settings) {
        SettingsStore store;
        if (!loadStore(inv, *file, store)) {
            return kExitFailure;
        }
        schedules = timerSchedules(store.bytes(SectionId::Timr));
    }

    // The simulator's time function refers to this clock, and the task takes both clock and
    // simulator, so they are declared in this order and outlive their users.
    VirtualClock clock;
    // The PC's clock starts at --at (or now) and runs with the virtual time.
    const std::time_t started = *at;
    Simulator sim(SimulatorEnvironment{[&] {
                                           // Whole seconds only: at 2500 ms of virtual time the
                                           // simulated clock is 2 seconds past its start.
                                           const std::time_t t = started + clock.nowMs() / 1000;
                                           std::tm out{};
                                           localtime_r(&t, &out);
                                           return out;
                                       },
                                       schedules});
    sim.prepare(args.timers);
    // Done after prepare() and before the task runs, so the values are in place when the script
    // begins.
    sim.edit([&](SimulatorState& s) {
        for (const std::string& set : args.sets) {
            const auto eq = set.find('=');  // --set's check has passed
            setSimulatorValue(s, set.substr(0, eq), *number(set.substr(eq + 1)));
        }
    });
    int passes = 0;
    std::optional<LogicRunJson> json;
    if (args.json) {
        json.emplace(inv.out, name);
    }
    std::vector<std::string> log;
    // The refresh callback has to stop the task it is passed to, which does not exist yet when the
    // callback is written. The pointer is filled right after the construction and must be set
    // before runHere().
    InterpreterTask* self = nullptr;
    InterpreterTask task(sim, clock, *text,
                         {.refresh =
                              [&](const SimulatorState& s) {
                                  // With --ticks 100 the stop is requested at the first refresh
                                  // that shows 100 ticks or more, at t=10.0s. The comparison is
                                  // not for equality, so a refresh that comes later than the exact
                                  // tick still ends the run.
                                  if (s.simulationTicks >= args.ticks) {
                                      self->requestStop();
                                  }
                              },
                          .pass =
                              [&](const SimulatorState& s) {
                                  // A pass goes either to the JSON or to a text line, never to
                                  // both; the counter serves the text lines only and starts at 1.
                                  if (json) {
                                      json->pass(s);
                                      return;
                                  }
                                  inv.out << tr("nerimctl.logic.pass") << ' ' << ++passes << ' '
                                          << stateLine(s) << '\n';
                              },
                          .log =
                              [&](std::string_view line) {
                                  // Lines are only collected here; they are printed below if the
                                  // script ended with an error, and otherwise dropped.
                                  if (!line.empty()) {
                                      log.emplace_back(line);
                                  }
                              },
                          .finished = {}},
                         true);
    self = &task;
    task.setStepBudget(args.maxSteps);
    const ScriptRunResult r = task.runHere();
    // Written before the result is judged, so a run that failed also shows the state it ended in.
    if (json) {
        json->end(sim.snapshot());
    } else {
        inv.out << tr("nerimctl.logic.end") << ' ' << stateLine(sim.snapshot()) << '\n';
    }
    // Tested before r.error, so a loop that used up its budget gets the message with its line and
    // the budget, and the collected log is not printed.
    if (const auto line = task.neverPausedAt()) {
        inv.err << "nerimctl: " << name << ": "
                << tr("nerimctl.logic.never_paused",
                      {std::int64_t{*line}, static_cast<std::int64_t>(args.maxSteps)})
                << '\n';
        return kExitFailure;
    }
    if (r.error) {
        for (const std::string& line : log) {
            inv.err << name << ": " << printableText(line) << '\n';
        }
        inv.err << "nerimctl: " << name << ": " << uiText("IDS_903") << '\n';
        return kExitFailure;
    }
    return kExitOk;
}

// The options store into the fields of args when the command line is parsed, after this function
// has returned. The returned function shares ownership of args, so the fields live until run() has
// read them.
VerbRun defineRun(cli::Command command) {
    auto args = std::make_shared<RunArgs>();
    command.option("SCRIPT.txt", args->script, "the script file").required();
    command
        .option("--set", args->sets,
                "an input, output, analog row or flag before the first pass (repeatable)")
        .typeName("NAME=VALUE")
        .oneValueEach()
        .check([](const std::string& text) { return settingFault(text); });
    command.option("--ticks", args->ticks, "100 ms ticks to run")
        .typeName("N")
        .range(1, std::numeric_limits<int>::max())
        .showDefault();
    command
        .option("--max-steps", args->maxSteps,
                "loop passes the script may run without a pause before the run ends")
        .typeName("N")
        .range(std::uint64_t{1}, std::numeric_limits<std::uint64_t>::max())
        .showDefault();
    // The upper limit is also the default, so this option can only lower the number of relays.
    command.option("--timers", args->timers, "time relays whose timers tick")
        .typeName("N")
        .range(1, kVirtualTimers)
        .showDefault();
    command.option("--settings", args->settings, "the settings file of the timer schedules")
        .typeName("FILE.nmc");
    // The check calls the same function that run() uses for the conversion, so both agree on which
    // texts are valid.
    command.option("--at", args->at, "the simulated local time at the start (default: now)")
        .typeName("\"YYYY-MM-DD HH:MM:SS\"")
        .expect("a local time YYYY-MM-DD HH:MM:SS",
                [](const std::string& text) { return localTimeFrom(text).has_value(); });
    addJsonFlag(command, args->json);
    return [args](Invocation& inv) { return run(inv, *args); };
}

}  // namespace

// The first two verbs take a single file name and get their function through withArgument; "logic
// run" has options of its own and passes defineRun, which declares them and returns the function
// to call.
std::vector<Verb> logicVerbs() {
    return {
        {"logic generate", "print the script that the wizard of a settings file gives",
         "The script is generated from the file's LOGBIN section with the word lists of the data "
         "folder. Exit code 1 when a cell was left empty or the script exceeds 2047 characters.",
         withArgument("FILE.nmc", generate)},
        {"logic check",
         "find every error of a script file without running it, with its line and column",
         "The file may have CR LF, LF or CR line ends. Every path of the script is read as the "
         "module reads it, also branches no run would take. Errors: syntax, unbalanced braces "
         "and parentheses, undeclared names, undefined functions, wrong numbers of arguments, "
         "too many globals, functions or locals, a line over 255 or a script over 2047 "
         "characters. Warnings: a loop that never pauses, a bare block, a '{' or '}' character "
         "constant, an output assigned but never sent by seto, a statement only the module "
         "knows. Exit code 1 when there is an error; warnings alone give 0.",
         withArgument("SCRIPT.txt", check)},
        {"logic run",
         "run a script in the simulator on a virtual clock, printing outputs, markers and "
         "integers per pass",
         "--set gives an input (I1..I8), an output check box (O1..O4), an analog row (aiv1, aiv2, "
         "tv, sec, fcd) or a flag (tla, tha, tlb, thb, ac, bf, aia1, aia2, aib1, aib2, log, jmg, "
         "as, al), each value within what the simulator window's editor allows (a check "
         "box takes 0 or 1). The run stops after N ticks of 100 ms (default "
         "100), or with exit code 1 when a loop runs --max-steps passes without a pause "
         "(default 1000000): such a loop never lets the module's logic go on. --timers is the "
         "number "
         "of time relays whose timers tick (default 10). A pass begins at each gbenv call; "
         "the line shows the state the pass before it left. The simulated local time starts "
         "at --at (default: now). With --settings the flags tk1..tk4 follow the four timer "
         "schedules of the file's TIMR section at the simulated time; without it they are 0. "
         "Exit code 1 when the script ends with an error.",
         defineRun},
    };
}

}  // namespace nerim::ctl
