// Verbs for what the module remembers and plays: its event memory, the Quadrim measurement
// log (printed, or saved as CSV and XLSX) and the voice messages of its eight slots.
#include <charconv>
#include <iostream>

#include "link/commands.h"
#include "logs/csv_export.h"
#include "logs/event_table.h"
#include "logs/link_records.h"
#include "logs/log_table.h"
#include "logs/xlsx_export.h"
#include "module_connection.h"
#include "options.h"
#include "verb.h"
#include "voice/voice_upload.h"

namespace nerim::ctl {
namespace {

using namespace std::chrono_literals;

// Header and rows, tab-separated, as the grid shows them.
void printTable(std::ostream& out, const TableModel& table) {
    for (int c = 0; c < table.columnCount(); ++c) {
        out << (c ? "\t" : "") << table.header(c, uiLanguage());
    }
    out << '\n';
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            out << (c ? "\t" : "") << table.cell(r, c);
        }
        out << '\n';
    }
}

int eventsRead(Invocation& inv) {
    return withModule(inv, {"--csv"}, {"--last100"}, 0, [&](ModuleConnection& c, const Options& o) {
        const int scope = o.flag("--last100") ? 0 : 1;
        if (c.run(code(Command::ReadEvents), scope, {"IDS_563", "IDS_561"}) != "IDS_563") {
            return int(kExitFailure);
        }
        EventTableModel table;
        table.setEvents(eventListOf(c.data()), c.data().identity.model, uiLanguage());
        printTable(inv.out, table);
        if (const auto file = o.value("--csv")) {
            std::string error;
            if (!saveTableCsv(table, *file, uiLanguage(), &error)) {
                inv.err << "nerimctl: " << error << '\n';
                return int(kExitFailure);
            }
        }
        return int(kExitOk);
    });
}

int logsRead(Invocation& inv) {
    return withModule(
        inv, {"--xlsx"}, {"--last1000"}, 0, [&](ModuleConnection& c, const Options& o) {
            const int scope = o.flag("--last1000") ? 0 : 1;
            if (c.run(code(Command::ReadLogs), scope, {"IDS_145", "IDS_143"}) != "IDS_145") {
                return int(kExitFailure);
            }
            LogTableModel table;
            table.setLanguage(uiLanguage());
            table.setLogs(logListOf(c.data()));
            printTable(inv.out, table);
            if (const auto file = o.value("--xlsx")) {
                std::string error;
                if (!saveLogXlsx(table, *file, uiLanguage(), &error)) {
                    inv.err << "nerimctl: " << error << '\n';
                    return int(kExitFailure);
                }
            }
            return int(kExitOk);
        });
}

// The slot 1..8 of "SLOT", or 0.
int slotNumber(const std::string& text) {
    int slot = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), slot);
    return ec == std::errc() && end == text.data() + text.size() && !voiceSlotName(slot).empty()
               ? slot
               : 0;
}

int voiceUpload(Invocation& inv) {
    const Options parsed(inv.args, {std::begin(kModuleOptions), std::end(kModuleOptions)});
    if (parsed.error().empty() && !parsed.positionals().empty() &&
        slotNumber(parsed.positionals()[0]) == 0) {
        inv.err << "nerimctl: the slot is a number from 1 to 8, not '" << parsed.positionals()[0]
                << "'\n";
        return kExitUsage;
    }
    return withModule(inv, {}, {}, 2, [&](ModuleConnection& c, const Options& o) {
        const std::size_t mark = c.ui().messageCount();
        const auto start = uploadVoiceSlot(slotNumber(o.positionals()[0]), o.positionals()[1],
                                           c.data(), c.queue(), findConverter(&c.settings()));
        if (start.converted) {
            inv.err << uiText("IDS_241") << '\n';
        }
        if (!start.queued) {
            VoiceFile failed;
            failed.messageKey = start.messageKey;
            failed.detail = start.detail;
            inv.err << voiceFileMessage(failed, uiLanguage()) << '\n';
            return int(kExitFailure);
        }
        inv.err << uiText(start.messageKey) << '\n';
        return c.await(mark, {"IDS_190", "IDS_148"}) == "IDS_190" ? int(kExitOk)
                                                                  : int(kExitFailure);
    });
}

}  // namespace

std::vector<Verb> logsVerbs() {
    return {
        {"events read", "[--last100] [--csv FILE] [--port DEV]",
         "read the module's event memory and print it",
         "Prints the events as the events page shows them (tab-separated, with a header row).\n"
         "  --last100    only the last 100 events\n"
         "  --csv FILE   also save them as CSV (UTF-8 with BOM, comma-separated)",
         eventsRead},
        {"events erase", "[--port DEV]", "erase the module's event memory", "",
         [](Invocation& inv) {
             return withModule(inv, {}, {}, 0, [](ModuleConnection& c, const Options&) {
                 return c.run(code(Command::EraseEvents), 0, {"IDS_600", "IDS_601"}) == "IDS_600"
                            ? int(kExitOk)
                            : int(kExitFailure);
             });
         }},
        {"logs read", "[--last1000] [--xlsx FILE] [--port DEV]",
         "read the Quadrim measurement log and print it",
         "Prints the log as the log page shows it (tab-separated, with a header row).\n"
         "  --last1000   only the last 1000 entries\n"
         "  --xlsx FILE  also save it as an Excel workbook (numbers and dates as such)",
         logsRead},
        {"logs delete", "[--port DEV]", "delete the Quadrim measurement log", "",
         [](Invocation& inv) {
             return withModule(inv, {}, {}, 0, [](ModuleConnection& c, const Options&) {
                 return c.run(code(Command::DeleteLogs), 0, {"IDS_173"}) == "IDS_173"
                            ? int(kExitOk)
                            : int(kExitFailure);
             });
         }},
        {"voice upload", "SLOT FILE.(wav|amr) [--port DEV]",
         "send a voice message to slot 1..8 of the module",
         "A WAV file is converted to AMR first with nerim-amrconv (or the converter set as\n"
         "[Voice] Converter in config.ini); an AMR file is sent as it is (at most 65534 bytes).",
         voiceUpload},
    };
}

}  // namespace nerim::ctl
