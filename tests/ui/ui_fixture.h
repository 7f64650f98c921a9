// What the main-window tests share: one QApplication, a private config and data folder per
// test, bounded waits that keep the event loop running, and the demonstration module.
#pragma once

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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

// Bounded wait with the UI running; fails the test on time-out.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    return app::waitProcessingEvents(done, timeoutMs);
}

}  // namespace nerim::test
