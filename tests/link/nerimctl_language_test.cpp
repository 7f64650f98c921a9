// nerimctl speaks one language per run: every label that status, identify and file info print
// is the cell of the UI text table in the language of the app settings, or of --lang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator_process.h"
#include "os/process.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the built nerimctl as a child process and compares what it prints with the cells of
// uitext.tsv, loaded here through UiTextTable. configHome writes a settings folder for a language
// and returns the XDG_CONFIG_HOME assignment that run or cannotOpen hands to the process. The
// output is then cut into labels or words and matched against cell() for the same language. The
// first test goes through the languages by number against one emulated module and one settings
// file; the second checks which source of the language wins.
const std::string kNerimctl = std::string(NERIM_BIN_DIR) + "/nerimctl";

// Loaded on the first call and shared by later ones. If loading fails, the expectation records the
// reason and an empty table is kept, so later lookups report their keys instead of dereferencing
// nothing.
const UiTextTable& table() {
    static const UiTextTable loaded = [] {
        std::string error;
        auto t = UiTextTable::load(fs::path(NERIM_SOURCE_DIR) / "data/lang/uitext.tsv", &error);
        EXPECT_TRUE(t.has_value()) << error;
        return t ? std::move(*t) : UiTextTable{};
    }();
    return loaded;
}

// A missing or empty cell fails the test by key and language here. Otherwise an empty expected
// text could match an equally empty label in the output.
std::string cell(std::string_view key, Language lang) {
    const std::string* text = table().cell(key, lang);
    EXPECT_TRUE(text && !text->empty()) << key << " [" << languageCode(lang) << "]";
    return text ? *text : std::string();
}

// Empty parts in the middle are kept, but a separator at the end adds none: "a||b|" gives "a", "",
// "b". Empty text gives no parts at all, so at(0) on the result throws.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

// labels() cuts the printed line before its colon, so a cell that carries its own must lose it
// before the two are compared: "State: " becomes "State".
std::string withoutColon(std::string label) {
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) {
        label.pop_back();
    }
    return label;
}

// The text before the first colon of every line that is not an indented list item.
std::vector<std::string> labels(const std::string& output) {
    std::vector<std::string> found;
    for (const std::string& line : split(output, '\n')) {
        if (!line.empty() && line[0] != ' ') {
            // Without a colon, find returns npos and substr keeps the whole line, so an unexpected
            // line shows up as an extra label instead of vanishing.
            found.push_back(line.substr(0, line.find(':')));
        }
    }
    return found;
}

// An app settings folder whose config.ini holds the language as NerimManager keeps it.
std::string configHome(const fs::path& dir, Language lang) {
    const fs::path home = dir / ("config-" + std::string(languageCode(lang)));
    fs::create_directories(home / "NerimManager");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before any process reads it.
    std::ofstream(home / "NerimManager" / "config.ini")
        << "[LANGID]\nID=" << static_cast<int>(lang) << "\n";
    return "XDG_CONFIG_HOME=" + home.string();
}

std::string run(std::vector<std::string> args, const std::string& environment) {
    args.insert(args.begin(), kNerimctl);
    const auto r =
        runProcess(args, 60s, {.errors = ErrorsTo::Capture, .environment = {environment}});
    // A failure is recorded without stopping, and the output is still returned for the caller's
    // own comparisons.
    EXPECT_TRUE(r.finished && r.exitStatus == 0) << r.output << r.errors;
    return r.output;
}

class NerimctlLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test its own folder: ctest runs them side by side.
        dir_ = fs::path(::testing::TempDir()) /
               ("nerimctl_language_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A folder left by an earlier run would otherwise bring its old files into this one.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    fs::path dir_;
};

TEST_F(NerimctlLanguage, StatusIdentifyAndFileInfoPrintTheLabelsOfTheSettingsLanguage) {
    const std::string tty = (dir_ / "tty").string();
    test::EmulatorProcess emulator(std::string(NERIM_BIN_DIR) + "/nerim-emu",
                                   {"--model", "quadrim", "--link", tty});
    ASSERT_TRUE(emulator.running());
    const std::string file = (dir_ / "new.nmc").string();
    // Made once, outside the loop: the file stays the same while only the language of the labels
    // describing it changes.
    run({"file", "new", "--model", "quadrim", "-o", file}, configHome(dir_, Language::Polish));

    for (int number = 1; number <= kLanguageCount; ++number) {
        const Language lang = *languageFromNumber(number);
        SCOPED_TRACE(std::string(languageCode(lang)));
        const std::string environment = configHome(dir_, lang);
        const auto text = [lang](std::string_view key) { return cell(key, lang); };

        std::vector<std::string> statusLabels = {text("nerimctl.module_id"), text("nerimctl.model"),
                                                 text("nerimctl.status.firmware"),
                                                 text("nerimctl.status.hardware")};
        // This one cell holds several row labels joined by '|', in the order the rows are printed.
        for (const std::string& label : split(text("Tokno.statusgrid.items"), '|')) {
            statusLabels.push_back(label);
        }
        statusLabels.push_back(withoutColon(text("Tokno.doorphone_state.text")));
        for (const char* key :
             {"nerimctl.status.inputs", "nerimctl.status.alarms", "nerimctl.status.outputs",
              "nerimctl.status.analog", "Tokno.failures_group.text"}) {
            statusLabels.push_back(text(key));
        }
        const std::string status = run({"status", "--port", tty}, environment);
        // Vectors are compared in order, so a missing, extra or swapped row fails as well as a
        // wrong label.
        EXPECT_EQ(labels(status), statusLabels) << status;
        // Without a failure listed below it, the failures row says there is none.
        if (status.find("\n  ") == std::string::npos) {
            EXPECT_TRUE(status.ends_with(" " + text("IDS_499") + "\n")) << status;
        }

        // ID, model, then firmware, hardware and layout, each a label and its number.
        const std::vector<std::string> identify =
            split(run({"identify", "--port", tty}, environment), ' ');
        // Splitting at blanks puts the labels at 2, 4 and 6 and their numbers at 3, 5 and 7. The
        // check stops the test before those indexes are used, and a label of two words would break
        // the count.
        ASSERT_EQ(identify.size(), 8u);
        EXPECT_EQ(identify[2], text("nerimctl.identify.firmware"));
        EXPECT_EQ(identify[4], text("nerimctl.identify.hardware"));
        EXPECT_EQ(identify[6], text("nerimctl.identify.layout"));

        const std::string info = run({"file", "info", file}, environment);
        EXPECT_EQ(split(info, '\n').at(0), text("nerimctl.file.file") + ": " + file + " (" +
                                               std::to_string(fs::file_size(file)) + " B, " +
                                               text("nerimctl.file.current_layout") + ")");
        // The two IDS cells go through labels() too, which cuts them at their first colon exactly
        // as the printed lines are cut.
        EXPECT_EQ(
            labels(info),
            (std::vector<std::string>{
                text("nerimctl.file.file"), text("nerimctl.model"), text("nerimctl.module_id"),
                labels(text("IDS_554")).at(0), labels(text("IDS_553")).at(0),
                text("nerimctl.file.layout_version"), text("nerimctl.file.crc"),
                text("nerimctl.file.number_count"), text("nerimctl.file.notes")}))
            << info;
    }
}

// The language's own message about a file that is not there, as the program prints it.
std::string cannotOpen(const std::string& environment, std::vector<std::string> languageArgs,
                       const std::string& missing) {
    std::vector<std::string> args = {kNerimctl};
    // The language option goes before the verb; an empty list leaves the choice to the settings.
    args.insert(args.end(), languageArgs.begin(), languageArgs.end());
    args.insert(args.end(), {"settings", "import", missing, "-o", missing + ".nmc"});
    const auto r =
        runProcess(args, 60s, {.errors = ErrorsTo::Capture, .environment = {environment}});
    EXPECT_EQ(r.exitStatus, 1) << r.errors;
    return r.errors;
}

TEST_F(NerimctlLanguage, PolishWithoutSettingsAndLangOverTheSettings) {
    const std::string missing = (dir_ / "missing.json").string();
    const auto expected = [&](Language lang) {
        std::string text = cell("nerimctl.cannot_open", lang);
        // The cell must contain "%s": without it find returns npos and replace throws. Only the
        // first one is filled in, with the path.
        return "nerimctl: " + text.replace(text.find("%s"), 2, missing) + "\n";
    };
    // The folder "nothing" is not created, so there is no config.ini to name a language.
    EXPECT_EQ(cannotOpen("XDG_CONFIG_HOME=" + (dir_ / "nothing").string(), {}, missing),
              expected(Language::Polish));
    EXPECT_EQ(cannotOpen(configHome(dir_, Language::German), {}, missing),
              expected(Language::German));
    // The settings still say German, so Swedish output can only come from --lang.
    EXPECT_EQ(cannotOpen(configHome(dir_, Language::German), {"--lang", "sv"}, missing),
              expected(Language::Swedish));
}

}  // namespace
}  // namespace nerim
