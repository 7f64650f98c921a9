// The logic interpreter's error texts by number: the simulator reports them with a line,
// and the module's script-error events carry the same numbers.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace nerim {

// Fixed texts, never translated: they are what the module's own interpreter says.
inline constexpr std::array<std::string_view, 19> ScriptErrorMessages = {
    "syntax error",                    // 0
    "unbalanced parentheses",          // 1
    "no expression present",           // 2
    "equals sign expected",            // 3
    "not a variable",                  // 4
    "parameter error",                 // 5
    "semicolon expected",              // 6
    "unbalanced braces",               // 7
    "function undefined",              // 8
    "type specifier expected",         // 9
    "too many nested function calls",  // 10
    "return without call",             // 11
    "parentheses expected",            // 12
    "while expected",                  // 13
    "closing quote expected",          // 14
    "not a string",                    // 15
    "too many local variables",        // 16
    "quote expected",                  // 17
    "runtime",                         // 18
};

enum ScriptError : int {
    kErrSyntax = 0,
    kErrNoExpression = 2,
    kErrNotVariable = 4,
    kErrSemicolon = 6,
    kErrBraces = 7,
    kErrFunctionUndefined = 8,
    kErrTypeExpected = 9,
    kErrNestedCalls = 10,
    kErrReturnWithoutCall = 11,
    kErrParentheses = 12,
    kErrWhileExpected = 13,
    kErrClosingQuote = 14,
    kErrTooManyLocals = 16,
    kErrQuoteExpected = 17,
    kErrRuntime = 18,
};

// The text of error number n, or "?" for a number the table does not hold.
std::string_view scriptErrorText(int n);

}  // namespace nerim
