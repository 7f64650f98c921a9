// nerimctl file ...: what a settings file (*.nmc) holds, without loading it anywhere.
#include <array>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "common/bytes.h"
#include "common/crc16.h"
#include "configuration/new_configuration.h"
#include "configuration/settings_file.h"
#include "json_output.h"
#include "options.h"
#include "settings/device_model.h"
#include "settings/field_text.h"
#include "settings/options.h"
#include "text/app_settings.h"
#include "text/printable.h"
#include "text/ui_text.h"
#include "texts.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

// Puts value in place of the first format item ("%s", "%1.1f", "%d") of a table text.
std::string fill(std::string format, const std::string& value) {
    // The item runs from the first '%' to the next of the letters s, d, f or u. In "v%1.1f" that
    // is positions 1 to 5, so the value 2.3 gives "v2.3". A text without '%' gets the value
    // appended, so it is shown in any case.
    const auto at = format.find('%');
    if (at == std::string::npos) {
        return format + value;
    }
    const auto end = format.find_first_of("sdfu", at + 1);
    return format.replace(at, end == std::string::npos ? 1 : end - at + 1, value);
}

// Pads with zeros to width: 10 with width 4 gives 0x000A. The width is a minimum, so a larger
// value is not cut.
std::string hex(unsigned value, int width) {
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << std::setw(width) << std::setfill('0') << value;
    return s.str();
}

// Returns kExitFailure so that callers can report and leave in one statement. An empty why leaves
// out the brackets.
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
    // Once openFile has returned it, its result is Ok and its fileSize is at least layoutSize.
    DecodedFile decoded;
};
// Runs the steps a file verb needs before it can show anything: secrets, bytes, decoding, length.
// The image checksum is left to the callers, because file info and file sections show a file with
// a bad one first and fail afterwards.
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
        // The cut drops a leading file name and its two-character separator, because fail prints
        // the name itself. substr throws when why is shorter than that, so the text from
        // readSettingsFileBytes must keep this form.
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
        fail(inv, name, messageKey(d.result), tr("nerimctl.file.unknown_model"));
        return std::nullopt;
    }
    // Decoding can succeed on a short file, so the length is compared separately. The detail gives
    // both sizes, as in "100 / 200".
    if (d.fileSize < d.layoutSize) {
        fail(inv, name, "IDS_141",
             tr("nerimctl.file.short") + ": " + std::to_string(d.fileSize) + " / " +
                 std::to_string(d.layoutSize));
        return std::nullopt;
    }
    return opened;
}

// One line per item of the check: "OK (0x1234)" or the error with both values.
std::string crcLine(const SettingsImage::Bytes& image, FileResult check) {
    const std::uint32_t size = readLe32(image, 0);
    // This case must return first: the size is what is wrong then, and the CRC below would run
    // over size - 4 bytes.
    if (check == FileResult::ReadError) {
        return uiText("IDS_141") + " (" + tr("nerimctl.file.image_size", {std::int64_t{size}}) +
               ")";
    }
    const std::string stored = hex(readLe16(image, kImageCrcOffset), 4);
    if (check == FileResult::Ok) {
        return "OK (" + stored + ")";
    }
    // Stored value first, computed value second. The sum leaves out the last four bytes of the
    // image's size, so a size of 1000 sums bytes 0 to 995.
    return uiText("IDS_6") + " (" + stored + " / " + hex(crc16Xmodem(image.data(), size - 4), 4) +
           ")";
}

std::string checkDetail(FileResult check) {
    return check == FileResult::ReadError ? tr("nerimctl.file.bad_image_size") : std::string();
}

// The exit code of file info once the file was shown: a bad checksum fails, a newer layout
// is only warned about.
int infoVerdict(Invocation& inv, const OpenedFile& opened) {
    const SettingsFile& f = opened.decoded.file;
    // The checksum comes before loadability, so with both wrong only the checksum is reported.
    // Either one ends in kExitFailure.
    if (const FileResult check = checkImage(f.image); check != FileResult::Ok) {
        return fail(inv, opened.name, messageKey(check), checkDetail(check));
    }
    if (const LoadOutcome loadable = checkLoadable(f); loadable.result != FileResult::Ok) {
        return fail(inv, opened.name, loadable.messageKey(), loadable.detail);
    }
    return kExitOk;
}

// Shows the file even when its image is bad; infoVerdict decides the exit code at the end, for
// text and JSON alike. Its message goes to inv.err, so the JSON on inv.out stays whole.
int runInfo(Invocation& inv, const std::string& name, bool json) {
    const auto opened = openFile(inv, name);
    if (!opened) {
        return kExitFailure;
    }
    if (json) {
        inv.out << fileInfoJson(opened->name, opened->decoded);
        return infoVerdict(inv, *opened);
    }
    const SettingsFile& f = opened->decoded.file;
    const FileResult check = checkImage(f.image);
    const bool earlier = f.layout == FileLayout::Earlier;
    auto& out = inv.out;
    out << tr("nerimctl.file.file") << ": " << opened->name << " (" << opened->decoded.fileSize
        << " B, " << tr(earlier ? "nerimctl.file.earlier_layout" : "nerimctl.file.current_layout")
        << ")\n";
    out << tr("nerimctl.model") << ": " << modelName(f.model) << '\n';
    out << tr("nerimctl.module_id") << ": " << moduleIdText(f.moduleId) << '\n';
    out << fill(uiText("IDS_554"), versionText(f.image[5])) << '\n';
    out << fill(uiText("IDS_553"), versionText(f.image[9])) << '\n';
    // Without the cast the byte would be printed as a character.
    out << tr("nerimctl.file.layout_version") << ": " << static_cast<int>(f.image[4]) << '\n';
    out << tr("nerimctl.file.crc") << ": " << crcLine(f.image, check) << '\n';
    out << tr("nerimctl.file.number_count") << ": " << f.numberCount << '\n';
    out << tr("nerimctl.file.notes") << ":\n";
    // The notes are split at line breaks first, so printableText gets one line at a time and each
    // is indented under the title. Empty notes print nothing more.
    std::istringstream notes(f.notes);
    for (std::string line; std::getline(notes, line);) {
        out << "  " << printableText(line) << '\n';
    }
    return infoVerdict(inv, *opened);
}

// Prints 16 bytes a row: the offset from the start of bytes, the hex values, then the same bytes
// as characters, with '.' for those outside 0x20 to 0x7E. An empty span prints nothing.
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
                // A short last row is filled with blanks so that its text column lines up with the
                // rows above.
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
            // One star stands for the whole run. The last row is printed even when it is equal, so
            // the reader sees where the data ends: 64 zero bytes give row 0000, a star and row
            // 0030.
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

// One row per section: name, offset in the section area, size, offset in the image. A
// column is as wide as its title in the language needs.
void printDirectory(std::ostream& out, const SettingsImage& image, std::size_t count) {
    std::vector<std::string> titles;
    std::istringstream items(tr("nerimctl.file.sections_columns"));
    for (std::string title; std::getline(items, title, '|');) {
        titles.push_back(title);
    }
    // A translation with fewer or more than four titles must not break the loops below, which use
    // one index for titles and widths.
    titles.resize(4);
    std::array<std::size_t, 4> widths = {8, 7, 7, 14};
    for (std::size_t c = 0; c < widths.size(); ++c) {
        // Columns after the first are set to the right and need one blank to part them from their
        // neighbour. A title of 9 characters in the third column raises its width from 7 to 10.
        const std::size_t needed = utf8Length(titles[c]) + (c > 0 ? 1 : 0);
        widths[c] = std::max(widths[c], needed);
    }
    const auto padding = [&](std::size_t c) {
        // setw counts bytes, so titles with letters outside ASCII are padded by their utf8Length
        // instead. The widths were raised to fit above, so the difference cannot fall below zero.
        return std::string(widths[c] - utf8Length(titles[c]), ' ');
    };
    out << " #  " << titles[0] << padding(0);
    for (std::size_t c = 1; c < titles.size(); ++c) {
        out << padding(c) << titles[c];
    }
    out << '\n';
    for (std::size_t i = 0; i < count; ++i) {
        const DirectoryEntry e = image.directoryEntry(i);
        // A stream of its own for each row keeps left and right from sticking to out.
        std::ostringstream row;
        row << std::setw(2) << i << "  " << std::left << std::setw(int(widths[0]))
            << printableText(e.name) << std::right << std::setw(int(widths[1])) << e.offset
            << std::setw(int(widths[2])) << e.size << std::setw(int(widths[3]))
            << kSectionAreaOffset + e.offset << '\n';
        out << row.str();
    }
}

// Prints summary, directory and dumps even with a wrong checksum, so a damaged image can still be
// looked at, and fails only at the end.
int runSections(Invocation& inv, const std::string& name) {
    const auto opened = openFile(inv, name);
    if (!opened) {
        return kExitFailure;
    }
    SettingsImage image;
    image.bytes() = opened->decoded.file.image;
    const FileResult check = checkImage(image.bytes());
    auto& out = inv.out;
    out << tr("nerimctl.file.sections_summary",
              {std::int64_t{image.imageSize()}, std::int64_t{image.layoutVersion()},
               versionText(image.firmwareVersion()), versionText(image.hardwareVersion()),
               std::int64_t{image.sectionCount()}, crcLine(image.bytes(), check)})
        << "\n\n";
    // The count is taken from the image and may be too large, so it is held to the entries the
    // directory has room for.
    const std::size_t count = std::min<std::size_t>(image.sectionCount(), kDirectoryEntries);
    printDirectory(out, image, count);
    for (std::size_t i = 0; i < count; ++i) {
        const DirectoryEntry e = image.directoryEntry(i);
        const std::size_t start = kSectionAreaOffset + e.offset;
        out << "\n[" << i << " " << printableText(e.name) << "] " << e.size << " B @ " << start
            << '\n';
        // An entry may point past the image. Leaving here also keeps kImageSize - start below from
        // wrapping around to a huge length.
        if (start >= kImageSize) {
            out << "  " << tr("nerimctl.file.outside_image") << '\n';
            continue;
        }
        // A section that runs over the end is dumped up to it: with 100 bytes left, a size of 300
        // shows 100.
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
    // The order matters: newConfiguration fills the store first, then OptRecord is taken out,
    // changed in one field and set again, so its other fields keep their defaults.
    newConfiguration(store, model);
    // Without the system-events page its start value goes into the file.
    auto opt = store.get<OptRecord>();
    opt.acLossDelay = kInitialAcLossDelay;
    store.set(opt);
    SettingsImage image;
    image.reset(0, 0);
    // saveSettings gets an empty SettingsFile and a freshly reset image, so nothing of an earlier
    // file goes into the new one.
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
         "missing, short, not a settings file, or would not load: its image checksum is wrong, "
         "its layout version is newer than the program's or a section is missing.",
         [](cli::Command command) -> VerbRun {
             const cli::Option file = command.value("FILE.nmc").required();
             auto json = std::make_shared<bool>(false);
             addJsonFlag(command, *json);
             return [file, json](Invocation& inv) { return runInfo(inv, file.text(), *json); };
         }},
        {"file sections",
         "the section directory of a settings file's image and a hex dump per section",
         "Rows of equal bytes are shown once, followed by '*'. Exit code 1 when the file is "
         "missing, short, not a settings file or its image checksum is wrong.",
         withArgument("FILE.nmc", runSections)},
        {"file new", "a settings file with the defaults of a new configuration of a model",
         "Texts such as the input and output names are taken in the --lang language.",
         [](cli::Command command) -> VerbRun {
             // Two layers are needed: the shared_ptr lets the parser and the returned function use
             // one object, and the optional is empty until the option is given. The ** at run time
             // relies on required().
             auto model = std::make_shared<std::optional<DeviceModel>>();
             addModelOption(command, *model, "the model of the new configuration").required();
             const cli::Option out =
                 command.value("-o", "the settings file to write").typeName("FILE.nmc").required();
             return [model, out](Invocation& inv) { return runNew(inv, **model, out.text()); };
         }},
    };
}

}  // namespace nerim::ctl
