// Where the programs find their run-time data and keep the user's files.
#pragma once

#include <filesystem>

namespace nerim {

// data/ beside the executable in the build tree, <prefix>/share/nerim-manager/data when
// installed; NERIM_DATA_DIR overrides both.
std::filesystem::path dataDirectory();
// $XDG_CONFIG_HOME/NerimManager (config.ini lives here).
std::filesystem::path configDirectory();
// $XDG_DATA_HOME/NerimManager (backups and other user data).
std::filesystem::path userDataDirectory();
// The folder of the running executable.
std::filesystem::path executableDirectory();

}  // namespace nerim
