// nerimctl settings export|import: a settings file as JSON, every field by name, and back.
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "configuration/settings_file.h"
#include "configuration/settings_json.h"
#include "options.h"
#include "output.h"
#include "text/app_settings.h"
#include "text/ui_text.h"
#include "texts.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

// Prints one line, "nerimctl: FILE: TEXT (WHY)", and leaves out the brackets when why is empty. It
// returns the failure code so that callers can report and leave in a single statement.
int failFile(Invocation& inv, const std::string& file, std::string_view key,
             const std::string& why) {
    inv.err << "nerimctl: " << file << ": " << uiText(key);
    if (!why.empty()) {
        inv.err << " (" << why << ")";
    }
    inv.err << '\n';
    return kExitFailure;
}

// Fetches the secrets that reading and writing a settings file both need. The error names the app
// settings file, since that is where they come from, and not the file given on the command line.
// On an empty result the message is already printed, so the caller only has to return.
std::optional<FileSecrets> secretsOrReport(Invocation& inv) {
    const auto app = loadAppSettings();
    std::string why;
    auto secrets = fileSecretsFrom(app.settings, &why);
    if (!secrets) {
        inv.err << "nerimctl: " << appSettingsPath().string() << ": " << why << '\n';
    }
    return secrets;
}

struct ExportArgs {
    std::string file;
    // Off by default, so passwords and keys reach the output only when asked for.
    bool includeSecrets = false;
    std::optional<std::string> out;
};

// Checks go from the outside in: the secrets, the bytes on disk, the decoding, the length, then
// the image. Each later step relies on the earlier ones, and nothing is written until all have
// passed.
int runExport(Invocation& inv, const ExportArgs& args) {
    const std::string& name = args.file;
    const auto secrets = secretsOrReport(inv);
    if (!secrets) {
        return kExitFailure;
    }
    std::string why;
    const auto bytes = readSettingsFileBytes(name, &why);
    if (!bytes) {
        return failFile(inv, name, "IDS_141", why);
    }
    const DecodedFile d = decodeSettingsFile(bytes->bytes, bytes->size, *secrets);
    if (d.result != FileResult::Ok) {
        return failFile(inv, name, messageKey(d.result), "");
    }
    // A file can decode with Ok and still be shorter than its layout, so the length is compared
    // separately. With 100 bytes read and a layout of 120, the message ends in "100 / 120". A
    // longer file passes this test.
    if (d.fileSize < d.layoutSize) {
        return failFile(inv, name, "IDS_141",
                        tr("nerimctl.file.short") + ": " + std::to_string(d.fileSize) + " / " +
                            std::to_string(d.layoutSize));
    }
    // Comes after the length test, so that a truncated file is reported as short and not as one
    // with a bad image.
    if (const FileResult check = checkImage(d.file.image); check != FileResult::Ok) {
        return failFile(inv, name, messageKey(check), "");
    }
    const SecretFields secretFields =
        args.includeSecrets ? SecretFields::Included : SecretFields::LeftOut;
    const std::string text = writeJson(settingsFileToJson(d.file, secretFields)) + "\n";
    // The last argument tells writeOutput that the text holds secrets, which is what the
    // owner-only file mode in the help text depends on. It must follow the same choice that was
    // given to settingsFileToJson.
    return writeOutput(inv, args.out, text, secretFields == SecretFields::Included);
}

// Turns JSON into a settings file. The output path is not touched before writeSettingsFile, so a
// refusal at any earlier step leaves an existing file there as it was.
int runImport(Invocation& inv, const std::string& name, const std::string& out) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        inv.err << "nerimctl: " << tr("nerimctl.cannot_open", {name}) << '\n';
        return kExitFailure;
    }
    // The whole document is read into memory first, because parseJson works on a complete text.
    std::ostringstream content;
    content << in.rdbuf();
    std::string why;
    const auto doc = parseJson(content.str(), &why);
    if (!doc) {
        inv.err << "nerimctl: " << name << ": " << tr("nerimctl.settings.not_json", {why}) << '\n';
        return kExitFailure;
    }
    // Collects a warning for each secret that was null and kept its default. These do not stop the
    // import, whereas an unknown field or a refused value yields no file at all and ends it below.
    std::vector<std::string> defaulted;
    const auto file = settingsFileFromJson(*doc, &why, &defaulted);
    if (!file) {
        inv.err << "nerimctl: " << name << ": " << why << '\n';
        return kExitFailure;
    }
    for (const std::string& warning : defaulted) {
        inv.err << "nerimctl: " << name << ": " << tr("nerimctl.warning") << ": " << warning
                << '\n';
    }
    // Values that are unusual but accepted: they are only reported, and the import goes on with
    // them unchanged.
    for (const std::string& warning : settingsRangeWarnings(*file)) {
        inv.err << "nerimctl: " << name << ": " << tr("nerimctl.warning") << ": " << warning
                << '\n';
    }
    // Asks beforehand whether the program could load the result, so that the import does not
    // produce a file that cannot be opened again.
    if (const LoadOutcome loadable = checkLoadable(*file); loadable.result != FileResult::Ok) {
        return failFile(inv, name, loadable.messageKey(), loadable.detail);
    }
    // Needed only for writing, so it is fetched last; errors in the JSON are reported even when
    // the app settings are unusable.
    const auto secrets = secretsOrReport(inv);
    if (!secrets) {
        return kExitFailure;
    }
    const SaveOutcome saved = writeSettingsFile(out, *file, *secrets);
    if (saved.result != FileResult::Ok) {
        // From here the error names the output file, as the input has already proved good.
        return failFile(inv, out, saved.messageKey(), saved.detail);
    }
    return kExitOk;
}

}  // namespace

std::vector<Verb> settingsVerbs() {
    return {
        {"settings export", "a settings file as JSON: every field of every section by name",
         "Texts are UTF-8, list values by name, recipient masks as lists of user (group) "
         "numbers. Bytes that no field describes are kept as hex under \"unusedBytes\"; a "
         "value beyond what the page editors accept (a damaged file) is written as its bytes, "
         "{\"hex\": ...}. "
         "Passwords and keys (COMM commPassword, transmissionKey, userPassword; GPRSCFG "
         "apnPassword; SMTP password) are null unless --include-secrets is given; with it, "
         "'settings import' gives back the identical file; a file written with them is readable by "
         "its owner only (0600), also when it existed with a wider mode. Writes to standard "
         "output unless -o names a file; - is standard output. Exit code 1 when the file is "
         "missing, short, not a settings file or its "
         "image checksum is wrong.",
         [](cli::Command command) -> VerbRun {
             auto args = std::make_shared<ExportArgs>();
             command.option("FILE.nmc", args->file, "the settings file").required();
             // Bound to no field, since JSON is the only format; the flag merely has to be
             // present.
             command.flag("--json", "write JSON (the one export format)").required();
             command.flag("--include-secrets", args->includeSecrets,
                          "write passwords and keys too");
             command.option("-o", args->out, "the JSON file to write").typeName("FILE.json");
             return [args](Invocation& inv) { return runExport(inv, *args); };
         }},
        {"settings import", "a settings file from JSON made by 'settings export'",
         "Fields left out are zero; a password or key given as null keeps the default of a new "
         "configuration, with a warning naming it. The image checksum is computed afresh. A number "
         "or text beyond what the page editors accept is refused, naming the field and the value; "
         "zero (a module's never-written field) and the {\"hex\": ...} form that 'settings "
         "export' writes for such values in a damaged file are taken as they are. A list value "
         "beyond the list is kept with a warning. Exit code 1 when the JSON is malformed or names "
         "an unknown field or a value that does not fit or is refused, naming it, and when the "
         "settings file would not load (an image size outside 4..12300, a layout version newer "
         "than the program's, a section missing from the directory).",
         [](cli::Command command) -> VerbRun {
             // Both values are read through their handles when the verb runs, so this verb needs
             // no shared argument struct as the export does.
             const cli::Option in =
                 command.value("FILE.json", "JSON made by 'settings export'").required();
             const cli::Option out =
                 command.value("-o", "the settings file to write").typeName("FILE.nmc").required();
             return [in, out](Invocation& inv) { return runImport(inv, in.text(), out.text()); };
         }},
    };
}

}  // namespace nerim::ctl
