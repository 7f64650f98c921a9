// NerimManager: the configuration program of the Nerim and Quadrim modules.
// `--demo [--model nerim|quadrim]` works with an emulated module instead of a real one.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include "command_line.h"
#include "control_texts.h"
#include "demo_module.h"
#include "main_window.h"
#include "settings/device_model.h"
#include "update_check.h"
#include "window_extras.h"

// Options that need no display are answered first, then the window is built and shown, and the
// demonstration module starts last, so that its error boxes have a visible parent. An unknown
// model name ends the program with code 2, while a module that fails to start leaves the program
// running without it.
int main(int argc, char** argv) {
    QApplication::setApplicationName("Nerim Manager");
    QApplication::setApplicationVersion(nerim::app::programVersion());
    QApplication::setOrganizationName("NerimManager");

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption demo("demo", "Work with a demonstration module (nerim-emu).");
    const QCommandLineOption model("model", "Model of the demonstration module.", "nerim|quadrim");
    const QCommandLineOption service("service",
                                     "Show the service tools (board tests, ID registry).");
    parser.addOption(demo);
    parser.addOption(service);
    parser.addOption(model);
    // Answered before the application exists: they need no display.
    if (const auto answered = nerim::app::answerWithoutDisplay(parser, argc, argv)) {
        return *answered;
    }
    QApplication app(argc, argv);
    parser.process(app);
    nerim::app::endDemoOnSignals();

    nerim::app::MainWindow window;
    if (parser.isSet(service)) {
        if (auto* extras = window.findChild<nerim::app::WindowExtras*>()) {
            extras->setServiceMode(true);
        }
    }
    window.show();
    if (parser.isSet(demo)) {
        // Without --model the demonstration takes the model the window loaded from its settings. A
        // --model without --demo has no effect, as it is read only in this branch.
        std::string name(nerim::modelName(window.store().model));
        if (parser.isSet(model)) {
            nerim::DeviceModel chosen;
            if (!nerim::parseModelName(parser.value(model).toStdString(), chosen)) {
                QMessageBox::critical(&window, nerim::app::ids("IDS_4"),
                                      "--model: " + parser.value(model));
                return 2;
            }
            name = nerim::modelName(chosen);
        }
        for (char& c : name) {
            // std::tolower is defined for unsigned char values and EOF, so a char that may be
            // negative is converted first.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        QString error;
        if (!window.startDemo(name, &error)) {
            QMessageBox::critical(&window, nerim::app::ids("IDS_4"), error);
        }
    }
    return QApplication::exec();
}
