/*
 * Looks up a number's fixed text, guarding the table against numbers outside it.
 */
#include "script_errors.h"

namespace nerim {

std::string_view scriptErrorText(int n) {
    if (n < 0 || static_cast<std::size_t>(n) >= ScriptErrorMessages.size()) {
        return "?";
    }
    return ScriptErrorMessages[static_cast<std::size_t>(n)];
}

}  // namespace nerim
