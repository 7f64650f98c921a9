/*
 * Plays the module behind the messages: it keeps a settings image, events, measurement logs, a
 * number list, voice files, outputs and a clock offset, and answers each request from them. The
 * constructor fills these from the config, after which handle() picks the action by the first byte
 * of a request. Reads and writes go through the same ModuleBlocks, often as several messages in a
 * fixed order, and a failed send ends the exchange. The image describes itself, with a directory
 * of sections and a checksum, so code that changes it has to renew the checksum. Accepted uploads
 * are also written to the dump directory if there is one.
 */
#include "module_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "common/crc16.h"

namespace nerim::emu {
namespace {

// Layout of the image: a head of 14 bytes, the directory, the sections from 294, the number of
// sections at 12294 and the checksum at 12296. The directory has room for 20 entries of 14 bytes,
// and 14 + 20 * 14 = 294.
constexpr std::size_t kImageSize = 12300;
constexpr std::size_t kSectionArea = 294;
constexpr std::size_t kCrcAt = 12296;
// Counted from the start of a user's record of 73 bytes; the first user's record opens the section
// area.
constexpr std::size_t kUser1Phone = 21;

struct Section {
    const char* name;
    std::uint16_t size;
};
// Registration order and sizes of the image's sections (USERS twice).
constexpr Section kSections[] = {
    {"USERS", 584},   {"INPUT", 1184}, {"OUT", 816},     {"TEST", 40},  {"TIMES", 8},
    {"COUNT", 12},    {"SMTP", 172},   {"COMM", 40},     {"OPT", 80},   {"GPRSCFG", 180},
    {"TIMR", 648},    {"USERS", 584},  {"ANINP", 400},   {"WIRE", 256}, {"EVNT", 784},
    {"LOGTXT", 2048}, {"SCREEN", 516}, {"LOGBIN", 3336}, {"PTQ1", 64},
};

void putLe16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Goes through the bit pattern, so the low byte comes first on any host: 20.0 is 0x41A00000 and is
// stored as 00 00 A0 41.
void putFloat(std::uint8_t* at, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

// Covers the bytes before the checksum, the section count among them. The image must have at least
// 12296 bytes.
std::uint16_t imageCrc(const std::vector<std::uint8_t>& image) {
    return crc16Xmodem(std::span<const std::uint8_t>(image).first(kCrcAt));
}

// Offset of the first section with this name, from the image's own directory.
std::optional<std::size_t> sectionOffset(const std::vector<std::uint8_t>& image,
                                         std::string_view name) {
    // The limit keeps the search inside the directory when the count is nonsense: an image filled
    // with 0xFF claims 255 sections.
    const std::size_t count = std::min<std::size_t>(image[12294], 20);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = 14 + 14 * i;
        const char* n = reinterpret_cast<const char*>(&image[e]);
        // A name of eight characters fills its field and has no closing NUL, hence the bounded
        // length.
        if (std::string_view(n, strnlen(n, 8)) == name) {
            return kSectionArea + (image[e + 8] | (image[e + 9] << 8));
        }
    }
    return std::nullopt;
}

// Reads a fixed-width field that may lack a closing NUL; all of its width bytes must be readable.
std::string textAt(const std::uint8_t* p, std::size_t width) {
    const auto* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, width));
}

// Builds a sound image in an order that matters. The directory and its count come first, because
// sectionOffset() reads them to place the COMM and OPT values, and the checksum comes last,
// because it covers everything before it.
std::vector<std::uint8_t> initialImage(const ModuleConfig& config) {
    std::vector<std::uint8_t> image(kImageSize, 0);
    // The size is a 32-bit field of which the upper half stays zero: 12300 is 0x300C, stored as 0C
    // 30 00 00.
    putLe16(image, 0, kImageSize);
    image[4] = static_cast<std::uint8_t>(config.layout);
    image[5] = static_cast<std::uint8_t>(config.firmware);
    image[9] = static_cast<std::uint8_t>(config.hardware);
    std::size_t offset = 0;
    std::uint16_t previousSize = 0;
    for (std::size_t i = 0; i < std::size(kSections); ++i) {
        if (i > 0) {
            // The 8 bytes are the gap between sections; the first one has nothing before it and
            // stays at 0.
            offset += previousSize + 8;
        }
        const std::size_t e = 14 + 14 * i;
        std::memcpy(&image[e], kSections[i].name, std::strlen(kSections[i].name));
        putLe16(image, e + 8, static_cast<unsigned>(offset));
        putLe16(image, e + 10, kSections[i].size);
        previousSize = kSections[i].size;
    }
    image[12294] = static_cast<std::uint8_t>(std::size(kSections));
    // A few plausible settings: user names and phones, the communication password.
    const char* users[] = {"Jan", "Anna", "Piotr", "Ewa"};
    for (std::size_t u = 0; u < 4; ++u) {
        // The name stands at the start of the record and the phone 21 bytes in. For the second
        // user the phone lands at 294 + 73 + 21 = 388.
        std::memcpy(&image[kSectionArea + 73 * u], users[u], std::strlen(users[u]));
        const std::string phone = "+4860010020" + std::to_string(u);
        std::memcpy(&image[kSectionArea + 73 * u + kUser1Phone], phone.data(), phone.size());
    }
    const std::size_t comm = *sectionOffset(image, "COMM");
    // COMM starts at 294 + 2872 = 3166, so the password fills 3168 to 3173. commPassword() reads
    // the same six bytes back.
    std::memcpy(&image[comm + 2], config.password.data(),
                std::min<std::size_t>(6, config.password.size()));
    // The user code that virtualSms() expects in front of a command. The key written next takes
    // bytes 9 to 24 of the section and does not reach it.
    std::memcpy(&image[comm + 26], "1234", 4);
    std::memcpy(&image[comm + 9], config.transmissionKey.data(),
                std::min<std::size_t>(16, config.transmissionKey.size()));
    if (!config.quadrim) {
        // As the program leaves it: the users grid's row count (9) minus 2.
        image[*sectionOffset(image, "OPT") + 10] = 7;
    }
    putLe16(image, kCrcAt, imageCrc(image));
    return image;
}

// A sound image with one thing wrong, the rest (checksum included) as it should be.
void damage(std::vector<std::uint8_t>& image, BadImage kind) {
    switch (kind) {
        case BadImage::None:
            return;
        case BadImage::Size:
            // 99999: a 32-bit field, no image's size.
            putLe16(image, 0, 99999 & 0xFFFF);
            putLe16(image, 2, 99999 >> 16);
            break;
        case BadImage::Section: {
            // COMM taken out of the directory; the entries after it move up.
            const std::size_t count = image[12294];
            for (std::size_t i = 0; i < count; ++i) {
                const auto entry = image.begin() + static_cast<std::ptrdiff_t>(14 + 14 * i);
                if (std::string_view(reinterpret_cast<const char*>(&*entry), 4) == "COMM") {
                    // With COMM as entry 7 of 19, entries 8 to 18 move down one place. The last
                    // place is then cleared and the count drops to 18, so sectionOffset() finds no
                    // COMM and its callers use their fallbacks.
                    std::copy(entry + 14,
                              image.begin() + static_cast<std::ptrdiff_t>(14 + 14 * count), entry);
                    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(14 * count), 14, 0);
                    image[12294] = static_cast<std::uint8_t>(count - 1);
                    break;
                }
            }
            break;
        }
        case BadImage::Crc:
            putLe16(image, kCrcAt, imageCrc(image) ^ 0x5A5A);
            // Returns past the recalculation below, which would mend the checksum just spoiled.
            return;
    }
    putLe16(image, kCrcAt, imageCrc(image));
}

std::vector<std::uint8_t> startImage(const ModuleConfig& config) {
    // A blank or erased image has no structure to damage, so badImage has no effect on it. If both
    // are set, erased wins.
    if (config.blank || config.erased) {
        return std::vector<std::uint8_t>(kImageSize, config.erased ? 0xFF : 0);
    }
    auto image = initialImage(config);
    damage(image, config.badImage);
    return image;
}

// Makes record i from its number alone, so the same event memory comes up at every start. Records
// lie 1037 seconds apart from 08:00 UTC on 1 March 2024; record 1 has code 23 and the time
// 08:17:17.
std::array<std::uint8_t, 64> eventRecord(int i, int total) {
    static constexpr int kCodes[] = {26, 23, 3, 1, 2, 4, 29, 46, 28, 16, 41, 33};
    std::array<std::uint8_t, 64> r{};
    const std::time_t t = 1709280000 + static_cast<std::time_t>(i) * 1037;  // from March 2024
    std::tm tm{};
    gmtime_r(&t, &tm);
    r[0] = i == 0 ? 255 : 0;
    r[1] = static_cast<std::uint8_t>(tm.tm_year + 1900 - 2000);
    r[2] = static_cast<std::uint8_t>(tm.tm_mon + 1);
    r[3] = static_cast<std::uint8_t>(tm.tm_mday);
    r[4] = static_cast<std::uint8_t>(tm.tm_hour);
    r[5] = static_cast<std::uint8_t>(tm.tm_min);
    r[6] = static_cast<std::uint8_t>(tm.tm_sec);
    const int code = kCodes[i % std::size(kCodes)];
    r[7] = static_cast<std::uint8_t>(code);
    r[9] = static_cast<std::uint8_t>(1 + i % 8);
    // These codes carry a phone number of 12 characters, at byte 11 for code 46 and at byte 12 for
    // 3 and 4. Record 2 has code 3, so its phone +48600100202 starts at byte 12 and byte 9 goes
    // back to 0.
    if (code == 46 || code == 3 || code == 4) {
        const std::string phone = "+4860010020" + std::to_string(i % 4);
        std::memcpy(&r[code == 46 ? 11 : 12], phone.data(), phone.size());
        if (code != 46) {
            r[9] = 0;
        }
    }
    (void)total;
    return r;
}

// Also fixed by i alone, ten minutes apart, so 144 records make a day. The measured values follow
// slow waves: the float at byte 8 stays between 17 and 23.
std::array<std::uint8_t, 32> logRecord(int i) {
    std::array<std::uint8_t, 32> r{};
    const std::time_t t = 1709280000 + static_cast<std::time_t>(i) * 600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    r[1] = static_cast<std::uint8_t>(tm.tm_year + 1900 - 2000);
    r[2] = static_cast<std::uint8_t>(tm.tm_mon + 1);
    r[3] = static_cast<std::uint8_t>(tm.tm_mday);
    r[4] = static_cast<std::uint8_t>(tm.tm_hour);
    r[5] = static_cast<std::uint8_t>(tm.tm_min);
    putFloat(&r[8], 20.0f + 3.0f * static_cast<float>(std::sin(i / 20.0)));
    r[12] = i % 97 == 0;
    r[13] = 0;
    putFloat(&r[16], 4.0f + static_cast<float>(std::cos(i / 15.0)));
    putFloat(&r[20], 12.0f + static_cast<float>(std::sin(i / 9.0)));
    // Wraps at 256: record 7 gives 259, stored as 3.
    r[28] = static_cast<std::uint8_t>(i * 37);
    r[29] = static_cast<std::uint8_t>(3 + i % 3);
    r[30] = i % 200 == 199 ? 0 : 1;
    return r;
}

}  // namespace

ModuleState::ModuleState(ModuleConfig config, ModuleBlocks& blocks)
    : config_(std::move(config)), blocks_(blocks), image_(startImage(config_)) {
    for (int i = 0; i < config_.events; ++i) {
        events_.push_back(eventRecord(i, config_.events));
    }
    for (int i = 0; i < (config_.quadrim ? config_.logs : 0); ++i) {
        logs_.push_back(logRecord(i));
    }
    if (config_.quadrim) {
        // Groups run from a to h and start over. With 999 entries the phone numbers end in 1000 to
        // 1998, so they keep one length.
        for (int i = 0; i < config_.numbers; ++i) {
            numbers_.push_back({"Osoba " + std::to_string(i + 1),
                                "+4850000" + std::to_string(1000 + i),
                                static_cast<char>('a' + i % 8)});
        }
    }
}

void ModuleState::dump(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    if (config_.dumpDir.empty()) {
        return;
    }
    // Written beside and renamed, so that a reader never sees half a file.
    const std::filesystem::path target = std::filesystem::path(config_.dumpDir) / name;
    const std::filesystem::path temp = target.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::error_code ec;
    // With an error code the rename does not throw; a dump that cannot be put in place is left out
    // and the module goes on.
    std::filesystem::rename(temp, target, ec);
}

// Read from the image each time, so a password in newly written settings holds from the next
// request on. An image without COMM, such as a blank one, falls back to the password from the
// command line.
std::string ModuleState::commPassword() const {
    const auto comm = sectionOffset(image_, "COMM");
    return comm ? textAt(&image_[*comm + 2], 6) : config_.password;
}

// The field must have six readable bytes; a shorter password ends at its NUL. The wrongPassword
// fault refuses every password.
bool ModuleState::passwordMatches(const std::uint8_t* field) const {
    return !config_.wrongPassword && textAt(field, 6) == commPassword();
}

// The values follow the time since the start, so each poll shows something new. The phase steps
// every 5 seconds and moves the one set bit of byte 0: at 12 seconds it is 2 and the byte is 4.
std::vector<std::uint8_t> ModuleState::status() {
    using namespace std::chrono;
    std::vector<std::uint8_t> s(80, 0);
    const double t = duration<double>(steady_clock::now() - started_).count();
    const int phase = static_cast<int>(t / 5);
    s[0] = static_cast<std::uint8_t>(1u << (phase % 8));
    s[2] = outputs_;
    s[7] = armed_ ? 2 : 0;
    putFloat(&s[12], static_cast<float>(4.0 + std::sin(t / 7.0)));
    putFloat(&s[24], static_cast<float>(12.0 + 2.0 * std::cos(t / 11.0)));
    putFloat(&s[40], static_cast<float>(21.5 + 0.5 * std::sin(t / 30.0)));
    s[48] = 0x03;  // modem initialised, logged in
    s[49] = netMonitor_ ? 0x80 : 0;
    s[50] = 3;
    // A signed value in one byte: it runs from -71 to -67 with the phase, and -71 is stored as
    // 0xB9.
    s[51] = static_cast<std::uint8_t>(static_cast<std::int8_t>(-71 + phase % 5));
    std::memcpy(&s[54], "Orange PL", 9);
    putLe16(s, 64, static_cast<unsigned>(12600 + 50 * std::sin(t / 13.0)));
    if (config_.quadrim) {
        s[68] = 0x20;
    }
    // The offset set by setClock() is added here and the host's own clock is left alone. Both use
    // local time, so a clock that was just set reads back as it was given.
    const std::time_t now = system_clock::to_time_t(system_clock::now()) + clockOffset_.count();
    std::tm tm{};
    localtime_r(&now, &tm);
    s[70] = static_cast<std::uint8_t>(tm.tm_year + 1900 - 2000);
    s[71] = static_cast<std::uint8_t>(tm.tm_mon + 1);
    s[72] = static_cast<std::uint8_t>(tm.tm_mday);
    s[73] = static_cast<std::uint8_t>(tm.tm_hour);
    s[74] = static_cast<std::uint8_t>(tm.tm_min);
    s[75] = static_cast<std::uint8_t>(tm.tm_sec);
    return s;
}

std::string ModuleState::netMonitorText() const {
    return "AT+QENG?\r\r\n+QENG: \"servingcell\",\"NOCONN\",\"GSM\",260,03,1C2F,7D21,62,-71\r\n"
           "\r\nOK\r\n";
}

// The closing NUL is part of the message, so even an empty text sends one byte.
void ModuleState::sendText(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    blocks_.send(bytes);
}

// The first byte is the command code and the rest its arguments. Commands 2, 48, 79 and 82 take
// further messages from blocks_ before they are done, so nothing else may read from it meanwhile.
// Commands 44, 45, 79 and 86 change state without an answer.
void ModuleState::handle(const std::vector<std::uint8_t>& r) {
    if (r.empty()) {
        return;
    }
    if (!config_.dumpDir.empty() && r[0] != 36) {
        // Every command but the status polls, one code a line, for tests to check.
        std::ofstream(std::filesystem::path(config_.dumpDir) / "commands.log", std::ios::app)
            << static_cast<int>(r[0]) << '\n';
    }
    switch (r[0]) {
        case 1: {  // Identify
            // The count rises only while the fault is set. With swap:3 the first two answers carry
            // the module's own ID; the third replaces it, and the new one stays.
            if (config_.swapAt > 0 && ++identifications_ == config_.swapAt) {
                config_.moduleId = kSwappedModuleId;
            }
            std::vector<std::uint8_t> id(20, 0);
            id[0] = config_.quadrim ? 1 : 0;
            id[1] = static_cast<std::uint8_t>(config_.firmware);
            id[2] = static_cast<std::uint8_t>(config_.hardware);
            id[3] = static_cast<std::uint8_t>(config_.layout);
            std::memcpy(&id[4], config_.moduleId.data(),
                        std::min<std::size_t>(16, config_.moduleId.size()));
            blocks_.send(id);
            break;
        }
        case 2:
            writeSettings(r);
            break;
        case 48:
            writeChanges(r);
            break;
        case 3:
            readSettings(r);
            break;
        case 4:
            readEvents(r.size() > 1 && r[1] == 1);
            break;
        case 5:
            events_.clear();
            blocks_.sendResult(1);
            break;
        case 13:
            setClock(r);
            break;
        case 15:
            blocks_.sendResult(1);
            break;
        case 16:
        case 17:
            netMonitor_ = r[0] == 16;
            blocks_.sendResult(1);
            break;
        case 18:
            blocks_.sendResult(1);
            break;
        case 19: {
            // The text ends at its NUL, after 50 characters or at the end of the request,
            // whichever comes first. An empty text is answered with 0.
            const std::string text =
                r.size() > 1 ? textAt(&r[1], std::min<std::size_t>(50, r.size() - 1)) : "";
            dump("test-sms.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
            blocks_.sendResult(text.empty() ? 0 : 1);
            break;
        }
        case 25:
            virtualSms(r);
            break;
        case 32:
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            sendText("Test plyty: zasilanie 12.6V OK, modem OK, RTC OK, wejscia OK\r\n");
            break;
        case 78:
            sendText(
                "Rezystancja wejsc [kOhm]: 2.2 2.2 2.2 2.2 2.2 2.2 10.0 10.0\r\n"
                "Napiecie czujnika: 12.4V\r\n");
            break;
        case 36: {
            blocks_.send(status());
            // While the monitor is on, each status answer is followed by a second message, which
            // the program has to read before its next request.
            if (netMonitor_) {
                sendText(netMonitorText());
            }
            break;
        }
        case 44:
        case 45:
            // Outputs 0 to 3 are bits of one byte: command 44 with 2 sets 0x04 and 45 with 2
            // clears it. Other numbers are ignored.
            if (r.size() > 1 && r[1] < 4) {
                const auto bit = static_cast<std::uint8_t>(1u << r[1]);
                outputs_ = r[0] == 44 ? (outputs_ | bit) : (outputs_ & ~bit);
            }
            break;
        case 46:
        case 47:
            blocks_.sendResult(1);
            break;
        case 76:
            config_.moduleId = textAt(&r[1], 16);
            blocks_.sendResult(1);
            break;
        case 79:
            writeVoice(r);
            break;
        case 82:
            writeNumbers(r);
            break;
        case 83:
            readNumbers();
            break;
        case 84:
            readLogs(r.size() > 1 && r[1] == 1);
            break;
        case 85:
            logs_.clear();
            blocks_.sendResult(1);
            break;
        case 86:
            numbers_.clear();
            break;
        default:
            break;  // 31, 33, 59, 77 and unknown codes: nothing to answer
    }
}

void ModuleState::readSettings(const std::vector<std::uint8_t>& r) {
    // Seven bytes are the code and the six-byte password field. The size test comes first because
    // passwordMatches() reads that field.
    if (r.size() < 7 || !passwordMatches(&r[1])) {
        blocks_.sendResult(2);
        return;
    }
    // The image follows only if the result went out. Over a remote link the word itself is left
    // out, but the call still returns true.
    if (blocks_.sendResult(1)) {
        blocks_.send(image_);
    }
}

// Takes a whole new image. The request brings the checksum in bytes 3 and 4, and the image comes
// as the next data. The stored image is replaced only when everything fits; otherwise it stays and
// the answer is 0. If no data arrives there is no answer.
void ModuleState::writeSettings(const std::vector<std::uint8_t>& r) {
    const auto data = blocks_.receiveData();
    if (!data) {
        return;
    }
    const unsigned crc = r[3] | (r[4] << 8);
    // Cut or filled to exactly 12300 bytes, so bytes past the end are ignored and the checksum can
    // be taken even of short data, which the test below then refuses.
    std::vector<std::uint8_t> image(data->begin(),
                                    data->begin() + std::min(data->size(), kImageSize));
    image.resize(kImageSize, 0);
    // The announced checksum must match both the one calculated from the data and the one stored
    // inside the image.
    const bool ok = data->size() >= kImageSize && imageCrc(image) == crc &&
                    static_cast<unsigned>(image[kCrcAt] | (image[kCrcAt + 1] << 8)) == crc;
    if (ok) {
        image_ = image;
        dump("settings.bin", image_);
    }
    blocks_.sendResult(ok ? 1 : 0);
}

// Applies a list of single-byte changes, three bytes each: the index in the section area, low byte
// first, and the new value. 05 00 41 puts 0x41 at 294 + 5 = 299. The work is done on a copy, so a
// bad entry or a wrong checksum leaves the settings untouched.
void ModuleState::writeChanges(const std::vector<std::uint8_t>& r) {
    const auto data = blocks_.receiveData();
    if (!data) {
        return;
    }
    const unsigned length = r[1] | (r[2] << 8);
    const unsigned crc = r[3] | (r[4] << 8);
    // 198 bytes are 66 changes. A multiple of three within the received data keeps i + 2 inside
    // it.
    bool ok = length % 3 == 0 && length <= 198 && length <= data->size();
    if (ok) {
        // Written before the entries are tested, so a list that is refused later is on disk as
        // well.
        dump("changes.bin", std::vector<std::uint8_t>(data->begin(), data->begin() + length));
    }
    auto image = image_;
    for (unsigned i = 0; ok && i < length; i += 3) {
        const unsigned index = (*data)[i] | ((*data)[i + 1] << 8);
        // The highest place reached is 294 + 9999 = 10293, below the section count and the
        // checksum.
        ok = index < 10000;
        if (ok) {
            image[kSectionArea + index] = (*data)[i + 2];
        }
    }
    // The change list carries no header: the CRC holds only when our header equals theirs.
    ok = ok && imageCrc(image) == crc;
    if (ok) {
        // The stored checksum is renewed along with the data, so the image that readSettings()
        // sends next is sound.
        putLe16(image, kCrcAt, crc);
        image_ = image;
        dump("settings.bin", image_);
    }
    blocks_.sendResult(ok ? 1 : 0);
}

// Sends the number of records, then blocks of 50 records of 64 bytes, oldest first. Without all,
// the newest 100 are sent: of 120 events, numbers 20 to 119.
void ModuleState::readEvents(bool all) {
    const int count = all ? static_cast<int>(events_.size())
                          : std::min<int>(100, static_cast<int>(events_.size()));
    if (!blocks_.sendResult(count)) {
        return;
    }
    const int first = static_cast<int>(events_.size()) - count;
    // Runs once more than the full blocks. 70 records make two blocks, the second with 20 records
    // and zeros; 100 make three, the last all zeros; and an empty memory still sends one block of
    // zeros.
    for (int chunk = 0; chunk <= count / 50; ++chunk) {
        std::vector<std::uint8_t> block(3200, 0);
        for (int k = 0; k < 50; ++k) {
            const int i = chunk * 50 + k;
            if (i < count) {
                std::copy(events_[first + i].begin(), events_[first + i].end(),
                          block.begin() + 64 * k);
            }
        }
        if (!blocks_.send(block)) {
            return;
        }
    }
}

// Like readEvents(), but with at most the newest 1000 records, up to 350 to a block, no zero fill,
// and nothing after a count of 0. 1000 records go out as 350, 350 and 300; with 700 the third
// block is empty.
void ModuleState::readLogs(bool all) {
    const int count =
        all ? static_cast<int>(logs_.size()) : std::min<int>(1000, static_cast<int>(logs_.size()));
    if (!blocks_.sendResult(count) || count == 0) {
        return;
    }
    const int first = static_cast<int>(logs_.size()) - count;
    for (int chunk = 0; chunk <= count / 350; ++chunk) {
        std::vector<std::uint8_t> block;
        for (int i = chunk * 350; i < std::min(count, (chunk + 1) * 350); ++i) {
            block.insert(block.end(), logs_[first + i].begin(), logs_[first + i].end());
        }
        if (!blocks_.send(block)) {
            return;
        }
    }
}

// One line per entry, such as 1,Osoba 1,+48500001000,a. The line numbered 1001 marks the end,
// which storeNumberListText() looks for, and the NUL closes the text.
std::string ModuleState::numberListText() const {
    std::string text;
    for (std::size_t i = 0; i < numbers_.size(); ++i) {
        text += std::to_string(i + 1) + ',' + numbers_[i].name + ',' + numbers_[i].phone + ',' +
                numbers_[i].group + '\n';
    }
    text += "1001,,,a\n";
    text += '\0';
    return text;
}

// Sends, in this order, the first user's 16-byte phone field, the number of entries in two bytes
// and the text in pieces, each led by its length. An empty list ends after the count.
void ModuleState::readNumbers() {
    std::vector<std::uint8_t> service(&image_[kSectionArea + kUser1Phone],
                                      &image_[kSectionArea + kUser1Phone] + 16);
    if (!blocks_.send(service)) {
        return;
    }
    const auto count = static_cast<unsigned>(numbers_.size());
    const std::uint8_t countBytes[2] = {static_cast<std::uint8_t>(count),
                                        static_cast<std::uint8_t>(count >> 8)};
    if (!blocks_.send(countBytes) || count == 0) {
        return;
    }
    const std::string text = numberListText();
    std::size_t at = 0;
    for (;;) {
        // A piece shorter than 4000 ends the transfer: 9000 bytes go as 4000, 4000 and 1000. A
        // text of exactly 8000 needs a closing piece of length 0.
        const std::size_t n = std::min<std::size_t>(4000, text.size() - at);
        if (!blocks_.sendResult(static_cast<std::int32_t>(n)) ||
            !blocks_.send(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(text.data()) + at, n))) {
            return;
        }
        at += n;
        if (n < 4000) {
            return;
        }
    }
}

void ModuleState::storeNumberListText(const std::string& text) {
    numbers_.clear();
    std::size_t at = 0;
    while (at < text.size() && numbers_.size() < 999) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        std::vector<std::string> f;
        std::size_t s = 0;
        for (std::size_t c; (c = line.find(',', s)) != std::string::npos; s = c + 1) {
            f.push_back(line.substr(s, c - s));
        }
        // The rest after the last comma is a field too, even an empty one; an empty group becomes
        // a.
        f.push_back(line.substr(s));
        if (f.size() < 4 || f[0] == "1001") {
            break;
        }
        numbers_.push_back({f[1], f[2], f[3].empty() ? 'a' : f[3][0]});
    }
}

// The request holds the phone field in bytes 3 to 18, so it needs 19 bytes. The phone goes into
// the image at once, and the checksum with it, and stays there even if the list that follows
// breaks off; the old list is then kept.
void ModuleState::writeNumbers(const std::vector<std::uint8_t>& r) {
    if (r.size() < 19) {
        return;
    }
    std::memcpy(&image_[kSectionArea + kUser1Phone], &r[3], 16);
    putLe16(image_, kCrcAt, imageCrc(image_));
    std::string text;
    // Messages until the one that ends with the closing NUL; each carries its text up to the
    // block padding.
    for (;;) {
        const auto message = blocks_.receiveData();
        if (!message) {
            return;
        }
        const auto end = std::find_if(message->begin(), message->end(),
                                      [](std::uint8_t b) { return b == 0 || b == 0x1A; });
        text.append(message->begin(), end);
        // A message that ends in 0x1A padding or runs to its last byte means that more text
        // follows.
        if (end != message->end() && *end == 0) {
            break;
        }
    }
    storeNumberListText(text);
    dump("numbers.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
    blocks_.sendResult(1);
}

// Collects the announced length from parts of which at most 1024 bytes count. For 2500 bytes it
// takes 1024, 1024 and 452, and leaves out what follows in the last part.
void ModuleState::writeVoice(const std::vector<std::uint8_t>& r) {
    const unsigned length = r[1] | (r[2] << 8);
    const std::string name = textAt(&r[3], 9);
    // Only a name like 3.amr is a slot: it gives 2, and the dump is called voice-3.amr. With
    // another name the data is still received, which keeps the exchange in step, and then dropped.
    const int slot = name.size() == 5 && name.substr(1) == ".amr" ? name[0] - '1' : -1;
    std::vector<std::uint8_t> file;
    while (file.size() < length) {
        const auto part = blocks_.receiveData();
        if (!part) {
            return;  // an incomplete message stays incomplete: nothing is kept
        }
        const std::size_t take = std::min<std::size_t>({1024, length - file.size(), part->size()});
        file.insert(file.end(), part->begin(), part->begin() + static_cast<std::ptrdiff_t>(take));
    }
    if (slot >= 0 && slot < 8) {
        voice_[static_cast<std::size_t>(slot)] = file;
        dump("voice-" + std::to_string(slot + 1) + ".amr", file);
    }
}

void ModuleState::virtualSms(const std::vector<std::uint8_t>& r) {
    const std::string text =
        r.size() > 1 ? textAt(&r[1], std::min<std::size_t>(160, r.size() - 1)) : "";
    std::string answer;
    // A blank module has no COMM section: the factory user code stands.
    const auto comm = sectionOffset(image_, "COMM");
    const std::string user = comm ? textAt(&image_[*comm + 26], 4) : "1234";
    // The text must start with the code and a space. That also makes the substr() in the last
    // branch valid.
    if (text.rfind(user + " ", 0) != 0) {
        // The first word found decides, so a text with both stan and zal only reports and does not
        // arm.
        answer = "Bledne haslo";
    } else if (text.find("stan") != std::string::npos) {
        answer = std::string("Stan: czuwanie ") + (armed_ ? "zal" : "wyl") + ", wyjscia " +
                 std::to_string(outputs_) + ", temp 21.5C";
    } else if (text.find("zal") != std::string::npos) {
        armed_ = true;
        answer = "Czuwanie zalaczone";
    } else if (text.find("wyl") != std::string::npos) {
        armed_ = false;
        answer = "Czuwanie wylaczone";
    } else {
        answer = "Nieznane polecenie: " + text.substr(user.size() + 1);
    }
    sendText(answer);
}

void ModuleState::setClock(const std::vector<std::uint8_t>& r) {
    if (r.size() < 9) {
        return;
    }
    std::tm tm{};
    // The year byte counts from 2000 and tm_year from 1900, so 24 becomes 124. Months are 1 to 12
    // in the request and 0 to 11 in tm.
    tm.tm_year = r[1] + 100;
    tm.tm_mon = r[2] - 1;
    tm.tm_mday = r[3];
    tm.tm_hour = r[4];
    tm.tm_min = r[5];
    tm.tm_sec = r[6];
    // Lets mktime() find out whether summer time holds on that date; a fixed 0 could put the clock
    // an hour off.
    tm.tm_isdst = -1;
    const std::time_t set = std::mktime(&tm);
    const std::time_t now = std::time(nullptr);
    // Kept as a difference, so the set clock goes on running with the host's.
    clockOffset_ = std::chrono::seconds(set - now);
    blocks_.sendResult(1);
}

}  // namespace nerim::emu
