// Runs the WAV to AMR converter: our nerim-amrconv, or an AMR-capable ffmpeg the user chose
// in the app settings. Started with an argument vector, never through a shell, so that no
// file name can change what runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace nerim {

class AppSettings;

inline constexpr std::string_view kOwnConverterName = "nerim-amrconv";
// [Voice] Converter = path of a converter program to use instead of ours.
inline constexpr std::string_view kConverterSection = "Voice";
inline constexpr std::string_view kConverterKey = "Converter";

struct Converter {
    std::string name;               // as shown to the user
    std::filesystem::path program;  // empty: not found
    std::string searched;           // where it was looked for
};

// The user's converter from the settings when set; otherwise ours from beside the program,
// from the data folder or from PATH.
Converter findConverter(const AppSettings* settings);

struct ConversionResult {
    bool ok = false;
    // Why not, naming the converter: "not found", "cannot start: ...", "exit status 1", ...
    std::string error;
    // The end of what the converter wrote to its error output.
    std::string output;
};

// Runs `program -i INPUT -ar 8000 -map_channel 0.0.0 -y OUTPUT` and waits for it, at most
// `timeout` (then it is stopped). Succeeds when it exits with status 0.
ConversionResult runConverter(const Converter& converter, const std::filesystem::path& input,
                              const std::filesystem::path& output,
                              std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace nerim
