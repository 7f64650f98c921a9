/*
 * Turns INI text into sections of lines, answers lookups, edits values and writes the text back.
 * parse stores the raw text of every line that is not a section header beside the key and value
 * found in it. setValue clears raw on the line it changes, which tells toText to rebuild that
 * line, so untouched lines keep their spacing and quotes. Lookups and edits go through
 * findSection, and the typed getters and setters are built on value and setValue. loadAppSettings
 * and saveAppSettings tie this to a file and report failures as message keys with a detail text.
 */
#include "app_settings.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "os/file_writer.h"
#include "paths.h"

namespace nerim {
namespace {

// Text of nothing but blanks gives an empty view; "  ab " has first 2 and last 3, so 2 characters
// are kept.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Folds only ASCII A-Z, independent of the locale; other bytes must match exactly. The
// four-iterator std::equal also makes names of different length unequal.
bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// INI readers drop one pair of surrounding double quotes.
std::string_view unquote(std::string_view v) {
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

}  // namespace

AppSettings AppSettings::parse(std::string_view text) {
    AppSettings s;
    // The unnamed section comes first so that lines before any header have a place;
    // sections_.back() below relies on it.
    s.sections_.push_back({});
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view raw = text.substr(start, end - start);
        // The CR of a CR LF ending is dropped here, so toText writes LF endings whatever the input
        // had.
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        start = end + 1;
        const std::string_view line = trim(raw);
        if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
            // "[ LANGID ]" has its bracket at 9, so 8 characters are taken and trimmed to
            // "LANGID". Text after the bracket is not stored.
            s.sections_.push_back({std::string(trim(line.substr(1, line.find(']') - 1))), {}});
            continue;
        }
        // The key stays empty for blank lines, comments and lines without a usable "name=", which
        // marks them as text to carry along only.
        Line entry{{}, {}, std::string(raw)};
        const auto eq = line.find('=');
        if (!line.empty() && line[0] != ';' && line[0] != '#' && eq != std::string_view::npos &&
            !trim(line.substr(0, eq)).empty()) {
            entry.key = trim(line.substr(0, eq));
            // Splitting at the first '=' leaves later ones in the value: "a=b=c" gives key "a" and
            // value "b=c".
            entry.value = unquote(trim(line.substr(eq + 1)));
        }
        s.sections_.back().lines.push_back(std::move(entry));
    }
    return s;
}

std::string AppSettings::toText() const {
    std::string out;
    for (const Section& section : sections_) {
        if (!section.name.empty()) {
            out += "[" + section.name + "]\n";
        }
        for (const Line& line : section.lines) {
            // A parsed line with a key always has raw text, so an empty raw beside a key means
            // setValue changed or added the line.
            out += line.raw.empty() && !line.key.empty() ? line.key + "=" + line.value : line.raw;
            out += '\n';
        }
    }
    return out;
}

// The unnamed section is never a match. Of several sections with one name the first is used, so
// keys in the later ones are not seen.
const AppSettings::Section* AppSettings::findSection(std::string_view name) const {
    const auto it = std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) {
        return !s.name.empty() && sameName(s.name, name);
    });
    return it == sections_.end() ? nullptr : &*it;
}

AppSettings::Section* AppSettings::findSection(std::string_view name) {
    // Reuses the const search; dropping the const is allowed because this overload runs on a
    // non-const object.
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

std::optional<std::string> AppSettings::value(std::string_view section,
                                              std::string_view key) const {
    if (const Section* s = findSection(section)) {
        for (const Line& line : s->lines) {
            // The first matching key wins, the same line that setValue changes. The key test skips
            // comments and blank lines.
            if (!line.key.empty() && sameName(line.key, key)) {
                return line.value;
            }
        }
    }
    return std::nullopt;
}

std::string AppSettings::value(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
    return value(section, key).value_or(std::string(fallback));
}

int AppSettings::intValue(std::string_view section, std::string_view key, int fallback) const {
    const auto text = value(section, key);
    if (!text) {
        return fallback;
    }
    int number = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, number);
    // The whole text must be consumed: "12x", "+5" and an empty value all give the fallback.
    return ec == std::errc() && ptr == end && !text->empty() ? number : fallback;
}

bool AppSettings::boundedInt(std::string_view section, std::string_view key, const Bounds& bounds,
                             int& number, std::string* error, TextFault* fault) const {
    const auto text = value(section, key);
    if (!text) {
        // An absent key counts as success, so the caller must put its default in number before the
        // call.
        return true;
    }
    int v = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    // An empty value fails here, unlike an absent key. number is left untouched on every failure.
    if (ec != std::errc() || end != text->data() + text->size() || v < bounds.low ||
        v > bounds.high) {
        if (error) {
            *error = "[" + std::string(section) + "] " + std::string(key) + " needs " +
                     std::string(bounds.what);
        }
        if (fault) {
            *fault = {bounds.faultKey,
                      {std::string(section), std::string(key), *text, std::to_string(bounds.low),
                       std::to_string(bounds.high)}};
        }
        return false;
    }
    number = v;
    return true;
}

void AppSettings::setValue(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = findSection(section);
    if (!s) {
        if (sections_.empty()) {
            sections_.push_back({});
        }
        auto& previous = sections_.back().lines;
        // Adds a blank line before the new header unless the previous section is empty or already
        // ends in one.
        if (!previous.empty() &&
            !(previous.back().key.empty() && trim(previous.back().raw).empty())) {
            previous.push_back({});
        }
        sections_.push_back({std::string(section), {}});
        // Taken only after push_back, which may move the sections and invalidate earlier pointers
        // and references, previous included.
        s = &sections_.back();
    }
    for (Line& line : s->lines) {
        if (!line.key.empty() && sameName(line.key, key)) {
            line.value = value;
            // Without this toText would write the old raw text and the new value would be lost.
            line.raw.clear();
            return;
        }
    }
    // After the last key, so that blank lines and comments between sections stay put.
    auto at = s->lines.end();
    // With the lines "a=1", blank, "; note", the new key goes in at index 1, directly below "a=1".
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (!it->key.empty()) {
            at = it + 1;
        }
    }
    if (std::none_of(s->lines.begin(), s->lines.end(),
                     [](const Line& l) { return !l.key.empty(); })) {
        // A section without keys takes the new one directly under its header, above its comments.
        at = s->lines.begin();
    }
    s->lines.insert(at, Line{std::string(key), std::string(value), {}});
}

void AppSettings::setValue(std::string_view section, std::string_view key, int value) {
    setValue(section, key, std::to_string(value));
}

void AppSettings::remove(std::string_view section, std::string_view key) {
    if (Section* s = findSection(section)) {
        // Removes every line with this key, not just the first, so a duplicate cannot take over as
        // the value. The section stays even when it ends up empty.
        std::erase_if(s->lines, [&](const Line& line) {
            return !line.key.empty() && sameName(line.key, key);
        });
    }
}

Language AppSettings::language() const {
    return languageFromNumber(intValue("LANGID", "ID", 1)).value_or(Language::Polish);
}

void AppSettings::setLanguage(Language lang) {
    setValue("LANGID", "ID", static_cast<int>(lang));
}

DeviceModel AppSettings::model() const {
    // Any number but 1, and text that is no number, gives Nerim.
    return intValue("HARDID", "ID", 0) == 1 ? DeviceModel::Quadrim : DeviceModel::Nerim;
}

void AppSettings::setModel(DeviceModel model) {
    setValue("HARDID", "ID", static_cast<int>(model));
}

std::filesystem::path appSettingsPath() {
    return configDirectory() / std::string(kAppSettingsFileName);
}

AppSettingsLoad loadAppSettings(const std::filesystem::path& path) {
    AppSettingsLoad result;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Tested before ec, so that a missing file returns defaults with no message while other status
    // errors go on to IDS_616.
    if (status.type() == std::filesystem::file_type::not_found) {
        return result;
    }
    std::ifstream in;
    // A directory is never opened and so ends up as unreadable below.
    if (!ec && !std::filesystem::is_directory(status)) {
        in.open(path, std::ios::binary);
    }
    std::ostringstream text;
    if (in.is_open()) {
        text << in.rdbuf();
    }
    // An empty file is no error: copying nothing sets the fail bit on text, not on in, and parse
    // then gets an empty string.
    if (!in.is_open() || in.bad()) {
        result.messageKey = "IDS_616";
        result.detail = path.string() + ": cannot be read";
        return result;
    }
    result.settings = AppSettings::parse(text.str());
    return result;
}

AppSettingsSave saveAppSettings(const AppSettings& settings, const std::filesystem::path& path) {
    AppSettingsSave result;
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    // If the folder cannot be created the write is not tried, and detail names the folder;
    // otherwise the writer fills detail.
    if (ec) {
        result.detail = path.parent_path().string() + ": " + ec.message();
    } else if (writeFileAtomically(path, settings.toText(), &result.detail)) {
        result.ok = true;
        return result;
    }
    result.messageKey = "IDS_610";
    result.captionKey = "IDS_611";
    return result;
}

}  // namespace nerim
