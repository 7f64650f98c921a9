// The command lines of our tools on CLI11: commands of one or two words, help that lists
// every command and shows the required options in its usage line, and parse errors turned
// into our exit codes (0 after --help, 2 for wrong usage). CLI11 is header-only and costly
// to compile, so only command_line.cpp includes it; the commands declare their options
// through the small interface below.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace nerim::cli {

inline constexpr int kExitUsage = 2;

// One declared option or positional argument. The setters chain and keep CLI11's meaning.
class Option {
public:
    explicit Option(CLI::Option* option) : option_(option) {}

    Option& typeName(const std::string& name);
    Option& required();
    Option& group(const std::string& name);
    // A value of the option's type from `lowest` to `highest`; int, long and std::uint64_t.
    template <typename T>
    Option& range(T lowest, T highest);
    // A check that names what it expects: "expected <expected>, not 'x'".
    Option& expect(const std::string& expected, std::function<bool(const std::string&)> accepts);
    // A check that gives the fault's whole text, empty when the value is good.
    Option& check(std::function<std::string(const std::string&)> fault);
    // Help shows the value the option starts with.
    Option& showDefault();
    // A repeatable option takes one value each time it is given.
    Option& oneValueEach();
    Option& needs(const Option& other);
    Option& excludes(const Option& other);

    // The value of an option declared without a variable.
    std::string text() const;
    int integer() const;

private:
    CLI::Option* option_;
};

// A command (or the root) on which options are declared.
class Command {
public:
    explicit Command(CLI::App& app) : app_(&app) {}

    // Stores the parsed value in `target`, which must outlive the parse. T is one of
    // std::string, std::optional<std::string>, int, std::optional<int>, long, std::uint64_t,
    // double,
    // std::vector<std::string>.
    template <typename T>
    Option option(const std::string& name, T& target, const std::string& description = "");
    // Hands the parsed value to `set`; T is std::string, double or std::vector<std::string>.
    template <typename T>
    Option option(const std::string& name, std::function<void(const T&)> set,
                  const std::string& description);
    // An option or positional read afterwards with Option::text() or integer().
    Option value(const std::string& name, const std::string& description = "");
    Option flag(const std::string& name, bool& target, const std::string& description);
    Option flag(const std::string& name, const std::string& description);
    // Printed after the options by --help.
    void footer(const std::string& text);

    friend bool operator==(Command a, Command b) { return a.app_ == b.app_; }
    friend bool operator<(Command a, Command b) { return std::less<>()(a.app_, b.app_); }

private:
    friend class Program;
    CLI::App* app_;
};

// A program's whole command line: its root, its commands, the parse and the help.
class Program {
public:
    // `kind` is what the commands are called in help and messages ("verb", "stand-in").
    Program(const std::string& name, const std::string& description, const std::string& kind);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Options that may stand anywhere, before or after the command.
    Command root();
    // The command named by `words` ("file info"), with the group of its first word made on
    // the first use; `help` is printed after the options.
    Command addCommand(std::string_view words, const std::string& summary, const std::string& help);
    // A command that help does not list.
    Command addHiddenCommand(const std::string& name);

    // Parses the command line. Nullopt when the selected command should run; otherwise help
    // or a usage error has been printed and this is the exit code.
    std::optional<int> parse(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err);
    // The command the parse selected.
    Command selected() const;
    // What --help prints for the whole program.
    std::string help() const;

private:
    std::unique_ptr<CLI::App> root_;
};

}  // namespace nerim::cli
