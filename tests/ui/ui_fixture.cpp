/*
 * Prepares the surroundings of each window test and gives the tests helpers for settings files,
 * dialogs and emulator logs. The base set-up points the environment at a temporary folder before
 * any window exists, and the window fixture then builds on it. A store passes through an image to
 * reach a file. Answers to questions are installed before the action that asks them, because that
 * action waits for its answer.
 */
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "configuration/settings_file.h"
#include "text/ui_text.h"

namespace nerim::test {

void ensureApplication() {
    if (!QApplication::instance()) {
        // QApplication keeps references to argc and argv, so they are static and outlive this
        // call.
        static int argc = 1;
        static char name[] = "nerim_ui_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

void UiTest::SetUp() {
    ASSERT_TRUE(home_.isValid());
    // The final 1 replaces a value left by the shell or by the preceding test.
    setenv("XDG_CONFIG_HOME", qPrintable(home_.path() + "/config"), 1);
    setenv("XDG_DATA_HOME", qPrintable(home_.path() + "/data"), 1);
    unsetenv("NERIM_PORT");
    ensureApplication();
    setUiLanguage(Language::Polish);
}

void PagesWindowTest::SetUp() {
    UiTest::SetUp();
    window_ = std::make_unique<app::MainWindow>();
    // The pages' tests make a new configuration over their edits on purpose.
    window_->setSaveQuestion([](const QString&) { return QMessageBox::Discard; });
    ui_ = window_->findChild<app::SettingsPagesUi*>();
    ASSERT_NE(ui_, nullptr);
}

void buildAllPages(app::MainWindow& window) {
    for (int p = 0; p < app::MainWindow::PageCount; ++p) {
        window.page(static_cast<app::MainWindow::Page>(p));
    }
}

void PagesWindowTest::buildEveryPage() {
    buildAllPages(*window_);
    ui_->notificationWindow();
}

bool writeStoreFile(const SettingsStore& store, const QString& path) {
    SettingsStore copy = store;
    SettingsImage image;
    image.reset(0, 0);
    // Success is a return value equal to the full image size; with any other value nothing is
    // written.
    if (image.buildFromSettings(copy) != static_cast<int>(kImageSize)) {
        return false;
    }
    return writeImageFile(image.bytes(), store.model, path);
}

bool writeImageFile(const SettingsImage::Bytes& image, DeviceModel model, const QString& path) {
    SettingsFile file;
    file.image = image;
    file.model = model;
    return writeSettingsFile(path.toStdString(), file, defaultFileSecrets()).result ==
           FileResult::Ok;
}

void answerYes(app::MainWindow& window, QStringList* texts) {
    window.setDialog([texts](QMessageBox::Icon, const QString&, const QString& text, bool) {
        *texts << text;
        return true;
    });
}

std::vector<int> commandsReceived(const QString& dumpDir) {
    std::ifstream in((dumpDir + "/commands.log").toStdString());
    std::vector<int> codes;
    // Reading ends at the first text that is not an integer. A log that cannot be opened gives an
    // empty list.
    for (int c; in >> c;) {
        codes.push_back(c);
    }
    return codes;
}

bool received(const QString& dumpDir, int code) {
    const auto codes = commandsReceived(dumpDir);
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

void answerEraseQuestion(bool yes, QString* text) {
    // The zero timer fires from the event loop, including the one the open box runs, so call this
    // before the click that opens the box. Until a visible box with the right object name is
    // found, each run schedules another.
    QTimer::singleShot(0, [yes, text] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box && box->isVisible() && box->objectName() == "erase_question") {
                if (text) {
                    *text = box->text();
                }
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
                return;
            }
        }
        answerEraseQuestion(yes, text);  // not open yet
    });
}

}  // namespace nerim::test
