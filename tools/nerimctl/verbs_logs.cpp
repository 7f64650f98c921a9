// Verbs for what the module remembers and plays: its event memory, the Quadrim measurement
// log (printed, or saved as CSV and XLSX) and the voice messages of its eight slots.
#include <iostream>

#include "json_output.h"
#include "link/commands.h"
#include "logs/csv_export.h"
#include "logs/event_table.h"
#include "logs/link_records.h"
#include "logs/log_table.h"
#include "logs/xlsx_export.h"
#include "module_connection.h"
#include "options.h"
#include "text/printable.h"
#include "verb.h"
#include "voice/voice_upload.h"

namespace nerim::ctl {
namespace {

using namespace std::chrono_literals;

// Header and rows, tab-separated, as the grid shows them.
void printTable(std::ostream& out, const TableModel& table) {
    // The separator goes before each column but the first, so no line ends in a tab. A table
    // without rows still prints its header line.
    for (int c = 0; c < table.columnCount(); ++c) {
        out << (c ? "\t" : "") << table.header(c, uiLanguage());
    }
    out << '\n';
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            out << (c ? "\t" : "") << printableText(table.cell(r, c));
        }
        out << '\n';
    }
}

// The last entries only, or all, and a file to save them in.
struct ReadArgs {
    // The reading functions turn this into the scope sent with the command: true gives 0, the last
    // entries, and false gives 1, the whole memory.
    bool last = false;
    std::optional<std::string> file;
    bool json = false;
};

// Runs the read command first and touches c.data() only once the success key has come back; any
// other outcome ends the verb with nothing printed to inv.out.
int eventsRead(ModuleConnection& c, const ReadArgs& args, Invocation& inv) {
    const int scope = args.last ? 0 : 1;
    if (c.run(code(Command::ReadEvents), scope, {"IDS_563", "IDS_561"}) != "IDS_563") {
        return int(kExitFailure);
    }
    // The table is filled even when JSON is asked for, because the CSV file is written from it.
    // Both flags can therefore be used together.
    EventTableModel table;
    table.setEvents(eventListOf(c.data()), c.data().identity.model, uiLanguage());
    if (args.json) {
        inv.out << eventsJson(eventListOf(c.data()), c.data().identity.model, uiLanguage());
    } else {
        printTable(inv.out, table);
    }
    if (args.file) {
        std::string error;
        // The events have already gone to inv.out at this point, so a failed save adds an error
        // line and turns the exit code into a failure, but takes nothing back.
        if (!saveTableCsv(table, *args.file, uiLanguage(), &error)) {
            inv.err << "nerimctl: " << error << '\n';
            return int(kExitFailure);
        }
    }
    return int(kExitOk);
}

// Follows the same steps as eventsRead with its own pair of keys, of which IDS_145 is the success.
// The language is given to the table separately because setLogs takes only the entries.
int logsRead(ModuleConnection& c, const ReadArgs& args, Invocation& inv) {
    const int scope = args.last ? 0 : 1;
    if (c.run(code(Command::ReadLogs), scope, {"IDS_145", "IDS_143"}) != "IDS_145") {
        return int(kExitFailure);
    }
    LogTableModel table;
    table.setLanguage(uiLanguage());
    table.setLogs(logListOf(c.data()));
    if (args.json) {
        inv.out << logsJson(logListOf(c.data()));
    } else {
        printTable(inv.out, table);
    }
    if (args.file) {
        std::string error;
        if (!saveLogXlsx(table, *args.file, uiLanguage(), &error)) {
            inv.err << "nerimctl: " << error << '\n';
            return int(kExitFailure);
        }
    }
    return int(kExitOk);
}

// A reading verb's options: --lastN and the file option, each with its help.
std::function<ModuleBody(cli::Command)> readVerb(std::string last, std::string lastHelp,
                                                 std::string file, std::string fileHelp,
                                                 int (*body)(ModuleConnection&, const ReadArgs&,
                                                             Invocation&)) {
    // The outer function runs when the verb's options are declared, the inner one when the verb is
    // carried out. The shared pointer keeps the bound fields alive in between, and each
    // declaration gets a fresh ReadArgs, so no values carry over.
    return [=](cli::Command command) -> ModuleBody {
        auto args = std::make_shared<ReadArgs>();
        command.flag(last, args->last, lastHelp);
        command.option(file, args->file, fileHelp).typeName("FILE");
        addJsonFlag(command, args->json);
        return [args, body](ModuleConnection& c, Invocation& inv) { return body(c, *args, inv); };
    };
}

// Queues the upload, then waits for the message that tells how it ended. The slot is not checked
// here; the 1 to kVoiceSlots range on the SLOT option does that. All texts go to inv.err, so
// inv.out stays empty.
int voiceUpload(ModuleConnection& c, int slot, const std::string& path, Invocation& inv) {
    // The mark has to be taken before the upload is queued. Taken afterwards, it could already lie
    // past the message that await looks for.
    const std::size_t mark = c.ui().messageCount();
    const auto start =
        uploadVoiceSlot(slot, path, c.data(), c.queue(), findConverter(&c.settings()));
    // Reported ahead of the queued check, so the user learns of the conversion even when the
    // upload then fails to start.
    if (start.converted) {
        inv.err << uiText("IDS_241") << '\n';
    }
    if (!start.queued) {
        // This VoiceFile only carries the key and detail to voiceFileMessage, which builds the
        // error text from them.
        VoiceFile failed;
        failed.messageKey = start.messageKey;
        failed.detail = start.detail;
        inv.err << voiceFileMessage(failed, uiLanguage()) << '\n';
        return int(kExitFailure);
    }
    inv.err << uiText(start.messageKey) << '\n';
    // A queued upload is not yet a finished one: only IDS_190 counts as success, and IDS_148 is
    // awaited too so that a failure also ends the wait.
    return c.await(mark, {"IDS_190", "IDS_148"}) == "IDS_190" ? int(kExitOk) : int(kExitFailure);
}

}  // namespace

std::vector<Verb> logsVerbs() {
    return {
        moduleVerb("events read", "read the module's event memory and print it",
                   "Prints the events as the events page shows them (tab-separated, with a header "
                   "row).",
                   readVerb("--last100", "only the last 100 events", "--csv",
                            "also save them as CSV (UTF-8 with BOM, comma-separated)", eventsRead)),
        moduleVerb("events erase", "erase the module's event memory", "",
                   [](ModuleConnection& c, Invocation&) {
                       // Both outcomes are listed so that either one ends the wait; only IDS_600
                       // gives kExitOk.
                       return c.run(code(Command::EraseEvents), 0, {"IDS_600", "IDS_601"}) ==
                                      "IDS_600"
                                  ? int(kExitOk)
                                  : int(kExitFailure);
                   }),
        moduleVerb(
            "logs read", "read the Quadrim measurement log and print it",
            "Prints the log as the log page shows it (tab-separated, with a header row).",
            readVerb("--last1000", "only the last 1000 entries", "--xlsx",
                     "also save it as an Excel workbook (numbers and dates as such)", logsRead)),
        moduleVerb("logs delete", "delete the Quadrim measurement log", "",
                   [](ModuleConnection& c, Invocation&) {
                       // Only one key is listed here, so whatever else run returns counts as a
                       // failure.
                       return c.run(code(Command::DeleteLogs), 0, {"IDS_173"}) == "IDS_173"
                                  ? int(kExitOk)
                                  : int(kExitFailure);
                   }),
        moduleVerb(
            "voice upload", "send a voice message to slot 1..8 of the module",
            "A WAV file is converted to AMR first with nerim-amrconv (or the converter set as\n"
            "[Voice] Converter in config.ini); an AMR file is sent as it is (at most 65534 bytes).",
            [](cli::Command command) -> ModuleBody {
                // The handles are captured by value and read in the inner function, because the
                // arguments have no values yet while the options are being declared.
                const cli::Option slot =
                    command.value("SLOT", "the slot, 1 to 8").range(1, kVoiceSlots).required();
                const cli::Option file = command.value("FILE", "a WAV or AMR file").required();
                return [slot, file](ModuleConnection& c, Invocation& inv) {
                    return voiceUpload(c, slot.integer(), file.text(), inv);
                };
            }),
    };
}

}  // namespace nerim::ctl
