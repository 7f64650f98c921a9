// Windows-1250, the 8-bit code page of every text inside settings records and module
// messages. Engine strings are UTF-8; these convert at the record boundary.
#pragma once

#include <string>
#include <string_view>

namespace nerim {

// Characters that Windows-1250 cannot hold become '?'. Invalid UTF-8 bytes become '?'.
std::string utf8ToCp1250(std::string_view utf8);
std::string cp1250ToUtf8(std::string_view cp1250);

// Takes a NUL-terminated text out of a fixed field (at most its whole width).
std::string_view fieldText(std::string_view field);

}  // namespace nerim
