#include "options.h"

#include <algorithm>

namespace nerim::ctl {

Options::Options(const std::vector<std::string>& args, std::initializer_list<const char*> valued,
                 std::initializer_list<const char*> flags) {
    auto isIn = [](std::initializer_list<const char*> list, const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const char* n) { return name == n; });
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
            positionals_.push_back(arg);
            continue;
        }
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        if (isIn(valued, name)) {
            if (eq != std::string::npos) {
                values_[name] = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                values_[name] = args[++i];
            } else {
                error_ = "option " + name + " needs a value";
                return;
            }
        } else if (isIn(flags, name) && eq == std::string::npos) {
            flags_.insert(name);
        } else {
            error_ = "unknown option " + arg;
            return;
        }
    }
}

std::optional<std::string> Options::value(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace nerim::ctl
