// nerimctl: the engine of NerimManager without a window, for technicians, scripts and CI.
#include <spdlog/common.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "command_line.h"
#include "link/link_trace.h"
#include "text/app_settings.h"
#include "text/ui_text.h"
#include "texts.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

// Every verb group; one line per group file.
std::vector<Verb> allVerbs() {
    std::vector<Verb> verbs;
    for (auto group : std::initializer_list<std::vector<Verb> (*)()>{
             fileVerbs, settingsVerbs, linkVerbs, flashVerbs, diffVerbs, logicVerbs, logsVerbs,
             registryVerbs, bookVerbs}) {
        auto more = group();
        verbs.insert(verbs.end(), more.begin(), more.end());
    }
    return verbs;
}

// Options that may stand anywhere on the command line, before or after the verb.
struct GlobalOptions {
    std::optional<std::string> lang;
    std::optional<std::string> trace;

    void addTo(cli::Command root) {
        root.option("--lang", lang,
                    "the language of every text nerimctl prints (default: the language "
                    "NerimManager keeps, LANGID of config.ini, else pl)")
            .typeName("pl|en|it|de|cs|sv|sk")
            .expect("pl, en, it, de, cs, sv or sk",
                    [](const std::string& code) { return languageFromCode(code).has_value(); });
        root.option("--trace", trace,
                    "write the blocks, transport events and errors of the session to FILE "
                    "(passwords and keys masked), for a support request")
            .typeName("FILE");
    }
    // False when the trace file cannot be written; the reason has gone to err.
    bool apply(std::ostream& err) const {
        if (lang) {
            setUiLanguage(*languageFromCode(*lang));
        }
        if (trace) {
            try {
                linkTrace().addSink(
                    std::make_shared<spdlog::sinks::basic_file_sink_mt>(*trace, true));
            } catch (const spdlog::spdlog_ex& e) {
                err << "nerimctl: " << tr("nerimctl.trace_unwritable", {*trace, e.what()}) << '\n';
                return false;
            }
        }
        return true;
    }
};

int run(int argc, char** argv) {
    // The language of the app settings, unless --lang says otherwise.
    const auto app = loadAppSettings();
    if (!app.messageKey.empty()) {
        std::cerr << "nerimctl: " << app.detail << '\n';
    }
    setUiLanguage(app.settings.language());

    cli::Program program(
        "nerimctl",
        "The engine of NerimManager without a window. 'nerimctl VERB --help' describes one verb, "
        "'nerimctl GROUP --help' the verbs of a group.\nExit codes: 0 success, 1 failure or bad "
        "input, 2 usage.",
        "verb");
    GlobalOptions globals;
    globals.addTo(program.root());
    std::map<cli::Command, VerbRun> runs;
    for (const Verb& verb : allVerbs()) {
        const cli::Command command =
            program.addCommand(verb.words, std::string(verb.summary), std::string(verb.help));
        runs.emplace(command, verb.define(command));
    }
    // "nerimctl help", as people type it, is "nerimctl --help".
    runs.emplace(program.addHiddenCommand("help"), [&program](Invocation& inv) {
        inv.out << program.help();
        return int(kExitOk);
    });

    if (const auto code = program.parse(argc, argv, std::cout, std::cerr)) {
        return *code;
    }
    if (!globals.apply(std::cerr)) {
        return kExitFailure;
    }
    Invocation inv{std::cout, std::cerr};
    return runs.at(program.selected())(inv);
}

}  // namespace
}  // namespace nerim::ctl

int main(int argc, char** argv) {
    return nerim::ctl::run(argc, argv);
}
