// The LOGBIN and LOGTXT sections, prepare and show of the logic page, script files, and a
// wizard program's round trip through a settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "configuration/section_layouts.h"
#include "configuration/settings_file.h"
#include "configuration/settings_image.h"
#include "configuration/settings_json.h"
#include "logic/logic_sections.h"
#include "logic/script_generator.h"
#include "settings/fields.h"
#include "text/paths.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;

// Checks the logic page from its cells down to the stored bytes and back. Most tests fill a page,
// let prepareLogic write it to a settings store and decode the sections from there. The round trip
// test goes further, through a saved settings file into a fresh store and a second page. Others
// handle the binary layout directly, with encodeLogBin and decodeLogBin on a plain byte buffer.
// Tests that need files get a folder of their own, which disappears when its object leaves scope.
class TempFolder {
public:
    TempFolder() {
        // The process number separates test programs running at the same time, and the counter
        // separates several folders within one process.
        path_ = fs::temp_directory_path() /
                ("nerim-logic-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// Reads the lists from the data folder of the source tree, so the tests depend on its contents:
// the relay names typed into the cells below have to match them.
WizardLists shippedLists() {
    const ListLoadResult r = loadWizardLists(NERIM_SOURCE_DIR "/data");
    EXPECT_TRUE(r.ok());
    return r.lists;
}

// Pins the layout with offsets written out as numbers, so an encoder and a decoder that change
// together are still noticed. The last element or a later one is used in each table, because a
// wrong element size does not show at index 0.
TEST(LogBin, OffsetsOfTheThirdBlock) {
    LogicProgram p;
    p.blocks[2].comment = "third";
    p.blocks[2].conditions[0].operand = 7;
    p.blocks[2].conditions[1].value = -1234;
    p.blocks[2].elseCount = 3;
    p.textTable[9] = "ninth";
    p.timers[9].seconds = 0x01020304;
    p.timerCount = 10;
    p.textCounter = 9;
    std::vector<std::uint8_t> b(kLogBinSize, 0);
    encodeLogBin(p, b);
    EXPECT_EQ(std::string(b.begin() + 3080, b.begin() + 3085), "third");
    EXPECT_EQ(b[3085], 0);
    // Blocks start at 82 and take 264 bytes each, so the third begins at 82 + 2 * 264 = 610, with
    // the operand of its first condition as the first byte.
    EXPECT_EQ(b[610], 7);
    // Only the low byte is checked here: -1234 is 0xFB2E in 16 bits, so 0x2E is stored first. The
    // sign is covered by the decoding at the end of the test.
    EXPECT_EQ(b[82 + 2 * 264 + 6], static_cast<std::uint8_t>(-1234 & 0xFF));
    EXPECT_EQ(b[82 + 2 * 264 + 262], 3);
    EXPECT_EQ(std::string(b.begin() + 2728 + 31 * 9, b.begin() + 2728 + 31 * 9 + 5), "ninth");
    // The seconds are stored with the low byte first: 0x04 at offset 4 of the timer entry and 0x01
    // at offset 7.
    EXPECT_EQ(b[3252 + 8 * 9 + 4], 0x04);
    EXPECT_EQ(b[3252 + 8 * 9 + 7], 0x01);
    EXPECT_EQ(b[3332], 10);
    EXPECT_EQ(b[3248], 9);
    EXPECT_EQ(b[2724], 1);
    // Comparing the whole program also covers the fields that have no offset check above.
    EXPECT_EQ(decodeLogBin(b), p);
}

// The encoder writes into an existing buffer and must leave alone the bytes it has no field for.
// The fill value 0xAB makes a byte wrongly set to zero visible.
TEST(LogBin, UnusedBytesAreKept) {
    std::vector<std::uint8_t> b(kLogBinSize, 0xAB);
    encodeLogBin(LogicProgram{}, b);
    // The places include the last byte of the first block, 82 + 263, and 2728, where entry 0 of
    // the text table begins.
    for (std::size_t at :
         {std::size_t{1}, std::size_t{81}, std::size_t{82 + 263}, std::size_t{2722},
          std::size_t{2728}, std::size_t{3249}, std::size_t{3333}}) {
        EXPECT_EQ(b[at], 0xAB) << at;
    }
}

// Counts of zero still have to show one row per grid. Zero codes show as ----, while the seconds
// of a relay are a plain number and show as 0.
TEST(LogBin, ZerosShowOneEmptyBlockOneStartRowAndOneRelay) {
    const std::vector<std::uint8_t> zeros(kLogBinSize, 0);
    LogicPage page(shippedLists());
    page.wizard.program = decodeLogBin(zeros);
    EXPECT_FALSE(page.wizard.showWizard());
    EXPECT_EQ(page.wizard.blockList.rowCount(), 1u);
    EXPECT_EQ(page.wizard.startValues.rowCount(), 1u);
    EXPECT_EQ(page.wizard.timers.rowCount(), 1u);
    EXPECT_EQ(page.wizard.conditions.row(0),
              (std::vector<std::string>{"----", "----", "----", "----"}));
    EXPECT_EQ(page.wizard.timers.row(0),
              (std::vector<std::string>{"----", "----", "----", "----", "0"}));
}

TEST(LogTxt, TheTwoThousandAndFortySeventhCharacterIsTheLast) {
    for (const std::size_t n : {kMaxScriptChars, kMaxScriptChars + 1}) {
        SCOPED_TRACE(n);
        LogicPage page(shippedLists());
        page.method = ScriptMethod::TextEditor;
        // Lines of nine characters and their CR, the last one filling up to n.
        page.programView.assign(204, std::string(9, 'x'));
        // 204 lines of 10 characters make 2040, and this line adds n - 2041 characters and a CR.
        // For n = 2047 that is 6 + 1 and fits exactly; for 2048 it is one too many.
        page.programView.push_back(std::string(n - 2041, 'x'));
        SettingsStore store;
        const LogicOutcome out = prepareLogic(page, store);
        EXPECT_EQ(out.sizeExceeded, n > kMaxScriptChars);
        const std::string stored = decodeLogTxt(store.bytes(SectionId::LogTxt));
        // Both sizes store 2047 characters: the longer script is cut by one and not rejected.
        EXPECT_EQ(stored.size(), kMaxScriptChars);
        EXPECT_EQ(page.programView.size(), n > kMaxScriptChars ? 206u : 205u);
        if (n > kMaxScriptChars) {
            EXPECT_EQ(page.programView.back(), uiText("IDS_813"));
        }
        EXPECT_EQ(store.bytes(SectionId::Opt)[kOptScriptMethod], 1);
    }
}

// The same three lines arrive with three kinds of line end and in two encodings, UTF-8 and CP1250,
// and must load as equal text. A line end after the last line must not produce an empty fourth
// line.
TEST(ScriptFiles, LineEndsOfEveryKindLoadAsLinesAndStoreWithCr) {
    TempFolder dir;
    const std::pair<const char*, std::string> files[] = {
        {"crlf.txt", "main(){\r\nsms(\"zażółć\");\r\n}\r\n"},
        {"lf.txt", "main(){\nsms(\"zażółć\");\n}\n"},
        {"cr.txt", "main(){\rsms(\"zażółć\");\r}"},
        {"cp1250.txt", "main(){\r\nsms(\"za\xBF\xF3\xB3\xE6\");\r\n}\r\n"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before it is loaded.
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
        std::string error;
        const auto lines = loadScriptFile(dir.path() / name, &error);
        ASSERT_TRUE(lines) << error;
        EXPECT_EQ(*lines, (std::vector<std::string>{"main(){", "sms(\"zażółć\");", "}"}));
        LogicPage page(shippedLists());
        page.method = ScriptMethod::TextEditor;
        page.programView = *lines;
        SettingsStore store;
        prepareLogic(page, store);
        // The section holds CP1250, one byte per letter, with a CR after every line. The last line
        // gets one too, even where the file had none.
        EXPECT_EQ(decodeLogTxt(store.bytes(SectionId::LogTxt)),
                  "main(){\rsms(\"za\xBF\xF3\xB3\xE6\");\r}\r");
    }
    std::string error;
    EXPECT_FALSE(loadScriptFile(dir.path() / "missing.txt", &error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
    ASSERT_TRUE(saveScriptFile(dir.path() / "saved.txt", {"a;", "zażółć"}, &error)) << error;
    EXPECT_EQ(loadScriptFile(dir.path() / "saved.txt", &error),
              (std::vector<std::string>{"a;", "zażółć"}));
}

TEST(LogicPage, SizeLabels) {
    EXPECT_EQ(codeSizeLabel(1234), uiText("IDS_683") + "1234" + uiText("IDS_242"));
    // The second number is the room left: 2048 - 1234 = 814.
    EXPECT_EQ(previewSizeLabel(1234),
              uiText("IDS_683") + "1234" + uiText("IDS_684") + "814" + uiText("IDS_242"));
}

TEST(LogicPage, GeneratedScriptWithAnEmptyCellIsReportedButKept) {
    LogicPage page(shippedLists());
    page.wizard.conditions.setCell(0, 0, "I1");
    page.wizard.conditions.setCell(0, 1, "==");
    page.wizard.conditions.setCell(0, 2, "1");
    page.wizard.actions.setCell(0, 0, "O1");  // and no function
    page.programView = {"old"};
    SettingsStore store;
    const LogicOutcome out = prepareLogic(page, store);
    // The error does not keep the script from being stored. The missing function stays in the text
    // as ----, and the message becomes the last line on the page.
    EXPECT_TRUE(out.generatingError);
    EXPECT_EQ(page.programView.back(), uiText("IDS_810"));
    EXPECT_NE(decodeLogTxt(store.bytes(SectionId::LogTxt)).find("O1----();"), std::string::npos);
    // The preview discards it.
    page.programView = {"old"};
    EXPECT_TRUE(previewScript(page).generatingError);
    EXPECT_EQ(page.programView, std::vector<std::string>{"old"});
}

// Every kind of row: edges, comparisons with words and numbers, both joiners, texts with
// numbers, else rows, start values, relays; two blocks with comments.
void fillEveryKindOfRow(LogicWizard& w) {
    // Appends rows until row r exists and then writes the cells from the left. Cells beyond those
    // given keep their content.
    auto set = [](GridRows& g, std::size_t r, std::vector<std::string> cells) {
        while (g.rowCount() <= r) {
            g.insertBelow(g.rowCount() - 1);
        }
        for (std::size_t c = 0; c < cells.size(); ++c) {
            g.setCell(r, c, cells[c]);
        }
    };
    w.blockList.setCell(0, 0, "Brama wjazdowa");
    set(w.conditions, 0, {"I1", "__|", "----", "i"});
    set(w.conditions, 1, {"aiv1", ">", "-250", "lub"});
    set(w.conditions, 2, {"M3", "==", "L2", "----"});
    set(w.actions, 0, {"O1", "=", "1"});
    set(w.actions, 1, {"M1", "AND", "I2", "I3", "M4"});
    set(w.actions, 2, {"L1", "+", "5"});
    set(w.actions, 3, {"----", "SMS", "Brama otwarta ąę", "2"});
    set(w.elseActions, 0, {"O2", "NOT", "I4"});
    set(w.elseActions, 1, {"----", "PUSH", "Alarm", "1"});
    set(w.startValues, 0, {"L2", "=", "30"});
    set(w.startValues, 1, {"M2", "=", "1"});
    // From here on the condition and action grids show the second block, so writing their row 0
    // again leaves the first block as it was.
    w.insertBlock(0);
    w.selectBlock(1);
    w.blockList.setCell(1, 0, "Zawsze");
    set(w.conditions, 0, {"Zawsze"});
    set(w.actions, 0, {"M5", "OR", "tla", "ac", "Tk1"});
    set(w.timers, 0, {"tond załączenie opóźnione (on-delay)", "I5", "M6", "O3", "12"});
    set(w.timers, 1, {"----", "----", "----", "----", "0"});
    set(w.timers, 2, {"blnk przerywacz (blinker)", "M5", "I6", "O4", "2"});
}

// Follows one program through the file and compares it in three forms: the cells shown, the script
// stored and the script generated anew from the binary section.
TEST(LogicRoundTrip, WizardThroughAFileShowsTheSameCellsAndScript) {
    const WizardLists lists = shippedLists();
    LogicPage page(lists);
    fillEveryKindOfRow(page.wizard);
    SettingsStore store;
    const LogicOutcome out = prepareLogic(page, store);
    ASSERT_FALSE(out.wizardError);
    ASSERT_FALSE(out.stopped);
    ASSERT_FALSE(out.generatingError);
    ASSERT_FALSE(out.sizeExceeded);
    const std::string script = decodeLogTxt(store.bytes(SectionId::LogTxt));
    // O3 is set by a relay and by no action row, so this write also shows that the relays reached
    // the script.
    ASSERT_NE(script.find("seto(3,O3);"), std::string::npos) << script;

    // Cell texts of every grid of every block, and of the relays.
    auto cells = [](LogicWizard& w) {
        std::vector<std::vector<std::string>> all;
        for (std::size_t b = 0; b < w.blockList.rowCount(); ++b) {
            // Selecting a block loads its rows into the shared grids, so every block has to be
            // visited. The last block stays selected afterwards.
            w.selectBlock(b);
            for (const GridRows* g : {&w.blockList, &w.conditions, &w.actions, &w.elseActions,
                                      &w.startValues, &w.timers}) {
                for (std::size_t r = 0; r < g->rowCount(); ++r) {
                    all.push_back(g->row(r));
                }
                // Marks the end of a grid. Without it, a row that moved from the end of one grid
                // to the start of the next would give the same list.
                all.push_back({"|"});
            }
        }
        return all;
    };
    const auto before = cells(page.wizard);

    TempFolder dir;
    const fs::path file = dir.path() / "logic.nmc";
    SettingsImage image;
    image.reset(23, 10);
    const SaveOutcome saved =
        saveSettings(file, SettingsFile{}, image, store, nullptr, defaultFileSecrets());
    ASSERT_EQ(saved.result, FileResult::Ok) << saved.detail;

    // Image and store are new, so whatever the second page shows can only come from the file.
    SettingsImage loadedImage;
    SettingsStore loadedStore;
    const LoadOutcome loaded =
        loadSettingsFile(file, defaultFileSecrets(), std::nullopt, loadedImage, loadedStore);
    ASSERT_EQ(loaded.result, FileResult::Ok) << loaded.detail;
    LogicPage shown(lists);
    ASSERT_FALSE(showLogic(shown, loadedStore));
    EXPECT_EQ(shown.method, ScriptMethod::Wizard);
    EXPECT_EQ(shown.programView, scriptLines(script));
    // The relay row left at ---- between two filled ones is part of this comparison: it has to
    // come back as a gap and not be closed up.
    EXPECT_EQ(cells(shown.wizard), before);
    SettingsStore again;
    // Preparing the loaded page again must give the identical script, so loading and saving
    // repeatedly does not change a program.
    ASSERT_FALSE(prepareLogic(shown, again).generatingError);
    EXPECT_EQ(decodeLogTxt(again.bytes(SectionId::LogTxt)), script);
    EXPECT_EQ(
        ScriptGenerator(lists).generate(decodeLogBin(loadedStore.bytes(SectionId::LogBin))).text,
        script);
}

}  // namespace
}  // namespace nerim

namespace nerim {
namespace {

TEST(LogicLayouts, DescribeBothSectionsForJson) {
    for (const SectionId id : {SectionId::LogTxt, SectionId::LogBin}) {
        SCOPED_TRACE(std::string(sectionName(id)));
        const Layout* layout = sectionLayout(id);
        ASSERT_NE(layout, nullptr);
        // The layout check returns its complaints as a list; an empty one means the layout agrees
        // with the section size.
        EXPECT_EQ(checkLayout(*layout, sectionSize(id)), std::vector<std::string>{});
    }
    // A wizard program goes through JSON and back unchanged.
    LogicPage page(shippedLists());
    fillEveryKindOfRow(page.wizard);
    SettingsStore store;
    prepareLogic(page, store);
    for (const SectionId id : {SectionId::LogTxt, SectionId::LogBin}) {
        const Json json = sectionToJson(id, store.bytes(id));
        // Starts from zeros, so everything the comparison finds in it came through the JSON.
        std::vector<std::uint8_t> back(sectionSize(id), 0);
        std::string error;
        ASSERT_TRUE(sectionFromJson(id, json, back, &error)) << error;
        // The sections are compared decoded, so bytes the decoders do not read play no part.
        if (id == SectionId::LogBin) {
            EXPECT_EQ(decodeLogBin(back), decodeLogBin(store.bytes(id)));
        } else {
            EXPECT_EQ(decodeLogTxt(back), decodeLogTxt(store.bytes(id)));
        }
    }
}

}  // namespace
}  // namespace nerim
