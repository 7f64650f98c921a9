/*
 * Turns numbers and printf-style texts into what the user reads. For plain numbers, roundNumber
 * does all the rounding and yields digits, from which one function builds the grouped text and
 * another a double, so both show the same value. For format texts, formatText walks the string,
 * parseItem cuts out each item and formatItem renders it from a typed argument. The real snprintf
 * is called only with directives assembled here, never with the caller's format string.
 */
#include "text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/cp1250.h"

namespace nerim {
namespace {

// No-break space, as the languages that group digits with a space do.
constexpr std::string_view kNbsp = "\xC2\xA0";

// The rounded value as decimal digits, split before the tenth; the sign is kept apart so that
// grouping sees digits only.
struct RoundedNumber {
    bool negative = false;
    std::string integerDigits;  // without grouping
    char tenth = '0';
};

// Decimals to keep: one at most, fewer for large values, negative for tens and up.
int keptDecimals(double magnitude, int significant) {
    // The logarithm of zero is minus infinity, which could not be converted to int.
    if (magnitude == 0) {
        return 1;
    }
    // With 3 digits, 21.46 gives min(1, 3 - 1 - 1) = 1, one decimal; 1234.56 gives 3 - 1 - 3 = -1,
    // so it is rounded to tens.
    return std::min(1, significant - 1 - static_cast<int>(std::floor(std::log10(magnitude))));
}

// Rounds the magnitude and puts the sign back afterwards. std::round takes halves away from zero,
// so -2.5 and 2.5 round alike.
RoundedNumber roundNumber(double value, int significant) {
    RoundedNumber out;
    const double magnitude = std::fabs(value);
    const int d = keptDecimals(magnitude, significant);
    if (d >= 0) {
        // The value is held as a whole count of tenths: 21.46 becomes 215, which splits into "21"
        // and '5'. With d == 0 the tenth is a forced 0.
        const double tenths =
            d == 1 ? std::round(magnitude * 10) : std::round(magnitude) * 10;  // exact integers
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", tenths);
        std::string digits = buf;
        // Values below one give a single digit; 0.3 is "3" and needs the zero in front to leave an
        // integer part.
        if (digits.size() < 2) {
            digits.insert(0, 2 - digits.size(), '0');
        }
        out.tenth = digits.back();
        digits.pop_back();
        out.integerDigits = digits;
        // The sign is dropped when nothing is left after rounding, so -0.04 shows as 0.0 and not
        // -0.0.
        out.negative = value < 0 && tenths != 0;
    } else {
        // Dividing by an exact power of ten keeps halves exact for the usual magnitudes.
        const double leading = std::round(magnitude / std::pow(10.0, -d));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", leading);
        // 1234.56 with d = -1 gives 123, then one zero is appended: "1230".
        out.integerDigits = std::string(buf) + std::string(static_cast<std::size_t>(-d), '0');
        out.negative = value < 0 && leading != 0;
    }
    return out;
}

std::string groupThousands(const std::string& digits, std::string_view separator) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits left, itself
        // included: in 1234567 before the 2 and the 5.
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            out += separator;
        }
        out += digits[i];
    }
    return out;
}

std::string nonFinite(double value) {
    return std::isnan(value) ? "NaN" : value < 0 ? "-INF" : "INF";
}

// One parsed format item. Width and precision are -1 when the format does not give them, as 0 is a
// meaningful precision.
struct FormatItem {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
    std::size_t length = 0;  // characters of the item in the format
};

bool isLengthModifier(char c) {
    return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}

// Parses the item that starts with '%' at format[at]; conversion 0 when it is not one.
FormatItem parseItem(std::string_view format, std::size_t at) {
    FormatItem item;
    std::size_t i = at + 1;
    while (i < format.size() &&
           std::string_view("-+ #0").find(format[i]) != std::string_view::npos) {
        item.flags += format[i++];
    }
    auto number = [&](int& target) {
        if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            target = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                // The cap at 99 prevents overflow on long digit runs and bounds the output: the
                // largest double with 99 decimals takes 410 characters, which fits the buffer in
                // printfNumber.
                target = std::min(target * 10 + (format[i++] - '0'), 99);
            }
        }
    };
    number(item.width);
    if (i < format.size() && format[i] == '.') {
        ++i;
        // A point without digits means precision 0, as in printf.
        item.precision = 0;
        number(item.precision);
    }
    // Length modifiers are skipped, because the argument's own type decides the size and
    // printfNumber adds "ll" itself.
    while (i < format.size() && isLengthModifier(format[i])) {
        ++i;
    }
    if (i < format.size() &&
        std::string_view("diuxXcsfFeEgG%").find(format[i]) != std::string_view::npos) {
        item.conversion = format[i++];
    }
    // At least 1, even for a lone '%', so formatText moves forward on malformed items too.
    item.length = i - at;
    return item;
}

std::string pad(std::string text, const FormatItem& item) {
    if (item.width > 0) {
        // Width counts characters; UTF-8 continuation bytes take no column.
        const auto columns = static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
        if (columns < item.width) {
            const std::string fill(static_cast<std::size_t>(item.width - columns), ' ');
            text = item.flags.find('-') != std::string::npos ? text + fill : fill + text;
        }
    }
    return text;
}

// Rebuilds a directive whose conversion must match isReal: a floating one reads real, any other
// reads integer as long long. A mismatch would be undefined behaviour in snprintf.
std::string printfNumber(const FormatItem& item, char conversion, double real, long long integer,
                         bool isReal) {
    std::string directive = "%" + item.flags;
    if (item.width >= 0) {
        directive += std::to_string(item.width);
    }
    if (item.precision >= 0) {
        directive += "." + std::to_string(item.precision);
    }
    char buf[512];
    if (isReal) {
        directive += conversion;
        std::snprintf(buf, sizeof buf, directive.c_str(), real);
    } else {
        directive += "ll";
        directive += conversion;
        std::snprintf(buf, sizeof buf, directive.c_str(), integer);
    }
    return buf;
}

// Doubles are cut toward zero, 3.9 to 3. The limit lies just under 2^63, beyond which the cast
// would be undefined; such values, NaN and strings give 0.
long long asInteger(const FormatArg& arg) {
    if (const auto* i = std::get_if<std::int64_t>(&arg)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&arg)) {
        if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) {
            return static_cast<long long>(*d);
        }
    }
    return 0;
}

std::string formatItem(const FormatItem& item, const FormatArg& arg, Language lang) {
    // A string is shown as text whatever the conversion asks for, so it never reaches a numeric
    // directive.
    if (const auto* s = std::get_if<std::string>(&arg)) {
        std::string text = *s;
        if (item.conversion == 's' && item.precision >= 0 &&
            text.size() > static_cast<std::size_t>(item.precision)) {
            text.resize(static_cast<std::size_t>(item.precision));
        }
        return pad(text, item);
    }
    switch (item.conversion) {
        case 'c': {
            // Code 0 gives an empty text instead of a NUL character inside the string.
            const auto code = static_cast<unsigned char>(asInteger(arg) & 0xFF);
            return pad(
                code == 0 ? std::string() : cp1250ToUtf8(std::string(1, static_cast<char>(code))),
                item);
        }
        case 's':
            // The number is made with a default item, and the width is applied once by pad.
            return pad(std::holds_alternative<double>(arg)
                           ? printfNumber(FormatItem{}, 'g', std::get<double>(arg), 0, true)
                           : std::to_string(std::get<std::int64_t>(arg)),
                       item);
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            const double value = std::holds_alternative<double>(arg)
                                     ? std::get<double>(arg)
                                     : static_cast<double>(std::get<std::int64_t>(arg));
            std::string text = printfNumber(item, item.conversion, value, 0, true);
            // Each decimal separator is one byte, so the width snprintf padded to still holds
            // after the swap.
            const auto dot = text.find('.');
            if (dot != std::string::npos) {
                text.replace(dot, 1, numberSeparators(lang).decimal);
            }
            return text;
        }
        case 'u':
            // Keeps the low 32 bits, so -1 shows as 4294967295.
            return printfNumber(item, 'u', 0, asInteger(arg) & 0xFFFFFFFFLL, false);
        default:
            return printfNumber(item, item.conversion == 'i' ? 'd' : item.conversion, 0,
                                asInteger(arg), false);
    }
}

}  // namespace

// The views point to static text and stay valid after the call.
NumberSeparators numberSeparators(Language lang) {
    switch (lang) {
        case Language::English:
            return {".", ","};
        case Language::Italian:
        case Language::German:
            return {",", "."};
        case Language::Polish:
        case Language::Czech:
        case Language::Swedish:
        case Language::Slovak:
            break;
    }
    return {",", kNbsp};
}

// Rebuilds the number from the digits formatOneDecimal would show; infinities pass through
// unchanged.
double roundOneDecimal(double value, int significant) {
    if (!std::isfinite(value)) {
        return value;
    }
    const RoundedNumber r = roundNumber(value, significant);
    const double magnitude = std::stod(r.integerDigits) + (r.tenth - '0') / 10.0;
    return r.negative ? -magnitude : magnitude;
}

std::string formatOneDecimal(double value, int significant, Language lang) {
    if (!std::isfinite(value)) {
        return nonFinite(value);
    }
    const RoundedNumber r = roundNumber(value, significant);
    const NumberSeparators sep = numberSeparators(lang);
    std::string out = r.negative ? "-" : "";
    out += groupThousands(r.integerDigits, sep.thousands);
    out += sep.decimal;
    out += r.tenth;
    return out;
}

std::string formatText(std::string_view format, const std::vector<FormatArg>& args, Language lang) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        const FormatItem item = parseItem(format, i);
        // Something that is no valid item is copied as it stands and takes no value, and "%%"
        // takes none either: "%d%% of %s" with 5 and "x" gives "5% of x".
        if (item.conversion == 0) {
            out.append(format.substr(i, item.length));
        } else if (item.conversion == '%') {
            out += '%';
        } else if (next < args.size()) {
            out += formatItem(item, args[next++], lang);
        }
        i += item.length;
    }
    return out;
}

}  // namespace nerim
