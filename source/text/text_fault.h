// A refusal that a front end words in its own language: a key of the UI text table whose
// %1, %2, ... take the arguments in order (file names, lines, keys, values). The English
// detail beside it stays for logs and the command line.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nerim {

struct TextFault {
    std::string key;
    std::vector<std::string> args;

    bool empty() const { return key.empty(); }
};

// Gives the reason of a refusal to whichever of error and fault is asked for.
inline std::nullopt_t refuse(std::string* error, std::string english, TextFault* fault,
                             TextFault why) {
    if (error) {
        *error = std::move(english);
    }
    if (fault) {
        *fault = std::move(why);
    }
    return std::nullopt;
}

}  // namespace nerim
