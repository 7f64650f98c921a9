// The registry operations: the date rule, the text file, and the messages against the
// relay stand-in's registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/headless_link_ui.h"
#include "remote/registry.h"

namespace nerim {
namespace {

// std::tm counts years from 1900 and months from 0, so date(2026, 3, 5) stores 126, 2 and 5; the
// other fields stay zero.
std::tm date(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return t;
}

// The date goes on as yymmdd and the result is cut at 16 characters: ten characters take all of
// 260305, fifteen take only its first 2, and sixteen stay as they are.
TEST(Registry, ShortIdsGetTheDateAppended) {
    const struct {
        const char* text;
        std::tm today;
        const char* id;
    } cases[] = {
        {"NRM0000001", date(2026, 3, 5), "NRM0000001260305"},
        {"NRM0001A2B3C4D5E", date(2026, 3, 5), "NRM0001A2B3C4D5E"},
        {"", date(2031, 12, 31), "311231"},
        {"ABC", date(1999, 1, 2), "ABC010102"},  // the year's distance from 2000
        {"NRM000000000001", date(2026, 3, 5), "NRM0000000000012"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registryIdWithDate(c.text, c.today), c.id) << c.text;
    }
}

// A lone \r ends a line too, so \r\r leaves an empty line between, while \r\n counts as one end;
// the last line needs none.
TEST(Registry, TextLinesKeepTrailingSpacesAndAcceptEveryLineEnd) {
    const auto path = std::filesystem::temp_directory_path() / "nerim-registry-lines.txt";
    {
        // Binary mode writes the \r and \n bytes exactly as given, and the inner scope closes the
        // file before it is read.
        std::ofstream out(path, std::ios::binary);
        out << "ID0000000000001  \r\nID2\nID3\r\rlast";
    }
    const auto lines = readTextLines(path);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"ID0000000000001  ", "ID2", "ID3", "", "last"}));
    std::filesystem::remove(path);
    EXPECT_FALSE(readTextLines(path));
}

TEST(Registry, AnUnreadableFileShowsTheFileErrorAndNoEndMessage) {
    SettingsStore store;
    SettingsImage image;
    LinkData data;
    HeadlessLinkUi ui(store, image, data);
    VirtualClock clock;
    BridgeClient client(builtInRemoteConfig(), clock);
    const auto result = registryAddFile(client, ui, clock, "/nonexistent/ids.txt");
    EXPECT_FALSE(result.fileRead);
    // Comparing the whole list makes any further message a failure.
    EXPECT_EQ(ui.messages(), (std::vector<std::string>{"IDS_268", "IDS_4"}));
}

}  // namespace
}  // namespace nerim
