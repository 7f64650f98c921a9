/*
 * Turns the list file into two views: the numbers by line, and the names as one flat list in which
 * each name carries a copy of its line's number. Loading reads the whole file as bytes, then
 * parses it, and reports a failure through text keys in the result.
 */
#include "sms_centres.h"

#include <fstream>
#include <sstream>

#include "common/cp1250.h"
#include "paths.h"

namespace nerim {
namespace {

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string SmsCentres::numberForItem(std::size_t k) const {
    return k == 0 || k >= items.size() ? std::string() : items[k].number;
}

// "123#A#B#\n" gives the line number "123" and the items A and B, both with 123. Only '#' closes a
// field, so text after the last one on a line, a "\r" included, is dropped.
SmsCentres parseSmsCentres(std::string_view text) {
    SmsCentres out;
    std::size_t line = 0, fieldIndex = 0, fieldStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#') {
            const std::string field = cp1250ToUtf8(trim(text.substr(fieldStart, i - fieldStart)));
            if (fieldIndex == 0) {
                // Earlier lines without '#' get empty numbers here, so the index stays equal to
                // the line.
                out.lineNumbers.resize(line + 1);
                out.lineNumbers[line] = field;
            } else {
                // A name keeps the number of its own line, even where a line lacks a name.
                const std::string number =
                    line < out.lineNumbers.size() ? out.lineNumbers[line] : std::string();
                out.items.push_back({field, number});
            }
            ++fieldIndex;
            fieldStart = i + 1;
        } else if (text[i] == '\n') {
            ++line;
            fieldIndex = 0;
            fieldStart = i + 1;
        }
    }
    const bool openLastLine = !text.empty() && text.back() != '\n';
    out.lineCount = line + (openLastLine ? 1 : 0);
    // Closing lines without a number get empty ones, so the size matches lineCount.
    out.lineNumbers.resize(out.lineCount);
    return out;
}

SmsCentresLoad loadSmsCentres(const std::filesystem::path& path) {
    SmsCentresLoad result;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) {
        text << in.rdbuf();
    }
    // On Linux a folder can be opened as a stream, so it needs its own test. An empty file passes
    // and gives an empty list.
    if (!in || in.bad() || std::filesystem::is_directory(path)) {
        result.messageKey = "IDS_229";
        result.statusKey = "IDS_636";
        result.detail = path.string() + ": cannot be opened";
        return result;
    }
    result.ok = true;
    result.centres = parseSmsCentres(text.str());
    return result;
}

SmsCentresLoad loadSmsCentres() {
    return loadSmsCentres(dataDirectory() / std::string(kSmsCentresFileName));
}

}  // namespace nerim
