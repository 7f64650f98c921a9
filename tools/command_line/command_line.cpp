/*
 * Wraps CLI11 so that a caller describes commands and options through Program, Command and Option
 * without touching the library. Program owns the root app and with it every command and option,
 * while Command and Option are thin handles into that tree and must not outlive it. A caller adds
 * commands of one or two words, attaches options, runs parse, and then asks selected which command
 * was given. The root's HelpFormatter is handed down to commands as they are added, and it writes
 * both the help and the usage line repeated under errors. parse returns nothing when the program
 * should go on and an exit status when it should stop.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <ostream>
#include <sstream>
#include <vector>

namespace nerim::cli {
namespace {

// Commands shown in help: hidden ones have no group.
std::vector<const CLI::App*> visibleCommands(const CLI::App& app) {
    // With a filter, get_subcommands searches all declared commands; without one it returns only
    // those given on the command line, which is what deepestSelected relies on.
    return app.get_subcommands([](const CLI::App* c) { return !c->get_group().empty(); });
}

// Climbs to the root and joins the names on the way back, giving "nerimctl file new" for the
// command new in the group file.
std::string commandName(const CLI::App& app) {
    const CLI::App* parent = app.get_parent();
    return parent ? commandName(*parent) + ' ' + app.get_name() : app.get_name();
}

// Replaces the usage line and command list of CLI11's formatter and leaves positionals and option
// groups to the base class. The word in kind_ is what subcommands are called in help and errors.
class HelpFormatter final : public CLI::Formatter {
public:
    // The word must not be empty: make_help takes kind_.substr(1) once there are commands to list,
    // and that throws on an empty string.
    explicit HelpFormatter(std::string kind) : kind_(std::move(kind)) {}

    const std::string& kind() const { return kind_; }

    // "Usage: nerimctl file new --model nerim|quadrim -o FILE.nmc [OPTIONS]": what must be
    // given is spelled out.
    std::string usageLine(const CLI::App& app, const std::string& name) const {
        std::string line = "Usage: " + name;
        bool optional = false;
        // Leaves out --help and options without a group, which are hidden, so neither can make the
        // line end in [OPTIONS].
        for (const CLI::Option* opt : app.get_options([&](const CLI::Option* o) {
                 return o->nonpositional() && o != app.get_help_ptr() && !o->get_group().empty();
             })) {
            if (!opt->get_required()) {
                optional = true;
                continue;
            }
            line += ' ' + opt->get_name();
            // A flag has type size 0 and takes no value, so only its name is shown.
            if (opt->get_type_size() != 0 && !opt->get_type_name().empty()) {
                line += ' ' + opt->get_type_name();
            }
        }
        for (const CLI::Option* opt :
             app.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
            // Positionals follow the required options; one that may be left out is put in square
            // brackets.
            const std::string name = opt->get_name(true);
            line += ' ' + (opt->get_required() ? name : '[' + name + ']');
        }
        if (!visibleCommands(app).empty()) {
            std::string upper = kind_;
            for (char& c : upper) {
                // toupper is undefined for negative values, which a plain char can hold, hence the
                // cast to unsigned char.
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            line += ' ' + upper + " ...";
        }
        return optional ? line + " [OPTIONS]" : line;
    }

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        std::ostringstream out;
        out << usageLine(*app, name) << '\n';
        if (!app->get_description().empty()) {
            out << '\n' << app->get_description() << '\n';
        }
        out << make_positionals(app) << make_groups(app, mode);
        if (!visibleCommands(*app).empty()) {
            // Builds the heading from the kind: "command" becomes "Commands:".
            out << '\n' << static_cast<char>(std::toupper(kind_[0])) << kind_.substr(1) << "s:\n";
            listCommands(out, *app, "");
        }
        if (!app->get_footer().empty()) {
            out << '\n' << app->get_footer() << '\n';
        }
        return out.str();
    }

    // A positional's name says what it takes.
    std::string make_option_opts(const CLI::Option* opt) const override {
        // The empty string drops the type and "REQUIRED" marks that the base class would put after
        // the name.
        return opt->get_positional() ? std::string() : CLI::Formatter::make_option_opts(opt);
    }

private:
    // Every command below app, with the words that lead to it, so that the overview lists
    // the commands of each group too.
    void listCommands(std::ostream& out, const CLI::App& app, const std::string& prefix) const {
        // Goes down into groups and prints only commands with nothing visible below them: new in
        // the group file appears as "file new", and file gets no line of its own.
        for (const CLI::App* command : visibleCommands(app)) {
            const std::string words = prefix + command->get_name();
            if (visibleCommands(*command).empty()) {
                CLI::detail::format_help(out, words, command->get_description(), column_width_);
            } else {
                listCommands(out, *command, words + ' ');
            }
        }
    }

    std::string kind_;
};

// Follows the commands actually given, from the root down. With none given, or before parsing, the
// result is the root itself.
CLI::App* deepestSelected(CLI::App& root) {
    CLI::App* at = &root;
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().front();
    }
    return at;
}

void reportUsageError(CLI::App& root, const CLI::ParseError& e, std::ostream& err) {
    // The cast throws if the root has another formatter; the constructor of Program sets this one.
    const auto& formatter = dynamic_cast<const HelpFormatter&>(*root.get_formatter());
    const CLI::App& at = *deepestSelected(root);
    const std::string name = commandName(at);
    err << root.get_name() << ": ";
    // These two errors count as a wrong or missing command only where there are commands to choose
    // from. On a command without any, such as one missing a required option, CLI11's own text is
    // used.
    const bool unknownCommand =
        !visibleCommands(at).empty() &&
        (dynamic_cast<const CLI::RequiredError*>(&e) || dynamic_cast<const CLI::ExtrasError*>(&e));
    if (unknownCommand) {
        // CLI11 says "A subcommand is required" for "nerimctl bogus": name what was wrong.
        const auto rest = root.remaining(true);
        // Cuts off the program's name but keeps the space after it: "nerimctl file" leaves "
        // file", and the root alone leaves nothing. The messages below depend on that leading
        // space.
        const std::string words = name.substr(root.get_name().size());
        // Nothing left over means the line ended too early: "nerimctl file" gives "no command
        // given after file".
        if (rest.empty()) {
            err << "no " << formatter.kind() << " given" << (words.empty() ? "" : " after")
                << words;
        } else if (rest.front().starts_with('-')) {
            err << "unknown option '" << rest.front() << "'";
        } else {
            // Drops the leading space and puts the group before the wrong word, so "nerimctl file
            // bogus" is reported as 'file bogus'.
            err << "unknown " << formatter.kind() << " '" << words.substr(words.empty() ? 0 : 1)
                << (words.empty() ? "" : " ") << rest.front() << "'";
        }
    } else {
        err << e.what();
    }
    err << '\n' << formatter.usageLine(at, name) << "\nRun '" << name << " --help' for more.\n";
}

}  // namespace

// Like the other setters here, it changes the CLI11 option at once and returns the handle so that
// calls can be chained.
Option& Option::typeName(const std::string& name) {
    option_->type_name(name);
    return *this;
}

Option& Option::required() {
    option_->required();
    return *this;
}

Option& Option::group(const std::string& name) {
    option_->group(name);
    return *this;
}

template <typename T>
Option& Option::range(T lowest, T highest) {
    // Both bounds are allowed values. The blank description keeps CLI11 from adding the range to
    // the option's type name in the help.
    option_->check(CLI::Range(lowest, highest).description(""));
    return *this;
}
// The template's body is visible only in this file, so another number type needs its own line here
// or the program will not link.
template Option& Option::range<int>(int, int);
template Option& Option::range<long>(long, long);
template Option& Option::range<std::uint64_t>(std::uint64_t, std::uint64_t);

// fault returns an empty string for a good value and the error text for a bad one, as CLI11
// expects of a validator. It sees the value as const and so cannot change it.
Option& Option::check(std::function<std::string(const std::string&)> fault) {
    option_->check(CLI::Validator(
        [fault = std::move(fault)](std::string& value) { return fault(value); }, ""));
    return *this;
}

Option& Option::expect(const std::string& expected,
                       std::function<bool(const std::string&)> accepts) {
    // Both captures are held by value, because the validator runs during parsing, long after this
    // call has returned.
    option_->check(CLI::Validator(
        [expected, accepts = std::move(accepts)](std::string& value) {
            return accepts(value) ? std::string()
                                  : "expected " + expected + ", not '" + value + "'";
        },
        ""));
    return *this;
}

Option& Option::showDefault() {
    // Reads the target's value at this moment, so the variable must hold its default before this
    // is called.
    option_->capture_default_str();
    return *this;
}

Option& Option::oneValueEach() {
    // Without this, an option that collects a list would also swallow the words after its first
    // value, positionals included. Several values then need the option repeated.
    option_->allow_extra_args(false);
    return *this;
}

Option& Option::needs(const Option& other) {
    // Works in one direction only: other may still be given without this option. An exclusion, by
    // contrast, holds both ways.
    option_->needs(other.option_);
    return *this;
}

Option& Option::excludes(const Option& other) {
    option_->excludes(other.option_);
    return *this;
}

// Converts what was given on the command line at the time of the call, so it is of use only after
// parsing.
std::string Option::text() const {
    return option_->as<std::string>();
}

int Option::integer() const {
    return option_->as<int>();
}

template <typename T>
Option Command::option(const std::string& name, T& target, const std::string& description) {
    // CLI11 keeps a reference to target and writes to it while parsing, so the variable must live
    // until then. A std::optional stays empty when the option is not given.
    return Option(app_->add_option(name, target, description));
}
template Option Command::option(const std::string&, std::string&, const std::string&);
template Option Command::option(const std::string&, std::optional<std::string>&,
                                const std::string&);
template Option Command::option(const std::string&, int&, const std::string&);
template Option Command::option(const std::string&, std::optional<int>&, const std::string&);
template Option Command::option(const std::string&, long&, const std::string&);
template Option Command::option(const std::string&, std::uint64_t&, const std::string&);
template Option Command::option(const std::string&, double&, const std::string&);
template Option Command::option(const std::string&, std::vector<std::string>&, const std::string&);

template <typename T>
Option Command::option(const std::string& name, std::function<void(const T&)> set,
                       const std::string& description) {
    // set runs during parsing with the converted value, and not at all if the option is absent.
    return Option(app_->add_option_function<T>(name, set, description));
}
template Option Command::option(const std::string&, std::function<void(const std::string&)>,
                                const std::string&);
template Option Command::option(const std::string&, std::function<void(const double&)>,
                                const std::string&);
template Option Command::option(const std::string&,
                                std::function<void(const std::vector<std::string>&)>,
                                const std::string&);

Option Command::value(const std::string& name, const std::string& description) {
    // The empty callback means no variable is filled; the value stays in the option and is read
    // back with text or integer.
    return Option(app_->add_option(name, CLI::callback_t(), description, false));
}

Option Command::flag(const std::string& name, bool& target, const std::string& description) {
    return Option(app_->add_flag(name, target, description));
}

Option Command::flag(const std::string& name, const std::string& description) {
    return Option(app_->add_flag(name)->description(description));
}

void Command::footer(const std::string& text) {
    app_->footer(text);
}

Program::Program(const std::string& name, const std::string& description, const std::string& kind)
    : root_(std::make_unique<CLI::App>(description, name)) {
    // Set before any command is added: commands take these over from their parent.
    root_->formatter(std::make_shared<HelpFormatter>(kind));
    // An option that a command does not know is passed up to its parent, so the program's general
    // options may also stand after the command. Commands inherit this when they are added.
    root_->fallthrough();
    // Exactly one command is required, so a line with options alone is an error.
    root_->require_subcommand(1);
}

Program::~Program() = default;

Command Program::root() {
    return Command(*root_);
}

// Splits at the first space only: "file new" becomes the command new in the group file. A single
// word goes directly under the root.
Command Program::addCommand(std::string_view words, const std::string& summary,
                            const std::string& help) {
    CLI::App* parent = root_.get();
    if (const auto space = words.find(' '); space != std::string_view::npos) {
        const std::string group(words.substr(0, space));
        const auto found =
            root_->get_subcommands([&](const CLI::App* c) { return c->get_name() == group; });
        // The group is created by the first command that names it and reused by later ones. It
        // needs a command of its own, just as the root does.
        parent = found.empty() ? root_->add_subcommand(group)->require_subcommand(1) : found[0];
        words.remove_prefix(space + 1);
    }
    CLI::App* command = parent->add_subcommand(std::string(words), summary);
    // The long help becomes the footer, which make_help prints after the options.
    command->footer(help);
    return Command(*command);
}

Command Program::addHiddenCommand(const std::string& name) {
    // An empty group name hides the command from help and from visibleCommands, yet it can still
    // be run.
    return Command(*root_->add_subcommand(name)->group(""));
}

std::optional<int> Program::parse(int argc, const char* const* argv, std::ostream& out,
                                  std::ostream& err) {
    // Handled before CLI11 sees it, so a bare program name shows the full help instead of an error
    // about a missing command, though still with the usage status.
    if (argc < 2) {
        err << root_->help();
        return kExitUsage;
    }
    try {
        root_->parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help by throwing as well, with a success code. That help goes to out and
        // not to err.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            return root_->exit(e, out, err);  // --help
        }
        reportUsageError(*root_, e, err);
        return kExitUsage;
    }
}

Command Program::selected() const {
    // Meaningful after a successful parse; before one it returns the root.
    return Command(*deepestSelected(*root_));
}

std::string Program::help() const {
    // Asks the formatter directly, because the app's own help() switches to the selected command
    // once one has been parsed, and this should describe the whole program.
    return root_->get_formatter()->make_help(root_.get(), root_->get_name(),
                                             CLI::AppFormatMode::Normal);
}

}  // namespace nerim::cli
