// Nerim2Update: programs a module's firmware through its bootloader.
#include <QApplication>
#include <QCommandLineParser>

#include "command_line.h"
#include "updater/ui/updater_window.h"

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Nerim2Update"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Programs a module's firmware through its bootloader."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Asked before QApplication is created, because that object needs a display. A returned value
    // is the exit code and ends the program here; an empty one goes on to the window.
    if (const auto answered = nerim::app::answerWithoutDisplay(parser, argc, argv)) {
        return *answered;
    }
    QApplication app(argc, argv);
    // Ends the program itself with an error on an unknown option.
    parser.process(app);
    nerim::updater::UpdaterWindow window;
    window.show();
    return app.exec();
}
