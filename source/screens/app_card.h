// The app settings card: the values the mobile application needs to reach a module, shown
// as labels and as a QR Code the application scans.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_store.h"

namespace nerim {

// The texts of the main window's fields at the moment the card is shown.
struct AppCardSources {
    std::string moduleId;         // boardID
    std::string transmissionKey;  // tcpippassword
    std::string userCode;         // userpassword
    // Quadrim: the service number; Nerim: the phone number of user 1.
    std::string telephone;
    std::string simPhone;  // nrmodemu
};

struct AppCard {
    std::string idLabel, tcpCode, userCode, telCode, modemTelCode;
    std::string qrText;
};

// Empty fields show "???" (the key stays empty); the QR text takes the raw fields, except
// the telephone, which it takes as its label shows it.
AppCard makeAppCard(const AppCardSources& sources);

// The same sources read from a settings store (for a store the pages have been collected into).
AppCardSources appCardSources(const SettingsStore& store, std::string_view moduleId);

// Rows of RGB pixels, 3 bytes each, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool empty() const { return width == 0 || height == 0; }
};

// A QR Code of the text (UTF-8) with a white border of 2 modules, scale 2.2 and no
// human-readable text; an empty image when the encoder refuses the text.
RgbImage encodeQr(std::string_view text);

}  // namespace nerim
