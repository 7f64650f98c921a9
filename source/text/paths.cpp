/*
 * Builds folder paths from environment variables and, for the shipped data, from the running
 * executable's own location; no folder is created here.
 */
#include "paths.h"

#include <cstdlib>
#include <system_error>

namespace nerim {
namespace {

std::filesystem::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
    // An empty variable counts as unset, and without HOME the path starts at the working
    // directory.
    if (const char* value = std::getenv(variable); value && *value) {
        return std::filesystem::path(value) / "NerimManager";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / fallbackUnderHome / "NerimManager";
}

}  // namespace

std::filesystem::path executableDirectory() {
    std::error_code ec;
    // Linux's link to the running binary gives the right folder even when the program is started
    // from elsewhere.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path dataDirectory() {
    if (const char* value = std::getenv("NERIM_DATA_DIR"); value && *value) {
        return value;
    }
    const auto exeDir = executableDirectory();
    if (std::filesystem::is_directory(exeDir / "data")) {
        return exeDir / "data";
    }
    // For /opt/n/bin/app this gives /opt/n/share/nerim-manager/data.
    return exeDir.parent_path() / "share" / "nerim-manager" / "data";
}

std::filesystem::path configDirectory() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path userDataDirectory() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

}  // namespace nerim
