// Where a verb's text or bytes go: the file that -o names, or standard output for none or
// "-", always through the one writer, so that a full disk is an error and no special file is
// renamed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "verb.h"

namespace nerim::ctl {

// kExitOk, or kExitFailure with the reason (naming the file) on inv.err. `secret`: the text
// holds passwords or keys, and the file becomes its owner's alone.
int writeOutput(Invocation& inv, const std::optional<std::string>& path, std::string_view text,
                bool secret = false);

}  // namespace nerim::ctl
