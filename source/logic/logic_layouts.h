// Field descriptions of the two logic sections, for the JSON export and the field diff.
#pragma once

#include "settings/fields.h"

namespace nerim {

Layout logTxtSectionLayout();
Layout logBinSectionLayout();

}  // namespace nerim
