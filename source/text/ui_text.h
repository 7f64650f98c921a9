// Every text the program shows, by key, in seven languages. The table is
// data/lang/uitext.tsv: key<TAB>pl<TAB>en<TAB>it<TAB>de<TAB>cs<TAB>sv<TAB>sk, UTF-8.
// It holds the IDS_ keys and the control texts keyed Window.control.property.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nerim {

enum class Language : int { Polish = 1, English, Italian, German, Czech, Swedish, Slovak };
inline constexpr int kLanguageCount = 7;

// "pl", "en", ... and back; nullopt for an unknown code.
std::string_view languageCode(Language lang);
std::optional<Language> languageFromCode(std::string_view code);
// Number 1..7 as kept in config.ini.
std::optional<Language> languageFromNumber(int number);

class UiTextTable {
public:
    // Reads the table; on failure returns nullopt and names the file and line in error.
    static std::optional<UiTextTable> load(const std::filesystem::path& path, std::string* error);

    // The key's text in lang, the Polish text when lang has none, empty for an unknown key.
    std::string text(std::string_view key, Language lang) const;
    // The cell itself, without fallback.
    const std::string* cell(std::string_view key, Language lang) const;
    bool contains(std::string_view key) const { return rows_.contains(std::string(key)); }
    std::vector<std::string> keys() const;

private:
    std::unordered_map<std::string, std::array<std::string, kLanguageCount>> rows_;
};

// The process-wide table and active language that uiText() reads. The table is loaded
// from the data folder on first use.
void setUiLanguage(Language lang);
Language uiLanguage();
const UiTextTable& uiTextTable();
std::string uiText(std::string_view key);

}  // namespace nerim
