// Writes a PNG of every settings page and settings window in one language, for looking at
// layouts by eye: page_screenshots OUTDIR [pl|en|...] [nerim|quadrim].
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolBox>

#include <cstdio>

#include "main_window.h"
#include "screens/app_card.h"
#include "settings_pages.h"
#include "text/ui_text.h"
#include "windows/analog_input_window.h"
#include "windows/app_card_window.h"
#include "windows/notification_window.h"
#include "windows/screen_editor.h"

using namespace nerim;
using namespace nerim::app;

namespace {

// Builds one MainWindow in the chosen language, takes it through its pages and then its separate
// windows, and grabs each into a PNG whose name starts with the language code. The pictures share
// that one window, so order matters: language and model are set before the first grab, and the
// resize to 1024x700 waits until the full-size pictures are done. Pending events run before every
// grab, so that a page switch has reached the widgets. A picture that cannot be written is
// reported on stderr, and the run goes on and still returns 0.
void save(QWidget* w, const QString& path) {
    QApplication::processEvents();
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
}

// show() does not block as a modal exec() would, so control comes straight back for the resize and
// the grab.
void saveDialog(QWidget* dialog, const QString& path) {
    dialog->show();
    dialog->adjustSize();
    save(dialog, path);
    dialog->hide();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [language] [nerim|quadrim]\n", argv[0]);
        return 2;
    }
    const QString out = argv[1];
    QDir().mkpath(out);
    // An unknown code falls back to Polish, and the file prefix is made from the resulting
    // language: an unrecognised argument gives files starting with the code for Polish, not with
    // what was typed.
    const auto lang = languageFromCode(argc > 2 ? argv[2] : "pl").value_or(Language::Polish);
    const bool quadrim = argc > 3 && std::string(argv[3]) == "quadrim";

    MainWindow window;
    window.setLanguage(static_cast<int>(lang));
    if (quadrim) {
        window.newConfigurationFor(DeviceModel::Quadrim);
    }
    window.resize(1280, 800);
    window.show();
    const QString prefix = out + "/" + QString::fromUtf8(languageCode(lang).data()) + "_";
    const std::pair<MainWindow::Page, const char*> pages[] = {
        {MainWindow::SimPage, "sim"},
        {MainWindow::PhonesPage, "phones"},
        {MainWindow::InputsPage, "inputs"},
        {MainWindow::OutputsPage, "outputs"},
        {MainWindow::TimersPage, "timers"},
        {MainWindow::CommunicationPage, "comm"},
        {MainWindow::OptionsPage, "options"},
        {MainWindow::TemperaturePage, "temperature"},
        {MainWindow::DoorPhonePage, "doorphone"},
    };
    for (const auto& [page, name] : pages) {
        window.showPage(page);
        save(&window, prefix + name + ".png");
        if (page == MainWindow::CommunicationPage) {
            auto* tabs = window.findChild<QTabWidget*>("comm_tabs");
            // The picture just saved as comm.png stands for tab 0, so the loop starts at 1 and the
            // second tab becomes comm1.png.
            for (int t = 1; t < tabs->count(); ++t) {
                tabs->setCurrentIndex(t);
                save(&window, prefix + QString("comm%1.png").arg(t));
            }
        }
    }
    // The module book of this user (XDG_DATA_HOME), its first module's history shown.
    window.showPage(MainWindow::BookPage);
    // Lets work queued by showing the page run before the table is looked up and a row selected.
    QApplication::processEvents();
    if (auto* table = window.findChild<QTableView*>("book_table"); table && table->model()) {
        table->selectRow(0);
    }
    save(&window, prefix + "book.png");

    window.resize(1024, 700);
    window.showPage(MainWindow::InputsPage);
    save(&window, prefix + "inputs_small.png");

    auto* ui = window.findChild<SettingsPagesUi*>();
    saveDialog(ui->notificationWindow(), prefix + "tsendreqwindow.png");
    ui->analogWindow()->showChannel(0, "AI1");
    saveDialog(ui->analogWindow(), prefix + "tanalogwin.png");
    saveDialog(ui->screenEditor(), prefix + "twinscreen.png");
    AppCardSources sources;
    sources.moduleId = "0123456789AB";
    sources.transmissionKey = "00112233aabbccdd";
    sources.userCode = "1234";
    sources.simPhone = "+48600100200";
    ui->appCardWindow()->showCard(sources);
    saveDialog(ui->appCardWindow(), prefix + "tandroidscreen.png");
    return 0;
}
