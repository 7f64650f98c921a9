// The shared book on PostgreSQL, for a team of technicians. Every history entry is added in
// a transaction that first locks the module's row (SELECT ... FOR UPDATE), so that two
// writers never summarise against the same predecessor.
#include <libpq-fe.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "book_rows.h"
#include "module_book.h"

namespace nerim {
namespace {

using namespace book_rows;

// The schema's version in book_facts; each step moves a book one version on.
constexpr const char* kMigrations[] = {
    R"(CREATE TABLE modules (
           module_id TEXT PRIMARY KEY,
           model INTEGER NOT NULL,
           firmware INTEGER NOT NULL DEFAULT 0,
           hardware INTEGER NOT NULL DEFAULT 0,
           first_seen BIGINT NOT NULL,
           last_seen BIGINT NOT NULL,
           transport TEXT NOT NULL DEFAULT '',
           relay_id TEXT NOT NULL DEFAULT '',
           name TEXT NOT NULL DEFAULT '',
           site TEXT NOT NULL DEFAULT '',
           notes TEXT NOT NULL DEFAULT '');
       CREATE TABLE history (
           id BIGSERIAL PRIMARY KEY,
           module_id TEXT NOT NULL REFERENCES modules(module_id),
           at BIGINT NOT NULL,
           kind TEXT NOT NULL,
           model INTEGER NOT NULL,
           image BYTEA NOT NULL,
           summary TEXT NOT NULL,
           source TEXT NOT NULL DEFAULT '');
       CREATE INDEX history_by_module ON history(module_id, id);
       CREATE TABLE kept_records (
           module_id TEXT NOT NULL REFERENCES modules(module_id),
           kind INTEGER NOT NULL,
           at BIGINT NOT NULL,
           count INTEGER NOT NULL,
           bytes BYTEA NOT NULL,
           PRIMARY KEY (module_id, kind));)",
};
// The number of scripts is the newest version. A change of the tables goes into a new script at
// the end, since a book at version 1 does not run the first one again.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

// A query's parameters: texts, or bytes sent as binary.
class Params {
public:
    Params& text(std::string value) {
        values_.push_back(std::move(value));
        binary_.push_back(0);
        return *this;
    }
    Params& number(std::int64_t value) { return text(std::to_string(value)); }
    Params& bytes(std::span<const std::uint8_t> value) {
        // The bytes are held in a std::string, which may contain zeros; format 1 makes libpq go by
        // the length instead of stopping at the first zero.
        values_.emplace_back(value.begin(), value.end());
        binary_.push_back(1);
        return *this;
    }
    int count() const { return static_cast<int>(values_.size()); }
    std::vector<const char*> pointers() const {
        std::vector<const char*> p;
        for (const std::string& v : values_) {
            // These point into values_ and hold only while the Params lives unchanged. A text
            // needs its closing zero, which data() provides.
            p.push_back(v.data());
        }
        return p;
    }
    std::vector<int> lengths() const {
        std::vector<int> l;
        for (const std::string& v : values_) {
            l.push_back(static_cast<int>(v.size()));
        }
        return l;
    }
    const std::vector<int>& formats() const { return binary_; }

private:
    std::vector<std::string> values_;
    std::vector<int> binary_;
};

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A row of a result in text.
struct TextRow {
    // Borrowed: the row must not outlive the Result that owns it. text copies the value, so what
    // moduleFrom and entryFrom build stays valid after PQclear.
    const PGresult* result;
    int row;
    std::string text(int column) const { return PQgetvalue(result, row, column); }
    // stoll throws on an empty text, and not a BookError; the integer columns read here are NOT
    // NULL.
    std::int64_t integer(int column) const { return std::stoll(text(column)); }
};

// The URL without a password, for messages.
std::string shownUrl(const std::string& url) {
    const auto scheme = url.find("://");
    const auto at = url.find('@', scheme == std::string::npos ? 0 : scheme + 3);
    if (scheme == std::string::npos || at == std::string::npos) {
        return url;
    }
    // With user:word@host after the scheme, the cut runs from the colon to the @ and leaves
    // user@host. In user@host:5432 the colon follows the @, so the URL is returned whole.
    const auto colon = url.find(':', scheme + 3);
    return colon < at ? url.substr(0, colon) + url.substr(at) : url;
}

// One libpq connection serves all calls. Queries go through run, which turns a failure into a
// BookError, and methods whose statements belong together hold a Transaction that rolls back when
// such an error leaves them.
class PostgresBook final : public ModuleBook {
public:
    PostgresBook(const std::string& url, const std::optional<std::string>& password)
        : name_(shownUrl(url)) {
        // The URL is expanded into its parts; the password comes apart from it.
        std::vector<const char*> keys{"dbname", "connect_timeout"};
        // Entries after dbname override what the URL itself says, so the limit of 10 seconds and a
        // given password win over the URL's own.
        std::vector<const char*> values{url.c_str(), "10"};
        if (password) {
            keys.push_back("password");
            values.push_back(password->c_str());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        // The final 1 has dbname expanded as a connection string; the null entries end the arrays.
        db_ = PQconnectdbParams(keys.data(), values.data(), 1);
        if (!db_ || PQstatus(db_) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied before PQfinish. The
            // connection is closed here because the destructor does not run when the constructor
            // throws.
            const std::string why = db_ ? PQerrorMessage(db_) : "out of memory";
            PQfinish(db_);
            db_ = nullptr;
            throw bookFailure(name_, trimmed(why));
        }
        // libpq would print notices to stderr, such as the one CREATE TABLE IF NOT EXISTS raises
        // whenever the table is already there.
        PQsetNoticeProcessor(
            db_, [](void*, const char*) {}, nullptr);
    }
    ~PostgresBook() override { PQfinish(db_); }
    PostgresBook(const PostgresBook&) = delete;
    PostgresBook& operator=(const PostgresBook&) = delete;

    // Tables and version number change in one transaction: if a script fails, PostgreSQL takes
    // back the whole of it and the book stays at its old version.
    void prepare() {
        Transaction t(*this);
        run("CREATE TABLE IF NOT EXISTS book_facts (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
        // One program migrates at a time; the others wait here and find the work done.
        run("LOCK TABLE book_facts IN EXCLUSIVE MODE");
        const Result r = run("SELECT value FROM book_facts WHERE name = 'schema-version'");
        const int version = PQntuples(r.get()) ? std::stoi(PQgetvalue(r.get(), 0, 0)) : 0;
        if (version > kSchemaVersion) {
            throw newerBook(name_, version, kSchemaVersion);
        }
        // Script v takes a book from version v to v + 1: a new book at 0 runs kMigrations[0] and
        // ends at 1, a book at 1 runs none.
        for (int v = version; v < kSchemaVersion; ++v) {
            runScript(kMigrations[v]);
        }
        run("INSERT INTO book_facts(name, value) VALUES ('schema-version', $1) "
            "ON CONFLICT (name) DO UPDATE SET value = $1",
            Params().number(kSchemaVersion));
        t.commit();
    }

    // A contact at 100 for a module known from 200 to 300 moves first_seen to 100 and leaves
    // last_seen at 300, yet its model, versions and transport replace the stored ones, so older
    // contacts must be recorded before newer ones.
    void recordContact(const ModuleContact& c) override {
        run("INSERT INTO modules(module_id, model, firmware, hardware, first_seen, last_seen, "
            "transport, relay_id) VALUES ($1, $2, $3, $4, $5, $5, $6, $7) "
            "ON CONFLICT (module_id) DO UPDATE SET model = $2, firmware = $3, hardware = $4, "
            "first_seen = least(modules.first_seen, $5), "
            "last_seen = greatest(modules.last_seen, $5), transport = $6, "
            "relay_id = CASE WHEN $7 = '' THEN modules.relay_id ELSE $7 END",
            Params()
                .text(c.moduleId)
                .number(modelCode(c.model))
                .number(c.firmwareVersion)
                .number(c.hardwareVersion)
                .number(c.when)
                .text(std::string(transportName(c.transport)))
                .text(c.relayId));
    }

    bool describe(const std::string& moduleId, const std::string& name,
                  const std::optional<std::string>& site) override {
        // No site leaves the stored one alone, while an empty text clears it.
        const Result r = site ? run("UPDATE modules SET name = $2, site = $3 WHERE module_id = $1",
                                    Params().text(moduleId).text(name).text(*site))
                              : run("UPDATE modules SET name = $2 WHERE module_id = $1",
                                    Params().text(moduleId).text(name));
        // PostgreSQL counts the rows matched, even if the new values equal the old, so "0" means
        // that the module is not in the book.
        return std::string(PQcmdTuples(r.get())) != "0";
    }

    bool setNotes(const std::string& moduleId, const std::string& notes) override {
        const Result r = run("UPDATE modules SET notes = $2 WHERE module_id = $1",
                             Params().text(moduleId).text(notes));
        return std::string(PQcmdTuples(r.get())) != "0";
    }

    std::vector<BookModule> modules() override {
        const Result r = run(std::string(kModuleColumns) + " ORDER BY module_id");
        std::vector<BookModule> all;
        all.reserve(static_cast<std::size_t>(PQntuples(r.get())));
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            all.push_back(moduleFrom(TextRow{r.get(), row}));
        }
        return all;
    }

    std::optional<BookModule> module(const std::string& moduleId) override {
        const Result r =
            run(std::string(kModuleColumns) + " WHERE module_id = $1", Params().text(moduleId));
        return PQntuples(r.get()) ? std::optional(moduleFrom(TextRow{r.get(), 0})) : std::nullopt;
    }

    HistoryEntry addHistory(const std::string& moduleId, HistoryKind kind, DeviceModel model,
                            const SettingsImage::Bytes& image, const std::string& source,
                            BookTime when) override {
        Transaction t(*this);
        run("INSERT INTO modules(module_id, model, first_seen, last_seen) VALUES ($1, $2, $3, $3) "
            "ON CONFLICT (module_id) DO NOTHING",
            Params().text(moduleId).number(modelCode(model)).number(when));
        // FOR UPDATE locks nothing when no row matches, which is why the insert comes first. The
        // lock lasts until the commit, and under the default isolation a writer that waited here
        // then sees the other's entry.
        run("SELECT 1 FROM modules WHERE module_id = $1 FOR UPDATE", Params().text(moduleId));
        std::optional<SettingsImage::Bytes> previous;
        {
            // The predecessor is the entry added last, by id, not the one with the latest time.
            // Binary format is asked for so that imageFrom gets the raw bytes.
            const Result last =
                run("SELECT image FROM history WHERE module_id = $1 ORDER BY id DESC LIMIT 1",
                    Params().text(moduleId), true);
            if (PQntuples(last.get())) {
                previous = imageFrom(last.get(), 0, 0);
            }
        }
        HistoryEntry e;
        e.moduleId = moduleId;
        e.when = when;
        e.kind = kind;
        e.model = model;
        e.summary = historySummary(previous, image, model);
        e.source = source;
        const Result added =
            run("INSERT INTO history(module_id, at, kind, model, image, summary, source) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                Params()
                    .text(moduleId)
                    .number(when)
                    .text(std::string(historyKindName(kind)))
                    .number(modelCode(model))
                    .bytes(image)
                    .text(e.summary)
                    .text(source));
        e.id = std::stoll(PQgetvalue(added.get(), 0, 0));
        t.commit();
        return e;
    }

    std::vector<HistoryEntry> history(const std::string& moduleId) override {
        const Result r = run(std::string(kHistoryColumns) + " WHERE module_id = $1 ORDER BY id",
                             Params().text(moduleId));
        std::vector<HistoryEntry> all;
        all.reserve(static_cast<std::size_t>(PQntuples(r.get())));
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            all.push_back(entryFrom(TextRow{r.get(), row}));
        }
        return all;
    }

    std::optional<HistoryEntry> entry(std::int64_t id) override {
        const Result r = run(std::string(kHistoryColumns) + " WHERE id = $1", Params().number(id));
        return PQntuples(r.get()) ? std::optional(entryFrom(TextRow{r.get(), 0})) : std::nullopt;
    }

    std::optional<SettingsImage::Bytes> entryImage(std::int64_t id) override {
        const Result r = run("SELECT image FROM history WHERE id = $1", Params().number(id), true);
        return PQntuples(r.get()) ? imageFrom(r.get(), 0, 0) : std::nullopt;
    }

    void keepRecords(const std::string& moduleId, RecordKind kind,
                     const KeptRecords& records) override {
        // kept_records refers to modules, so an unknown module is entered first. No model is given
        // here, so it starts as 0, Nerim, until a recordContact sets it.
        Transaction t(*this);
        run("INSERT INTO modules(module_id, model, first_seen, last_seen) VALUES ($1, 0, $2, $2) "
            "ON CONFLICT (module_id) DO NOTHING",
            Params().text(moduleId).number(records.when));
        // A new reading replaces the old whatever its time. The kind is stored as the enum's
        // number, Events 0 and Logs 1, so that order must stay.
        run("INSERT INTO kept_records(module_id, kind, at, count, bytes) "
            "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (module_id, kind) DO UPDATE "
            "SET at = $3, count = $4, bytes = $5",
            Params()
                .text(moduleId)
                .number(static_cast<std::int64_t>(kind))
                .number(records.when)
                .number(records.count)
                .bytes(records.bytes));
        t.commit();
    }

    std::optional<KeptRecords> keptRecords(const std::string& moduleId, RecordKind kind) override {
        // The binary format applies to all columns, so at and count go through bigEndian.
        const Result r =
            run("SELECT at, count, bytes FROM kept_records WHERE module_id = $1 AND kind = $2",
                Params().text(moduleId).number(static_cast<std::int64_t>(kind)), true);
        if (!PQntuples(r.get())) {
            return std::nullopt;
        }
        const auto bytes = reinterpret_cast<const std::uint8_t*>(PQgetvalue(r.get(), 0, 2));
        return KeptRecords{bigEndian(r.get(), 0, 0),
                           static_cast<std::int32_t>(bigEndian(r.get(), 0, 1)),
                           {bytes, bytes + PQgetlength(r.get(), 0, 2)}};
    }

private:
    // Sends BEGIN when made and ROLLBACK when it ends without a commit. PostgreSQL does not nest
    // BEGIN, so a method holding one must not call another that does.
    class Transaction {
    public:
        explicit Transaction(PostgresBook& book) : book_(book) { book_.run("BEGIN"); }
        ~Transaction() {
            if (!done_) {
                // PQexec and not run, because run may throw, and a destructor must not while an
                // error is already on its way. The outcome is ignored.
                PQclear(PQexec(book_.db_, "ROLLBACK"));
            }
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            book_.run("COMMIT");
            done_ = true;
        }

    private:
        PostgresBook& book_;
        bool done_ = false;
    };

    static std::string trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        return text;
    }

    // Rows in text, or in binary when binaryResult (byte columns come whole).
    Result run(const std::string& sql, const Params& params = {}, bool binaryResult = false) {
        const auto values = params.pointers();
        const auto lengths = params.lengths();
        // The null parameter types leave the server to infer each from its use, so a number sent
        // as text fits a BIGINT column. PQexecParams takes a single statement only.
        Result r(PQexecParams(db_, sql.c_str(), params.count(), nullptr, values.data(),
                              lengths.data(), params.formats().data(), binaryResult ? 1 : 0),
                 &PQclear);
        // A null result, as when memory runs out, counts as a failure. A SELECT that finds no row
        // still gives PGRES_TUPLES_OK.
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            throw bookFailure(name_, trimmed(PQerrorMessage(db_)));
        }
        return r;
    }

    // Statements without parameters, several at once.
    void runScript(const char* sql) {
        // PQexec stops at the first statement that fails and returns the last result, so one check
        // covers the script. A script must end in a statement without rows.
        const Result r(PQexec(db_, sql), &PQclear);
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            throw bookFailure(name_, trimmed(PQerrorMessage(db_)));
        }
    }

    // A binary BIGINT or INTEGER column.
    static std::int64_t bigEndian(const PGresult* r, int row, int column) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(PQgetvalue(r, row, column));
        // The highest byte comes first: 00 00 01 2C builds up to 300. Four bytes FF FF FF FF add
        // up to 4294967295 in 64 bits, and the cast at the end turns that into -1.
        std::int64_t value = 0;
        for (int i = 0; i < PQgetlength(r, row, column); ++i) {
            value = (value << 8) | p[i];
        }
        return PQgetlength(r, row, column) == 4 ? static_cast<std::int32_t>(value) : value;
    }

    // Needs a binary result: in text a BYTEA arrives as an escaped string of another length, which
    // the size check refuses.
    static std::optional<SettingsImage::Bytes> imageFrom(const PGresult* r, int row, int column) {
        SettingsImage::Bytes image{};
        if (static_cast<std::size_t>(PQgetlength(r, row, column)) != image.size()) {
            return std::nullopt;
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(PQgetvalue(r, row, column));
        std::copy(p, p + image.size(), image.begin());
        return image;
    }

    std::string name_;
    PGconn* db_ = nullptr;
};

}  // namespace

std::string readBookPassword(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        throw bookFailure(file.string(), std::strerror(errno));
    }
    // 077 covers the rights of group and others: mode 0640 leaves 040 and is refused, 0600 leaves
    // 0 and passes.
    if (st.st_mode & 077) {
        throw BookError(
            file.string() + ": the password file may be readable by its user alone (chmod 600)",
            {"IDS_book_password_mode", {file.string()}});
    }
    std::ifstream in(file);
    std::string password;
    std::getline(in, password);
    // An empty file also fails getline but sets eof, and so yields an empty password; a file that
    // cannot be opened fails without eof and is reported.
    if (!in && !in.eof()) {
        throw BookError(file.string() + ": cannot be read",
                        {"IDS_book_password_unreadable", {file.string()}});
    }
    return password;
}

std::unique_ptr<ModuleBook> openSharedBook(const std::string& url,
                                           const std::optional<std::string>& password) {
    auto book = std::make_unique<PostgresBook>(url, password);
    // Kept out of the constructor: if prepare throws, the finished object is destroyed and its
    // connection closed.
    book->prepare();
    return book;
}

}  // namespace nerim
