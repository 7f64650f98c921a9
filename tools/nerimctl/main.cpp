// nerimctl: the engine of NerimManager without a window, for technicians, scripts and CI.
#include <spdlog/common.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <iostream>
#include <string>
#include <vector>

#include "link/link_trace.h"
#include "options.h"
#include "text/app_settings.h"
#include "text/ui_text.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

// Every verb group; one line per group file.
std::vector<Verb> allVerbs() {
    std::vector<Verb> verbs;
    for (auto group : std::initializer_list<std::vector<Verb> (*)()>{
             fileVerbs, settingsVerbs, linkVerbs, flashVerbs, diffVerbs, logicVerbs, logsVerbs,
             registryVerbs}) {
        auto more = group();
        verbs.insert(verbs.end(), more.begin(), more.end());
    }
    return verbs;
}

std::vector<std::string> splitWords(std::string_view words) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < words.size()) {
        const auto space = words.find(' ', start);
        const auto end = space == std::string_view::npos ? words.size() : space;
        out.emplace_back(words.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void printOverview(std::ostream& out, const std::vector<Verb>& verbs) {
    out << "Usage: nerimctl [--lang pl|en|it|de|cs|sv|sk] [--trace FILE] VERB... [OPTIONS]\n\n"
           "--trace FILE writes the blocks, transport events and errors of the session to FILE "
           "(passwords and keys masked).\n\nVerbs:\n";
    for (const Verb& v : verbs) {
        std::string head = "  " + std::string(v.words);
        head.resize(std::max<std::size_t>(head.size() + 2, 26), ' ');
        out << head << v.summary << '\n';
    }
    out << "\n'nerimctl VERB --help' describes one verb. Exit codes: 0 success, 1 failure or bad "
           "input, 2 usage.\n";
}

void printVerbHelp(std::ostream& out, const Verb& v) {
    out << "Usage: nerimctl " << v.words << ' ' << v.usage << "\n\n" << v.summary << '\n';
    if (!v.help.empty()) {
        out << '\n' << v.help << '\n';
    }
}

// The verb whose words start args, preferring the longest match.
const Verb* findVerb(const std::vector<Verb>& verbs, const std::vector<std::string>& args,
                     std::size_t& wordsUsed) {
    const Verb* best = nullptr;
    wordsUsed = 0;
    for (const Verb& v : verbs) {
        const auto words = splitWords(v.words);
        if (words.size() > args.size() || words.size() <= wordsUsed) {
            continue;
        }
        if (std::equal(words.begin(), words.end(), args.begin())) {
            best = &v;
            wordsUsed = words.size();
        }
    }
    return best;
}

int run(std::vector<std::string> args) {
    // The language of the app settings, unless --lang says otherwise.
    const auto app = loadAppSettings();
    if (!app.messageKey.empty()) {
        std::cerr << "nerimctl: " << app.detail << '\n';
    }
    setUiLanguage(app.settings.language());
    // --lang may stand anywhere; it only sets the language of the texts.
    while (const auto code = takeGlobalOption(args, "--lang")) {
        const auto lang = languageFromCode(*code);
        if (!lang) {
            std::cerr << "nerimctl: unknown language '" << *code
                      << "' (use pl, en, it, de, cs, sv or sk)\n";
            return kExitUsage;
        }
        setUiLanguage(*lang);
    }
    if (const auto trace = takeGlobalOption(args, "--trace")) {
        if (trace->empty()) {
            std::cerr << "nerimctl: --trace needs a file name\n";
            return kExitUsage;
        }
        try {
            linkTrace().addSink(std::make_shared<spdlog::sinks::basic_file_sink_mt>(*trace, true));
        } catch (const spdlog::spdlog_ex& e) {
            std::cerr << "nerimctl: cannot write the trace file " << *trace << ": " << e.what()
                      << '\n';
            return kExitFailure;
        }
    }
    const auto verbs = allVerbs();
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printOverview(args.empty() ? std::cerr : std::cout, verbs);
        return args.empty() ? kExitUsage : kExitOk;
    }
    std::size_t used = 0;
    const Verb* verb = findVerb(verbs, args, used);
    if (!verb) {
        std::cerr << "nerimctl: unknown verb '" << args[0] << "'\n\n";
        printOverview(std::cerr, verbs);
        return kExitUsage;
    }
    Invocation inv{std::vector<std::string>(args.begin() + used, args.end()), std::cout, std::cerr};
    for (const auto& a : inv.args) {
        if (a == "--help" || a == "-h") {
            printVerbHelp(std::cout, *verb);
            return kExitOk;
        }
    }
    return verb->run(inv);
}

}  // namespace
}  // namespace nerim::ctl

int main(int argc, char** argv) {
    return nerim::ctl::run(std::vector<std::string>(argv + 1, argv + argc));
}
