// What the emulated module keeps (identity, settings image, event memory, measurement log,
// number list, voice slots) and how it answers each command.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "module_wire.h"

namespace nerim::emu {

struct ModuleConfig {
    bool quadrim = false;
    std::string moduleId = "NRM0001A2B3C4D5E";
    int firmware = 23;
    int hardware = 10;
    int layout = 14;
    std::string password = "123456";
    // The relay key of a module reached through the relay; a real module keeps the key its
    // frames use in COMM, so a read shows it in the key field.
    std::string transmissionKey;
    int events = 30;
    int logs = 0;
    int numbers = 3;
    // commands.log, settings.bin, changes.bin (the last change list), test-sms.txt (the
    // last test SMS as received, in the module's code page)
    std::string dumpDir;
    bool wrongPassword = false;
    bool blank = false;
    bool erased = false;
    BadImage badImage = BadImage::None;
    int swapAt = 0;
};

// The ID of the module that answers after a swap.
inline constexpr const char* kSwappedModuleId = "NRM0002F6E5D4C3B";

struct NumberEntry {
    std::string name;
    std::string phone;
    char group = 'a';
};

class ModuleState {
public:
    ModuleState(ModuleConfig config, ModuleBlocks& blocks);

    // One request as received (block data, padding included).
    void handle(const std::vector<std::uint8_t>& request);

private:
    std::vector<std::uint8_t> status();
    std::string netMonitorText() const;
    std::string commPassword() const;
    bool passwordMatches(const std::uint8_t* field) const;
    void dump(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string numberListText() const;
    void storeNumberListText(const std::string& text);

    void readSettings(const std::vector<std::uint8_t>& request);
    void writeSettings(const std::vector<std::uint8_t>& request);
    void writeChanges(const std::vector<std::uint8_t>& request);
    void readEvents(bool all);
    void readLogs(bool all);
    void readNumbers();
    void writeNumbers(const std::vector<std::uint8_t>& request);
    void writeVoice(const std::vector<std::uint8_t>& request);
    void virtualSms(const std::vector<std::uint8_t>& request);
    void setClock(const std::vector<std::uint8_t>& request);
    void sendText(const std::string& text);

    ModuleConfig config_;
    ModuleBlocks& blocks_;
    std::vector<std::uint8_t> image_;
    std::vector<std::array<std::uint8_t, 64>> events_;
    std::vector<std::array<std::uint8_t, 32>> logs_;
    std::vector<NumberEntry> numbers_;
    std::array<std::vector<std::uint8_t>, 8> voice_;
    std::uint8_t outputs_ = 0;
    bool netMonitor_ = false;
    bool armed_ = false;
    std::chrono::seconds clockOffset_{0};
    int identifications_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace nerim::emu
