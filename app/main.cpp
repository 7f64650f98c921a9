// NerimManager: the configuration program of the Nerim and Quadrim modules.
#include <QApplication>

#include "tokno.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Nerim Manager");
    QApplication::setOrganizationName("NerimManager");
    nerim::app::Tokno window;
    window.show();
    return QApplication::exec();
}
