// Events and the measurement log read from nerim-emu module by the communication task, then
// shown through the table models and exported.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulated_module.h"
#include "link/commands.h"
#include "logs/event_table.h"
#include "logs/link_records.h"
#include "logs/log_table.h"
#include "logs/xlsx_export.h"
#include "os/process.h"

namespace nerim {
namespace {

using test::EmulatedModule;

struct EventCase {
    int stored;
    int scope;  // 1 all, 0 the last 100
    // Rows expected: the stored number, or what the scope allows if that is less.
    int count;
};

TEST(ModuleEvents, ReadAndShownForManyCounts) {
    // An empty memory, a read cut to the last 100, and two full reads.
    const EventCase cases[] = {{0, 1, 0}, {150, 0, 100}, {120, 1, 120}, {1199, 1, 1199}};
    for (const auto& c : cases) {
        // Names the stored count in a failure, since one test runs through all the cases.
        SCOPED_TRACE(c.stored);
        EmulatedModule s({"--events", std::to_string(c.stored)});
        ASSERT_TRUE(s.connect());
        // Messages from connecting lie before this mark, so the checks below see only those of the
        // read.
        const std::size_t mark = s.ui.messageCount();
        // Both outcomes are listed, so a failed read ends the wait at once instead of running into
        // the timeout.
        ASSERT_EQ(s.run(code(Command::ReadEvents), c.scope, {"IDS_563", "IDS_561"}), "IDS_563");
        EXPECT_TRUE(s.shown("IDS_560 " + std::to_string(c.count), mark));
        // An empty list still reads successfully, but the front end is not asked to show it.
        EXPECT_EQ(s.shown("showEvents", mark), c.count > 0);

        EventTableModel model;
        model.setEvents(eventListOf(s.data), DeviceModel::Nerim, Language::English);
        ASSERT_EQ(model.rowCount(), c.count);
        for (int row = 0; row < model.rowCount(); ++row) {
            // Assertions stop at the first bad row; otherwise one shift could report up to 1199
            // failures.
            ASSERT_EQ(model.cell(row, 0), std::to_string(row + 1));
            ASSERT_FALSE(model.cell(row, 2).empty()) << "row " << row;
        }
        // Row 7 is read below, so the list needs at least eight rows.
        if (c.scope == 1 && c.count > 7) {
            // The first record of the module's memory marks the list's beginning.
            EXPECT_EQ(model.cell(0, 1), "Events list begin");
            EXPECT_EQ(model.cell(1, 1), "2024.03.01 08:17:17");
            // Record 7: an incoming call from phone 9 of the list.
            EXPECT_EQ(model.cell(7, 3), "phone:+48600100203");
            EXPECT_EQ(model.cell(7, 4), "phone 9");
        }
        if (c.scope == 0) {
            // The last 100 of 150 begin at record 50, so the marker in record 0 must not be on the
            // first row.
            EXPECT_NE(model.cell(0, 1), "Events list begin");
        }
    }
}

TEST(ModuleEvents, TransferCutInTheSecondBlockShowsNothing) {
    // The fault breaks the transfer after part of the list has been sent. That part must be
    // dropped: no view opens, the count is 0 and the list is empty.
    EmulatedModule s({"--events", "120", "--fault", "drop:2"});
    ASSERT_TRUE(s.connect());
    const std::size_t mark = s.ui.messageCount();
    // The failure key stands first because run() waits on its first key and only scans for the
    // others.
    ASSERT_EQ(s.run(code(Command::ReadEvents), 1, {"IDS_561", "IDS_563"}), "IDS_561");
    EXPECT_FALSE(s.shown("IDS_563", mark));
    EXPECT_FALSE(s.shown("showEvents", mark));
    EXPECT_EQ(s.data.eventCount, 0);
    EXPECT_TRUE(eventListOf(s.data).records.empty());
}

TEST(ModuleEvents, EraseIsConfirmed) {
    EmulatedModule s({"--events", "10"});
    ASSERT_TRUE(s.connect());
    ASSERT_EQ(s.run(code(Command::EraseEvents), 0, {"IDS_600", "IDS_601"}), "IDS_600");
    // Reads again after the erase. IDS_563 shows that this read finished, so the count of 0 is the
    // module's answer and not the result of a failed transfer.
    ASSERT_EQ(s.run(code(Command::ReadEvents), 1, {"IDS_563", "IDS_561"}), "IDS_563");
    EXPECT_EQ(s.data.eventCount, 0);
}

struct LogCase {
    int stored;
    int scope;  // 1 the whole log, 0 the last 1000
    int count;
};

TEST(ModuleLogs, ReadAndShownForManyCounts) {
    // An empty log, a read cut to the last 1000, and a long log read whole.
    const LogCase cases[] = {{0, 1, 0}, {1500, 0, 1000}, {16799, 1, 16799}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EmulatedModule s({"--model", "quadrim", "--logs", std::to_string(c.stored)});
        ASSERT_TRUE(s.connect());
        const std::size_t mark = s.ui.messageCount();
        ASSERT_EQ(s.run(code(Command::ReadLogs), c.scope, {"IDS_145", "IDS_143"}), "IDS_145");
        EXPECT_TRUE(s.shown("IDS_142 " + std::to_string(c.count), mark));
        EXPECT_EQ(s.shown("showLogs", mark), c.count > 0);

        LogTableModel model;
        model.setLanguage(Language::English);
        model.setLogs(logListOf(s.data));
        ASSERT_EQ(model.rowCount(), c.count);
        // Taken every ten minutes: the time stamps rise through the list.
        for (int row = 1; row < model.rowCount(); ++row) {
            // Comparing the texts works because the stamp runs from year to minute at a fixed
            // width. Strictly less also catches a block that was read twice.
            ASSERT_LT(model.cell(row - 1, 1), model.cell(row, 1)) << "row " << row;
        }
        // Only a full read starts at the log's first record; the last 1000 of 1500 start 500
        // records later.
        if (c.scope == 1 && c.count > 1) {
            EXPECT_EQ(model.cell(0, 1), "2024.03.01 08:00");
            EXPECT_EQ(model.cell(1, 1), "2024.03.01 08:10");
            // 37 is 0x25, with bits 0, 2 and 5 set, written lowest bit first.
            EXPECT_EQ(model.cell(1, 5), "10100100");  // inputs byte 37
        }
    }
}

TEST(ModuleLogs, ExportOfAReadLogReadsBackWithTheShownValues) {
    const char* python = "/usr/bin/python3";
    // Only the interpreter is looked for; the script also needs openpyxl, and without it the run
    // below fails.
    if (!std::filesystem::exists(python)) {
        GTEST_SKIP() << python << " is needed to read the workbook back";
    }
    EmulatedModule s({"--model", "quadrim", "--logs", "1200"});
    ASSERT_TRUE(s.connect());
    // Scope 0 takes 1000 of the 1200 stored records, so the workbook has 1000 data rows.
    ASSERT_EQ(s.run(code(Command::ReadLogs), 0, {"IDS_145", "IDS_143"}), "IDS_145");
    LogTableModel model;
    model.setLanguage(Language::English);
    model.setLogs(logListOf(s.data));
    // Sorting by falling temperature and hiding a column make the view differ from the raw log;
    // the file must follow the view.
    model.sort(2, false);
    model.setColumnVisible(4, false);
    const auto file = s.dumpDir() / "log.xlsx";
    std::string error;
    ASSERT_TRUE(saveLogXlsx(model, file, Language::English, &error)) << error;

    // Each data row as the reader sees it, cells joined with "|"; values with the one-decimal
    // number format are printed with one decimal.
    const char* reader = R"(
import sys, openpyxl, datetime
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows(min_row=2):
    out = []
    for c in row:
        v = c.value
        if isinstance(v, datetime.datetime): out.append(v.strftime('%Y.%m.%d %H:%M'))
        elif c.number_format == '#,##0.0': out.append('%.1f' % v)
        else: out.append(str(v))
    print('|'.join(out))
)";
    // The comparison needs the whole output, so the limit is set well above what 1000 rows print.
    const auto run = runProcess({python, "-c", reader, file.string()}, std::chrono::seconds(60),
                                {.keptOutput = 1 << 20});
    ASSERT_TRUE(run.finished && run.exitStatus == 0) << run.output;
    std::ostringstream expected;
    for (int row = 0; row < model.rowCount(); ++row) {
        // n counts the cells written so far in this row, so the first visible one gets no
        // separator and a hidden column leaves no empty field.
        for (int col = 0, n = 0; col < kLogColumnCount; ++col) {
            if (model.columnVisible(col)) {
                // English texts of the values have no thousands here (all below 1000).
                expected << (n++ ? "|" : "") << model.cell(row, col);
            }
        }
        expected << '\n';
    }
    // One comparison of the whole text checks the number of rows, their order and each value.
    EXPECT_EQ(run.output, expected.str());
}

// Counts line ends, so a last line without one is not included.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(NerimctlRecords, ReadsEventsAndLogsIntoFiles) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "nerimctl_records";
    // Clears what an earlier run left, so that an old tty link or export cannot pass for a new
    // one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string tty = (dir / "tty").string();
    // Started directly and not through EmulatedModule, because here nerimctl opens the link itself
    // and no session of the test may hold the port.
    test::EmulatorProcess emulator(
        std::string(NERIM_BIN_DIR) + "/nerim-emu",
        {"--model", "quadrim", "--events", "120", "--logs", "400", "--link", tty});
    ASSERT_TRUE(emulator.running());
    const std::string nerimctl = std::string(NERIM_BIN_DIR) + "/nerimctl";

    auto events = runProcess({nerimctl, "--lang", "en", "events", "read", "--port", tty, "--csv",
                              (dir / "events.csv").string()},
                             std::chrono::seconds(60), {.keptOutput = 1 << 20});
    ASSERT_TRUE(events.finished && events.exitStatus == 0) << events.output;
    // The line end and the tab enclose the number, so 120 cannot match inside a longer one.
    EXPECT_NE(events.output.find("\n120\t2024.03."), std::string::npos);
    std::ifstream csvFile(dir / "events.csv", std::ios::binary);
    const std::string csv(std::istreambuf_iterator<char>(csvFile), {});
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF")) << csv.substr(0, 40);
    // One heading line and 120 events; this also means that no field contains a line break.
    EXPECT_EQ(lineCount(csv), 121u);

    // Asks for the last 1000 while only 400 are stored, so all 400 must come.
    auto logs = runProcess({nerimctl, "logs", "read", "--last1000", "--port", tty, "--xlsx",
                            (dir / "log.xlsx").string()},
                           std::chrono::seconds(60), {.keptOutput = 1 << 20});
    ASSERT_TRUE(logs.finished && logs.exitStatus == 0) << logs.output;
    // Row 400 lies 399 steps of ten minutes after 2024.03.01 08:00. These 3990 minutes are 2 days,
    // 18 hours and 30 minutes, which gives 2024.03.04 02:30.
    EXPECT_NE(logs.output.find("\n400\t2024.03.04 02:30\t"), std::string::npos);
    // A rough check that a workbook was written; the export test above compares the contents.
    EXPECT_GT(fs::file_size(dir / "log.xlsx"), 1000u);

    const auto badSlot = runProcess({nerimctl, "voice", "upload", "9", "x.wav", "--port", tty},
                                    std::chrono::seconds(30));
    // Slot 9 must be refused with status 2, and the output is printed if it is not.
    EXPECT_EQ(badSlot.exitStatus, 2) << badSlot.output;
}

}  // namespace
}  // namespace nerim
