// nerimctl file ...: what a settings file (*.nmc) holds, without loading it anywhere.
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "common/bytes.h"
#include "common/crc16.h"
#include "configuration/new_configuration.h"
#include "configuration/settings_file.h"
#include "options.h"
#include "settings/device_model.h"
#include "settings/options.h"
#include "text/app_settings.h"
#include "text/printable.h"
#include "text/ui_text.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

// The key's text in the active language; our English text while the table lacks the key.
std::string text(std::string_view key, std::string_view english) {
    std::string t = uiText(key);
    return t.empty() ? std::string(english) : t;
}

// Puts value in place of the first format item ("%s", "%1.1f", "%d") of a table text.
std::string fill(std::string format, const std::string& value) {
    const auto at = format.find('%');
    if (at == std::string::npos) {
        return format + value;
    }
    const auto end = format.find_first_of("sdfu", at + 1);
    return format.replace(at, end == std::string::npos ? 1 : end - at + 1, value);
}

std::string version(std::uint8_t timesTen) {
    return std::to_string(timesTen / 10) + "." + std::to_string(timesTen % 10);
}

std::string hex(unsigned value, int width) {
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << std::setw(width) << std::setfill('0') << value;
    return s.str();
}

int fail(Invocation& inv, const std::string& file, std::string_view key, const std::string& why) {
    inv.err << "nerimctl: " << file << ": " << uiText(key);
    if (!why.empty()) {
        inv.err << " (" << why << ")";
    }
    inv.err << '\n';
    return kExitFailure;
}

// A file that is there, is ours and is not short; nullopt after the error was printed.
struct OpenedFile {
    std::string name;
    DecodedFile decoded;
};
std::optional<OpenedFile> openFile(Invocation& inv, const std::string& name) {
    const auto app = loadAppSettings();
    std::string why;
    const auto secrets = fileSecretsFrom(app.settings, &why);
    if (!secrets) {
        inv.err << "nerimctl: " << appSettingsPath().string() << ": " << why << '\n';
        return std::nullopt;
    }
    const auto bytes = readSettingsFileBytes(name, &why);
    if (!bytes) {
        fail(inv, name, "IDS_141", why.substr(name.size() + 2));
        return std::nullopt;
    }
    OpenedFile opened{name, decodeSettingsFile(bytes->bytes, bytes->size, *secrets)};
    const DecodedFile& d = opened.decoded;
    if (d.result == FileResult::NotSettingsFile) {
        fail(inv, name, messageKey(d.result), "");
        return std::nullopt;
    }
    if (d.result != FileResult::Ok) {
        fail(inv, name, messageKey(d.result), "unknown model byte after the signature");
        return std::nullopt;
    }
    if (d.fileSize < d.layoutSize) {
        fail(inv, name, "IDS_141",
             text("nerimctl.file.short", "the file is short") + ": " + std::to_string(d.fileSize) +
                 " / " + std::to_string(d.layoutSize));
        return std::nullopt;
    }
    return opened;
}

// One line per item of the check: "OK (0x1234)" or the error with both values.
std::string crcLine(const SettingsImage::Bytes& image, FileResult check) {
    const std::uint32_t size = readLe32(image, 0);
    if (check == FileResult::ReadError) {
        return uiText("IDS_141") + " (image size " + std::to_string(size) + ")";
    }
    const std::string stored = hex(readLe16(image, kImageCrcOffset), 4);
    if (check == FileResult::Ok) {
        return "OK (" + stored + ")";
    }
    return uiText("IDS_6") + " (" + stored + " / " + hex(crc16Xmodem(image.data(), size - 4), 4) +
           ")";
}

std::string checkDetail(FileResult check) {
    return check == FileResult::ReadError
               ? text("nerimctl.file.bad_image_size", "the image header holds no valid size")
               : std::string();
}

int runInfo(Invocation& inv, const std::string& name) {
    const auto opened = openFile(inv, name);
    if (!opened) {
        return kExitFailure;
    }
    const SettingsFile& f = opened->decoded.file;
    const FileResult check = checkImage(f.image);
    const bool earlier = f.layout == FileLayout::Earlier;
    auto& out = inv.out;
    out << text("nerimctl.file.file", "File") << ": " << opened->name << " ("
        << opened->decoded.fileSize << " B, "
        << (earlier ? text("nerimctl.file.earlier_layout", "earlier layout")
                    : text("nerimctl.file.current_layout", "current layout"))
        << ")\n";
    out << text("nerimctl.file.model", "Model") << ": "
        << (f.model == DeviceModel::Quadrim ? "Quadrim" : "Nerim") << '\n';
    out << text("nerimctl.file.module_id", "Module ID") << ": " << moduleIdText(f.moduleId) << '\n';
    out << fill(text("IDS_554", "Firmware: %1.1f"), version(f.image[5])) << '\n';
    out << fill(text("IDS_553", "Hardware : %1.1f"), version(f.image[9])) << '\n';
    out << text("nerimctl.file.layout_version", "Layout version") << ": "
        << static_cast<int>(f.image[4]) << '\n';
    out << "CRC: " << crcLine(f.image, check) << '\n';
    out << text("nerimctl.file.number_count", "Number count") << ": " << f.numberCount << '\n';
    out << text("nerimctl.file.notes", "Notes") << ":\n";
    std::istringstream notes(f.notes);
    for (std::string line; std::getline(notes, line);) {
        out << "  " << printableText(line) << '\n';
    }
    if (check != FileResult::Ok) {
        return fail(inv, opened->name, messageKey(check), checkDetail(check));
    }
    if (f.image[4] > kSupportedLayoutVersion) {
        inv.err << "nerimctl: " << opened->name << ": " << uiText("IDS_292") << '\n';
    }
    return kExitOk;
}

void hexDump(std::ostream& out, std::span<const std::uint8_t> bytes) {
    std::string previous;
    bool skipping = false;
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        const auto row = bytes.subspan(at, std::min<std::size_t>(16, bytes.size() - at));
        std::ostringstream line;
        for (std::size_t i = 0; i < 16; ++i) {
            if (i < row.size()) {
                line << hex(row[i], 2).substr(2) << ' ';
            } else {
                line << "   ";
            }
        }
        line << " |";
        for (std::uint8_t c : row) {
            line << (c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.');
        }
        line << '|';
        // Runs of equal rows (mostly zeros) show once, then "*".
        if (line.str() == previous && at + 16 < bytes.size()) {
            if (!skipping) {
                out << "*\n";
                skipping = true;
            }
            continue;
        }
        skipping = false;
        previous = line.str();
        out << "  " << hex(static_cast<unsigned>(at), 4).substr(2) << "  " << line.str() << '\n';
    }
}

int runSections(Invocation& inv, const std::string& name) {
    const auto opened = openFile(inv, name);
    if (!opened) {
        return kExitFailure;
    }
    SettingsImage image;
    image.bytes() = opened->decoded.file.image;
    const FileResult check = checkImage(image.bytes());
    auto& out = inv.out;
    out << "imageSize " << image.imageSize() << ", layoutVersion "
        << static_cast<int>(image.layoutVersion()) << ", firmwareVersion "
        << version(image.firmwareVersion()) << ", hardwareVersion "
        << version(image.hardwareVersion()) << ", sectionCount "
        << static_cast<int>(image.sectionCount()) << ", CRC " << crcLine(image.bytes(), check)
        << "\n\n";
    const std::size_t count = std::min<std::size_t>(image.sectionCount(), kDirectoryEntries);
    out << " #  name      offset   size  image offset\n";
    for (std::size_t i = 0; i < count; ++i) {
        const DirectoryEntry e = image.directoryEntry(i);
        std::ostringstream row;
        row << std::setw(2) << i << "  " << std::left << std::setw(8) << printableText(e.name)
            << std::right << std::setw(7) << e.offset << std::setw(7) << e.size << std::setw(14)
            << kSectionAreaOffset + e.offset << '\n';
        out << row.str();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const DirectoryEntry e = image.directoryEntry(i);
        const std::size_t start = kSectionAreaOffset + e.offset;
        out << "\n[" << i << " " << printableText(e.name) << "] " << e.size << " B @ " << start
            << '\n';
        if (start >= kImageSize) {
            out << "  " << text("nerimctl.file.outside_image", "outside the image") << '\n';
            continue;
        }
        const std::size_t n = std::min<std::size_t>(e.size, kImageSize - start);
        hexDump(out, std::span<const std::uint8_t>(image.bytes()).subspan(start, n));
    }
    if (check != FileResult::Ok) {
        return fail(inv, opened->name, messageKey(check), checkDetail(check));
    }
    return kExitOk;
}

// A new configuration of a model, saved as File → New and then Save would save it.
int runNew(Invocation& inv, DeviceModel model, const std::string& path) {
    const auto app = loadAppSettings();
    std::string why;
    const auto secrets = fileSecretsFrom(app.settings, &why);
    if (!secrets) {
        inv.err << "nerimctl: " << appSettingsPath().string() << ": " << why << '\n';
        return kExitFailure;
    }
    SettingsStore store;
    newConfiguration(store, model);
    // Without the system-events page its start value goes into the file.
    auto opt = store.get<OptRecord>();
    opt.acLossDelay = kInitialAcLossDelay;
    store.set(opt);
    SettingsImage image;
    image.reset(0, 0);
    const SaveOutcome saved = saveSettings(path, SettingsFile{}, image, store, nullptr, *secrets);
    if (saved.result != FileResult::Ok) {
        return fail(inv, path, saved.messageKey(), saved.detail);
    }
    return kExitOk;
}

}  // namespace

std::vector<Verb> fileVerbs() {
    return {
        {"file info", "model, module ID, versions, CRC check, notes of a settings file",
         "Reads the file with the key and IV of the app settings. Exit code 1 when the file is "
         "missing, short, not a settings file or its image checksum is wrong.",
         withArgument("FILE.nmc", runInfo)},
        {"file sections",
         "the section directory of a settings file's image and a hex dump per section",
         "Rows of equal bytes are shown once, followed by '*'. Exit code 1 when the file is "
         "missing, short, not a settings file or its image checksum is wrong.",
         withArgument("FILE.nmc", runSections)},
        {"file new", "a settings file with the defaults of a new configuration of a model",
         "Texts such as the input and output names are taken in the --lang language.",
         [](cli::Command command) -> VerbRun {
             auto model = std::make_shared<std::optional<DeviceModel>>();
             addModelOption(command, *model, "the model of the new configuration").required();
             const cli::Option out =
                 command.value("-o", "the settings file to write").typeName("FILE.nmc").required();
             return [model, out](Invocation& inv) { return runNew(inv, **model, out.text()); };
         }},
    };
}

}  // namespace nerim::ctl
