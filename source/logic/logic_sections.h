// The two logic sections of the settings image (LOGTXT, the script text the module runs;
// LOGBIN, the wizard's program), the logic page's prepare and show, and script files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logic_wizard.h"
#include "script_generator.h"
#include "settings/settings_store.h"
#include "wizard_model.h"

namespace nerim {

inline constexpr std::size_t kLogTxtSize = 2048;
inline constexpr std::size_t kMaxScriptChars = 2047;
inline constexpr std::size_t kMaxEditorLineChars = 255;
inline constexpr std::size_t kLogBinSize = 3336;
// Offsets of LOGBIN.
inline constexpr std::size_t kLogBinStartCount = 80;
inline constexpr std::size_t kLogBinBlocks = 82;
inline constexpr std::size_t kLogBinBlockSize = 264;
inline constexpr std::size_t kLogBinBlockCount = 2724;
inline constexpr std::size_t kLogBinTextTable = 2728;  // slot k at 2728 + 31 k
inline constexpr std::size_t kLogBinTextSize = 31;
inline constexpr std::size_t kLogBinComments = 3038;
inline constexpr std::size_t kLogBinCommentSize = 21;
inline constexpr std::size_t kLogBinTextCounter = 3248;
inline constexpr std::size_t kLogBinTimers = 3252;
inline constexpr std::size_t kLogBinTimerSize = 8;
inline constexpr std::size_t kLogBinTimerCount = 3332;
inline constexpr std::size_t kActionRowSize = 20;
// The script creation method byte of the OPT section.
inline constexpr std::size_t kOptScriptMethod = 56;

enum class ScriptMethod : std::uint8_t { Wizard = 0, TextEditor = 1 };

// LOGBIN <-> LogicProgram. Encoding keeps the bytes the layout leaves unused.
void encodeLogBin(const LogicProgram& program, std::span<std::uint8_t> section);
// Counts outside their ranges are brought inside them (0 shows as 1).
LogicProgram decodeLogBin(std::span<const std::uint8_t> section);

// LOGTXT <-> script text (CP1250, CR line ends). The text must not exceed 2047 characters.
void encodeLogTxt(std::string_view script, std::span<std::uint8_t> section, bool clearRest);
std::string decodeLogTxt(std::span<const std::uint8_t> section);

// The editor's lines (UTF-8) as script text: each line cut to 255 characters, converted,
// followed by a CR, the whole cut to 2047 characters.
struct EditorScript {
    std::string text;  // CP1250
    bool cut = false;  // the 2047-character limit was reached (IDS_813)
};
EditorScript editorScript(const std::vector<std::string>& lines);
// Script text (CP1250, CR) -> editor lines (UTF-8).
std::vector<std::string> scriptLines(std::string_view script);

// The size labels: "Script size:" n " bytes", and the preview's with what is left.
std::string codeSizeLabel(std::size_t n);
std::string previewSizeLabel(std::size_t n);

// The script tab of the logic page, headless: the front end shows these fields.
struct LogicPage {
    explicit LogicPage(WizardLists lists) : wizard(std::move(lists)) {}
    LogicWizard wizard;
    ScriptMethod method = ScriptMethod::Wizard;
    std::vector<std::string> programView;  // lines of the memo, UTF-8
    std::string codeSizeText;
};

// What the front end must show after prepare or preview.
struct LogicOutcome {
    std::optional<WizardError> wizardError;  // IDS_791 box (storing went on)
    bool generatingError = false;            // IDS_679 box
    std::optional<GeneratorError> stopped;   // generation stopped: IDS_679 with the place
    bool sizeExceeded = false;               // IDS_813 line
};

inline constexpr std::string_view kGeneratingErrorLineKey = "IDS_810";
inline constexpr std::string_view kSizeExceededKey = "IDS_813";

// Fills LOGTXT, LOGBIN and the method byte from the page.
LogicOutcome prepareLogic(LogicPage& page, SettingsStore& store);
// Shows the method, the wizard and the script of the store.
std::optional<WizardError> showLogic(LogicPage& page, const SettingsStore& store);
// AdvGlassButton7: generate and show without touching LOGTXT.
LogicOutcome previewScript(LogicPage& page);

// Script files: lines in UTF-8 or CP1250 with CR LF, LF or CR line ends; saved in CP1250
// with CR LF, through a temporary file. nullopt/false with a reason naming the file.
std::optional<std::vector<std::string>> loadScriptFile(const std::filesystem::path& path,
                                                       std::string* error);
bool saveScriptFile(const std::filesystem::path& path, const std::vector<std::string>& lines,
                    std::string* error);
// Any line-end convention -> lines.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace nerim
