// Options that are answered before the application exists, so that they need no display.
#pragma once

#include <optional>

class QCommandLineParser;

namespace nerim::app {

// `--help` and `--version` (when the parser has them) print to standard output; the exit code
// to end with, or nullopt to go on. Other arguments are parsed again by the application.
std::optional<int> answerWithoutDisplay(QCommandLineParser& parser, int argc, char** argv);

}  // namespace nerim::app
