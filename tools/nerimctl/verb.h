// A verb of nerimctl ("file info", "settings read", ...) and the exit codes all verbs share.
#pragma once

#include <functional>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "configuration/settings_diff.h"

namespace nerim::ctl {

enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct Invocation {
    std::ostream& out;
    std::ostream& err;
};

using VerbRun = std::function<int(Invocation&)>;

struct Verb {
    std::string_view words;    // "file info"
    std::string_view summary;  // one line for the overview
    std::string_view help;     // printed after the options by --help; may be empty
    // Declares the verb's arguments and options on its command; returns what runs once the
    // command line is parsed.
    std::function<VerbRun(cli::Command)> define;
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
std::vector<Verb> bookVerbs();

// One line per changed field, as settings diff prints them.
void printFieldChanges(std::ostream& out, const std::vector<FieldChange>& changes);

}  // namespace nerim::ctl
