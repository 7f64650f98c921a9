// What differs between the Nerim and the Quadrim model, as data the pages and the engine
// ask instead of testing the model themselves.
#pragma once

#include <array>
#include <string_view>

#include "sections.h"

namespace nerim {

struct ModelTraits {
    std::string_view label;  // shown on the main window
    // Headers of every recipient column (inputs, outputs, CLIP, test, request window).
    std::array<std::string_view, 8> recipientHeaders;
    bool recipientsAreGroups;      // bits address groups "a".."h" instead of users 1..8
    bool usersHavePhones;          // the users grid edits phone numbers (else: e-mail grid)
    bool hasNumberListPage;        // the number list page and its grid
    bool hasDoorPhonePage;         // the door-gateway page
    bool hasMeasurementLogPage;    // the temperature / analog log page
    bool ptq1Travels;              // PTQ1 is packed and unpacked
    bool bridgeEmailAccount;       // the "send e-mail through the bridge account" box
    bool loadsNumberListFromFile;  // a settings file's number list block is taken on load
    bool writesUserRowCount;       // OPT byte 10 is written when the users grid is stored
};

const ModelTraits& modelTraits(DeviceModel model);

// "Nerim"/"Quadrim" and back (case-insensitive), for files and command lines.
std::string_view modelName(DeviceModel model);
bool parseModelName(std::string_view text, DeviceModel& model);

}  // namespace nerim
