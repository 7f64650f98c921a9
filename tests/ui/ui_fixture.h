// What the main-window tests share: one QApplication, a private config and data folder per
// test, bounded waits that keep the event loop running, and the demonstration module.
#pragma once

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "main_window.h"
#include "settings_pages.h"
#include "ui_wait.h"

namespace nerim::test {

// Creates the QApplication once for the whole test program.
void ensureApplication();

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The folder of XDG_CONFIG_HOME and XDG_DATA_HOME of this test.
    QString home() const { return home_.path(); }

private:
    QTemporaryDir home_;
};

// A main window and its settings pages.
class PagesWindowTest : public UiTest {
public:
    void SetUp() override;
    // Builds every page and the notification window, as if each had been shown.
    void buildEveryPage();

    std::unique_ptr<app::MainWindow> window_;
    app::SettingsPagesUi* ui_ = nullptr;
};

// Writes the store as a settings file of its model (image built from it, default file
// secrets); true when written.
bool writeStoreFile(const SettingsStore& store, const QString& path);
// Builds every page of the main window, as a user who opened each one would.
void buildAllPages(app::MainWindow& window);
// Writes an image as it is as a settings file of the model.
bool writeImageFile(const SettingsImage::Bytes& image, DeviceModel model, const QString& path);

// Answers every question and message of the window with Yes/OK, keeping each text.
void answerYes(app::MainWindow& window, QStringList* texts);

// The command codes an emulated module logged in its dump folder, in order.
std::vector<int> commandsReceived(const QString& dumpDir);
bool received(const QString& dumpDir, int code);

// Bounded wait with the UI running; fails the test on time-out.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    return app::waitProcessingEvents(done, timeoutMs);
}

// Answers the next erase question with `yes`, noting its text (when text is given).
void answerEraseQuestion(bool yes, QString* text = nullptr);

}  // namespace nerim::test
