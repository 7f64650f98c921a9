// nerimctl's own labels and messages: rows of the UI text table in the language of the run,
// and the few forms its outputs share.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text_format.h"

namespace nerim::ctl {

// The key's text in the active language, its format items filled from args.
std::string tr(std::string_view key, const std::vector<FormatArg>& args = {});

// "2.3" from the 23 of an identity or an image header.
std::string versionText(std::uint8_t timesTen);

// "label: value" rows with the values in one column; a row without a value ends at its colon.
using LabelledRow = std::pair<std::string, std::string>;
void printLabelled(std::ostream& out, const std::vector<LabelledRow>& rows);

}  // namespace nerim::ctl
