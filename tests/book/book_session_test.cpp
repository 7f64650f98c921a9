// What nerimctl's module verbs leave in the module book, against nerim-emu.
#include <gtest/gtest.h>

#include <filesystem>

#include "../link/emulator_process.h"
#include "book/module_book.h"
#include "os/process.h"
#include "settings/communication.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kNerimctl = std::string(NERIM_BIN_DIR) + "/nerimctl";

class BookSession : public ::testing::Test {
protected:
    BookSession() {
        dir_ = fs::path(::testing::TempDir()) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    // nerim-emu module on a pty in the test's folder.
    void startModule(std::vector<std::string> args) {
        args.insert(args.end(), {"--link", (dir_ / "tty").string()});
        emulator_ = std::make_unique<test::EmulatorProcess>(
            std::string(NERIM_BIN_DIR) + "/nerim-emu", args);
        ASSERT_TRUE(emulator_->running());
    }

    ProcessResult nerimctl(std::vector<std::string> args) const {
        args.insert(args.begin(), kNerimctl);
        args.insert(args.end(), {"--port", emulator_->devicePath()});
        return runProcess(args, 60s,
                          {.environment = {"XDG_DATA_HOME=" + (dir_ / "data").string(),
                                           "XDG_CONFIG_HOME=" + (dir_ / "config").string()}});
    }

    std::unique_ptr<ModuleBook> book() const {
        return openLocalBook(dir_ / "data/NerimManager/book.sqlite",
                             dir_ / "data/NerimManager/backups", defaultFileSecrets())
            .book;
    }

    fs::path dir_;
    std::unique_ptr<test::EmulatorProcess> emulator_;
};

TEST_F(BookSession, ReadEditWriteAndReadAgainLeaveFourEntriesWithTheirChanges) {
    startModule({});
    const fs::path read = dir_ / "read.nmc";
    const auto first = nerimctl({"settings", "read", "-o", read.string()});
    ASSERT_TRUE(first.finished && first.exitStatus == 0) << first.output;

    // The installer changes the e-mail server in the file and writes it.
    SettingsImage image;
    SettingsStore store;
    const LoadOutcome loaded =
        loadSettingsFile(read, defaultFileSecrets(), std::nullopt, image, store);
    ASSERT_EQ(loaded.result, FileResult::Ok) << loaded.detail;
    SmtpEditor smtp = showSmtp(store.bytes(SectionId::Smtp));
    smtp.server = "smtp.changed.example";
    collectSmtp(smtp, store.model, store.bytes(SectionId::Smtp));
    SettingsFile extras;
    extras.moduleId = loaded.moduleId;
    const fs::path edited = dir_ / "edited.nmc";
    ASSERT_EQ(saveSettings(edited, extras, image, store, nullptr, defaultFileSecrets()).result,
              FileResult::Ok);
    const auto write = nerimctl({"settings", "write", edited.string()});
    ASSERT_TRUE(write.finished && write.exitStatus == 0) << write.output;
    const auto again = nerimctl({"settings", "read", "-o", (dir_ / "again.nmc").string()});
    ASSERT_TRUE(again.finished && again.exitStatus == 0) << again.output;

    auto b = book();
    const auto modules = b->modules();
    ASSERT_EQ(modules.size(), 1u);
    const std::string id = modules[0].moduleId;
    EXPECT_EQ(id, moduleIdText(loaded.moduleId));
    EXPECT_EQ(modules[0].transport, "usb");
    EXPECT_GT(modules[0].firmwareVersion, 0);

    const auto history = b->history(id);
    ASSERT_EQ(history.size(), 4u);
    const std::pair<HistoryKind, std::string> expected[] = {
        {HistoryKind::Read, "first entry"},
        {HistoryKind::BeforeWrite, "no changes"},
        {HistoryKind::Written, "1 field: SMTP.server"},
        {HistoryKind::Read, "no changes"},
    };
    for (std::size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history[i].kind, expected[i].first) << i;
        EXPECT_EQ(history[i].summary, expected[i].second) << i;
    }
    // The book's first and last entries differ by exactly the edited field.
    const auto diff =
        runProcess({kNerimctl, "book", "diff", id, std::to_string(history.front().id),
                    std::to_string(history.back().id)},
                   30s, {.environment = {"XDG_DATA_HOME=" + (dir_ / "data").string()}});
    ASSERT_TRUE(diff.finished && diff.exitStatus == 0) << diff.output;
    EXPECT_EQ(diff.output.substr(0, diff.output.find(':')), "SMTP.server") << diff.output;
    EXPECT_EQ(std::count(diff.output.begin(), diff.output.end(), '\n'), 1) << diff.output;
}

TEST_F(BookSession, EventsAndLogReadAreKeptWhole) {
    startModule({"--model", "quadrim", "--events", "73", "--logs", "400"});
    const auto events = nerimctl({"events", "read"});
    ASSERT_TRUE(events.finished && events.exitStatus == 0) << events.output;
    const auto logs = nerimctl({"logs", "read"});
    ASSERT_TRUE(logs.finished && logs.exitStatus == 0) << logs.output;

    auto b = book();
    ASSERT_EQ(b->modules().size(), 1u);
    const std::string id = b->modules()[0].moduleId;
    const auto keptEvents = b->keptRecords(id, RecordKind::Events);
    ASSERT_TRUE(keptEvents);
    EXPECT_EQ(keptEvents->count, 73);
    EXPECT_EQ(keptEvents->bytes.size(), 73u * 64);
    const auto keptLogs = b->keptRecords(id, RecordKind::Logs);
    ASSERT_TRUE(keptLogs);
    EXPECT_EQ(keptLogs->count, 400);
    EXPECT_EQ(keptLogs->bytes.size(), 400u * 32);
}

}  // namespace
}  // namespace nerim
