// The SMS-centre list of the SIM settings page, read from data/smscenter.txt: one line per
// operator, fields ending with '#': the centre's number, then the names the list shows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nerim {

inline constexpr std::string_view kSmsCentresFileName = "smscenter.txt";

struct SmsCentreItem {
    std::string name;    // UTF-8
    std::string number;  // the number of the line the name stands on
};

struct SmsCentres {
    std::vector<std::string> lineNumbers;  // first field of each line, line 1 first
    std::vector<SmsCentreItem> items;      // every further field, in file order
    std::size_t lineCount = 0;             // lines read, a last one without "\n" included

    // What the SMS-centre field holds after choosing item k: item 0 empties it.
    std::string numberForItem(std::size_t k) const;
};

// The file is 8-bit text in the ANSI code page; lines end with "\n" ("\r\n" is accepted).
SmsCentres parseSmsCentres(std::string_view cp1250Text);

struct SmsCentresLoad {
    bool ok = false;
    SmsCentres centres;  // empty when the file could not be read
    // On failure: message box IDS_229, status bar IDS_636.
    std::string_view messageKey;
    std::string_view statusKey;
    std::string detail;
};
SmsCentresLoad loadSmsCentres(const std::filesystem::path& path);
// data/smscenter.txt of the data folder.
SmsCentresLoad loadSmsCentres();

}  // namespace nerim
