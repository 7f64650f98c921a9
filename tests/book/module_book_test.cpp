#include "book/module_book.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <thread>

#include "../updater/test_support.h"
#include "configuration/new_configuration.h"
#include "configuration/settings_backup.h"
#include "postgres_server.h"
#include "settings/communication.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;
using nerim::updater::test::TempDir;

// One new configuration's image (a new one draws its own transmission key), with the SMTP
// server and port changed.
SettingsImage::Bytes imageWith(const std::string& server, int port = 25) {
    constexpr DeviceModel model = DeviceModel::Nerim;
    static const SettingsStore fresh = [] {
        SettingsStore s;
        newConfiguration(s, model);
        return s;
    }();
    SettingsStore store = fresh;
    SmtpEditor smtp = showSmtp(store.bytes(SectionId::Smtp));
    smtp.server = server;
    smtp.port = port;
    collectSmtp(smtp, model, store.bytes(SectionId::Smtp));
    SettingsImage image;
    image.reset(30, 12);
    EXPECT_GT(image.buildFromSettings(store), 0);
    return image.bytes();
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

struct BookFolder {
    TempDir dir;
    fs::path book() const { return fs::path(dir.path()) / "data" / "book.sqlite"; }
    fs::path backups() const { return fs::path(dir.path()) / "backups"; }
    BookOpening open() const { return openLocalBook(book(), backups(), defaultFileSecrets()); }
};

// The tests every book must pass: the local one on SQLite and the shared one on PostgreSQL.
class EveryBook : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgres") {
            ASSERT_EQ(test::sharedPostgres().error(), "");
            url_ = test::sharedPostgres().newDatabase();
        }
    }
    std::unique_ptr<ModuleBook> open() const {
        return url_.empty() ? folder_.open().book : openSharedBook(url_, std::nullopt);
    }
    // Marks the book as written by a program of a newer schema.
    void makeNewer() const;

    BookFolder folder_;
    std::string url_;
};

void EveryBook::makeNewer() const {
    if (url_.empty()) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(folder_.book().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    } else {
        PGconn* c = PQconnectdb(url_.c_str());
        PQclear(PQexec(c, "UPDATE book_facts SET value = '99' WHERE name = 'schema-version'"));
        PQfinish(c);
    }
}

INSTANTIATE_TEST_SUITE_P(Books, EveryBook, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// Each entry's summary is what its own predecessor gives: no entry was summarised against
// another writer's stale view of the history.
void expectSummariesChained(ModuleBook& book, const std::string& moduleId) {
    std::optional<SettingsImage::Bytes> previous;
    for (const HistoryEntry& e : book.history(moduleId)) {
        const auto image = book.entryImage(e.id);
        ASSERT_TRUE(image) << e.id;
        EXPECT_EQ(e.summary, historySummary(previous, *image, e.model)) << "entry " << e.id;
        previous = image;
    }
}

TEST_P(EveryBook, KeepsEachModulesHistoryWithSummariesAgainstItsOwnPredecessor) {
    auto book = open();
    const auto first = imageWith("smtp.a.example");
    const auto edited = imageWith("smtp.b.example");
    const auto twoFields = imageWith("smtp.c.example", 587);

    EXPECT_EQ(
        book->addHistory("C4D5E6", HistoryKind::Read, DeviceModel::Nerim, first, "", 100).summary,
        "first entry");
    // Another module's entry between them does not count as a predecessor.
    EXPECT_EQ(
        book->addHistory("OTHER1", HistoryKind::Read, DeviceModel::Nerim, edited, "", 101).summary,
        "first entry");
    EXPECT_EQ(
        book->addHistory("C4D5E6", HistoryKind::BeforeWrite, DeviceModel::Nerim, first, "", 102)
            .summary,
        "no changes");
    const HistoryEntry written =
        book->addHistory("C4D5E6", HistoryKind::Written, DeviceModel::Nerim, edited, "", 103);
    EXPECT_EQ(written.summary, "1 field: SMTP.server");
    const HistoryEntry saved = book->addHistory("C4D5E6", HistoryKind::Saved, DeviceModel::Nerim,
                                                twoFields, "site.nmc", 104);
    EXPECT_EQ(saved.summary.substr(0, 10), "2 fields: ") << saved.summary;
    EXPECT_NE(saved.summary.find("SMTP.port"), std::string::npos) << saved.summary;

    const auto history = book->history("C4D5E6");
    ASSERT_EQ(history.size(), 4u);
    const HistoryKind kinds[] = {HistoryKind::Read, HistoryKind::BeforeWrite, HistoryKind::Written,
                                 HistoryKind::Saved};
    for (std::size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history[i].kind, kinds[i]) << i;
        EXPECT_EQ(history[i].when, 100 + static_cast<BookTime>(i) + (i > 0 ? 1 : 0));
    }
    EXPECT_EQ(history[3].source, "site.nmc");
    EXPECT_EQ(book->entryImage(written.id), edited);
    EXPECT_EQ(book->entry(written.id)->summary, written.summary);
    EXPECT_FALSE(book->entry(999));
    // An entry's module is in the book even before any contact was recorded.
    ASSERT_EQ(book->modules().size(), 2u);
}

TEST_P(EveryBook, ContactsUpdateTheModuleButKeepWhatTheUserGaveIt) {
    auto book = open();
    book->recordContact(
        {"C4D5E6", DeviceModel::Quadrim, 30, 12, BookTransport::Relay, "R-77", 1000});
    ASSERT_TRUE(book->describe("C4D5E6", "Warehouse", std::string("Long St 5")));
    ASSERT_TRUE(book->setNotes("C4D5E6", "key under the mat"));
    book->recordContact({"C4D5E6", DeviceModel::Quadrim, 31, 12, BookTransport::Usb, "", 2000});
    // A late report of an older contact does not move the last contact back.
    book->recordContact({"C4D5E6", DeviceModel::Quadrim, 31, 12, BookTransport::Usb, "", 1500});

    const auto m = book->module("C4D5E6");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->model, DeviceModel::Quadrim);
    EXPECT_EQ(m->firmwareVersion, 31);
    EXPECT_EQ(m->firstSeen, 1000);
    EXPECT_EQ(m->lastSeen, 2000);
    EXPECT_EQ(m->transport, "usb");
    EXPECT_EQ(m->relayId, "R-77");  // kept from the relay contact
    EXPECT_EQ(m->name, "Warehouse");
    EXPECT_EQ(m->site, "Long St 5");
    EXPECT_EQ(m->notes, "key under the mat");
    // Renaming without a site keeps the site.
    ASSERT_TRUE(book->describe("C4D5E6", "Depot", std::nullopt));
    EXPECT_EQ(book->module("C4D5E6")->site, "Long St 5");
    // A contact older than the first one (a book copied in) moves the first contact back.
    book->recordContact({"C4D5E6", DeviceModel::Quadrim, 31, 12, BookTransport::Usb, "", 900});
    EXPECT_EQ(book->module("C4D5E6")->firstSeen, 900);
    EXPECT_EQ(book->module("C4D5E6")->lastSeen, 2000);
    EXPECT_FALSE(book->describe("NOSUCH", "x", std::nullopt));
    EXPECT_FALSE(book->module("NOSUCH"));
}

TEST_P(EveryBook, KeepsTheLastRecordsOfEachKind) {
    auto book = open();
    book->keepRecords("C4D5E6", RecordKind::Events, {10, 2, {1, 2, 3}});
    book->keepRecords("C4D5E6", RecordKind::Events, {20, 3, {4, 5, 6, 7}});
    book->keepRecords("C4D5E6", RecordKind::Logs, {30, 1, {9}});
    const auto events = book->keptRecords("C4D5E6", RecordKind::Events);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->when, 20);
    EXPECT_EQ(events->count, 3);
    EXPECT_EQ(events->bytes, (std::vector<std::uint8_t>{4, 5, 6, 7}));
    EXPECT_EQ(book->keptRecords("C4D5E6", RecordKind::Logs)->bytes, std::vector<std::uint8_t>{9});
    EXPECT_FALSE(book->keptRecords("OTHER", RecordKind::Logs));
}

TEST(ModuleBook, BookAndFolderAreTheUsersAlone) {
    const mode_t old = ::umask(0);
    BookFolder folder;
    {
        auto book = folder.open().book;
        book->addHistory("C4D5E6", HistoryKind::Read, DeviceModel::Nerim, imageWith("a"), "", 1);
        EXPECT_EQ(modeOf(folder.book().parent_path()), 0700u);
        EXPECT_EQ(modeOf(folder.book()), 0600u);
        EXPECT_EQ(modeOf(folder.book().string() + "-wal"), 0600u);
    }
    // A book found with a wider mode is narrowed when opened.
    ::chmod(folder.book().c_str(), 0644);
    ::chmod(folder.book().parent_path().c_str(), 0755);
    folder.open();
    EXPECT_EQ(modeOf(folder.book()), 0600u);
    EXPECT_EQ(modeOf(folder.book().parent_path()), 0700u);
    ::umask(old);
}

TEST(ModuleBook, ADamagedBookIsMovedAsideAndANewOneStarted) {
    BookFolder folder;
    fs::create_directories(folder.book().parent_path());
    const std::string garbage(5000, 'x');
    std::ofstream(folder.book()) << garbage;

    BookOpening opening = folder.open();
    ASSERT_TRUE(opening.book);
    EXPECT_NE(opening.warning.find(folder.book().string()), std::string::npos) << opening.warning;
    fs::path aside;
    for (const auto& f : fs::directory_iterator(folder.book().parent_path())) {
        if (f.path().filename().string().starts_with("book.sqlite.damaged-")) {
            aside = f.path();
        }
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_NE(opening.warning.find(aside.string()), std::string::npos) << opening.warning;
    std::ifstream in(aside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
    opening.book->addHistory("C4D5E6", HistoryKind::Read, DeviceModel::Nerim, imageWith("a"), "",
                             1);
    EXPECT_EQ(opening.book->history("C4D5E6").size(), 1u);
}

TEST_P(EveryBook, ABookOfANewerProgramIsRefusedAndLeftAlone) {
    open()->addHistory("C4D5E6", HistoryKind::Read, DeviceModel::Nerim, imageWith("a"), "", 1);
    makeNewer();
    try {
        open();
        FAIL() << "opened a book of a newer schema";
    } catch (const BookError& e) {
        EXPECT_NE(std::string(e.what()).find("newer program (schema 99"), std::string::npos)
            << e.what();
    }
    // Nothing of it was touched: the entry is still there for the newer program.
    if (url_.empty()) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(folder_.book().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM history", -1, &count, nullptr);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(count, 0), 1);
        sqlite3_finalize(count);
        sqlite3_close(db);
    } else {
        PGconn* c = PQconnectdb(url_.c_str());
        PGresult* r = PQexec(c, "SELECT count(*) FROM history");
        EXPECT_STREQ(PQgetvalue(r, 0, 0), "1");
        PQclear(r);
        PQfinish(c);
    }
}

TEST(ModuleBook, BackupsAreImportedOnceOldestFirst) {
    BookFolder folder;
    const BackupPlace place{folder.backups(), defaultFileSecrets()};
    std::string why;
    const auto older =
        saveSettingsBackup(imageWith("a"), DeviceModel::Nerim, moduleIdFrom("C4D5E6"), place, &why);
    const auto newer =
        saveSettingsBackup(imageWith("b"), DeviceModel::Nerim, moduleIdFrom("C4D5E6"), place, &why);
    ASSERT_TRUE(older && newer) << why;
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(*older, now - std::chrono::hours(48));
    fs::last_write_time(*newer, now - std::chrono::hours(24));
    std::ofstream(folder.backups() / "broken.nmc") << "not a settings file";

    {
        auto book = folder.open().book;
        const auto history = book->history("C4D5E6");
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history[0].kind, HistoryKind::Imported);
        EXPECT_EQ(history[0].source, older->filename().string());
        EXPECT_EQ(history[0].summary, "first entry");
        EXPECT_EQ(history[1].summary, "1 field: SMTP.server");
        EXPECT_LT(history[0].when, history[1].when);
        EXPECT_EQ(book->entryImage(history[1].id), imageWith("b"));
    }
    // A backup made later is not imported again on the next start: the write that made it
    // recorded it already.
    ASSERT_TRUE(saveSettingsBackup(imageWith("c"), DeviceModel::Nerim, moduleIdFrom("C4D5E6"),
                                   place, &why));
    EXPECT_EQ(folder.open().book->history("C4D5E6").size(), 2u);
}

// Runs body in a child process; returns its pid.
template <class Body>
pid_t inChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 0;
        try {
            body();
        } catch (...) {
            status = 3;
        }
        ::_exit(status);
    }
    return pid;
}

TEST_P(EveryBook, TwoProcessesWritingOneModulesHistoryLoseNothing) {
    open();  // made before the writers start, as the window would have
    const SettingsImage::Bytes images[] = {imageWith("a"), imageWith("b"), imageWith("c", 26)};
    constexpr int kEach = 40;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = inChild([&, w] {
            auto book = open();
            for (int i = 0; i < kEach; ++i) {
                book->addHistory("C4D5E6", w ? HistoryKind::Read : HistoryKind::Written,
                                 DeviceModel::Nerim, images[(i + w) % 3], "", i);
            }
        });
    }
    for (pid_t pid : writers) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    auto book = open();
    EXPECT_EQ(book->history("C4D5E6").size(), 2u * kEach);
    expectSummariesChained(*book, "C4D5E6");
}

// The window reads the book for its page while its session records what it reads and
// writes: one connection, two threads, every call whole.
TEST_P(EveryBook, TwoThreadsOfOneProgramShareOneSerializedBook) {
    auto book = serializedBook(open());
    const SettingsImage::Bytes images[] = {imageWith("a"), imageWith("b"), imageWith("c", 26)};
    constexpr int kEach = 60;
    std::string readerError;
    std::thread reader([&] {
        try {
            for (int i = 0; i < kEach; ++i) {
                book->modules();
                for (const HistoryEntry& e : book->history("C4D5E6")) {
                    if (!book->entryImage(e.id)) {
                        readerError = "entry " + std::to_string(e.id) + " without its image";
                    }
                }
                book->describe("C4D5E6", "Warehouse " + std::to_string(i), std::nullopt);
            }
        } catch (const std::exception& e) {
            readerError = e.what();
        }
    });
    for (int i = 0; i < kEach; ++i) {
        book->addHistory("C4D5E6", HistoryKind::Read, DeviceModel::Nerim, images[i % 3], "", i);
    }
    reader.join();
    EXPECT_EQ(readerError, "");
    EXPECT_EQ(book->history("C4D5E6").size(), std::size_t{kEach});
    expectSummariesChained(*book, "C4D5E6");
}

TEST_P(EveryBook, AWriterKilledMidWriteLeavesEveryEarlierEntryIntact) {
    open();
    const SettingsImage::Bytes images[] = {imageWith("a"), imageWith("b")};
    std::mt19937 seeded(20261218);
    std::size_t kept = 0;
    for (int round = 0; round < 6; ++round) {
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t writer = inChild([&] {
            auto book = open();
            for (int i = 0;; ++i) {
                book->addHistory("C4D5E6", HistoryKind::Read, DeviceModel::Nerim, images[i % 2], "",
                                 i);
                if (i == 0) {
                    (void)!::write(started[1], "1", 1);
                }
            }
        });
        ::close(started[1]);  // so that a writer that fails leaves the read at its end
        char byte = 0;
        ASSERT_EQ(::read(started[0], &byte, 1), 1) << "the writer wrote nothing";
        ::close(started[0]);
        // Killed at a seeded moment after its first entry, somewhere inside a later write.
        std::this_thread::sleep_for(std::chrono::microseconds(seeded() % 60000));
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status));

        if (url_.empty()) {
            EXPECT_EQ(folder_.open().warning, "") << "round " << round;
        }
        auto book = open();
        const std::size_t now = book->history("C4D5E6").size();
        EXPECT_GE(now, kept) << "round " << round;
        expectSummariesChained(*book, "C4D5E6");
        kept = now;
    }
    EXPECT_GT(kept, 0u);
}

}  // namespace
}  // namespace nerim
