#include "texts.h"

#include <algorithm>

#include "settings/field_text.h"
#include "text/ui_text.h"

namespace nerim::ctl {

std::string tr(std::string_view key, const std::vector<FormatArg>& args) {
    return formatText(uiText(key), args, uiLanguage());
}

std::string versionText(std::uint8_t timesTen) {
    return std::to_string(timesTen / 10) + "." + std::to_string(timesTen % 10);
}

void printLabelled(std::ostream& out, const std::vector<LabelledRow>& rows) {
    std::size_t width = 0;
    for (const auto& [label, value] : rows) {
        width = std::max(width, utf8Length(label));
    }
    for (const auto& [label, value] : rows) {
        out << label << ':';
        if (!value.empty()) {
            out << std::string(width + 1 - utf8Length(label), ' ') << value;
        }
        out << '\n';
    }
}

}  // namespace nerim::ctl
