// nerimctl's book verbs against a book made through the engine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "../updater/test_support.h"
#include "book/module_book.h"
#include "configuration/new_configuration.h"
#include "postgres_server.h"
#include "settings/communication.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using updater::test::ProgramResult;
using updater::test::runProgram;
using updater::test::TempDir;

class BookVerbs : public ::testing::Test {
protected:
    BookVerbs() {
        SettingsStore store;
        newConfiguration(store, DeviceModel::Nerim);
        for (const char* server : {"smtp.a.example", "smtp.b.example"}) {
            SmtpEditor smtp = showSmtp(store.bytes(SectionId::Smtp));
            smtp.server = server;
            collectSmtp(smtp, DeviceModel::Nerim, store.bytes(SectionId::Smtp));
            SettingsImage image;
            image.reset(30, 12);
            EXPECT_GT(image.buildFromSettings(store), 0);
            images_.push_back(image.bytes());
        }
    }

    fs::path bookPath() const { return fs::path(dir_.path()) / "data/NerimManager/book.sqlite"; }

    std::unique_ptr<ModuleBook> book() const {
        return openLocalBook(bookPath(), fs::path(dir_.path()) / "backups", defaultFileSecrets())
            .book;
    }

    ProgramResult nerimctl(std::vector<std::string> args, const std::string& lang = "en") const {
        args.insert(args.begin(), {updater::test::binDir() + "/nerimctl", "--lang", lang});
        return runProgram(args, 30s,
                          {"XDG_DATA_HOME=" + dir_.path() + "/data",
                           "XDG_CONFIG_HOME=" + dir_.path() + "/config", "LANG=C.UTF-8"});
    }

    // Module C4D5E6 read (image 0), written with a new server (image 1), read again (image 1);
    // module B7 seen through the relay.
    void fill() const {
        auto b = book();
        b->recordContact(
            {"C4D5E6", DeviceModel::Nerim, 30, 12, BookTransport::Usb, "", 1766000000});
        b->recordContact(
            {"B7", DeviceModel::Quadrim, 31, 13, BookTransport::Relay, "R-1", 1766000100});
        b->addHistory("C4D5E6", HistoryKind::Read, DeviceModel::Nerim, images_[0], "", 1766000001);
        b->addHistory("C4D5E6", HistoryKind::Written, DeviceModel::Nerim, images_[1], "",
                      1766000002);
        b->addHistory("C4D5E6", HistoryKind::Read, DeviceModel::Nerim, images_[1], "", 1766000003);
        b->keepRecords("C4D5E6", RecordKind::Events, {1766000004, 12, {1, 2, 3}});
    }

    TempDir dir_;
    std::vector<SettingsImage::Bytes> images_;
};

TEST_F(BookVerbs, ListsTheModulesAsTextAndAsJson) {
    fill();
    ASSERT_TRUE(book()->describe("C4D5E6", "Warehouse", std::string("Long St 5")));

    const ProgramResult text = nerimctl({"book", "list"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out,
              "B7\t\t\tquadrim\t3.1\t2025-12-17T19:35:00Z\trelay\n"
              "C4D5E6\tWarehouse\tLong St 5\tnerim\t3.0\t2025-12-17T19:33:20Z\tusb\n");

    const ProgramResult json = nerimctl({"book", "list", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 2u);
    const auto& m = doc[1];
    EXPECT_EQ(m.at("moduleId"), "C4D5E6");
    EXPECT_EQ(m.at("name"), "Warehouse");
    EXPECT_EQ(m.at("site"), "Long St 5");
    EXPECT_EQ(m.at("model"), "nerim");
    EXPECT_TRUE(m.at("firmwareVersion").is_number());
    EXPECT_DOUBLE_EQ(m.at("firmwareVersion").get<double>(), 3.0);
    EXPECT_EQ(m.at("transport"), "usb");
    EXPECT_EQ(doc[0].at("relayId"), "R-1");
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    for (const char* key : {"firstSeen", "lastSeen"}) {
        EXPECT_TRUE(std::regex_match(m.at(key).get<std::string>(), iso)) << m.at(key);
    }

    // An empty book is an empty list, not nothing.
    fs::remove_all(bookPath().parent_path());
    const ProgramResult empty = nerimctl({"book", "list", "--json"});
    ASSERT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(nlohmann::json::parse(empty.out), nlohmann::json::array());
}

TEST_F(BookVerbs, HistoryDiffAndExportWorkOnEntriesAndFiles) {
    fill();
    const ProgramResult history = nerimctl({"book", "history", "C4D5E6"});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    EXPECT_EQ(history.out,
              "1\t2025-12-17T19:33:21Z\tread\tfirst entry\n"
              "2\t2025-12-17T19:33:22Z\twritten\t1 field: SMTP.server\n"
              "3\t2025-12-17T19:33:23Z\tread\tno changes\n");

    const ProgramResult diff = nerimctl({"book", "diff", "C4D5E6", "1", "3"});
    ASSERT_EQ(diff.exitCode, 0) << diff.err;
    EXPECT_EQ(diff.out, "SMTP.server: \"smtp.a.example\" -> \"smtp.b.example\"\n");

    const std::string exported = dir_.file("first.nmc");
    const ProgramResult exp = nerimctl({"book", "export", "C4D5E6", "-o", exported, "--at", "1"});
    ASSERT_EQ(exp.exitCode, 0) << exp.err;
    SettingsImage image;
    SettingsStore store;
    const LoadOutcome loaded =
        loadSettingsFile(exported, defaultFileSecrets(), std::nullopt, image, store);
    ASSERT_EQ(loaded.result, FileResult::Ok) << loaded.detail;
    EXPECT_EQ(moduleIdText(loaded.moduleId), "C4D5E6");
    EXPECT_EQ(showSmtp(store.bytes(SectionId::Smtp)).server, "smtp.a.example");

    // A file against the latest entry: the export of entry 1 differs by the server alone.
    const ProgramResult fileDiff = nerimctl({"book", "diff", "C4D5E6", exported, "3"});
    ASSERT_EQ(fileDiff.exitCode, 0) << fileDiff.err;
    EXPECT_EQ(fileDiff.out, diff.out);

    // Without --at, the latest entry.
    const std::string latest = dir_.file("latest.nmc");
    ASSERT_EQ(nerimctl({"book", "export", "C4D5E6", "-o", latest}).exitCode, 0);
    ASSERT_EQ(loadSettingsFile(latest, defaultFileSecrets(), std::nullopt, image, store).result,
              FileResult::Ok);
    EXPECT_EQ(showSmtp(store.bytes(SectionId::Smtp)).server, "smtp.b.example");
}

TEST_F(BookVerbs, WhatIsNotInTheBookEndsWithAMessage) {
    fill();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string out = dir_.file("never.nmc");
    const Case cases[] = {
        {{"book", "show", "NOSUCH"}, "module NOSUCH is not in the book"},
        {{"book", "history", "NOSUCH"}, "module NOSUCH is not in the book"},
        {{"book", "name", "NOSUCH", "x"}, "module NOSUCH is not in the book"},
        // Entry 1 is C4D5E6's, not B7's.
        {{"book", "export", "B7", "-o", out, "--at", "1"}, "module B7 has no history entry 1"},
        {{"book", "export", "B7", "-o", out}, "module B7 has no history entries"},
        {{"book", "diff", "C4D5E6", "1", "99"}, "module C4D5E6 has no history entry 99"},
        {{"book", "diff", "C4D5E6", "1", dir_.file("missing.nmc")}, "missing.nmc"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = nerimctl(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[1] << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args[1];
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(BookVerbs, NamesAModuleAndShowsWhatTheBookHolds) {
    fill();
    ASSERT_EQ(nerimctl({"book", "name", "C4D5E6", "Warehouse", "--site", "Long St 5"}).exitCode, 0);
    ASSERT_EQ(nerimctl({"book", "name", "C4D5E6", "Depot"}).exitCode, 0);
    const ProgramResult show = nerimctl({"book", "show", "C4D5E6"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_EQ(show.out,
              "Module ID:        C4D5E6\n"
              "Name:             Depot\n"
              "Site:             Long St 5\n"
              "Model:            nerim\n"
              "Firmware version: 3.0\n"
              "Hardware version: 1.2\n"
              "First seen:       2025-12-17T19:33:20Z\n"
              "Last seen:        2025-12-17T19:33:20Z (usb)\n"
              "History entries:  3\n"
              "Events read:      2025-12-17T19:33:24Z (12 records)\n");
    // In the run's language: the labels come from the text table.
    const ProgramResult polish = nerimctl({"book", "show", "C4D5E6"}, "pl");
    ASSERT_EQ(polish.exitCode, 0) << polish.err;
    EXPECT_NE(polish.out.find("Ostatni kontakt:"), std::string::npos) << polish.out;
}

TEST_F(BookVerbs, ADamagedBookIsReportedAndReplaced) {
    fs::create_directories(bookPath().parent_path());
    std::ofstream(bookPath()) << std::string(4096, '\x5a');
    const ProgramResult r = nerimctl({"book", "list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("was damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(bookPath().string() + ".damaged-"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// A second opening of the book in one process, closed again, must leave the first one's hold
// on the file: else nerimctl, ending, takes itself for the book's last user and removes the
// write-ahead log from under the first, whose later entries no other program ever sees.
TEST_F(BookVerbs, ASecondOpeningInOneProcessKeepsTheFirstOnesEntriesVisible) {
    fill();
    auto first = book();
    first->recordContact({"A1", DeviceModel::Nerim, 30, 12, BookTransport::Usb, "", 1766000200});
    book().reset();
    const ProgramResult listed = nerimctl({"book", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out.substr(0, 3), "A1\t");
    first->addHistory("A1", HistoryKind::Read, DeviceModel::Nerim, images_[0], "", 1766000201);
    const ProgramResult history = nerimctl({"book", "history", "A1"});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    EXPECT_EQ(history.out, "4\t2025-12-17T19:36:41Z\tread\tfirst entry\n");
}

TEST_F(BookVerbs, MigrateCopiesTheLocalBookIntoASharedOneOnce) {
    ASSERT_EQ(test::sharedPostgres().error(), "");
    const std::string url = test::sharedPostgres().newDatabase();
    fill();
    ASSERT_TRUE(book()->describe("C4D5E6", "Warehouse", std::string("Long St 5")));

    const ProgramResult first = nerimctl({"book", "migrate", "--to", url});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "3 history entries of 2 modules copied\n");
    // Again: nothing is copied twice.
    const ProgramResult again = nerimctl({"book", "migrate", "--to", url});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "0 history entries of 2 modules copied\n");

    auto shared = openSharedBook(url, std::nullopt);
    const auto module = shared->module("C4D5E6");
    ASSERT_TRUE(module);
    EXPECT_EQ(module->name, "Warehouse");
    EXPECT_EQ(module->site, "Long St 5");
    EXPECT_EQ(module->firstSeen, 1766000000);
    EXPECT_EQ(shared->module("B7")->relayId, "R-1");
    const auto history = shared->history("C4D5E6");
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[1].kind, HistoryKind::Written);
    EXPECT_EQ(history[1].when, 1766000002);
    EXPECT_EQ(history[1].summary, "1 field: SMTP.server");
    EXPECT_EQ(shared->entryImage(history[1].id), images_[1]);
    EXPECT_EQ(shared->keptRecords("C4D5E6", RecordKind::Events)->count, 12);

    // The book's settings may name it in config.ini: the verbs then use it.
    fs::create_directories(dir_.path() + "/config/NerimManager");
    std::ofstream(dir_.path() + "/config/NerimManager/config.ini") << "[Book]\nUrl=" << url << "\n";
    fs::remove_all(bookPath().parent_path());
    const ProgramResult list = nerimctl({"book", "list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("C4D5E6\tWarehouse"), std::string::npos) << list.out;
}

TEST_F(BookVerbs, ASharedBooksPasswordComesFromAPrivateFileAndIsNeverShown) {
    const std::string passwordFile = dir_.file("book.pass");
    std::ofstream(passwordFile) << "Sekret-Pass-17\n";
    ::chmod(passwordFile.c_str(), 0644);
    const std::string url = "postgresql://nerim@127.0.0.1:1/book";
    const ProgramResult open =
        nerimctl({"book", "migrate", "--to", url, "--password-file", passwordFile});
    EXPECT_EQ(open.exitCode, 1);
    EXPECT_NE(open.err.find("readable by its user alone"), std::string::npos) << open.err;

    ::chmod(passwordFile.c_str(), 0600);
    const ProgramResult refused =
        nerimctl({"book", "migrate", "--to", url, "--password-file", passwordFile});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("postgresql://nerim@127.0.0.1:1/book"), std::string::npos)
        << refused.err;
    // A password given in the URL after all is left out of the message.
    const ProgramResult inUrl =
        nerimctl({"book", "migrate", "--to", "postgresql://nerim:Sekret-Pass-17@127.0.0.1:1/book"});
    EXPECT_EQ(inUrl.exitCode, 1);
    for (const ProgramResult* r : {&refused, &inUrl}) {
        EXPECT_EQ(r->err.find("Sekret-Pass-17"), std::string::npos) << r->err;
    }
}

}  // namespace
}  // namespace nerim
