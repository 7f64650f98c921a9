// Searching a link trace for secrets in every form they could take in it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace nerim::test {

// Every form in which a secret could stand in a trace: the text, and its bytes in hex in
// either case, with and without spaces.
inline std::vector<std::string> secretForms(std::string_view secret) {
    std::string upper, lower, spacedUpper, spacedLower;
    for (unsigned char c : secret) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", c);
        upper += two;
        spacedUpper += spacedUpper.empty() ? two : std::string(" ") + two;
    }
    for (char c : upper) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (char c : spacedUpper) {
        spacedLower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return {std::string(secret), upper, lower, spacedUpper, spacedLower};
}

inline void expectNoSecret(const std::string& trace,
                           std::initializer_list<std::string_view> secrets) {
    for (std::string_view secret : secrets) {
        for (const auto& form : secretForms(secret)) {
            EXPECT_EQ(trace.find(form), std::string::npos) << "'" << form << "' in the trace";
        }
    }
}

}  // namespace nerim::test
