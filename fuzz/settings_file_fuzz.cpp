// The settings-file loader on arbitrary bytes. The last input byte steers the harness so
// that it reaches past the cipher and the CRC: bit 0 enciphers the image region itself (the
// input holds it plain), bit 1 stores a matching CRC, bit 2 reads the input as a whole
// current-layout file, bits 3..4 choose no module, a Nerim or a Quadrim connected.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "common/crc16.h"
#include "common/vmpc.h"
#include "configuration/collect_rules.h"
#include "configuration/settings_file.h"

using namespace nerim;

namespace {

void steer(std::vector<std::uint8_t>& file, std::uint8_t control, const FileSecrets& secrets) {
    const std::size_t imageAt = file.size() > 5 && file[5] >= 0x30 ? 21 : 22;
    if (file.size() < imageAt + kImageSize) {
        file.resize(imageAt + kImageSize, 0);
    }
    std::span<std::uint8_t> image(file.data() + imageAt, kImageSize);
    if (control & 2) {
        const std::uint32_t size = readLe32(image, 0);
        if (size >= 4 && size <= kImageSize) {
            writeLe16(image, kImageCrcOffset, crc16Xmodem(image.data(), size - 4));
        }
    }
    vmpcCrypt(image, secrets.fileKey, secrets.fixedIv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FileSecrets secrets = defaultFileSecrets();
    std::vector<std::uint8_t> file(data, data + size);
    std::uint8_t control = 0;
    if (!file.empty()) {
        control = file.back();
        file.pop_back();
    }
    if (control & 1) {
        steer(file, control, secrets);
    }
    const std::uint64_t fileSize =
        control & 4 ? std::max<std::uint64_t>(file.size(), kSettingsFileSize) : file.size();
    std::optional<ConnectedModule> connected;
    if (const int which = (control >> 3) & 3; which != 0) {
        connected = ConnectedModule{which == 1 ? DeviceModel::Nerim : DeviceModel::Quadrim, 23, 10};
    }

    SettingsImage image;
    SettingsStore store;
    const SettingsImage imageBefore = image;
    const SettingsStore storeBefore = store;
    const LoadOutcome out = loadSettingsBytes(file, fileSize, secrets, connected, image, store);
    if (out.result != FileResult::Ok) {
        // A failed load touches nothing.
        if (image.bytes() != imageBefore.bytes() || !(store == storeBefore)) {
            std::abort();
        }
        return 0;
    }
    // What loaded is saved (image rebuilt from the store) and loads again to the same, with
    // the rules every collect writes.
    if (image.buildFromSettings(store) != static_cast<int>(kImageSize)) {
        std::abort();
    }
    SettingsFile again;
    again.moduleId = out.moduleId;
    again.notes = out.notes;
    again.numberCount = out.numberCount;
    if (out.numberList) {
        again.numberList = *out.numberList;
    }
    again.model = store.model;
    again.image = image.bytes();
    const auto bytes = encodeSettingsFile(again, secrets);
    SettingsImage image2;
    SettingsStore store2;
    const LoadOutcome out2 =
        loadSettingsBytes(bytes, bytes.size(), secrets, connected, image2, store2);
    SettingsStore collected = store;
    applyCollectRules(collected);
    if (out2.result != FileResult::Ok || !(store2 == collected) || out2.notes != out.notes ||
        out2.numberCount != out.numberCount) {
        std::abort();
    }
    return 0;
}
