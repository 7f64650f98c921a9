// Text from a module, a relay or a file made safe for a terminal: what is not printable is
// shown as \xNN, so that no byte of it can move the cursor, retitle the window or hide text.
#pragma once

#include <string>
#include <string_view>

namespace nerim {

// Valid UTF-8 stays as it is, apart from control characters (C0, DEL and C1), which become
// \xNN per byte, as does every byte that is not part of valid UTF-8. With keepLines, line
// feeds and tabs stay, for texts that are printed as lines.
std::string printableText(std::string_view text, bool keepLines = false);

// True when text holds nothing that printableText would change.
bool isPrintableText(std::string_view text);

}  // namespace nerim
