// Command-line options of one verb: "--name value", "--name=value", flags and positionals.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nerim::ctl {

class Options {
public:
    // valued: options that take a value; flags: options that do not.
    Options(const std::vector<std::string>& args, const std::vector<std::string>& valued,
            const std::vector<std::string>& flags = {});

    // Empty when the arguments were understood, else what was wrong.
    const std::string& error() const { return error_; }
    std::optional<std::string> value(const std::string& name) const;
    bool flag(const std::string& name) const { return flags_.contains(name); }
    const std::vector<std::string>& positionals() const { return positionals_; }

private:
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
    std::vector<std::string> positionals_;
    std::string error_;
};

// Takes "--name VALUE" or "--name=VALUE" out of args wherever it stands (a global option);
// the value is empty when none follows.
std::optional<std::string> takeGlobalOption(std::vector<std::string>& args,
                                            const std::string& name);

}  // namespace nerim::ctl
