// help_shots: takes the pictures of the user manual. It opens the main window against the
// demonstration module, reads its settings, events and log, and saves every page and the
// secondary windows as PNG files named NAME-LANG.png.
//   help_shots OUTPUT_DIR pl|en
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <type_traits>

#include "main_window.h"
#include "settings_pages.h"
#include "updater/ui/updater_window.h"
#include "windows/app_card_window.h"
#include "windows/screen_editor.h"
#include "windows/sms_console.h"

namespace {

using nerim::app::MainWindow;

// Runs the event loop for the given time, so that timers, repaints and queued signals go on; a
// plain sleep would hold them up.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls about every 50 ms. The condition is tested before the time, so one that already holds
// succeeds at once, and the time-out can be overrun by about one step.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        settle(50);
    }
    return true;
}

bool save(QWidget* widget, const QString& dir, const QString& name, const QString& lang) {
    const QString path = dir + "/" + name + "-" + lang + ".png";
    // grab() renders the widget itself, so other windows covering it do not show. The file type
    // follows from the .png suffix.
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "help_shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Finds a control by its object name and type and activates it. True means that the control was
// found, not that its command succeeded: a disabled button ignores click().
template <typename T>
bool click(MainWindow& window, const char* name) {
    auto* control = window.findChild<T*>(name);
    if (!control) {
        std::fprintf(stderr, "help_shots: no control %s\n", name);
        return false;
    }
    // Decided at compile time, because QAction has no click() and QAbstractButton has no
    // trigger(); an ordinary if would not compile for either type.
    if constexpr (std::is_same_v<T, QAction>) {
        control->trigger();
    } else {
        control->click();
    }
    return true;
}

// Shows a secondary window beside the main one and saves it.
bool saveWindow(QWidget* window, const QString& dir, const QString& name, const QString& lang) {
    if (!window) {
        std::fprintf(stderr, "help_shots: no window for %s\n", qPrintable(name));
        return false;
    }
    window->show();
    window->raise();
    // Gives the window time to be laid out and painted before the picture is taken.
    settle(400);
    const bool ok = save(window, dir, name, lang);
    window->hide();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Built before the arguments are counted, because QApplication removes the options that Qt
    // itself understands from argc and argv.
    QApplication app(argc, argv);
    if (argc != 3 || (QString(argv[2]) != "pl" && QString(argv[2]) != "en")) {
        std::fprintf(stderr, "Usage: help_shots OUTPUT_DIR pl|en\n");
        return 2;
    }
    const QString dir = argv[1];
    const QString lang = argv[2];
    QDir().mkpath(dir);

    MainWindow window;
    window.setLanguage(lang == "pl" ? 1 : 2);
    // The handler shows nothing and returns true at once, so a question put through it cannot halt
    // the unattended run.
    window.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
    window.resize(1100, 720);
    window.show();
    QString error;
    if (!window.startDemo("quadrim", &error)) {
        std::fprintf(stderr, "help_shots: %s\n", qPrintable(error));
        return 1;
    }
    window.openComm();
    // Reading needs an identified module, so the run ends here with code 1 if that takes more than
    // 15 seconds.
    if (!waitFor([&] { return window.identified(); }, 15000)) {
        std::fprintf(stderr, "help_shots: the demonstration module did not answer\n");
        return 1;
    }
    bool ok = click<QAction>(window, "module_read");
    // The event loop has to turn for the reading to go on. The 4 seconds are a fixed allowance,
    // not a test that it has finished.
    settle(4000);
    // Pages and windows are built on first use: these are clicked or shown before that.
    window.eventsPage();
    window.logPage();
    auto* settingsPages = window.findChild<nerim::app::SettingsPagesUi*>();
    settingsPages->screenEditor();
    settingsPages->appCardWindow();
    // The call stands before && ok, so it runs even after an earlier failure; the other way round,
    // one failure would skip all later steps.
    ok = click<QAbstractButton>(window, "ReadEvents") && ok;
    settle(3000);
    ok = click<QAbstractButton>(window, "readlogbutton") && ok;
    settle(4000);

    const struct {
        MainWindow::Page page;
        const char* name;
    } pages[] = {
        {MainWindow::SimPage, "page-sim"},
        {MainWindow::PhonesPage, "page-phones"},
        {MainWindow::InputsPage, "page-inputs"},
        {MainWindow::OutputsPage, "page-outputs"},
        {MainWindow::TimersPage, "page-timers"},
        {MainWindow::CommunicationPage, "page-comm"},
        {MainWindow::OptionsPage, "page-options"},
        {MainWindow::TemperaturePage, "page-temperature"},
        {MainWindow::EventsPage, "page-events"},
        {MainWindow::OnlinePage, "page-online"},
        {MainWindow::LogPage, "page-log"},
        {MainWindow::DoorPhonePage, "page-doorphone"},
    };
    for (const auto& p : pages) {
        window.showPage(p.page);
        // Lets the page just chosen be drawn before the whole main window is grabbed.
        settle(500);
        ok = save(&window, dir, p.name, lang) && ok;
    }

    window.showPage(MainWindow::LogicPage);
    if (auto* tabs = window.findChild<QTabWidget*>("logictabs")) {
        const char* names[] = {"logic-wizard", "logic-timers", "logic-start", "logic-script",
                               "logic-simulator"};
        // The second limit keeps i inside names if there are more tabs than names; with fewer tabs
        // the remaining names go unused.
        for (int i = 0; i < tabs->count() && i < 5; ++i) {
            tabs->setCurrentIndex(i);
            settle(500);
            ok = save(&window, dir, names[i], lang) && ok;
        }
        tabs->setCurrentIndex(0);
    } else {
        // Missing tabs count as a failure, but the remaining windows are still saved.
        ok = false;
    }

    ok = saveWindow(window.findChild<nerim::app::SmsConsole*>(), dir, "window-sms", lang) && ok;
    ok =
        saveWindow(window.findChild<nerim::app::ScreenEditor*>(), dir, "window-screen", lang) && ok;
    ok = saveWindow(window.findChild<nerim::app::AppCardWindow*>(), dir, "window-appcard", lang) &&
         ok;
    // Created here on its own rather than looked up among the children of the main window.
    nerim::updater::UpdaterWindow updater;
    ok = saveWindow(&updater, dir, "window-updater", lang) && ok;

    window.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
    window.close();
    // A single missing control, window or unwritten picture gives exit code 1, even though the
    // other pictures were saved.
    return ok ? 0 : 1;
}
