// NerimManager's main window (offscreen) against a faulty nerim-emu module: the status bar
// shows the message, the settings on the pages stay as they were, the window keeps
// answering, and the same window connects again once the module is back. A hostile module
// (blank, erased or damaged settings, replies without end) changes nothing on the pages.
#include <QAction>
#include <QDir>
#include <QTableWidget>

#include "../ui/ui_fixture.h"
#include "demo_module.h"
#include "main_window.h"
#include "pages/online_page.h"
#include "settings/inputs.h"
#include "text/ui_text.h"

namespace nerim::test {
namespace {

using app::MainWindow;

constexpr int kConnectMs = 20000;
constexpr int kCommandMs = 30000;

QAction* action(MainWindow& w, const char* name) {
    return w.findChild<QAction*>(name);
}

std::string firstUser(const SettingsStore& store) {
    return store.get<UsersSection>().users[0].nameUtf8();
}

class UiFaults : public UiTest {
protected:
    bool startModule(std::vector<std::string> extra) {
        auto args = app::DemoModule::moduleArguments("nerim");
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--link", port()});
        std::string error;
        const bool ok = module.start(NERIM_BIN_DIR "/nerim-emu", args, 5000, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    std::string port() const { return (home() + "/tty").toStdString(); }
    // Shown in the status bar (in Polish, the first start's language) within the time.
    bool shows(MainWindow& w, const char* key, int ms) {
        const QString text = QString::fromStdString(uiText(key));
        if (text.isEmpty()) {
            ADD_FAILURE() << "no text for " << key;  // an empty text is in every status
            return false;
        }
        return waitFor(
            [&] {
                const QString now = w.statusText();
                if (seen.isEmpty() || seen.back() != now) {
                    seen.push_back(now);
                }
                return now.contains(text);
            },
            ms);
    }
    std::string trail() const { return seen.join(" | ").toStdString(); }
    // Identified and polling: a command now is not swept away with the queue that an
    // identification empties.
    bool connected(MainWindow& w) {
        QTableWidget* status = w.onlinePage()->statusGrid();
        return waitFor([&] { return action(w, "module_read")->isEnabled(); }, kConnectMs) &&
               waitFor(
                   [&] { return status->item(1, 0) && status->item(1, 0)->text() == "Orange PL"; },
                   kConnectMs);
    }
    // Connected and the settings read into the pages: the user's name from the module.
    bool readsSettings(MainWindow& w) {
        return connected(w) && (action(w, "module_read")->trigger(),
                                waitFor([&] { return firstUser(w.store()) == "Jan"; }, kCommandMs));
    }

    app::DemoModule module;
    QStringList seen;  // the status texts seen so far
};

TEST_F(UiFaults, LinkDroppedDuringReadKeepsThePagesAndReconnects) {
    ASSERT_TRUE(startModule({"--fault", "drop:5"}));
    MainWindow w;
    w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
    w.setPortOverride(port());
    w.discoverModulePort();
    w.openComm();
    ASSERT_TRUE(connected(w));
    const SettingsStore before = w.store();
    action(w, "module_read")->trigger();
    EXPECT_TRUE(shows(w, "IDS_582", kCommandMs)) << trail();
    EXPECT_TRUE(w.store() == before);
    EXPECT_TRUE(w.taskRunning());
    // The emulated device comes back under its name; the same window connects again.
    EXPECT_TRUE(shows(w, "IDS_604", kCommandMs)) << trail();
    EXPECT_TRUE(readsSettings(w)) << trail();
    w.close();
}

TEST_F(UiFaults, SilentModuleIsWaitedForAndAnAnsweringOneConnects) {
    ASSERT_TRUE(startModule({"--fault", "silence"}));
    MainWindow w;
    w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
    w.setPortOverride(port());
    w.discoverModulePort();
    w.openComm();
    EXPECT_TRUE(shows(w, "IDS_571", kConnectMs)) << trail();
    EXPECT_FALSE(action(w, "module_read")->isEnabled());
    ASSERT_TRUE(startModule({}));
    EXPECT_TRUE(readsSettings(w)) << trail();
    w.close();
}

TEST_F(UiFaults, ModuleWithoutValidSettingsLeavesThePagesAsTheyWere) {
    for (const char* fault : {"blank", "ff", "badimage:crc", "badimage:section"}) {
        SCOPED_TRACE(fault);
        seen.clear();
        ASSERT_TRUE(startModule({"--fault", fault}));
        MainWindow w;
        w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
        w.setPortOverride(port());
        w.discoverModulePort();
        w.openComm();
        ASSERT_TRUE(connected(w)) << trail();
        const SettingsStore before = w.store();
        action(w, "module_read")->trigger();
        EXPECT_TRUE(shows(w, "Komunikacja.no_valid_settings", kCommandMs)) << trail();
        EXPECT_TRUE(w.store() == before);
        // Still connected and polling: the status keeps coming.
        EXPECT_TRUE(w.taskRunning());
        EXPECT_TRUE(action(w, "module_read")->isEnabled());
        w.close();
    }
}

TEST_F(UiFaults, ModuleThatSendsWithoutEndIsNamedAndASoundOneConnects) {
    ASSERT_TRUE(startModule({"--fault", "flood"}));
    MainWindow w;
    w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
    w.setPortOverride(port());
    w.discoverModulePort();
    w.openComm();
    const SettingsStore before = w.store();
    EXPECT_TRUE(shows(w, "Komunikacja.reply_too_long", kConnectMs)) << trail();
    EXPECT_FALSE(action(w, "module_read")->isEnabled());
    EXPECT_TRUE(w.store() == before);
    ASSERT_TRUE(startModule({}));
    EXPECT_TRUE(readsSettings(w)) << trail();
    w.close();
}

}  // namespace
}  // namespace nerim::test
