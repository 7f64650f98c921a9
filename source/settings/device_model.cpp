/*
 * Holds one constant table of traits per model and translates between models and their names. The
 * tables are function-local statics, so the references and labels handed out stay valid after the
 * call.
 */
#include "device_model.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace nerim {

const ModelTraits& modelTraits(DeviceModel model) {
    static const ModelTraits kNerim{
        "Nerim", {"1", "2", "3", "4", "5", "6", "7", "8"},
        false,   true,
        false,   false,
        false,   false,
        true,    false,
        true,
    };
    static const ModelTraits kQuadrim{
        "Quadrim", {"a", "b", "c", "d", "e", "f", "g", "h"},
        true,      false,
        true,      true,
        true,      true,
        false,     true,
        false,
    };
    // Any value other than Quadrim gets the Nerim table, so there is no failure case.
    return model == DeviceModel::Quadrim ? kQuadrim : kNerim;
}

std::string_view modelName(DeviceModel model) {
    return modelTraits(model).label;
}

bool parseModelName(std::string_view text, DeviceModel& model) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "nerim") {
        model = DeviceModel::Nerim;
    } else if (lower == "quadrim") {
        model = DeviceModel::Quadrim;
    } else {
        // The caller's model keeps its previous value when the name is unknown.
        return false;
    }
    return true;
}

}  // namespace nerim
