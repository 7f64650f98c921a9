// The window records its sessions in the module book and names a known module.
#include <QAction>
#include <QLabel>

#include "book/module_book.h"
#include "demo_module.h"
#include "main_window.h"
#include "ui_fixture.h"

namespace nerim::test {
namespace {

using app::MainWindow;

constexpr int kWaitMs = 20000;

class BookWindowTest : public UiTest {
protected:
    // A new handle for each call, so the polls below look at the book afresh while the window
    // records in it.
    std::unique_ptr<ModuleBook> book() const {
        const std::filesystem::path folder = home().toStdString() + "/data/NerimManager";
        return openLocalBook(folder / "book.sqlite", folder / "backups", defaultFileSecrets()).book;
    }
};

TEST_F(BookWindowTest, ASessionIsRecordedAndAKnownModuleIsNamed) {
    // No id is passed to the emulator below, so this must equal the one it reports by itself;
    // otherwise the window would not find the entry.
    const std::string id = "NRM0001A2B3C4D5E";
    {
        auto b = book();
        // Relay and time 1000 differ on purpose from the coming USB session: the checks at the end
        // can then tell what a session updates from what it keeps.
        b->recordContact({id, DeviceModel::Quadrim, 30, 10, BookTransport::Relay, "", 1000});
        ASSERT_TRUE(b->describe(id, "Warehouse", std::string("Long St 5")));
    }
    app::DemoModule module;
    std::string error;
    ASSERT_TRUE(module.start(NERIM_BIN_DIR "/nerim-emu",
                             app::DemoModule::moduleArguments("quadrim"), 5000, &error))
        << error;
    MainWindow w;
    // Agrees to every question, so the write of unchanged settings goes ahead.
    w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
    w.setBackupDirectory(home() + "/backups");
    w.setPortOverride(module.devicePath());
    w.discoverModulePort();
    w.openComm();
    auto* read = w.findChild<QAction*>("module_read");
    ASSERT_TRUE(waitFor([&] { return read->isEnabled(); }, kWaitMs));
    // Checked before any read: connecting alone is enough to name the module.
    EXPECT_EQ(w.findChild<QLabel*>("book_entry")->text(), "Warehouse, Long St 5");

    read->trigger();
    // The read must be recorded before the write starts, or the order of entries checked below
    // would not be fixed.
    ASSERT_TRUE(waitFor([&] { return book()->history(id).size() == 1; }, kWaitMs));
    w.findChild<QAction*>("module_write")->trigger();
    // One entry from the read plus two from the write.
    ASSERT_TRUE(waitFor([&] { return book()->history(id).size() == 3; }, kWaitMs));

    auto b = book();
    const auto history = b->history(id);
    EXPECT_EQ(history[0].kind, HistoryKind::Read);
    EXPECT_EQ(history[0].summary, "first entry");
    EXPECT_EQ(history[1].kind, HistoryKind::BeforeWrite);
    EXPECT_EQ(history[2].kind, HistoryKind::Written);
    // Nothing was edited: what the write left is what was read.
    EXPECT_EQ(history[2].summary, "no changes");
    const auto m = b->module(id);
    // The new session replaces the transport and moves lastSeen on, while firstSeen stays at the
    // seeded 1000.
    EXPECT_EQ(m->transport, "usb");
    EXPECT_EQ(m->firstSeen, 1000);
    EXPECT_GT(m->lastSeen, 1000);
    EXPECT_EQ(m->name, "Warehouse");  // the user's, kept
}

}  // namespace
}  // namespace nerim::test
