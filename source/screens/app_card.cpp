/*
 * Turns a module's access data into display labels and a QR image. appCardSources() reads the raw
 * texts from the settings store, makeAppCard() derives the labels and the semicolon-separated QR
 * text from them, and encodeQr() draws a text with the zint library. The three share no state, so
 * sources can equally be filled from elsewhere.
 */
#include "screens/app_card.h"

#include <zint.h>

#include <memory>

#include "settings/communication.h"
#include "settings/number_list.h"

namespace nerim {

namespace {

constexpr std::string_view kUnknown = "???";

// Where the card's SIM number lives in the store.
constexpr std::size_t kSimNumberOffset = 15, kSimNumberWidth = 17;  // OPT

std::string orUnknown(const std::string& text) {
    return text.empty() ? std::string(kUnknown) : text;
}

}  // namespace

AppCard makeAppCard(const AppCardSources& s) {
    AppCard card;
    card.idLabel = orUnknown(s.moduleId);
    card.tcpCode = s.transmissionKey;
    card.userCode = orUnknown(s.userCode);
    card.telCode = orUnknown(s.telephone);
    card.modemTelCode = orUnknown(s.simPhone);
    card.qrText = s.userCode + ";" + s.transmissionKey + ";" + s.simPhone + ";" + s.moduleId + ";" +
                  card.telCode + ";";
    return card;
}

AppCardSources appCardSources(const SettingsStore& store, std::string_view moduleId) {
    const CommEditor comm = showComm(store.bytes(SectionId::Comm));
    AppCardSources s;
    s.moduleId = std::string(moduleId);
    s.transmissionKey = comm.transmissionKey;
    s.userCode = comm.userPassword;
    s.telephone = serviceNumber(store);
    // Takes bytes 15 to 31 of the section, so it must be at least 32 bytes long.
    s.simPhone =
        loadCp1250Text(store.bytes(SectionId::Opt).subspan(kSimNumberOffset, kSimNumberWidth));
    return s;
}

RgbImage encodeQr(std::string_view text) {
    // The symbol owns the bitmap and frees it on every return, which is why the pixels are copied
    // into the image.
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(),
                                                                      ZBarcode_Delete);
    if (!symbol) {
        return {};
    }
    symbol->symbology = BARCODE_QRCODE;
    symbol->input_mode = UNICODE_MODE;
    symbol->whitespace_width = 2;
    symbol->whitespace_height = 2;
    symbol->scale = 2.2f;
    symbol->show_hrt = 0;
    const int rc = ZBarcode_Encode_and_Buffer(symbol.get(),
                                              reinterpret_cast<const unsigned char*>(text.data()),
                                              static_cast<int>(text.size()), 0);
    // Codes below ZINT_ERROR are warnings (an ECI chosen for non-Latin text, for instance).
    if (rc >= ZINT_ERROR || !symbol->bitmap || symbol->bitmap_width <= 0 ||
        symbol->bitmap_height <= 0) {
        return {};
    }
    RgbImage image;
    image.width = symbol->bitmap_width;
    image.height = symbol->bitmap_height;
    // Widening the first factor makes the whole product std::size_t; a 100 × 100 bitmap takes
    // 30000 bytes.
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
    image.pixels.assign(symbol->bitmap, symbol->bitmap + size);
    return image;
}

}  // namespace nerim
