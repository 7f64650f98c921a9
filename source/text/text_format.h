// Numbers and printf-style key texts as the pages show them, with the decimal and thousands
// separators of the active UI language. Key texts come from the translation table, so their
// format items are filled from typed values and can never read a value that is not there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/ui_text.h"

namespace nerim {

struct NumberSeparators {
    std::string_view decimal;
    std::string_view thousands;
};

NumberSeparators numberSeparators(Language lang);

// The value rounded once, half away from zero, to `significant` significant digits but at
// most one decimal, then shown with exactly one decimal and thousands separators
// (21.46 -> 21.5, 1234.56 with 3 digits -> 1,230.0 in English, 1 230,0 in Polish).
std::string formatOneDecimal(double value, int significant, Language lang);
// The shown value of formatOneDecimal as a number (for spreadsheets); NaN stays NaN.
double roundOneDecimal(double value, int significant);

using FormatArg = std::variant<std::int64_t, double, std::string>;

// printf-style formatting of a key's text: %i %d %u %x %c %s %f (with flags, width and
// precision) and %%. Each item takes the next value and converts it to what the item
// asks for; an item without a value shows nothing. %f uses the language's decimal
// separator. %c takes a Windows-1250 character code.
std::string formatText(std::string_view format, const std::vector<FormatArg>& args, Language lang);

}  // namespace nerim
