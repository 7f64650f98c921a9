#include "wizard_lists.h"

#include <fstream>

namespace nerim {

std::optional<int> positionIn(const WordList& list, std::string_view word) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == word) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

const std::string* wordAt(const WordList& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        return nullptr;
    }
    return &list[static_cast<std::size_t>(index)];
}

namespace {

// One word per line; trailing blanks and CR are not part of the word, blank lines are
// skipped. Lists may not reach 1000 entries, where cell codes turn into numbers.
bool readList(const std::filesystem::path& path, WordList& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    WordList words;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        if (words.size() >= 255) {
            return false;  // a cell index must fit a byte and leave 255 for "not found"
        }
        words.push_back(line);
    }
    if (words.empty() || words.front() != kEmptyWord) {
        return false;
    }
    out = std::move(words);
    return true;
}

}  // namespace

ListLoadResult loadWizardLists(const std::filesystem::path& folder) {
    ListLoadResult r;
    const std::pair<const char*, WordList*> files[] = {
        {"wynik.txt", &r.lists.targetList},           {"arg.txt", &r.lists.operandList},
        {"fun.txt", &r.lists.functionList},           {"war.txt", &r.lists.conditionFunctionList},
        {"argif.txt", &r.lists.conditionOperandList}, {"logictimers.txt", &r.lists.timerKindList},
    };
    for (const auto& [name, list] : files) {
        if (!readList(folder / name, *list)) {
            r.failedFiles.push_back((folder / name).string());
            if (list->empty()) {
                list->emplace_back(kEmptyWord);  // empty cells still need entry 0
            }
        }
    }
    return r;
}

}  // namespace nerim
