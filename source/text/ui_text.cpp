/*
 * Loads the translation table into a map from key to one cell per language and answers lookups
 * from it. The language number minus one is the index used everywhere: into kCodes, into a row's
 * cells and, shifted by the key cell, into the file's columns. uiText joins the two pieces of
 * process-wide state, the table loaded on first use and the active language, which can be changed
 * at any time without reloading.
 */
#include "ui_text.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

#include "paths.h"

namespace nerim {
namespace {

// The order must match the Language enumerators, since codes are converted both ways by position.
constexpr std::array<std::string_view, kLanguageCount> kCodes = {"pl", "en", "it", "de",
                                                                 "cs", "sv", "sk"};

// Atomic, so one thread may switch the language while others look up texts.
std::atomic<Language> activeLanguage{Language::Polish};

// Empty cells are kept, so n tabs always give n + 1 cells. The views point into line and are valid
// only while it is unchanged.
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string_view::npos;
         start = tab + 1) {
        cells.push_back(line.substr(start, tab - start));
    }
    cells.push_back(line.substr(start));
    return cells;
}

// Cells keep line breaks and tabs as \n and \t.
std::string unescape(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        // A backslash before another character, or at the end of the cell, stays as it is. An
        // escaped backslash is consumed as a pair, so the n in \\n is not read as a line break.
        if (cell[i] == '\\' && i + 1 < cell.size()) {
            const char next = cell[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
                ++i;
                continue;
            }
        }
        out += cell[i];
    }
    return out;
}

}  // namespace

// lang must be one of the enumerators; the index is not checked.
std::string_view languageCode(Language lang) {
    return kCodes[static_cast<int>(lang) - 1];
}

std::optional<Language> languageFromCode(std::string_view code) {
    const auto it = std::find(kCodes.begin(), kCodes.end(), code);
    if (it == kCodes.end()) {
        return std::nullopt;
    }
    return static_cast<Language>(it - kCodes.begin() + 1);
}

std::optional<Language> languageFromNumber(int number) {
    if (number < 1 || number > kLanguageCount) {
        return std::nullopt;
    }
    return static_cast<Language>(number);
}

// One row with a wrong number of cells fails the whole load, so a caller never gets part of a
// table.
std::optional<UiTextTable> UiTextTable::load(const std::filesystem::path& path,
                                             std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot open " + path.string();
        }
        return std::nullopt;
    }
    UiTextTable table;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // The file is opened in binary mode and getline removes just "\n", so a CR would otherwise
        // end up in the last language's text.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto cells = splitTabs(line);
        if (cells.size() != 1 + kLanguageCount) {
            if (error) {
                *error = path.string() + ":" + std::to_string(lineNumber) + ": expected " +
                         std::to_string(1 + kLanguageCount) + " cells, found " +
                         std::to_string(cells.size());
            }
            return std::nullopt;
        }
        // A repeated key overwrites the earlier row.
        auto& row = table.rows_[std::string(cells[0])];
        for (int lang = 0; lang < kLanguageCount; ++lang) {
            row[lang] = unescape(cells[lang + 1]);
        }
    }
    return table;
}

// Null means the key is unknown, while a pointer to an empty string means it lacks this
// translation. The pointer refers into the table and must not outlive it.
const std::string* UiTextTable::cell(std::string_view key, Language lang) const {
    const auto it = rows_.find(std::string(key));
    return it == rows_.end() ? nullptr : &it->second[static_cast<int>(lang) - 1];
}

std::string UiTextTable::text(std::string_view key, Language lang) const {
    const auto it = rows_.find(std::string(key));
    if (it == rows_.end()) {
        return {};
    }
    const std::string& own = it->second[static_cast<int>(lang) - 1];
    return own.empty() ? it->second[0] : own;
}

std::vector<std::string> UiTextTable::keys() const {
    std::vector<std::string> out;
    out.reserve(rows_.size());
    for (const auto& [key, row] : rows_) {
        out.push_back(key);
    }
    // The map has no defined order; sorting makes the result the same on each run.
    std::sort(out.begin(), out.end());
    return out;
}

void setUiLanguage(Language lang) {
    activeLanguage = lang;
}

Language uiLanguage() {
    return activeLanguage;
}

const UiTextTable& uiTextTable() {
    // Initialised once, even with several threads calling. A failed load leaves an empty table for
    // the rest of the process, and every text is then empty.
    static const UiTextTable table = [] {
        auto loaded = UiTextTable::load(dataDirectory() / "lang" / "uitext.tsv", nullptr);
        return loaded ? std::move(*loaded) : UiTextTable{};
    }();
    return table;
}

std::string uiText(std::string_view key) {
    return uiTextTable().text(key, uiLanguage());
}

}  // namespace nerim
