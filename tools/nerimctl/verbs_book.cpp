// nerimctl book: the module book of this PC, the modules it has served and the history of
// their settings.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>

#include "book/module_book.h"
#include "configuration/settings_backup.h"
#include "configuration/settings_diff.h"
#include "text/app_settings.h"
#include "text/printable.h"
#include "text/ui_text.h"
#include "texts.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

struct OpenBook {
    std::unique_ptr<ModuleBook> book;
    FileSecrets secrets;
};

std::optional<OpenBook> openBook(Invocation& inv) {
    const AppSettings settings = loadAppSettings().settings;
    std::string why;
    const auto secrets = fileSecretsFrom(settings, &why);
    if (!secrets) {
        inv.err << "nerimctl: " << appSettingsPath().string() << ": " << why << '\n';
        return std::nullopt;
    }
    BookOpening opening = openConfiguredBook(settings, *secrets);
    if (!opening.warning.empty()) {
        inv.err << "nerimctl: " << opening.warning << '\n';
    }
    return OpenBook{std::move(opening.book), *secrets};
}

// Runs body on the opened book; a book that cannot be opened or read ends the verb.
template <class Body>
int withBook(Invocation& inv, Body body) {
    try {
        auto opened = openBook(inv);
        return opened ? body(*opened) : int(kExitFailure);
    } catch (const BookError& e) {
        inv.err << "nerimctl: " << e.what() << '\n';
        return kExitFailure;
    }
}

std::string_view modelName(DeviceModel model) {
    return model == DeviceModel::Quadrim ? "quadrim" : "nerim";
}

std::optional<BookModule> knownModule(Invocation& inv, ModuleBook& book, const std::string& id) {
    auto m = book.module(id);
    if (!m) {
        inv.err << "nerimctl: " << tr("nerimctl.book.not_in_book", {printableText(id)}) << '\n';
    }
    return m;
}

int listModules(Invocation& inv, bool json) {
    return withBook(inv, [&](OpenBook& b) {
        const std::vector<BookModule> modules = b.book->modules();
        if (json) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const BookModule& m : modules) {
                list.push_back({{"moduleId", m.moduleId},
                                {"name", m.name},
                                {"site", m.site},
                                {"model", modelName(m.model)},
                                {"firmwareVersion", m.firmwareVersion / 10.0},
                                {"hardwareVersion", m.hardwareVersion / 10.0},
                                {"firstSeen", bookTimeText(m.firstSeen)},
                                {"lastSeen", bookTimeText(m.lastSeen)},
                                {"transport", m.transport},
                                {"relayId", m.relayId}});
            }
            inv.out << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
            return int(kExitOk);
        }
        for (const BookModule& m : modules) {
            inv.out << printableText(m.moduleId) << '\t' << printableText(m.name) << '\t'
                    << printableText(m.site) << '\t' << modelName(m.model) << '\t'
                    << versionText(static_cast<std::uint8_t>(m.firmwareVersion)) << '\t'
                    << bookTimeText(m.lastSeen) << '\t' << printableText(m.transport) << '\n';
        }
        return int(kExitOk);
    });
}

int showModule(Invocation& inv, const std::string& id) {
    return withBook(inv, [&](OpenBook& b) {
        const auto m = knownModule(inv, *b.book, id);
        if (!m) {
            return int(kExitFailure);
        }
        std::vector<LabelledRow> rows = {
            {tr("nerimctl.module_id"), printableText(m->moduleId)},
            {tr("nerimctl.book.name"), printableText(m->name)},
            {tr("nerimctl.book.site"), printableText(m->site)},
            {tr("nerimctl.model"), std::string(modelName(m->model))},
            {tr("nerimctl.status.firmware"),
             versionText(static_cast<std::uint8_t>(m->firmwareVersion))},
            {tr("nerimctl.status.hardware"),
             versionText(static_cast<std::uint8_t>(m->hardwareVersion))},
            {tr("nerimctl.book.first_seen"), bookTimeText(m->firstSeen)},
            {tr("nerimctl.book.last_seen"),
             bookTimeText(m->lastSeen) + " (" + printableText(m->transport) + ")"}};
        if (!m->relayId.empty()) {
            rows.emplace_back(tr("nerimctl.book.relay_id"), printableText(m->relayId));
        }
        rows.emplace_back(tr("nerimctl.book.entries"), std::to_string(b.book->history(id).size()));
        for (const auto& [kind, name] : {std::pair{RecordKind::Events, "nerimctl.book.events_read"},
                                         std::pair{RecordKind::Logs, "nerimctl.book.log_read"}}) {
            if (const auto kept = b.book->keptRecords(id, kind)) {
                rows.emplace_back(tr(name),
                                  tr("nerimctl.book.records_at",
                                     {bookTimeText(kept->when), std::int64_t{kept->count}}));
            }
        }
        if (!m->notes.empty()) {
            rows.emplace_back(tr("nerimctl.file.notes"), printableText(m->notes));
        }
        printLabelled(inv.out, rows);
        return int(kExitOk);
    });
}

int showHistory(Invocation& inv, const std::string& id) {
    return withBook(inv, [&](OpenBook& b) {
        if (!knownModule(inv, *b.book, id)) {
            return int(kExitFailure);
        }
        for (const HistoryEntry& e : b.book->history(id)) {
            inv.out << e.id << '\t' << bookTimeText(e.when) << '\t' << historyKindName(e.kind)
                    << '\t' << printableText(e.summary);
            if (!e.source.empty()) {
                inv.out << '\t' << printableText(e.source);
            }
            inv.out << '\n';
        }
        return int(kExitOk);
    });
}

// A history entry of the module as a settings file.
std::optional<SettingsFile> entryFile(Invocation& inv, ModuleBook& book, const std::string& id,
                                      std::int64_t entryId) {
    const auto entry = book.entry(entryId);
    const auto image = entry && entry->moduleId == id ? book.entryImage(entryId) : std::nullopt;
    if (!image) {
        inv.err << "nerimctl: "
                << tr("nerimctl.book.no_entry", {printableText(id), std::int64_t{entryId}}) << '\n';
        return std::nullopt;
    }
    SettingsFile file;
    file.model = entry->model;
    file.moduleId = moduleIdFrom(id);
    file.image = *image;
    return file;
}

bool isEntryNumber(const std::string& text) {
    return !text.empty() && text.size() < 19 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// A number names a history entry of the module; anything else a settings file.
std::optional<SettingsFile> entryOrFile(Invocation& inv, OpenBook& b, const std::string& id,
                                        const std::string& which) {
    if (isEntryNumber(which)) {
        return entryFile(inv, *b.book, id, std::stoll(which));
    }
    SettingsImage image;
    SettingsStore store;
    const LoadOutcome loaded = loadSettingsFile(which, b.secrets, std::nullopt, image, store);
    if (loaded.result != FileResult::Ok) {
        inv.err << "nerimctl: " << which << ": " << uiText(loaded.messageKey());
        if (!loaded.detail.empty()) {
            inv.err << " (" << loaded.detail << ')';
        }
        inv.err << '\n';
        return std::nullopt;
    }
    SettingsFile file;
    file.model = loaded.model;
    file.moduleId = loaded.moduleId;
    file.image = image.bytes();
    return file;
}

int diffEntries(Invocation& inv, const std::string& id, const std::string& a,
                const std::string& b) {
    return withBook(inv, [&](OpenBook& book) {
        if (!knownModule(inv, *book.book, id)) {
            return int(kExitFailure);
        }
        const auto before = entryOrFile(inv, book, id, a);
        const auto after = before ? entryOrFile(inv, book, id, b) : std::nullopt;
        if (!after) {
            return int(kExitFailure);
        }
        printFieldChanges(inv.out, diffSettingsFiles(*before, *after));
        return int(kExitOk);
    });
}

int exportEntry(Invocation& inv, const std::string& id, const std::string& path,
                std::optional<std::int64_t> at) {
    return withBook(inv, [&](OpenBook& b) {
        if (!knownModule(inv, *b.book, id)) {
            return int(kExitFailure);
        }
        if (!at) {
            const auto history = b.book->history(id);
            if (history.empty()) {
                inv.err << "nerimctl: " << tr("nerimctl.book.no_entries", {printableText(id)})
                        << '\n';
                return int(kExitFailure);
            }
            at = history.back().id;
        }
        const auto file = entryFile(inv, *b.book, id, *at);
        if (!file) {
            return int(kExitFailure);
        }
        const SaveOutcome saved = writeSettingsFile(path, *file, b.secrets);
        if (saved.result != FileResult::Ok) {
            inv.err << "nerimctl: " << uiText(saved.messageKey()) << ": " << saved.detail << '\n';
            return int(kExitFailure);
        }
        inv.out << uiText(kFileSavedKey) << path << uiText(kFileSizeKey) << saved.size
                << uiText(kBytesKey) << '\n';
        return int(kExitOk);
    });
}

int nameModule(Invocation& inv, const std::string& id, const std::string& name,
               const std::optional<std::string>& site) {
    return withBook(inv, [&](OpenBook& b) {
        if (!b.book->describe(id, name, site)) {
            inv.err << "nerimctl: " << tr("nerimctl.book.not_in_book", {printableText(id)}) << '\n';
            return int(kExitFailure);
        }
        return int(kExitOk);
    });
}

int migrateBook(Invocation& inv, const std::string& url,
                const std::optional<std::string>& passwordFile) {
    const AppSettings settings = loadAppSettings().settings;
    std::string why;
    const auto secrets = fileSecretsFrom(settings, &why);
    if (!secrets) {
        inv.err << "nerimctl: " << appSettingsPath().string() << ": " << why << '\n';
        return kExitFailure;
    }
    try {
        BookOpening local = openLocalBook(localBookPath(), backupDirectory(settings), *secrets);
        if (!local.warning.empty()) {
            inv.err << "nerimctl: " << local.warning << '\n';
        }
        const auto shared = openSharedBook(
            url, passwordFile ? std::optional(readBookPassword(*passwordFile)) : std::nullopt);
        const std::size_t copied = copyBook(*local.book, *shared);
        inv.out << tr("nerimctl.book.copied",
                      {static_cast<std::int64_t>(copied),
                       static_cast<std::int64_t>(local.book->modules().size())})
                << '\n';
        return kExitOk;
    } catch (const BookError& e) {
        inv.err << "nerimctl: " << e.what() << '\n';
        return kExitFailure;
    }
}

constexpr std::string_view kBookHelp =
    "The book is $XDG_DATA_HOME/NerimManager/book.sqlite (~/.local/share when unset), "
    "readable by its user alone: it holds the modules' settings, passwords included.";

}  // namespace

std::vector<Verb> bookVerbs() {
    std::vector<Verb> v;
    v.push_back({"book list", "list the modules this PC has served", kBookHelp,
                 [](cli::Command command) -> VerbRun {
                     auto json = std::make_shared<bool>(false);
                     command.flag("--json", *json, "print one JSON document");
                     return [json](Invocation& inv) { return listModules(inv, *json); };
                 }});
    v.push_back({"book show", "show what the book holds about a module", kBookHelp,
                 [](cli::Command command) -> VerbRun {
                     const cli::Option id = command.value("ID", "the module ID").required();
                     return [id](Invocation& inv) { return showModule(inv, id.text()); };
                 }});
    v.push_back({"book history", "list the history of a module's settings",
                 "One line per entry: number, time (UTC), kind (read, before-write, written, "
                 "saved, imported), what changed since the entry before, and the file of a saved "
                 "or imported entry.",
                 [](cli::Command command) -> VerbRun {
                     const cli::Option id = command.value("ID", "the module ID").required();
                     return [id](Invocation& inv) { return showHistory(inv, id.text()); };
                 }});
    v.push_back({"book diff", "list the fields that differ between two history entries or files",
                 "A and B are entry numbers of `book history ID`, or settings files.",
                 [](cli::Command command) -> VerbRun {
                     const cli::Option id = command.value("ID", "the module ID").required();
                     const cli::Option a =
                         command.value("A", "the earlier entry or file").required();
                     const cli::Option b = command.value("B", "the later entry or file").required();
                     return [id, a, b](Invocation& inv) {
                         return diffEntries(inv, id.text(), a.text(), b.text());
                     };
                 }});
    v.push_back(
        {"book export", "save a history entry as a settings file",
         "Without --at, the module's latest entry.", [](cli::Command command) -> VerbRun {
             const cli::Option id = command.value("ID", "the module ID").required();
             const cli::Option out =
                 command.value("-o", "the settings file to write").typeName("FILE.nmc").required();
             auto at = std::make_shared<std::optional<int>>();
             command.option("--at", *at, "the history entry (default: the latest)")
                 .typeName("ENTRY");
             return [id, out, at](Invocation& inv) {
                 return exportEntry(inv, id.text(), out.text(), *at);
             };
         }});
    v.push_back({"book name", "give a module in the book a name and a site address", kBookHelp,
                 [](cli::Command command) -> VerbRun {
                     const cli::Option id = command.value("ID", "the module ID").required();
                     const cli::Option name = command.value("NAME", "the name").required();
                     auto site = std::make_shared<std::optional<std::string>>();
                     command.option("--site", *site, "the site address").typeName("ADDRESS");
                     return [id, name, site](Invocation& inv) {
                         return nameModule(inv, id.text(), name.text(), *site);
                     };
                 }});
    v.push_back(
        {"book migrate", "copy this PC's book into a shared book on PostgreSQL",
         "URL is postgresql://[USER@]HOST[:PORT]/DATABASE. Give the password in a file that "
         "only you may read (--password-file), never in the URL: command lines are visible to "
         "every user of the machine. Entries the shared book holds already are not copied "
         "again. To use the shared book afterwards, set Url (and PasswordFile) in the [Book] "
         "section of config.ini.",
         [](cli::Command command) -> VerbRun {
             const cli::Option url =
                 command.value("--to", "the shared book").typeName("URL").required();
             auto passwordFile = std::make_shared<std::optional<std::string>>();
             command.option("--password-file", *passwordFile, "the file holding the password")
                 .typeName("FILE");
             return [url, passwordFile](Invocation& inv) {
                 return migrateBook(inv, url.text(), *passwordFile);
             };
         }});
    return v;
}

}  // namespace nerim::ctl
