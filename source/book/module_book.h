// The module book: every module this PC has talked to, and the history of its settings
// (every image read from it or written to it, every file saved for it), with the last
// event memory and measurement log read from it. One interface for the window and
// nerimctl; the local book lives in an SQLite file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/settings_file.h"
#include "text/app_settings.h"
#include "text/text_fault.h"

namespace nerim {

// A book that cannot be opened, read or written; the text names the book, and so does the
// fault the window words.
class BookError : public std::runtime_error {
public:
    BookError(const std::string& english, TextFault fault)
        : std::runtime_error(english), fault_(std::move(fault)) {}
    const TextFault& fault() const { return fault_; }

private:
    TextFault fault_;
};
// The book's file or URL and the reason its database or the system gave, as they gave it.
BookError bookFailure(const std::string& place, const std::string& reason);
// A book whose schema is newer than the newest this program knows.
BookError newerBook(const std::string& place, int schema, int known);

// Times are seconds since 1970-01-01 UTC.
using BookTime = std::int64_t;
BookTime bookNow();
// "2026-12-18T02:45:59Z".
std::string bookTimeText(BookTime time);

enum class BookTransport : std::uint8_t { Usb, Relay, Direct };
std::string_view transportName(BookTransport transport);  // "usb", "relay", "direct"

struct BookModule {
    std::string moduleId;
    DeviceModel model = DeviceModel::Nerim;
    int firmwareVersion = 0;  // tenths, as the module reports them
    int hardwareVersion = 0;
    BookTime firstSeen = 0;
    BookTime lastSeen = 0;
    std::string transport;  // of the last contact
    std::string relayId;    // empty unless seen through the relay
    std::string name;
    std::string site;
    std::string notes;
};

// One contact with a module, as the link reports it.
struct ModuleContact {
    std::string moduleId;
    DeviceModel model = DeviceModel::Nerim;
    int firmwareVersion = 0;
    int hardwareVersion = 0;
    BookTransport transport = BookTransport::Usb;
    std::string relayId;
    BookTime when = 0;
};

enum class HistoryKind : std::uint8_t {
    Read,         // read from the module
    BeforeWrite,  // the module's image kept just before a write
    Written,      // what a write left in the module
    Saved,        // a settings file saved for the module
    Imported,     // a backup file found in the backups folder
};
std::string_view historyKindName(HistoryKind kind);  // "read", "before-write", ...
std::optional<HistoryKind> historyKindFrom(std::string_view name);

struct HistoryEntry {
    std::int64_t id = 0;
    std::string moduleId;
    BookTime when = 0;
    HistoryKind kind = HistoryKind::Read;
    DeviceModel model = DeviceModel::Nerim;
    // What changed since the module's previous entry: "first entry", "no changes", or the
    // number of fields and the first few names.
    std::string summary;
    std::string source;  // the file of a saved or imported entry
};

// The raw records of the last event memory or measurement log read from a module.
struct KeptRecords {
    BookTime when = 0;
    std::int32_t count = 0;
    std::vector<std::uint8_t> bytes;
};
enum class RecordKind : std::uint8_t { Events, Logs };

class ModuleBook {
public:
    virtual ~ModuleBook() = default;

    // Adds the module on first contact; afterwards updates its versions, last contact and
    // transport. Name, site and notes are the user's and stay.
    virtual void recordContact(const ModuleContact& contact) = 0;
    // False when the module is not in the book.
    virtual bool describe(const std::string& moduleId, const std::string& name,
                          const std::optional<std::string>& site) = 0;
    virtual bool setNotes(const std::string& moduleId, const std::string& notes) = 0;

    virtual std::vector<BookModule> modules() = 0;
    virtual std::optional<BookModule> module(const std::string& moduleId) = 0;

    // Adds an entry (and the module, when it is new) with its summary computed against the
    // module's latest entry, in one transaction that no other writer can interleave.
    virtual HistoryEntry addHistory(const std::string& moduleId, HistoryKind kind,
                                    DeviceModel model, const SettingsImage::Bytes& image,
                                    const std::string& source, BookTime when) = 0;
    // Oldest first.
    virtual std::vector<HistoryEntry> history(const std::string& moduleId) = 0;
    virtual std::optional<HistoryEntry> entry(std::int64_t id) = 0;
    virtual std::optional<SettingsImage::Bytes> entryImage(std::int64_t id) = 0;

    virtual void keepRecords(const std::string& moduleId, RecordKind kind,
                             const KeptRecords& records) = 0;
    virtual std::optional<KeptRecords> keptRecords(const std::string& moduleId,
                                                   RecordKind kind) = 0;
};

// The book for a program that uses it from two threads (the window's and its session's):
// each call runs whole and alone, as neither book's connection may serve two threads at once.
std::unique_ptr<ModuleBook> serializedBook(std::unique_ptr<ModuleBook> book);

// The summary of image against its predecessor (none for a module's first entry).
std::string historySummary(const std::optional<SettingsImage::Bytes>& previous,
                           const SettingsImage::Bytes& image, DeviceModel model);

// $XDG_DATA_HOME/NerimManager/book.sqlite.
std::filesystem::path localBookPath();

struct BookOpening {
    std::unique_ptr<ModuleBook> book;
    // Set when a damaged book was moved aside and a new one started: names both files.
    std::string warning;
    TextFault warningFault;
};
// Opens (or makes) the local book: its folder 0700, its file 0600, WAL mode. A damaged file
// is moved aside beside it and a new book started. On a book's first opening, every backup
// file of backupFolder is imported as history (files that do not load are skipped).
// Throws BookError when no book can be had (a folder that cannot be made, a book written
// by a newer program).
BookOpening openLocalBook(const std::filesystem::path& path,
                          const std::filesystem::path& backupFolder, const FileSecrets& secrets);

// The shared book at a postgresql:// URL, its schema made or moved forward. Throws BookError
// naming the URL without any password in it.
std::unique_ptr<ModuleBook> openSharedBook(const std::string& url,
                                           const std::optional<std::string>& password);
// The first line of a password file that only its user may read; throws BookError otherwise.
std::string readBookPassword(const std::filesystem::path& file);

// Copies every module, history entry and kept record of from into to, skipping entries to
// holds already (same time, kind and file); returns the entries copied.
std::size_t copyBook(ModuleBook& from, ModuleBook& to);

// The book the app settings name: [Book] Url (its password from PasswordFile), else the
// local book with the backups folder of the app settings.
BookOpening openConfiguredBook(const AppSettings& settings, const FileSecrets& secrets);

}  // namespace nerim
