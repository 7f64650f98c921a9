#include "command_line.h"

#include <cctype>
#include <ostream>
#include <sstream>

namespace nerim::cli {
namespace {

// Commands shown in help: hidden ones have no group.
std::vector<const CLI::App*> visibleCommands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* c) { return !c->get_group().empty(); });
}

std::string commandName(const CLI::App& app) {
    const CLI::App* parent = app.get_parent();
    return parent ? commandName(*parent) + ' ' + app.get_name() : app.get_name();
}

class HelpFormatter final : public CLI::Formatter {
public:
    explicit HelpFormatter(std::string kind) : kind_(std::move(kind)) {}

    const std::string& kind() const { return kind_; }

    // "Usage: nerimctl file new --model nerim|quadrim -o FILE.nmc [OPTIONS]": what must be
    // given is spelled out.
    std::string usageLine(const CLI::App& app, const std::string& name) const {
        std::string line = "Usage: " + name;
        bool optional = false;
        for (const CLI::Option* opt : app.get_options([&](const CLI::Option* o) {
                 return o->nonpositional() && o != app.get_help_ptr() && !o->get_group().empty();
             })) {
            if (!opt->get_required()) {
                optional = true;
                continue;
            }
            line += ' ' + opt->get_name();
            if (opt->get_type_size() != 0 && !opt->get_type_name().empty()) {
                line += ' ' + opt->get_type_name();
            }
        }
        for (const CLI::Option* opt :
             app.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
            const std::string name = opt->get_name(true);
            line += ' ' + (opt->get_required() ? name : '[' + name + ']');
        }
        if (!visibleCommands(app).empty()) {
            std::string upper = kind_;
            for (char& c : upper) {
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
        return opt->get_positional() ? std::string() : CLI::Formatter::make_option_opts(opt);
    }

private:
    // Every command below app, with the words that lead to it, so that the overview lists
    // the commands of each group too.
    void listCommands(std::ostream& out, const CLI::App& app, const std::string& prefix) const {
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

const CLI::App* deepestSelected(const CLI::App& root) {
    const CLI::App* at = &root;
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().front();
    }
    return at;
}

void reportUsageError(const CLI::App& root, const CLI::ParseError& e, std::ostream& err) {
    const auto& formatter = dynamic_cast<const HelpFormatter&>(*root.get_formatter());
    const CLI::App& at = *deepestSelected(root);
    const std::string name = commandName(at);
    err << root.get_name() << ": ";
    const bool unknownCommand =
        !visibleCommands(at).empty() &&
        (dynamic_cast<const CLI::RequiredError*>(&e) || dynamic_cast<const CLI::ExtrasError*>(&e));
    if (unknownCommand) {
        // CLI11 says "A subcommand is required" for "nerimctl bogus": name what was wrong.
        const auto rest = root.remaining(true);
        const std::string words = name.substr(root.get_name().size());
        if (rest.empty()) {
            err << "no " << formatter.kind() << " given" << (words.empty() ? "" : " after")
                << words;
        } else if (rest.front().starts_with('-')) {
            err << "unknown option '" << rest.front() << "'";
        } else {
            err << "unknown " << formatter.kind() << " '" << words.substr(words.empty() ? 0 : 1)
                << (words.empty() ? "" : " ") << rest.front() << "'";
        }
    } else {
        err << e.what();
    }
    err << '\n' << formatter.usageLine(at, name) << "\nRun '" << name << " --help' for more.\n";
}

}  // namespace

std::unique_ptr<CLI::App> makeRoot(const std::string& name, const std::string& description,
                                   const std::string& kind) {
    auto root = std::make_unique<CLI::App>(description, name);
    // Set before any command is added: commands take these over from their parent.
    root->formatter(std::make_shared<HelpFormatter>(kind));
    root->fallthrough();
    root->require_subcommand(1);
    return root;
}

CLI::App& addCommand(CLI::App& root, std::string_view words, const std::string& summary,
                     const std::string& help) {
    CLI::App* parent = &root;
    if (const auto space = words.find(' '); space != std::string_view::npos) {
        const std::string group(words.substr(0, space));
        const auto found =
            root.get_subcommands([&](const CLI::App* c) { return c->get_name() == group; });
        parent = found.empty() ? root.add_subcommand(group)->require_subcommand(1) : found[0];
        words.remove_prefix(space + 1);
    }
    CLI::App* command = parent->add_subcommand(std::string(words), summary);
    command->footer(help);
    return *command;
}

std::optional<int> parse(CLI::App& root, int argc, const char* const* argv, std::ostream& out,
                         std::ostream& err) {
    if (argc < 2) {
        err << root.help();
        return kExitUsage;
    }
    try {
        root.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            return root.exit(e, out, err);  // --help
        }
        reportUsageError(root, e, err);
        return kExitUsage;
    }
}

const CLI::App& selectedCommand(const CLI::App& root) {
    return *deepestSelected(root);
}

CLI::Validator expect(const std::string& expected,
                      std::function<bool(const std::string&)> accepts) {
    return CLI::Validator(
        [expected, accepts = std::move(accepts)](std::string& value) {
            return accepts(value) ? std::string()
                                  : "expected " + expected + ", not '" + value + "'";
        },
        "");
}

}  // namespace nerim::cli
