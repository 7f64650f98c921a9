// nerimctl settings diff: what changed between two settings files, by field name.
#include <ostream>

#include "configuration/settings_diff.h"
#include "configuration/settings_file.h"
#include "json_output.h"
#include "options.h"
#include "text/app_settings.h"
#include "text/printable.h"
#include "text/ui_text.h"
#include "texts.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

// Loads one side of the comparison in three steps: read the bytes, decode them with secrets, check
// the image. The first step that fails prints one line to inv.err and gives nullopt, so a returned
// SettingsFile has passed all of them.
std::optional<SettingsFile> readFile(Invocation& inv, const std::string& name,
                                     const FileSecrets& secrets) {
    std::string why;
    const auto bytes = readSettingsFileBytes(name, &why);
    if (!bytes) {
        inv.err << "nerimctl: " << why << '\n';
        return std::nullopt;
    }
    const DecodedFile d = decodeSettingsFile(bytes->bytes, bytes->size, secrets);
    // A file can decode with Ok and still be shorter than its layout. Such a file has no error
    // result of its own, so IDS_141 is chosen for it here.
    if (d.result != FileResult::Ok || d.fileSize < d.layoutSize) {
        const std::string_view key =
            d.result != FileResult::Ok ? messageKey(d.result) : std::string_view("IDS_141");
        inv.err << "nerimctl: " << name << ": " << uiText(key) << '\n';
        return std::nullopt;
    }
    if (const FileResult check = checkImage(d.file.image); check != FileResult::Ok) {
        inv.err << "nerimctl: " << name << ": " << uiText(messageKey(check)) << '\n';
        return std::nullopt;
    }
    return d.file;
}

int runDiff(Invocation& inv, const std::string& before, const std::string& after, bool json) {
    const auto app = loadAppSettings();
    std::string why;
    const auto secrets = fileSecretsFrom(app.settings, &why);
    if (!secrets) {
        inv.err << "nerimctl: " << appSettingsPath().string() << ": " << why << '\n';
        return kExitFailure;
    }
    const auto a = readFile(inv, before, *secrets);
    // The second file is read only when the first one was good, so with two bad files just the
    // first is reported.
    const auto b = a ? readFile(inv, after, *secrets) : std::nullopt;
    if (!a || !b) {
        return kExitFailure;
    }
    const std::vector<FieldChange> changes = diffSettingsFiles(*a, *b);
    if (json) {
        inv.out << diffJson(*a, *b, changes);
        return kExitOk;
    }
    printFieldChanges(inv.out, changes);
    return kExitOk;
}

}  // namespace

// Writes the changes in the order given. A field a.b that goes from 5 to 10 gives "a.b: 5 -> 10".
void printFieldChanges(std::ostream& out, const std::vector<FieldChange>& changes) {
    for (const FieldChange& c : changes) {
        out << c.path;
        if (c.secret) {
            // The values of a secret field must not reach the terminal or a log, so before and
            // after are left out here.
            out << ": (" << tr("nerimctl.diff.changed") << ")";
        } else if (!c.before.empty() || !c.after.empty()) {
            // One empty side is still shown, as in "a.b:  -> 10"; only when both are empty does
            // the path stand alone.
            out << ": " << c.before << " -> " << c.after;
        }
        out << '\n';
    }
}

std::vector<Verb> diffVerbs() {
    return {{"settings diff", "list the fields that differ between two settings files",
             "One line per changed field, named as the JSON export names it:\n"
             "  SECTION.path: old -> new\n"
             "Bytes that no field describes are listed as SECTION.unusedBytes[offset].\n"
             "Passwords and keys are listed as SECTION.path: (changed), without their values.\n"
             "Exit code 0 whether or not the files differ.",
             [](cli::Command command) -> VerbRun {
                 const cli::Option a = command.value("A.nmc", "the earlier file").required();
                 const cli::Option b = command.value("B.nmc", "the later file").required();
                 // The parser sets the flag after this function has returned, so it lives in a
                 // shared_ptr that the returned function keeps alive.
                 auto json = std::make_shared<bool>(false);
                 addJsonFlag(command, *json);
                 return [a, b, json](Invocation& inv) {
                     return runDiff(inv, a.text(), b.text(), *json);
                 };
             }}};
}

}  // namespace nerim::ctl
