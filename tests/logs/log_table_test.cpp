// The measurement log's cell texts, its table model with sorting and hidden columns, and the
// CSV export of the events table.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/bytes.h"
#include "logs/csv_export.h"
#include "logs/event_table.h"
#include "logs/log_table.h"

namespace nerim {
namespace {

// Values for one log record, dated 2024.05.17 08:30 unless a test says otherwise.
struct LogSpec {
    std::uint8_t year = 24, month = 5, day = 17, hour = 8, minute = 30;
    float temperature = 20.0f, ai1 = 0, ai2 = 0;
    std::uint8_t alarmA = 0, alarmB = 0, inputs = 0;
    // Signed, unlike the alarm bytes: -10 is stored as 0xF6 and must not come back as 246.
    std::int8_t network = 0, ac = 0;
};

// Writes v as four little-endian bytes starting at `at`, which must leave room for all four.
void putFloat(LogRecord& r, std::size_t at, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    writeLe32(r.bytes, at, bits);
}

LogRecord makeLog(const LogSpec& s) {
    LogRecord r;
    r.bytes[0] = 0xAA;
    r.bytes[1] = s.year;
    r.bytes[2] = s.month;
    r.bytes[3] = s.day;
    r.bytes[4] = s.hour;
    r.bytes[5] = s.minute;
    // Each float starts at a multiple of four; bytes 6, 7, 14, 15 and 24 to 27 are left as
    // LogRecord starts them.
    putFloat(r, 8, s.temperature);
    r.bytes[12] = s.alarmA;
    r.bytes[13] = s.alarmB;
    putFloat(r, 16, s.ai1);
    putFloat(r, 20, s.ai2);
    r.bytes[28] = s.inputs;
    r.bytes[29] = static_cast<std::uint8_t>(s.network);
    r.bytes[30] = static_cast<std::uint8_t>(s.ac);
    return r;
}

// The result is indexed by column number, so entry 3 is the ai1 cell and entry 5 the inputs.
std::vector<std::string> rowTexts(const LogRecord& r, std::size_t index, Language lang) {
    std::vector<std::string> out;
    for (int c = 0; c < kLogColumnCount; ++c) {
        out.push_back(logCellText(r, index, static_cast<LogColumn>(c), lang));
    }
    return out;
}

TEST(LogCells, ShowEveryColumn) {
    const auto r = makeLog({.temperature = -12.34f,
                            .ai1 = 1234.56f,
                            .ai2 = 0.05f,
                            .alarmA = 1,
                            .alarmB = 200,
                            .inputs = 0x05,
                            .network = -10,
                            .ac = 1});
    // Index 41 shows as 42, since rows count from 1. 1234.56 reads 1,230.0 and not 1,234.6. Inputs
    // 0x05 has bits 0 and 2 set and is written lowest bit first, as 10100000. The last two cells
    // are ac and then network, the reverse of their order in the record.
    EXPECT_EQ(rowTexts(r, 41, Language::English),
              (std::vector<std::string>{"42", "2024.05.17 08:30", "-12.3", "1,230.0", "0.1",
                                        "10100000", "1", "200", "1", "-10"}));
    // Polish separates thousands with a no-break space and decimals with a comma.
    EXPECT_EQ(rowTexts(r, 0, Language::Polish)[3], "1\u00A0230,0");
}

TEST(LogCells, ClockNotSetShowsAllValues) {
    // Either year value marks the clock as unset; only the date cell changes, and the readings are
    // still shown.
    for (std::uint8_t year : {0, 255}) {
        const auto texts = rowTexts(makeLog({.year = year, .temperature = 21.46f, .inputs = 0x80}),
                                    0, Language::English);
        EXPECT_EQ(texts[1], "nieustawiony");
        EXPECT_EQ(texts[2], "21.5");
        EXPECT_EQ(texts[5], "00000001");
    }
}

TEST(LogList, TakesAtMostTheCountAndTheCapacity) {
    std::vector<std::uint8_t> raw(3 * LogRecord::kSize, 0);
    // The year byte of the second record, so reading it back proves that the buffer is cut at
    // multiples of kSize.
    raw[LogRecord::kSize + 1] = 24;
    EXPECT_EQ(LogList::fromBytes(raw, 2).records.size(), 2u);
    EXPECT_EQ(LogList::fromBytes(raw, 2).records[1].year(), 24);
    EXPECT_EQ(LogList::fromBytes(raw, 10).records.size(), 3u);  // the buffer ends first
    // A negative count must give an empty list, not turn into a huge unsigned one.
    EXPECT_EQ(LogList::fromBytes(raw, -1).records.size(), 0u);
    // Five records more than fit, so the capacity has to be the limit here and not the buffer's
    // end.
    std::vector<std::uint8_t> big((LogList::kCapacity + 5) * LogRecord::kSize, 0);
    EXPECT_EQ(LogList::fromBytes(big, 17000).records.size(), LogList::kCapacity);
}

// Builds an English model with the specs in list order. Column 0 then tells the records apart
// after a sort.
LogTableModel modelOf(std::vector<LogSpec> specs) {
    LogList list;
    for (const auto& s : specs) {
        list.records.push_back(makeLog(s));
    }
    LogTableModel model;
    model.setLanguage(Language::English);
    model.setLogs(std::move(list));
    return model;
}

// Reads a column from top to bottom in the model's present order, so it has to be called again
// after each sort.
std::vector<std::string> column(const TableModel& m, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < m.rowCount(); ++r) {
        out.push_back(m.cell(r, c));
    }
    return out;
}

TEST(LogTableModel, SortsByValueNotByText) {
    auto m = modelOf({{.temperature = 9.5f},
                      {.temperature = -12.0f},
                      {.temperature = 100.0f},
                      {.temperature = 10.0f}});
    // Compared as text, "100.0" would come before "9.5".
    m.sort(2, true);
    EXPECT_EQ(column(m, 2), (std::vector<std::string>{"-12.0", "9.5", "10.0", "100.0"}));
    // The number stays with its record: -12.0 was second in the list, so the top row reads 2.
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"2", "1", "4", "3"}));
    m.sort(2, false);
    EXPECT_EQ(column(m, 2), (std::vector<std::string>{"100.0", "10.0", "9.5", "-12.0"}));
    m.sort(0, true);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST(LogTableModel, SortsDatesWithUnsetClockFirstAndKeepsTiesInOrder) {
    auto m = modelOf({{.year = 24, .month = 12, .hour = 1},
                      {.year = 0},
                      {.year = 23, .month = 1},
                      {.year = 24, .month = 2, .hour = 23},
                      {.year = 255}});
    // Compared by its raw year byte, 255 would come last; both unset years must come before real
    // dates.
    m.sort(1, true);
    EXPECT_EQ(column(m, 1),
              (std::vector<std::string>{"nieustawiony", "nieustawiony", "2023.01.17 08:30",
                                        "2024.02.17 23:30", "2024.12.17 01:30"}));
    // The two unset rows tie, so records 2 and 5 must keep their order.
    EXPECT_EQ(m.cell(0, 0), "2");
    EXPECT_EQ(m.cell(1, 0), "5");
}

TEST(LogTableModel, SortsInputsAsTheyRead) {
    auto m = modelOf({{.inputs = 0x01}, {.inputs = 0x02}, {.inputs = 0x80}, {.inputs = 0x03}});
    // The order follows the text, lowest bit first: 0x80 reads 00000001 and leads although it is
    // the largest number.
    m.sort(5, true);
    EXPECT_EQ(column(m, 5),
              (std::vector<std::string>{"00000001", "01000000", "10000000", "11000000"}));
}

TEST(LogTableModel, SortsNetworkLevelAsSigned) {
    auto m = modelOf({{.network = 5}, {.network = -70}, {.network = 0}});
    // -70 is stored as 186 and would come last if read as unsigned.
    m.sort(9, true);
    EXPECT_EQ(column(m, 9), (std::vector<std::string>{"-70", "0", "5"}));
}

// Builds events dated 2024.01.02 with the phone from byte 11. The time bytes are not written, and
// the CSV test expects 00:00:00, so it relies on EventRecord starting zeroed.
EventList eventsOf(std::vector<std::pair<std::uint8_t, std::string>> codesAndPhones) {
    EventList list;
    for (const auto& [code, phone] : codesAndPhones) {
        EventRecord r;
        r.bytes[1] = 24;
        r.bytes[2] = 1;
        r.bytes[3] = 2;
        r.bytes[7] = code;
        // Copied without a clamp, so a phone may have at most 53 bytes.
        std::memcpy(r.bytes.data() + 11, phone.data(), phone.size());
        list.records.push_back(r);
    }
    return list;
}

TEST(EventTableModel, NumbersRowsByListPositionAndLeavesUnknownCodesEmpty) {
    EventTableModel m;
    m.setEvents(eventsOf({{29, ""}, {57, ""}, {28, ""}}), DeviceModel::Nerim, Language::English);
    ASSERT_EQ(m.rowCount(), 3);
    // Code 57 keeps its row but shows no number, and the row after it is still 3.
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"1", "", "3"}));
    const std::string ac = uiTextTable().text("IDS_195", Language::English);
    const std::string clock = uiTextTable().text("IDS_47", Language::English);
    // The sort check below only means something if the text of code 29 comes before that of code
    // 28.
    ASSERT_LT(ac, clock);
    EXPECT_EQ(column(m, 2), (std::vector<std::string>{ac, "", clock}));
    m.sort(2, true);
    EXPECT_EQ(column(m, 2), (std::vector<std::string>{"", ac, clock}));
    m.sort(0, false);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"3", "1", ""}));
}

TEST(EventCsv, QuotesWhereNeededWithBomAndCrLf) {
    EventTableModel m;
    m.setEvents(eventsOf({{14, "+48 600,\"1\""}, {28, ""}}), DeviceModel::Nerim, Language::English);
    // The headings follow the language given here, while the cells keep the one given to
    // setEvents.
    const std::string csv = tableCsv(m, Language::Polish);
    const auto text = [](const char* key) { return uiTextTable().text(key, Language::English); };
    // Only the field with a comma and quotes is quoted, with its inner quotes doubled; empty
    // fields stay bare.
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF"
              "ID,Data i czas,Zdarzenie,Źródło,Dodatkowe informacje\r\n"
              "1,2024.01.02 00:00:00," +
                  text("IDS_17") + ",\"" + text("IDS_236") + "+48 600,\"\"1\"\"\",\r\n" +
                  "2,2024.01.02 00:00:00," + text("IDS_47") + ",,\r\n");
}

TEST(EventCsv, EmptyTableWritesHeaderAndOneEmptyRow) {
    EventTableModel m;
    const std::string csv = tableCsv(m, Language::English);
    // Five empty cells make four commas.
    EXPECT_TRUE(csv.ends_with("\r\n,,,,\r\n")) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);
}

TEST(EventCsv, SavesTheFileAndNamesItOnFailure) {
    EventTableModel m;
    m.setEvents(eventsOf({{29, ""}}), DeviceModel::Nerim, Language::English);
    const auto dir = std::filesystem::path(::testing::TempDir()) / "event_csv";
    std::filesystem::create_directories(dir);
    const auto file = dir / "zdarzenia.csv";
    std::string error;
    ASSERT_TRUE(saveTableCsv(m, file, Language::English, &error)) << error;
    // Binary mode keeps each CR LF as written, so the comparison is byte for byte.
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), tableCsv(m, Language::English));

    // The parent folder does not exist, so the save must fail and name the path.
    const auto missing = dir / "no-such-folder" / "x.csv";
    EXPECT_FALSE(saveTableCsv(m, missing, Language::English, &error));
    EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
}

}  // namespace
}  // namespace nerim
