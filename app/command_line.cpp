/*
 * Parses the raw arguments ahead of the application and prints help or version text to standard
 * output.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace nerim::app {

std::optional<int> answerWithoutDisplay(QCommandLineParser& parser, int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // Errors are left to the application's own parse, which reports them.
    if (!parser.parse(arguments)) {
        return std::nullopt;
    }
    const QStringList options = parser.optionNames();
    // optionNames gives names as typed, so -h and --help differ and both are checked; help wins
    // over version.
    if (options.contains("help") || options.contains("h")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (options.contains("version") || options.contains("v")) {
        // Name and version must be set before this call.
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

}  // namespace nerim::app
