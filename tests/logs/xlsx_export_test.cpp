// The log's Excel export, read back by a spreadsheet reader (openpyxl of Debian's Python).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/bytes.h"
#include "logs/xlsx_export.h"
#include "os/process.h"

namespace nerim {
namespace {

// The first test is skipped where this interpreter does not exist, because nothing else here can
// read the workbook back.
constexpr const char* kPython = "/usr/bin/python3";

// Prints one line per cell: row, column, kind and value as the reader sees them.
constexpr const char* kReader = R"(
import sys, openpyxl, datetime
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    for c in row:
        v = c.value
        kind = 'date' if isinstance(v, datetime.datetime) else type(v).__name__
        if isinstance(v, datetime.datetime):
            v = v.strftime('%Y-%m-%d %H:%M')
        elif isinstance(v, float):
            v = repr(v)
        print(f'{c.row},{c.column},{kind},{v}')
)";

// Fills the raw record bytes by offset. The date is always 29 February at 23:59, which is valid
// for year 24 and comes back as 2024-02-29. Year 255 is the value the table shows as an unset
// clock.
LogRecord logRecord(std::uint8_t year, float temperature, float ai2, std::uint8_t inputs,
                    std::int8_t network) {
    LogRecord r;
    r.bytes[1] = year;
    r.bytes[2] = 2;
    r.bytes[3] = 29;
    r.bytes[4] = 23;
    r.bytes[5] = 59;
    // The float's bit pattern is copied with memcpy and stored low byte first, so the record is
    // the same on a host of any byte order.
    auto put = [&](std::size_t at, float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        writeLe32(r.bytes, at, bits);
    };
    put(8, temperature);
    put(16, 1.0f);
    put(20, ai2);
    r.bytes[12] = 3;
    r.bytes[13] = 250;
    r.bytes[28] = inputs;
    // The signed level is kept as a raw byte: -70 is stored as 186 and must come back as -70, not
    // as 186.
    r.bytes[29] = static_cast<std::uint8_t>(network);
    r.bytes[30] = 1;
    return r;
}

TEST(LogXlsx, ReadsBackWithTheShownValuesInTheShownOrder) {
    if (!std::filesystem::exists(kPython)) {
        GTEST_SKIP() << kPython << " is needed to read the workbook back";
    }
    LogList list;
    // The cells hold the table's rounded values: 21.46 becomes 21.5 and 1234.56 becomes 1230.
    // Inputs read from the lowest bit on the left, so 0x05 gives 10100000 and 0x80 gives 00000001.
    list.records = {logRecord(24, 21.46f, 1234.56f, 0x05, -70),
                    logRecord(255, -12.34f, 0.0f, 0x80, 3)};
    LogTableModel model;
    model.setLanguage(Language::Polish);
    model.setLogs(list);
    model.sort(2, true);  // the unset clock's row (-12.3) first
    // Hidden columns must leave no gap: the reader has to see the remaining eight numbered 1 to 8.
    model.setColumnVisible(3, false);
    model.setColumnVisible(8, false);

    const auto dir = std::filesystem::path(::testing::TempDir()) / "log_xlsx";
    std::filesystem::create_directories(dir);
    const auto file = dir / kLogXlsxFileName;
    std::string error;
    ASSERT_TRUE(saveLogXlsx(model, file, Language::Polish, &error)) << error;

    const auto run = runProcess({kPython, "-c", kReader, file.string()}, std::chrono::seconds(60));
    ASSERT_TRUE(run.finished && run.exitStatus == 0) << run.startError << run.output;
    // The kind matters as much as the value. Numbers and dates must be typed cells, and only the
    // unset date falls back to text. IDs follow the order of the list before sorting, so the first
    // data row has ID 2.
    const std::string expected =
        "1,1,str,ID\n1,2,str,Data i czas\n1,3,str,Temperatura [°C]\n1,4,str,Wejście Ai2\n"
        "1,5,str,Wejścia I1-I8\n1,6,str,Temp. alarm (a)\n1,7,str,Temp. alarm (b)\n"
        "1,8,str,Net level\n"
        "2,1,int,2\n2,2,str,nieustawiony\n2,3,float,-12.3\n2,4,int,0\n2,5,str,00000001\n"
        "2,6,int,3\n2,7,int,250\n2,8,int,3\n"
        "3,1,int,1\n3,2,date,2024-02-29 23:59\n3,3,float,21.5\n3,4,int,1230\n"
        "3,5,str,10100000\n3,6,int,3\n3,7,int,250\n3,8,int,-70\n";
    EXPECT_EQ(run.output, expected);
}

TEST(LogXlsx, FailedSaveNamesTheFileAndKeepsTheOldOne) {
    LogTableModel model;
    const auto dir = std::filesystem::path(::testing::TempDir()) / "log_xlsx_fail";
    std::filesystem::create_directories(dir);
    std::string error;
    const auto missing = dir / "no-such-folder" / "log.xlsx";
    EXPECT_FALSE(saveLogXlsx(model, missing, Language::English, &error));
    EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
    // Neither the missing folder nor a partly written file may appear.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
}  // namespace nerim
