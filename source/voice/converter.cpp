/*
 * Finds the program that turns a WAV file into AMR and runs it once per call. findConverter fills
 * a Converter even when the search fails, leaving its program path empty; runConverter turns that
 * empty path into an error text without starting anything. After a run it maps the process result
 * to either ok or one message that names the converter.
 */
#include "converter.h"

#include <unistd.h>

#include <cstdlib>

#include "os/process.h"
#include "text/app_settings.h"
#include "text/paths.h"

namespace nerim {
namespace {

constexpr std::size_t kKeptOutput = 2048;

// The error_code overload makes a missing path give false instead of throwing. The regular-file
// test is needed because directories can pass X_OK too.
bool isExecutable(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The first match in PATH order wins. Empty entries are skipped, so "/a::/b" looks in /a and /b
// but not in the current directory.
std::filesystem::path searchPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) {
        return {};
    }
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) {
            auto candidate = std::filesystem::path(dir) / name;
            if (isExecutable(candidate)) {
                return candidate;
            }
        }
        // With "/a:/b" the first pass leaves "/b"; the second finds no colon and leaves an empty
        // rest, which ends the loop.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return {};
}

}  // namespace

Converter findConverter(const AppSettings* settings) {
    if (settings) {
        const std::string chosen = settings->value(kConverterSection, kConverterKey, "");
        if (!chosen.empty()) {
            const std::filesystem::path p(chosen);
            Converter c{chosen, {}, "app settings [Voice] Converter"};
            // A bare name such as "ffmpeg" has no parent path and is looked up on PATH, while
            // "./ffmpeg" is tested as given. Either way the choice is returned even if not found,
            // so a wrong setting is reported rather than replaced by our own converter.
            if (p.has_parent_path()) {
                c.program = isExecutable(p) ? p : std::filesystem::path();
            } else {
                c.program = searchPath(chosen);
            }
            return c;
        }
    }
    Converter own{
        std::string(kOwnConverterName), {}, "beside the program, in the data folder and on PATH"};
    for (const auto& dir : {executableDirectory(), dataDirectory()}) {
        if (isExecutable(dir / kOwnConverterName)) {
            own.program = dir / kOwnConverterName;
            return own;
        }
    }
    own.program = searchPath(kOwnConverterName);
    return own;
}

ConversionResult runConverter(const Converter& converter, const std::filesystem::path& input,
                              const std::filesystem::path& output,
                              std::chrono::milliseconds timeout) {
    ConversionResult result;
    if (converter.program.empty()) {
        result.error = converter.name + ": not found (" + converter.searched + ")";
        return result;
    }
    const ProcessResult run = runProcess({converter.program.string(), "-i", input.string(), "-ar",
                                          "8000", "-map_channel", "0.0.0", "-y", output.string()},
                                         timeout, {.keptOutput = kKeptOutput});
    result.output = run.output;
    // Trailing line ends go so that prepareVoiceFile, which shows what follows the last line feed,
    // gets the last line and not an empty one.
    while (!result.output.empty() &&
           (result.output.back() == '\n' || result.output.back() == '\r')) {
        result.output.pop_back();
    }
    const std::string who = converter.name + " (" + converter.program.string() + ")";
    // The order counts: the signal and the exit status are looked at only once the run is known to
    // have started and finished.
    if (!run.started) {
        result.error = who + ": cannot start: " + run.startError;
    } else if (!run.finished) {
        result.error = who + ": stopped after " + std::to_string(timeout.count() / 1000) +
                       " s without finishing";
    } else if (run.signal != 0) {
        result.error = who + ": ended by signal " + std::to_string(run.signal);
    } else if (run.exitStatus != 0) {
        result.error = who + ": exit status " + std::to_string(run.exitStatus);
    } else {
        result.ok = true;
    }
    return result;
}

}  // namespace nerim
