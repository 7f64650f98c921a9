// The command lines of our tools on CLI11: commands of one or two words, help that lists
// every command and shows the required options in its usage line, and parse errors turned
// into our exit codes (0 after --help, 2 for wrong usage).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nerim::cli {

inline constexpr int kExitUsage = 2;

// The root of a program's command line; `kind` is what its commands are called in help and
// messages ("verb", "stand-in").
std::unique_ptr<CLI::App> makeRoot(const std::string& name, const std::string& description,
                                   const std::string& kind);

// The command named by `words` ("file info"), with the group of its first word made on the
// first use; `help` is printed after the options.
CLI::App& addCommand(CLI::App& root, std::string_view words, const std::string& summary,
                     const std::string& help);

// Parses the command line. Nullopt when the selected command should run; otherwise help or
// a usage error has been printed and this is the exit code.
std::optional<int> parse(CLI::App& root, int argc, const char* const* argv, std::ostream& out,
                         std::ostream& err);

// The command the parse selected.
const CLI::App& selectedCommand(const CLI::App& root);

// A check of an option's value that names what it expects: "expected <expected>, not 'x'".
CLI::Validator expect(const std::string& expected, std::function<bool(const std::string&)> accepts);

}  // namespace nerim::cli
