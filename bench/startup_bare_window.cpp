// The yardstick of the start-up bar: a bare Qt window, shown and exposed, then the end.
#include <QApplication>
#include <QTest>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1024, 700);
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? 0 : 1;
}
