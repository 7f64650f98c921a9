/*
 * Holds what does not depend on the database behind a book: the errors, the texts for times and
 * names, the summary of a change, the wrapper for use from two threads, and the copy between
 * books. The copy works through the ModuleBook interface alone, so either side may be a local or a
 * shared book. openConfiguredBook chooses between those two by the app settings.
 */
#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>

#include "configuration/settings_backup.h"
#include "configuration/settings_diff.h"
#include "module_book.h"

namespace nerim {

BookError bookFailure(const std::string& place, const std::string& reason) {
    return BookError(place + ": " + reason, {"IDS_book_failed", {place, reason}});
}

BookError newerBook(const std::string& place, int schema, int known) {
    return BookError(place + ": the book was written by a newer program (schema " +
                         std::to_string(schema) + ", this program knows up to " +
                         std::to_string(known) + ")",
                     {"IDS_book_newer", {place, std::to_string(schema), std::to_string(known)}});
}

namespace {

constexpr std::size_t kNamedFields = 3;

}  // namespace

BookTime bookNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string bookTimeText(BookTime time) {
    const std::time_t t = time;
    std::tm tm{};
    // gmtime_r fills the caller's tm, not a buffer shared by threads. Time 0 gives
    // 1970-01-01T00:00:00Z, whose 20 characters and closing zero fit the 32 of text.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string_view transportName(BookTransport transport) {
    switch (transport) {
        case BookTransport::Usb:
            return "usb";
        case BookTransport::Relay:
            return "relay";
        case BookTransport::Direct:
            return "direct";
    }
    return "usb";
}

namespace {

// The names are stored in history rows and read back through historyKindFrom, so after a renaming
// entryFrom would take older rows for Read. A new HistoryKind needs a row here, or historyKindName
// gives it out as "read".
constexpr std::pair<HistoryKind, std::string_view> kKindNames[] = {
    {HistoryKind::Read, "read"},         {HistoryKind::BeforeWrite, "before-write"},
    {HistoryKind::Written, "written"},   {HistoryKind::Saved, "saved"},
    {HistoryKind::Imported, "imported"},
};

}  // namespace

std::string_view historyKindName(HistoryKind kind) {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind) {
            return name;
        }
    }
    return "read";
}

std::optional<HistoryKind> historyKindFrom(std::string_view name) {
    for (const auto& [kind, n] : kKindNames) {
        if (n == name) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string historySummary(const std::optional<SettingsImage::Bytes>& previous,
                           const SettingsImage::Bytes& image, DeviceModel model) {
    if (!previous) {
        return "first entry";
    }
    SettingsFile before;
    before.model = model;
    before.image = *previous;
    // after starts as a copy of before, so the two files differ in nothing but the image.
    SettingsFile after = before;
    after.image = image;
    const std::vector<FieldChange> changes = diffSettingsFiles(before, after);
    if (changes.empty()) {
        return "no changes";
    }
    // Four changes a, b, c and d give "4 fields: a, b, c, …"; exactly three are listed without the
    // ellipsis.
    std::string summary =
        std::to_string(changes.size()) + (changes.size() == 1 ? " field: " : " fields: ");
    for (std::size_t i = 0; i < changes.size() && i < kNamedFields; ++i) {
        summary += (i ? ", " : "") + changes[i].path;
    }
    if (changes.size() > kNamedFields) {
        summary += ", …";
    }
    return summary;
}

namespace {

// Forwards each call to the wrapped book while holding one mutex. A call that reached the wrapped
// book by another path would not take the lock.
class SerializedBook final : public ModuleBook {
public:
    explicit SerializedBook(std::unique_ptr<ModuleBook> book) : book_(std::move(book)) {}

private:
    template <class Call>
    auto alone(Call call) {
        // The lock is held until the result is built, and results are returned by value. The mutex
        // is not recursive, so a call must not lead back into this object.
        const std::lock_guard lock(mutex_);
        return call();
    }

public:
    void recordContact(const ModuleContact& contact) override {
        alone([&] { book_->recordContact(contact); });
    }
    bool describe(const std::string& moduleId, const std::string& name,
                  const std::optional<std::string>& site) override {
        return alone([&] { return book_->describe(moduleId, name, site); });
    }
    bool setNotes(const std::string& moduleId, const std::string& notes) override {
        return alone([&] { return book_->setNotes(moduleId, notes); });
    }
    std::vector<BookModule> modules() override {
        return alone([&] { return book_->modules(); });
    }
    std::optional<BookModule> module(const std::string& moduleId) override {
        return alone([&] { return book_->module(moduleId); });
    }
    HistoryEntry addHistory(const std::string& moduleId, HistoryKind kind, DeviceModel model,
                            const SettingsImage::Bytes& image, const std::string& source,
                            BookTime when) override {
        return alone([&] { return book_->addHistory(moduleId, kind, model, image, source, when); });
    }
    std::vector<HistoryEntry> history(const std::string& moduleId) override {
        return alone([&] { return book_->history(moduleId); });
    }
    std::optional<HistoryEntry> entry(std::int64_t id) override {
        return alone([&] { return book_->entry(id); });
    }
    std::optional<SettingsImage::Bytes> entryImage(std::int64_t id) override {
        return alone([&] { return book_->entryImage(id); });
    }
    void keepRecords(const std::string& moduleId, RecordKind kind,
                     const KeptRecords& records) override {
        alone([&] { book_->keepRecords(moduleId, kind, records); });
    }
    std::optional<KeptRecords> keptRecords(const std::string& moduleId, RecordKind kind) override {
        return alone([&] { return book_->keptRecords(moduleId, kind); });
    }

private:
    std::unique_ptr<ModuleBook> book_;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<ModuleBook> serializedBook(std::unique_ptr<ModuleBook> book) {
    return std::make_unique<SerializedBook>(std::move(book));
}

// Copies module by module, with no transaction around the whole: a BookError midway leaves what
// was already copied, and a later run skips those entries and goes on.
std::size_t copyBook(ModuleBook& from, ModuleBook& to) {
    std::size_t copied = 0;
    for (const BookModule& m : from.modules()) {
        // Read once, before entries are added, so two new entries of from that share time, kind
        // and source are both copied.
        const auto present = to.history(m.moduleId);
        for (const HistoryEntry& e : from.history(m.moduleId)) {
            const bool there = std::any_of(present.begin(), present.end(), [&](const auto& p) {
                return p.when == e.when && p.kind == e.kind && p.source == e.source;
            });
            // The image is fetched only for an entry to be added; an entry without an image is
            // passed over and not counted.
            const auto image = there ? std::nullopt : from.entryImage(e.id);
            if (image) {
                // The summary and id are not carried over: addHistory works them out anew against
                // the history that to holds.
                to.addHistory(m.moduleId, e.kind, e.model, *image, e.source, e.when);
                ++copied;
            }
        }
        // First and last contact, so that both times come across.
        ModuleContact contact{m.moduleId,
                              m.model,
                              m.firmwareVersion,
                              m.hardwareVersion,
                              m.transport == "relay"    ? BookTransport::Relay
                              : m.transport == "direct" ? BookTransport::Direct
                                                        : BookTransport::Usb,
                              m.relayId,
                              m.firstSeen};
        // A contact holds a single time, so it goes in twice: with first 100 and last 300, to
        // hears of 100, then of 300.
        to.recordContact(contact);
        contact.when = m.lastSeen;
        to.recordContact(contact);
        if (!m.name.empty() || !m.site.empty()) {
            to.describe(m.moduleId, m.name, m.site);
        }
        if (!m.notes.empty()) {
            to.setNotes(m.moduleId, m.notes);
        }
        for (const RecordKind kind : {RecordKind::Events, RecordKind::Logs}) {
            const auto kept = from.keptRecords(m.moduleId, kind);
            const auto theirs = kept ? to.keptRecords(m.moduleId, kind) : std::nullopt;
            // Records already in to give way only to strictly newer ones.
            if (kept && (!theirs || theirs->when < kept->when)) {
                to.keepRecords(m.moduleId, kind, *kept);
            }
        }
    }
    return copied;
}

BookOpening openConfiguredBook(const AppSettings& settings, const FileSecrets& secrets) {
    const std::string url = settings.value("Book", "Url", "");
    if (url.empty()) {
        return openLocalBook(localBookPath(), backupDirectory(settings), secrets);
    }
    const std::string passwordFile = settings.value("Book", "PasswordFile", "");
    BookOpening opening;
    // Without a password file no password is passed on. The file is read before the connection is
    // tried, so a refused file ends the opening with its own BookError.
    opening.book = openSharedBook(
        url, passwordFile.empty() ? std::nullopt : std::optional(readBookPassword(passwordFile)));
    return opening;
}

}  // namespace nerim
