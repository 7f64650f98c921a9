#include "output.h"

#include <ostream>

#include "os/file_writer.h"

namespace nerim::ctl {

int writeOutput(Invocation& inv, const std::optional<std::string>& path, std::string_view text,
                bool secret) {
    // What was printed before stays before.
    inv.out.flush();
    std::string error, notice;
    if (!writeFileAtomically(path.value_or("-"), text, &error,
                             {.secret = secret, .notice = &notice})) {
        inv.err << "nerimctl: " << error << '\n';
        return kExitFailure;
    }
    if (!notice.empty()) {
        inv.err << "nerimctl: " << notice << '\n';
    }
    return kExitOk;
}

}  // namespace nerim::ctl
