// The local book on SQLite. WAL mode lets the window and nerimctl read while one of them
// writes; writers queue on the busy timeout. Every history entry is added in an IMMEDIATE
// transaction, which takes the write lock before the predecessor is read, so that two
// writers never summarise against the same predecessor.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "book_rows.h"
#include "configuration/settings_backup.h"
#include "module_book.h"
#include "text/paths.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;
using namespace book_rows;

// The schema's version in PRAGMA user_version; each step moves a book one version on.
constexpr const char* kMigrations[] = {
    // 1: modules, their history and the last records read.
    R"(CREATE TABLE modules (
           module_id TEXT PRIMARY KEY,
           model INTEGER NOT NULL,
           firmware INTEGER NOT NULL DEFAULT 0,
           hardware INTEGER NOT NULL DEFAULT 0,
           first_seen INTEGER NOT NULL,
           last_seen INTEGER NOT NULL,
           transport TEXT NOT NULL DEFAULT '',
           relay_id TEXT NOT NULL DEFAULT '',
           name TEXT NOT NULL DEFAULT '',
           site TEXT NOT NULL DEFAULT '',
           notes TEXT NOT NULL DEFAULT '');
       CREATE TABLE history (
           id INTEGER PRIMARY KEY AUTOINCREMENT,
           module_id TEXT NOT NULL REFERENCES modules(module_id),
           at INTEGER NOT NULL,
           kind TEXT NOT NULL,
           model INTEGER NOT NULL,
           image BLOB NOT NULL,
           summary TEXT NOT NULL,
           source TEXT NOT NULL DEFAULT '');
       CREATE INDEX history_by_module ON history(module_id, id);
       CREATE TABLE kept_records (
           module_id TEXT NOT NULL REFERENCES modules(module_id),
           kind INTEGER NOT NULL,
           at INTEGER NOT NULL,
           count INTEGER NOT NULL,
           bytes BLOB NOT NULL,
           PRIMARY KEY (module_id, kind));
       CREATE TABLE book_facts (name TEXT PRIMARY KEY, value TEXT NOT NULL);)",
};
// Adding an entry to kMigrations raises this by itself. A book at version v runs the entries from
// index v on, so an existing entry must stay as it is: books that have already run it would not
// see the change.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));
// The longest a statement waits for another connection's lock, here 15 seconds, before SQLite
// reports the book busy and the caller gets a bookFailure.
constexpr int kBusyTimeoutMs = 15000;
// Name of the row in book_facts whose presence, whatever its value, stops the backups from being
// imported again.
constexpr const char* kBackupsImported = "backups-imported";

// A prepared statement that is finalised when it leaves scope and turns each SQLite error into a
// bookFailure naming the file. Parameters are numbered from 1, columns from 0. The bind calls
// return the statement, so that a write can be chained as bind, bind, step; nothing runs until
// step is called.
class Statement {
public:
    // If preparing fails, SQLite leaves stmt_ null, so nothing leaks although the destructor does
    // not run after a throwing constructor. Only the first statement in the text is compiled, so
    // scripts of several statements go through SqliteBook::exec instead.
    Statement(sqlite3* db, const fs::path& file, const char* sql) : file_(file) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            throw bookFailure(file_.string(), sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int at, std::int64_t value) {
        check(sqlite3_bind_int64(stmt_, at, value));
        return *this;
    }
    // SQLite takes its own copy of the text, so a temporary string may be gone by the time step
    // runs, as happens with the name bound in importBackupsOnce. An empty string is bound as ''
    // and not as NULL, which the NOT NULL columns and the relay_id test in recordContact rely on.
    Statement& bind(int at, const std::string& text) {
        check(sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int at, std::span<const std::uint8_t> bytes) {
        check(sqlite3_bind_blob(stmt_, at, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is there.
    bool step() {
        const int r = sqlite3_step(stmt_);
        if (r == SQLITE_ROW) {
            return true;
        }
        // A write without rows ends here with SQLITE_DONE, so for an INSERT or UPDATE false means
        // that it succeeded; failure is always an exception.
        if (r != SQLITE_DONE) {
            throw bookFailure(file_.string(), sqlite3_errmsg(sqlite3_db_handle(stmt_)));
        }
        return false;
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        // The text is fetched before its length, because fetching may convert the value and the
        // byte count must be that of the converted form. SQL NULL gives a null pointer and so an
        // empty string.
        const auto* p = sqlite3_column_text(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    std::vector<std::uint8_t> blob(int column) const {
        // SQLite returns a null pointer for a blob of length zero as well as for NULL; both become
        // an empty vector. The bytes are copied because the pointer is valid only until the
        // statement moves on or is finalised.
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
        return p ? std::vector<std::uint8_t>(
                       p, p + static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::vector<std::uint8_t>();
    }

private:
    void check(int r) {
        if (r != SQLITE_OK) {
            throw bookFailure(file_.string(), sqlite3_errmsg(sqlite3_db_handle(stmt_)));
        }
    }

    fs::path file_;
    sqlite3_stmt* stmt_ = nullptr;
};

// One connection to the book, held for the object's life. After construction, prepare must run
// before the other methods, since it creates the tables they use; readSchema and lastError work
// without it, which lets damaged probe a file without changing its schema. Methods that write in
// several steps hold a Transaction, while single UPDATEs and reads rely on SQLite's own
// transaction for each statement.
class SqliteBook final : public ModuleBook {
public:
    explicit SqliteBook(const fs::path& file) : file_(file) {
        const int r = sqlite3_open_v2(
            file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
            nullptr);
        if (r != SQLITE_OK) {
            // SQLite usually hands back a connection even when opening fails, and its message
            // belongs to that connection, so the text is copied before the close. The close has to
            // happen here, since the destructor does not run for an object whose constructor
            // throws.
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(r);
            sqlite3_close(db_);
            db_ = nullptr;
            throw bookFailure(file.string(), why);
        }
        // Set before any statement runs, so that the switch to WAL and the first BEGIN IMMEDIATE
        // in prepare already wait for other users of the book.
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }
    // Closing succeeds only when no statement is left open; each Statement is local to a method,
    // so all are finalised by now.
    ~SqliteBook() override { sqlite3_close(db_); }
    SqliteBook(const SqliteBook&) = delete;
    SqliteBook& operator=(const SqliteBook&) = delete;

    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            // The message is allocated by SQLite and must be freed by hand, so it is copied into a
            // string before the free and the throw.
            const std::string why = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw bookFailure(file_.string(), why);
        }
    }

    // Reading the schema finds a file that is not a database or whose first pages are
    // damaged, without reading the whole book; later damage ends one command with an error.
    // The SQLite result: only NOTADB and CORRUPT say the file is damaged, not a busy book.
    int readSchema() {
        // Uses the raw calls and not Statement, because the caller needs the result code and
        // Statement would turn it into an exception. Preparing already reads the schema, so damage
        // can show there or at the step.
        sqlite3_stmt* stmt = nullptr;
        int r = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
        if (r == SQLITE_OK) {
            r = sqlite3_step(stmt);
        }
        sqlite3_finalize(stmt);
        // A count always yields one row, so SQLITE_ROW is the good outcome and is reported as
        // SQLITE_OK; any other code is passed on unchanged.
        return r == SQLITE_ROW ? SQLITE_OK : r;
    }
    std::string lastError() const { return sqlite3_errmsg(db_); }

    // A file without a schema reports 0, so prepare runs every migration on it.
    int schemaVersion() {
        Statement s(db_, file_, "PRAGMA user_version");
        return s.step() ? static_cast<int>(s.integer(0)) : 0;
    }

    void prepare() {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA foreign_keys=ON");
        Transaction t(*this);
        // Read under the write lock: when two programs open a new book together, the second waits,
        // then reads version 1 and skips the loop, where otherwise its CREATE TABLE would fail.
        const int version = schemaVersion();
        // A book written by a newer program is refused before its tables are touched; the
        // transaction rolls back as the exception leaves.
        if (version > kSchemaVersion) {
            throw newerBook(file_.string(), version, kSchemaVersion);
        }
        // Step v+1 is stored at index v: a new book starts with kMigrations[0], and a book at
        // version 1 has nothing to run while kSchemaVersion is 1.
        for (int v = version; v < kSchemaVersion; ++v) {
            exec(kMigrations[v]);
        }
        // The version is stored in the database file and is part of the transaction, so a
        // migration that fails halfway leaves both the tables and the number as they were.
        exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        t.commit();
    }

    // The backups imported once, on the book's first opening.
    void importBackupsOnce(const fs::path& folder, const FileSecrets& secrets) {
        // One transaction covers the check, all entries and the mark. If anything throws midway,
        // everything is rolled back and the next opening starts the import again without
        // duplicates.
        Transaction t(*this);
        {
            Statement done(db_, file_, "SELECT 1 FROM book_facts WHERE name = ?");
            done.bind(1, std::string(kBackupsImported));
            if (done.step()) {
                return;
            }
        }
        std::vector<fs::path> files;
        std::error_code ec;
        // A folder that is missing or cannot be read sets ec and ends the loop without an
        // exception. The import then goes on with the files found so far, perhaps none, and is
        // still marked as done.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".nmc" && it->is_regular_file(ec)) {
                files.push_back(it->path());
            }
        }
        // Oldest first, so that each summary is against the backup before it.
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            std::error_code e;
            const auto ta = fs::last_write_time(a, e);
            const auto tb = fs::last_write_time(b, e);
            // Equal times fall back to the path, so that the order is the same on every run. A
            // file whose time cannot be read gets the smallest possible time and sorts first.
            return ta != tb ? ta < tb : a < b;
        });
        for (const fs::path& path : files) {
            SettingsImage image;
            SettingsStore store;
            const LoadOutcome loaded = loadSettingsFile(path, secrets, std::nullopt, image, store);
            const std::string id = moduleIdText(loaded.moduleId);
            // A file that does not load, or that carries a module id of all default values, is
            // skipped without stopping the import, as there is no module to enter it under.
            if (loaded.result != FileResult::Ok || loaded.moduleId == ModuleId{}) {
                continue;
            }
            std::error_code e;
            const auto written = fs::last_write_time(path, e);
            // The file clock's epoch need not be the Unix one, so the time is converted to the
            // system clock before its seconds are taken. Without a readable time the entry gets
            // the current time.
            const BookTime when =
                e ? bookNow()
                  : std::chrono::duration_cast<std::chrono::seconds>(
                        fs::file_time_type::clock::to_sys(written).time_since_epoch())
                        .count();
            insertHistory(id, HistoryKind::Imported, loaded.model, image.bytes(),
                          path.filename().string(), when);
        }
        Statement mark(db_, file_, "INSERT INTO book_facts(name, value) VALUES (?, ?)");
        mark.bind(1, std::string(kBackupsImported)).bind(2, folder.string()).step();
        t.commit();
    }

    // Adds the module on first contact and updates it afterwards. Contacts may arrive out of
    // order: a module seen from 200 to 300 with a contact at 150 becomes 150 to 300, and one at
    // 250 changes neither end. An empty relay id keeps the last one known, while model, versions
    // and transport take the newly reported values. name, site and notes are not touched.
    void recordContact(const ModuleContact& c) override {
        Transaction t(*this);
        Statement s(db_, file_,
                    "INSERT INTO modules(module_id, model, firmware, hardware, first_seen, "
                    "last_seen, transport, relay_id) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7) "
                    "ON CONFLICT(module_id) DO UPDATE SET model = ?2, firmware = ?3, "
                    "hardware = ?4, first_seen = min(first_seen, ?5), "
                    "last_seen = max(last_seen, ?5), transport = ?6, "
                    "relay_id = CASE WHEN ?7 = '' THEN relay_id ELSE ?7 END");
        s.bind(1, c.moduleId)
            .bind(2, modelCode(c.model))
            .bind(3, c.firmwareVersion)
            .bind(4, c.hardwareVersion)
            .bind(5, c.when)
            .bind(6, std::string(transportName(c.transport)))
            .bind(7, c.relayId)
            .step();
        t.commit();
    }

    bool describe(const std::string& moduleId, const std::string& name,
                  const std::optional<std::string>& site) override {
        Statement s(db_, file_,
                    "UPDATE modules SET name = ?2, site = coalesce(?3, site) WHERE module_id = ?1");
        s.bind(1, moduleId).bind(2, name);
        // Left unbound, ?3 is NULL and coalesce keeps the stored site. An empty string is a value,
        // though, and clears it.
        if (site) {
            s.bind(3, *site);
        }
        s.step();
        // SQLite counts the rows the UPDATE matched, even if their values stay the same, so false
        // means that the module is not in the book. No row is created for it.
        return sqlite3_changes(db_) > 0;
    }

    bool setNotes(const std::string& moduleId, const std::string& notes) override {
        Statement s(db_, file_, "UPDATE modules SET notes = ?2 WHERE module_id = ?1");
        s.bind(1, moduleId).bind(2, notes).step();
        return sqlite3_changes(db_) > 0;
    }

    std::vector<BookModule> modules() override {
        Statement s(db_, file_, std::string(kModuleColumns).append(" ORDER BY module_id").c_str());
        std::vector<BookModule> all;
        while (s.step()) {
            all.push_back(moduleFrom(s));
        }
        return all;
    }

    std::optional<BookModule> module(const std::string& moduleId) override {
        Statement s(db_, file_, std::string(kModuleColumns).append(" WHERE module_id = ?").c_str());
        s.bind(1, moduleId);
        return s.step() ? std::optional(moduleFrom(s)) : std::nullopt;
    }

    HistoryEntry addHistory(const std::string& moduleId, HistoryKind kind, DeviceModel model,
                            const SettingsImage::Bytes& image, const std::string& source,
                            BookTime when) override {
        // Taken here and not in insertHistory, because SQLite does not nest BEGIN and
        // importBackupsOnce calls insertHistory many times inside its own transaction.
        Transaction t(*this);
        HistoryEntry added = insertHistory(moduleId, kind, model, image, source, when);
        t.commit();
        return added;
    }

    std::vector<HistoryEntry> history(const std::string& moduleId) override {
        Statement s(
            db_, file_,
            std::string(kHistoryColumns).append(" WHERE module_id = ? ORDER BY id").c_str());
        s.bind(1, moduleId);
        std::vector<HistoryEntry> all;
        while (s.step()) {
            all.push_back(entryFrom(s));
        }
        return all;
    }

    std::optional<HistoryEntry> entry(std::int64_t id) override {
        Statement s(db_, file_, std::string(kHistoryColumns).append(" WHERE id = ?").c_str());
        s.bind(1, id);
        return s.step() ? std::optional(entryFrom(s)) : std::nullopt;
    }

    std::optional<SettingsImage::Bytes> entryImage(std::int64_t id) override {
        Statement s(db_, file_, "SELECT image FROM history WHERE id = ?");
        s.bind(1, id);
        // Empty both for an unknown id and for a stored image whose size is not that of
        // SettingsImage::Bytes.
        return s.step() ? imageFrom(s.blob(0)) : std::nullopt;
    }

    void keepRecords(const std::string& moduleId, RecordKind kind,
                     const KeptRecords& records) override {
        Transaction t(*this);
        // kept_records refers to modules, so the module's row must exist first. The model given
        // here is used only if the row is new; a later recordContact replaces it with the reported
        // one.
        ensureModule(moduleId, DeviceModel::Nerim, records.when);
        // The primary key is module and kind, so a new set of records replaces the earlier one of
        // that kind; no history of them is kept.
        Statement s(db_, file_,
                    "INSERT OR REPLACE INTO kept_records(module_id, kind, at, count, bytes) "
                    "VALUES (?, ?, ?, ?, ?)");
        s.bind(1, moduleId)
            .bind(2, static_cast<std::int64_t>(kind))
            .bind(3, records.when)
            .bind(4, records.count)
            .bind(5, records.bytes)
            .step();
        t.commit();
    }

    std::optional<KeptRecords> keptRecords(const std::string& moduleId, RecordKind kind) override {
        Statement s(db_, file_,
                    "SELECT at, count, bytes FROM kept_records WHERE module_id = ? AND kind = ?");
        s.bind(1, moduleId).bind(2, static_cast<std::int64_t>(kind));
        if (!s.step()) {
            return std::nullopt;
        }
        return KeptRecords{s.integer(0), static_cast<std::int32_t>(s.integer(1)), s.blob(2)};
    }

private:
    // IMMEDIATE: the write lock is taken at the start, before anything is read.
    class Transaction {
    public:
        explicit Transaction(SqliteBook& book) : book_(book) { book_.exec("BEGIN IMMEDIATE"); }
        // Rolls back unless commit succeeded, which covers early returns and exceptions. Declare
        // it before the statements of the same scope, so that they are finalised before the
        // rollback. It ignores the rollback's result, since a destructor running during an
        // exception must not throw another.
        ~Transaction() {
            if (!done_) {
                sqlite3_exec(book_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // done_ is set only after COMMIT returns: if that throws, the destructor still rolls back
        // and the connection is not left inside an open transaction.
        void commit() {
            book_.exec("COMMIT");
            done_ = true;
        }

    private:
        SqliteBook& book_;
        bool done_ = false;
    };

    // Accepts only a blob of exactly the image's size, so a short or long one is never padded or
    // cut into a plausible image.
    static std::optional<SettingsImage::Bytes> imageFrom(const std::vector<std::uint8_t>& blob) {
        SettingsImage::Bytes image{};
        if (blob.size() != image.size()) {
            return std::nullopt;
        }
        std::copy(blob.begin(), blob.end(), image.begin());
        return image;
    }

    // Makes sure that the module's row exists for the foreign keys of history and kept_records. An
    // existing row is left entirely as it is, its times included.
    void ensureModule(const std::string& moduleId, DeviceModel model, BookTime when) {
        Statement s(db_, file_,
                    "INSERT OR IGNORE INTO modules(module_id, model, first_seen, last_seen) "
                    "VALUES (?, ?, ?, ?)");
        s.bind(1, moduleId).bind(2, modelCode(model)).bind(3, when).bind(4, when).step();
    }

    // Inside a transaction.
    HistoryEntry insertHistory(const std::string& moduleId, HistoryKind kind, DeviceModel model,
                               const SettingsImage::Bytes& image, const std::string& source,
                               BookTime when) {
        // Must come before the INSERT into history, which the foreign key would otherwise reject
        // for a module not seen before.
        ensureModule(moduleId, model, when);
        std::optional<SettingsImage::Bytes> previous;
        {
            // The predecessor is the entry added last, by id and not by time. It stays empty for a
            // module's first entry or if the stored image has the wrong size, and historySummary
            // receives it like that.
            Statement last(db_, file_,
                           "SELECT image FROM history WHERE module_id = ? ORDER BY id DESC "
                           "LIMIT 1");
            last.bind(1, moduleId);
            if (last.step()) {
                previous = imageFrom(last.blob(0));
            }
        }
        HistoryEntry e;
        e.moduleId = moduleId;
        e.when = when;
        e.kind = kind;
        e.model = model;
        e.summary = historySummary(previous, image, model);
        e.source = source;
        Statement s(db_, file_,
                    "INSERT INTO history(module_id, at, kind, model, image, summary, source) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, moduleId)
            .bind(2, when)
            .bind(3, std::string(historyKindName(kind)))
            .bind(4, modelCode(model))
            .bind(5, image)
            .bind(6, e.summary)
            .bind(7, source)
            .step();
        // Read before any other INSERT on this connection, which would replace the value.
        // AUTOINCREMENT keeps ids rising and never reuses one, so ordering by id is the order of
        // adding.
        e.id = sqlite3_last_insert_rowid(db_);
        return e;
    }

    fs::path file_;
    sqlite3* db_ = nullptr;
};

// A file SQLite cannot use as a book: not a database, or damaged inside.
bool damaged(const fs::path& file, std::string* why) {
    // The probe's connection closes when this function returns, before the caller renames the
    // file.
    SqliteBook probe(file);
    const int r = probe.readSchema();
    if (r == SQLITE_NOTADB || r == SQLITE_CORRUPT) {
        *why = probe.lastError();
        return true;
    }
    if (r != SQLITE_OK) {
        throw bookFailure(file.string(), probe.lastError());
    }
    return false;
}

// The main file goes first, and if that fails nothing has been moved and the opening ends with an
// error. The side files take the new name with the same suffix, so that SQLite still finds them
// beside the moved book; they often do not exist, so failures to rename them are ignored.
void moveAside(const fs::path& file, const fs::path& aside) {
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        throw BookError(
            file.string() + ": a damaged book could not be moved aside: " + ec.message(),
            {"IDS_book_not_moved", {file.string(), ec.message()}});
    }
    // A journal of the damaged book must not be replayed into the new one.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::rename(fs::path(file.string() + suffix), fs::path(aside.string() + suffix), ec);
    }
}

void makePrivateFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            throw bookFailure(folder.string(), ec.message());
        }
    }
    // Applied to an existing folder too, which may have been created with wider permissions.
    fs::permissions(folder, fs::perms::owner_all, ec);
}

// Creates the file 0600 before SQLite does, so that it never exists with a wider mode;
// SQLite gives its WAL and shared-memory files the database file's mode. An existing book is
// never opened here: closing a descriptor of it would drop the locks that a connection of
// this process holds on it, and another program would take itself for the book's last user.
void makePrivateFile(const fs::path& file) {
    // O_EXCL makes the call fail with EEXIST when the book is already there, so no descriptor of
    // an existing book is opened and closed. The new file is empty, which SQLite accepts as a new
    // database.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        throw bookFailure(file.string(), std::strerror(errno));
    }
    ::chmod(file.c_str(), 0600);
}

}  // namespace

fs::path localBookPath() {
    return userDataDirectory() / "book.sqlite";
}

// Opens the book, or starts a new one if the file is damaged, and reports that in warning and
// warningFault without failing. The order matters: the folder must exist before the file, the
// damage check must come before the file is created anew, and prepare must create book_facts
// before the import looks in it. A replacement book has no import mark, so the backups are read
// into it again.
BookOpening openLocalBook(const fs::path& path, const fs::path& backupFolder,
                          const FileSecrets& secrets) {
    BookOpening opening;
    makePrivateFolder(path.parent_path());
    std::error_code ec;
    std::string why;
    // An empty file is not probed: it holds nothing to lose, and one can be left if the program
    // stops between makePrivateFile and prepare.
    if (fs::exists(path, ec) && fs::file_size(path, ec) > 0 && damaged(path, &why)) {
        // The time in seconds keeps the copies of separate incidents apart, as in
        // book.sqlite.damaged-1700000000.
        const fs::path aside = path.string() + ".damaged-" + std::to_string(bookNow());
        moveAside(path, aside);
        opening.warning = path.string() + " was damaged (" + why + "); it was moved to " +
                          aside.string() + " and a new book was started";
        opening.warningFault = {"IDS_book_moved_aside", {path.string(), why, aside.string()}};
    }
    makePrivateFile(path);
    auto book = std::make_unique<SqliteBook>(path);
    book->prepare();
    book->importBackupsOnce(backupFolder, secrets);
    opening.book = std::move(book);
    return opening;
}

}  // namespace nerim
