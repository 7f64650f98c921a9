// The word lists of the logic wizard, read from data/: a cell stores the position of its
// word, so the order of the lines is part of the stored format.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerim {

using WordList = std::vector<std::string>;  // UTF-8 words; entry 0 is "----"

inline constexpr std::string_view kEmptyWord = "----";

struct WizardLists {
    WordList targetList;             // wynik.txt
    WordList operandList;            // arg.txt
    WordList functionList;           // fun.txt
    WordList conditionFunctionList;  // war.txt
    WordList conditionOperandList;   // argif.txt
    WordList timerKindList;          // logictimers.txt
    WordList joinerList{"----", "lub", "i"};
};

// Position of word in list, or nullopt.
std::optional<int> positionIn(const WordList& list, std::string_view word);
// The word at index, or nullptr when the index lies outside the list.
const std::string* wordAt(const WordList& list, int index);

struct ListLoadResult {
    WizardLists lists;
    // Files that could not be read or do not begin with "----"; the front end shows
    // IDS_807 then. The lists hold whatever could be read.
    std::vector<std::string> failedFiles;
    bool ok() const { return failedFiles.empty(); }
};

// Reads the six list files of folder (normally dataDirectory()).
ListLoadResult loadWizardLists(const std::filesystem::path& folder);

}  // namespace nerim
