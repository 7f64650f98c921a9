// Nerim2Update: programs a module's firmware through its bootloader.
#include <QApplication>

#include "updater/ui/updater_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nerim2Update"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    nerim::updater::UpdaterWindow window;
    window.show();
    return app.exec();
}
