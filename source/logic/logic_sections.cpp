/*
 * Moves the logic page between memory and two byte sections of the settings store, LOGBIN for the
 * wizard's program and LOGTXT for the script, and reads and writes script files. prepareLogic
 * fills the sections: it either encodes the memo lines or stores the wizard's grids, encodes the
 * program and generates a script from it. showLogic goes the other way, and previewScript
 * generates without a store. Text is UTF-8 on the page and CP1250 in the sections.
 */
#include "logic_sections.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/bytes.h"
#include "common/cp1250.h"
#include "os/file_writer.h"
#include "text/ui_text.h"

namespace nerim {

namespace {

// Zeroes the whole field before copying, so a shorter text leaves no tail of the old one and the
// last byte stays 0. A longer text is cut: a comment field of 21 bytes holds 20 characters. width
// must be at least 1, or width - 1 wraps round.
void putText(std::span<std::uint8_t> section, std::size_t at, std::size_t width,
             std::string_view text) {
    const std::size_t n = std::min(text.size(), width - 1);
    std::fill_n(section.begin() + static_cast<std::ptrdiff_t>(at), width, std::uint8_t{0});
    std::copy_n(text.begin(), n, section.begin() + static_cast<std::ptrdiff_t>(at));
}

// Looks at no more than width - 1 bytes, so a field without a terminator still gives a bounded
// string.
std::string getText(std::span<const std::uint8_t> section, std::size_t at, std::size_t width) {
    const auto field = section.subspan(at, width - 1);
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

// Row layout in 20 bytes: target at 0, eight 16-bit arguments at 2 to 17, function at 18, text
// slot at 19. Byte 1 is not written and keeps its value.
void putRow(const ActionRow& row, std::span<std::uint8_t> b, std::size_t at) {
    b[at] = row.target;
    for (std::size_t a = 0; a < 8; ++a) {
        writeLe16(b, at + 2 + 2 * a, static_cast<std::uint16_t>(row.args[a]));
    }
    b[at + 18] = row.function;
    b[at + 19] = row.textSlot;
}

ActionRow getRow(std::span<const std::uint8_t> b, std::size_t at) {
    ActionRow row;
    row.target = b[at];
    for (std::size_t a = 0; a < 8; ++a) {
        row.args[a] = readLeI16(b, at + 2 + 2 * a);
    }
    row.function = b[at + 18];
    // The slot later serves as an index into the text table, so one beyond kTextSlots is read as
    // 0, meaning no text.
    row.textSlot = b[at + 19] <= kTextSlots ? b[at + 19] : 0;
    return row;
}

int countIn(std::int64_t stored, int max) {
    return static_cast<int>(std::clamp<std::int64_t>(stored, 1, max));
}

}  // namespace

void encodeLogBin(const LogicProgram& program, std::span<std::uint8_t> section) {
    for (std::size_t r = 0; r < program.startRows.size(); ++r) {
        putRow(program.startRows[r], section, r * kActionRowSize);
    }
    section[kLogBinStartCount] = static_cast<std::uint8_t>(program.startCount);
    for (std::size_t i = 0; i < program.blocks.size(); ++i) {
        const LogicBlock& block = program.blocks[i];
        // A block stores its conditions by column: operands at 0, values at 4, functions at 12,
        // joiners at 16. Then come actions at 20, else actions at 180 and three counts from 260.
        // For i = 1 the block starts at 82 + 264 = 346 and its else actions at 526.
        const std::size_t at = kLogBinBlocks + kLogBinBlockSize * i;
        for (std::size_t r = 0; r < block.conditions.size(); ++r) {
            const ConditionRow& c = block.conditions[r];
            section[at + r] = c.operand;
            writeLe16(section, at + 4 + 2 * r, static_cast<std::uint16_t>(c.value));
            section[at + 12 + r] = c.function;
            section[at + 16 + r] = c.joiner;
        }
        for (std::size_t r = 0; r < block.actions.size(); ++r) {
            putRow(block.actions[r], section, at + 20 + r * kActionRowSize);
        }
        for (std::size_t r = 0; r < block.elseActions.size(); ++r) {
            putRow(block.elseActions[r], section, at + 180 + r * kActionRowSize);
        }
        section[at + 260] = static_cast<std::uint8_t>(block.conditionCount);
        section[at + 261] = static_cast<std::uint8_t>(block.actionCount);
        section[at + 262] = static_cast<std::uint8_t>(block.elseCount);
        putText(section, kLogBinComments + kLogBinCommentSize * i, kLogBinCommentSize,
                block.comment);
    }
    writeLe32(section, kLogBinBlockCount, static_cast<std::uint32_t>(program.blockCount));
    // Slot 0 stands for no text, so filling starts at slot 1 (offset 2759) and the 31 bytes at
    // 2728 are left as they were.
    for (std::size_t k = 1; k <= kTextSlots; ++k) {
        putText(section, kLogBinTextTable + kLogBinTextSize * k, kLogBinTextSize,
                program.textTable[k]);
    }
    section[kLogBinTextCounter] = static_cast<std::uint8_t>(program.textCounter);
    for (std::size_t i = 0; i < program.timers.size(); ++i) {
        const TimerRelay& t = program.timers[i];
        const std::size_t at = kLogBinTimers + kLogBinTimerSize * i;
        section[at] = t.output;
        section[at + 1] = t.kind;
        section[at + 2] = t.trigger;
        section[at + 3] = t.reset;
        writeLe32(section, at + 4, static_cast<std::uint32_t>(t.seconds));
    }
    section[kLogBinTimerCount] = static_cast<std::uint8_t>(program.timerCount);
}

// Mirrors encodeLogBin offset for offset, so a layout change must be made in both. List indices
// are taken as stored; the wizard shows one outside its list as "----".
LogicProgram decodeLogBin(std::span<const std::uint8_t> section) {
    LogicProgram p;
    for (std::size_t r = 0; r < p.startRows.size(); ++r) {
        p.startRows[r] = getRow(section, r * kActionRowSize);
    }
    p.startCount = countIn(section[kLogBinStartCount], kMaxStartRows);
    for (std::size_t i = 0; i < p.blocks.size(); ++i) {
        LogicBlock& block = p.blocks[i];
        const std::size_t at = kLogBinBlocks + kLogBinBlockSize * i;
        for (std::size_t r = 0; r < block.conditions.size(); ++r) {
            ConditionRow& c = block.conditions[r];
            c.operand = section[at + r];
            c.value = readLeI16(section, at + 4 + 2 * r);
            c.function = section[at + 12 + r];
            c.joiner = section[at + 16 + r];
        }
        for (std::size_t r = 0; r < block.actions.size(); ++r) {
            block.actions[r] = getRow(section, at + 20 + r * kActionRowSize);
        }
        for (std::size_t r = 0; r < block.elseActions.size(); ++r) {
            block.elseActions[r] = getRow(section, at + 180 + r * kActionRowSize);
        }
        block.conditionCount = countIn(section[at + 260], kMaxConditions);
        block.actionCount = countIn(section[at + 261], kMaxActions);
        block.elseCount = countIn(section[at + 262], kMaxElse);
        block.comment =
            getText(section, kLogBinComments + kLogBinCommentSize * i, kLogBinCommentSize);
    }
    p.blockCount = countIn(readLeI32(section, kLogBinBlockCount), kMaxBlocks);
    for (std::size_t k = 1; k <= kTextSlots; ++k) {
        p.textTable[k] = getText(section, kLogBinTextTable + kLogBinTextSize * k, kLogBinTextSize);
    }
    // 0 is valid here, meaning no slot was given out, so the counter is only capped from above and
    // does not go through countIn.
    p.textCounter = std::min<int>(section[kLogBinTextCounter], kTextSlots);
    for (std::size_t i = 0; i < p.timers.size(); ++i) {
        TimerRelay& t = p.timers[i];
        const std::size_t at = kLogBinTimers + kLogBinTimerSize * i;
        t.output = section[at];
        t.kind = section[at + 1];
        t.trigger = section[at + 2];
        t.reset = section[at + 3];
        t.seconds = readLeI32(section, at + 4);
    }
    p.timerCount = countIn(section[kLogBinTimerCount], kMaxTimers);
    return p;
}

// Needs room for the text and a closing 0. With clearRest false the bytes behind that 0 keep their
// old content, which decodeLogTxt does not reach because it stops at the first 0.
void encodeLogTxt(std::string_view script, std::span<std::uint8_t> section, bool clearRest) {
    const std::size_t n = std::min(script.size(), kMaxScriptChars);
    if (clearRest) {
        std::fill(section.begin(), section.end(), std::uint8_t{0});
    }
    std::copy_n(script.begin(), n, section.begin());
    section[n] = 0;
}

std::string decodeLogTxt(std::span<const std::uint8_t> section) {
    return getText(section, 0, section.size());
}

// The limits count CP1250 bytes, since conversion comes first. Cutting a single line does not set
// cut. The CRs count towards the total: eight lines of 255 characters make 8 * 256 = 2048, one too
// many, so the last CR is dropped and cut is set.
EditorScript editorScript(const std::vector<std::string>& lines) {
    EditorScript out;
    for (const std::string& line : lines) {
        std::string l = utf8ToCp1250(line);
        if (l.size() > kMaxEditorLineChars) {
            l.resize(kMaxEditorLineChars);
        }
        out.text += l;
        out.text += '\r';
    }
    if (out.text.size() > kMaxScriptChars) {
        out.text.resize(kMaxScriptChars);
        out.cut = true;
    }
    return out;
}

// CR LF is one line end, a lone CR or LF one each. A closing line end adds no empty line:
// "a\r\n\nb" gives "a", "" and "b", while "a\r" gives just "a".
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> scriptLines(std::string_view script) {
    std::vector<std::string> lines = splitLines(script);
    for (std::string& l : lines) {
        l = cp1250ToUtf8(l);
    }
    return lines;
}

std::string codeSizeLabel(std::size_t n) {
    return uiText("IDS_683") + std::to_string(n) + uiText("IDS_242");
}

std::string previewSizeLabel(std::size_t n) {
    // Signed, so an n above 2048 would show as negative and not wrap. The terminator's byte counts
    // as left: n = 2000 shows 48.
    const auto left = static_cast<long long>(kLogTxtSize) - static_cast<long long>(n);
    return uiText("IDS_683") + std::to_string(n) + uiText("IDS_684") + std::to_string(left) +
           uiText("IDS_242");
}

// An early return keeps what was already written: the method byte comes first, and LOGBIN is
// filled before generation. In text editor mode LOGBIN is not touched, so the wizard's program
// survives there.
LogicOutcome prepareLogic(LogicPage& page, SettingsStore& store) {
    LogicOutcome out;
    store.bytes(SectionId::Opt)[kOptScriptMethod] = static_cast<std::uint8_t>(page.method);
    auto logTxt = store.bytes(SectionId::LogTxt);
    if (page.method == ScriptMethod::TextEditor) {
        const EditorScript script = editorScript(page.programView);
        encodeLogTxt(script.text, logTxt, false);
        if (script.cut) {
            page.programView.push_back(uiText(kSizeExceededKey));
            out.sizeExceeded = true;
        }
        return out;
    }
    out.wizardError = page.wizard.storeWizard();
    encodeLogBin(page.wizard.program, store.bytes(SectionId::LogBin));
    encodeLogTxt({}, logTxt, true);  // cleared when generation starts
    const GeneratedScript script =
        ScriptGenerator(page.wizard.lists()).generate(page.wizard.program);
    // LOGTXT was emptied above, so a stopped generation leaves no older script behind, while
    // LOGBIN holds the program for further editing.
    if (script.error) {
        out.stopped = script.error;
        return out;
    }
    if (script.text.size() > kMaxScriptChars) {
        // A cut script would run half a program on the module: LOGTXT stays empty.
        out.sizeExceeded = true;
        page.codeSizeText = codeSizeLabel(script.text.size());
        page.programView = {uiText(kSizeExceededKey)};
        return out;
    }
    encodeLogTxt(script.text, logTxt, true);
    // Size was tested first, so a script that is both too long and unfilled reports only its size;
    // previewScript tests in the other order.
    if (hasUnfilledCell(script.text)) {
        out.generatingError = true;
        page.programView.push_back(uiText(kGeneratingErrorLineKey));
        return out;
    }
    page.codeSizeText = codeSizeLabel(script.text.size());
    page.programView = scriptLines(script.text);
    return out;
}

// Only the value 1 selects the text editor; other bytes mean the wizard. The memo is filled from
// LOGTXT in both modes.
std::optional<WizardError> showLogic(LogicPage& page, const SettingsStore& store) {
    page.method = store.bytes(SectionId::Opt)[kOptScriptMethod] == 1 ? ScriptMethod::TextEditor
                                                                     : ScriptMethod::Wizard;
    page.wizard.program = decodeLogBin(store.bytes(SectionId::LogBin));
    const auto error = page.wizard.showWizard();
    page.programView = scriptLines(decodeLogTxt(store.bytes(SectionId::LogTxt)));
    return error;
}

// Storing the grids still changes page.wizard.program. After a stop or an unfilled cell the memo
// keeps its former lines.
LogicOutcome previewScript(LogicPage& page) {
    LogicOutcome out;
    out.wizardError = page.wizard.storeWizard();
    const GeneratedScript script =
        ScriptGenerator(page.wizard.lists()).generate(page.wizard.program);
    if (script.error) {
        out.stopped = script.error;
        return out;
    }
    if (hasUnfilledCell(script.text)) {
        out.generatingError = true;
        return out;
    }
    if (script.text.size() > kMaxScriptChars) {
        out.sizeExceeded = true;
        page.programView = {uiText(kSizeExceededKey)};
        return out;
    }
    page.codeSizeText = previewSizeLabel(script.text.size());
    page.programView = scriptLines(script.text);
    return out;
}

// Binary mode lets the line ends reach splitLines unchanged. An empty file gives an empty list,
// distinct from the nullopt of a failure; error may be null.
std::optional<std::vector<std::string>> loadScriptFile(const std::filesystem::path& path,
                                                       std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot read " + path.string();
        }
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error) {
            *error = "cannot read " + path.string();
        }
        return std::nullopt;
    }
    // UTF-8 when the bytes survive a round trip through it, else the 8-bit code page.
    const bool utf8 = cp1250ToUtf8(utf8ToCp1250(bytes)) == bytes;
    std::vector<std::string> lines = splitLines(bytes);
    if (!utf8) {
        for (std::string& l : lines) {
            l = cp1250ToUtf8(l);
        }
    }
    return lines;
}

// The last line gets its CR LF too, and splitLines takes that as one end, so loading adds no blank
// line. The script length limits are not applied here.
bool saveScriptFile(const std::filesystem::path& path, const std::vector<std::string>& lines,
                    std::string* error) {
    std::string text;
    for (const std::string& l : lines) {
        text += utf8ToCp1250(l) + "\r\n";
    }
    return writeFileAtomically(path, text, error);
}

}  // namespace nerim
