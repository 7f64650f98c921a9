/*
 * Finds one caption by walking the separators of the translated item list, and turns to the
 * caller's own captions when the walk yields nothing.
 */
#include "table_model.h"

namespace nerim {

std::string gridCaption(std::string_view itemsKey, int column, Language lang,
                        const std::vector<std::string_view>& formCaptions) {
    const std::string items = uiTextTable().text(itemsKey, lang);
    std::size_t start = 0;
    for (int i = 0; i < column && start != std::string::npos; ++i) {
        start = items.find('|', start);
        start = start == std::string::npos ? start : start + 1;
    }
    // An empty item counts as absent: in "A||C" column 1 starts and ends at offset 2, so the
    // form's caption is used.
    if (start != std::string::npos && !items.empty()) {
        const auto end = items.find('|', start);
        std::string caption = items.substr(start, end == std::string::npos ? end : end - start);
        if (!caption.empty()) {
            return caption;
        }
    }
    const auto index = static_cast<std::size_t>(column);
    return index < formCaptions.size() ? std::string(formCaptions[index]) : std::string();
}

}  // namespace nerim
