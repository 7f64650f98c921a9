// A verb of nerimctl ("file info", "settings read", ...) and the exit codes all verbs share.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace nerim::ctl {

enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct Invocation {
    std::vector<std::string> args;  // everything after the verb's words
    std::ostream& out;
    std::ostream& err;
};

struct Verb {
    std::string_view words;    // "file info"
    std::string_view usage;    // "FILE.nmc"
    std::string_view summary;  // one line for the overview
    std::string_view help;     // the text of --help after the usage line; may be empty
    std::function<int(Invocation&)> run;
};

// The verb groups, one file each.
std::vector<Verb> fileVerbs();
std::vector<Verb> settingsVerbs();
std::vector<Verb> linkVerbs();
std::vector<Verb> diffVerbs();
std::vector<Verb> flashVerbs();
std::vector<Verb> logicVerbs();
std::vector<Verb> logsVerbs();
std::vector<Verb> registryVerbs();

}  // namespace nerim::ctl
