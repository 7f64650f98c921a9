/*
 * Keeps the wizard's grids of cell texts in step with a LogicProgram. The store methods turn words
 * and numbers into list indices and codes, and the show methods turn them back, overwriting the
 * grids. One set of grids serves the blocks in turn: currentBlock says which block they hold, so
 * it must be stored before another is shown. Row b of blockList and program.blocks[b] belong
 * together by position, and inserting or removing shifts both.
 */
#include "logic_wizard.h"

#include <algorithm>
#include <charconv>

#include "common/cp1250.h"

namespace nerim {

// rows_ copies blank_, which works because blank_ is declared before it in the class. A grid thus
// starts with one blank row.
GridRows::GridRows(std::size_t columns, std::size_t maxRows, std::vector<std::string> blankRow)
    : columns_(columns), maxRows_(maxRows), blank_(std::move(blankRow)), rows_{blank_} {}

void GridRows::setCell(std::size_t row, std::size_t col, std::string text) {
    rows_[row][col] = std::move(text);
}

bool GridRows::insertBelow(std::size_t r) {
    if (rows_.size() >= maxRows_ || r >= rows_.size()) {
        return false;
    }
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(r) + 1, blank_);
    return true;
}

// Keeps at least one row, which the callers rely on when they compute rowCount() - 1.
void GridRows::remove(std::size_t r) {
    if (r >= rows_.size()) {
        return;
    }
    if (rows_.size() == 1) {
        rows_[0] = blank_;
    } else {
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(r));
    }
}

// Old texts are dropped even when the count stays the same, so callers fill the cells afterwards.
void GridRows::resize(std::size_t count) {
    count = std::clamp<std::size_t>(count, 1, maxRows_);
    rows_.assign(count, blank_);
}

namespace {

// A real string, because wordOr returns a reference to it.
const std::string kEmpty(kEmptyWord);

std::vector<std::string> blankOf(std::size_t columns) {
    return std::vector<std::string>(columns, kEmpty);
}

// The position is narrowed to one byte, so it must stay below kNotInList to be told apart from a
// missing word.
std::uint8_t indexIn(const WordList& list, std::string_view word) {
    const auto p = positionIn(list, word);
    return p ? static_cast<std::uint8_t>(*p) : kNotInList;
}

// The list's word, or "----" for an index outside it.
const std::string& wordOr(const WordList& list, int index) {
    const std::string* w = wordAt(list, index);
    return w ? *w : kEmpty;
}

// A decimal integer that an ArgCode can hold; an empty cell reads as 0.
std::optional<int> cellNumber(std::string_view cell) {
    if (cell.empty()) {
        return 0;
    }
    // from_chars takes a minus but no plus, so one plus is removed first. "+12" gives 12, while
    // "12a", a lone "+" or a number out of range gives nullopt, and the action grids then treat
    // the cell as text.
    std::string_view digits = cell;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
    }
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc{} || end != digits.data() + digits.size() || n < kMinArgNumber ||
        n > kMaxArgNumber || digits.empty() || digits.front() == '+') {
        return std::nullopt;
    }
    return n;
}

// Cuts after the conversion, so maxChars counts CP1250 bytes and the cut cannot split a UTF-8
// sequence.
std::string toRecordText(std::string_view utf8, std::size_t maxChars) {
    std::string s = utf8ToCp1250(utf8);
    if (s.size() > maxChars) {
        s.resize(maxChars);
    }
    return s;
}

int clampCount(int count, int max) {
    return std::clamp(count, 1, max);
}

// Turns grid rows into records and clears the records past the grid's end. A cell that is neither
// a list word nor a number is a text and goes to the text table under the row's slot. On false,
// rows and p are left half changed, so the caller must pass a copy it can discard.
template <std::size_t N>
bool storeActionRows(const GridRows& grid, std::array<ActionRow, N>& rows, int& count,
                     LogicProgram& p, const WizardLists& lists) {
    count = static_cast<int>(grid.rowCount());
    for (std::size_t r = 0; r < N; ++r) {
        if (r >= grid.rowCount()) {
            rows[r] = ActionRow{};
            continue;
        }
        ActionRow& row = rows[r];
        row.target = indexIn(lists.targetList, grid.cell(r, 0));
        row.function = indexIn(lists.functionList, grid.cell(r, 1));
        std::uint8_t slot = row.textSlot;
        bool hasText = false;
        for (std::size_t a = 0; a < 8; ++a) {
            const std::string& cell = grid.cell(r, 2 + a);
            if (const auto code = argCodeOfCell(lists.operandList, cell)) {
                row.args[a] = *code;
                continue;
            }
            // The first text in a row without a slot claims the next one: with textCounter at 2
            // the row gets slot 3. Later texts in that row share the slot and replace the earlier
            // one.
            if (slot == 0) {
                if (p.textCounter + 1 > kTextSlots) {
                    return false;
                }
                slot = static_cast<std::uint8_t>(++p.textCounter);
            }
            p.textTable[slot] = toRecordText(cell, kMaxTextChars);
            row.args[a] = 0;
            hasText = true;
        }
        // A row keeps its slot only while it holds a text; the slot is not handed back.
        row.textSlot = hasText ? slot : 0;
    }
    return true;
}

template <std::size_t N>
void showActionRows(GridRows& grid, const std::array<ActionRow, N>& rows, int count,
                    const LogicProgram& p, const WizardLists& lists) {
    grid.resize(static_cast<std::size_t>(clampCount(count, static_cast<int>(N))));
    for (std::size_t r = 0; r < grid.rowCount(); ++r) {
        const ActionRow& row = rows[r];
        grid.setCell(r, 0, wordOr(lists.targetList, row.target));
        grid.setCell(r, 1, wordOr(lists.functionList, row.function));
        for (std::size_t a = 0; a < 8; ++a) {
            grid.setCell(r, 2 + a, cellOfArgCode(lists.operandList, row.args[a]));
        }
        // The record does not say which argument held the text, so it is shown in the first
        // argument's column.
        if (row.textSlot >= 1 && row.textSlot <= kTextSlots) {
            grid.setCell(r, 2, cp1250ToUtf8(p.textTable[row.textSlot]));
        }
    }
}

}  // namespace

// List words are tried before numbers, so a list entry that looks like a number is stored as its
// position.
std::optional<ArgCode> argCodeOfCell(const WordList& operands, std::string_view cell) {
    if (const auto p = positionIn(operands, cell)) {
        return static_cast<ArgCode>(*p);
    }
    if (const auto n = cellNumber(cell)) {
        return codeOfNumber(*n);
    }
    return std::nullopt;
}

std::string cellOfArgCode(const WordList& operands, ArgCode code) {
    if (isNumberCode(code)) {
        return std::to_string(numberOfCode(code));
    }
    return wordOr(operands, code);
}

LogicWizard::LogicWizard(WizardLists lists)
    : blockList(1, kMaxBlocks, blankOf(1)),
      conditions(4, kMaxConditions, blankOf(4)),
      actions(10, kMaxActions, blankOf(10)),
      elseActions(10, kMaxElse, blankOf(10)),
      startValues(10, kMaxStartRows, blankOf(10)),
      timers(5, kMaxTimers, {kEmpty, kEmpty, kEmpty, kEmpty, "0"}),
      lists_(std::move(lists)) {
    reset();
}

void LogicWizard::reset() {
    program = LogicProgram{};
    currentBlock = 0;
    for (GridRows* g : {&blockList, &conditions, &actions, &elseActions, &startValues, &timers}) {
        g->resize(1);
    }
    label = "1." + cp1250ToUtf8(program.blocks[0].comment);
}

// Works on a copy that replaces the program only at the end. When the slots run out, the text
// table and counter therefore stay as they were along with the rows. The start rows do not belong
// to a block but are stored with each one. A b out of range does nothing and reports no error.
std::optional<WizardError> LogicWizard::storeBlock(int b) {
    if (b < 0 || b >= kMaxBlocks) {
        return std::nullopt;
    }
    LogicProgram p = program;
    LogicBlock& block = p.blocks[static_cast<std::size_t>(b)];
    block.conditionCount = static_cast<int>(conditions.rowCount());
    for (std::size_t r = 0; r < block.conditions.size(); ++r) {
        ConditionRow& row = block.conditions[r];
        if (r >= conditions.rowCount()) {
            row = ConditionRow{};
            continue;
        }
        row.operand = indexIn(lists_.conditionOperandList, conditions.cell(r, 0));
        row.function = indexIn(lists_.conditionFunctionList, conditions.cell(r, 1));
        // Conditions have no text slot, so a cell that is neither word nor number is stored as the
        // number 0.
        row.value =
            argCodeOfCell(lists_.operandList, conditions.cell(r, 2)).value_or(codeOfNumber(0));
        row.joiner = indexIn(lists_.joinerList, conditions.cell(r, 3));
    }
    if (!storeActionRows(actions, block.actions, block.actionCount, p, lists_) ||
        !storeActionRows(elseActions, block.elseActions, block.elseCount, p, lists_) ||
        !storeActionRows(startValues, p.startRows, p.startCount, p, lists_)) {
        return kTextLimitError;
    }
    program = std::move(p);
    return std::nullopt;
}

// Discards what was typed in these grids, the start rows included, so storeBlock has to run first.
void LogicWizard::showBlock(int b) {
    if (b < 0 || b >= kMaxBlocks) {
        return;
    }
    const LogicBlock& block = program.blocks[static_cast<std::size_t>(b)];
    conditions.resize(static_cast<std::size_t>(clampCount(block.conditionCount, kMaxConditions)));
    for (std::size_t r = 0; r < conditions.rowCount(); ++r) {
        const ConditionRow& row = block.conditions[r];
        conditions.setCell(r, 0, wordOr(lists_.conditionOperandList, row.operand));
        conditions.setCell(r, 1, wordOr(lists_.conditionFunctionList, row.function));
        conditions.setCell(r, 2, cellOfArgCode(lists_.operandList, row.value));
        conditions.setCell(r, 3, wordOr(lists_.joinerList, row.joiner));
    }
    showActionRows(actions, block.actions, block.actionCount, program, lists_);
    showActionRows(elseActions, block.elseActions, block.elseCount, program, lists_);
    showActionRows(startValues, program.startRows, program.startCount, program, lists_);
}

// Cannot fail: unknown words become kNotInList, and seconds that do not parse completely become 0,
// as with "5s" or an empty cell. Unlike in the action grids, "+5" does not parse either.
void LogicWizard::storeTimers() {
    program.timerCount = static_cast<int>(timers.rowCount());
    for (std::size_t r = 0; r < program.timers.size(); ++r) {
        TimerRelay& t = program.timers[r];
        if (r >= timers.rowCount()) {
            t = TimerRelay{};
            continue;
        }
        t.kind = indexIn(lists_.timerKindList, timers.cell(r, 0));
        t.trigger = indexIn(lists_.operandList, timers.cell(r, 1));
        t.reset = indexIn(lists_.operandList, timers.cell(r, 2));
        t.output = indexIn(lists_.targetList, timers.cell(r, 3));
        std::int32_t seconds = 0;
        const std::string& s = timers.cell(r, 4);
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
        t.seconds = (ec == std::errc{} && end == s.data() + s.size()) ? seconds : 0;
    }
}

// A bad index does not stop the loop: its cell shows "----", the other rows are still filled, and
// the error is returned at the end.
std::optional<WizardError> LogicWizard::showTimers() {
    bool ok = true;
    // 255 is "none" for the output and kind; any other index must lie inside its list.
    auto word = [&](const WordList& list, std::uint8_t index, bool noneAllowed) {
        if (noneAllowed && index == kNotInList) {
            return kEmpty;
        }
        if (!wordAt(list, index)) {
            ok = false;
        }
        return wordOr(list, index);
    };
    timers.resize(static_cast<std::size_t>(clampCount(program.timerCount, kMaxTimers)));
    for (std::size_t r = 0; r < timers.rowCount(); ++r) {
        const TimerRelay& t = program.timers[r];
        timers.setCell(r, 0, word(lists_.timerKindList, t.kind, true));
        timers.setCell(r, 1, word(lists_.operandList, t.trigger, false));
        timers.setCell(r, 2, word(lists_.operandList, t.reset, false));
        timers.setCell(r, 3, word(lists_.targetList, t.output, true));
        timers.setCell(r, 4, std::to_string(t.seconds));
    }
    return ok ? std::nullopt : std::optional<WizardError>(kTimerShowError);
}

// A failed storeBlock does not hold back the timers or comments. The comments are taken from
// blockList here and nowhere else, so edits to them reach the program only through this call.
std::optional<WizardError> LogicWizard::storeWizard() {
    const auto error = storeBlock(currentBlock);
    storeTimers();
    program.blockCount = static_cast<int>(blockList.rowCount());
    for (std::size_t b = 0; b < blockList.rowCount(); ++b) {
        program.blocks[b].comment = toRecordText(blockList.cell(b, 0), kMaxCommentChars);
    }
    return error;
}

std::optional<WizardError> LogicWizard::showWizard() {
    const int count = clampCount(program.blockCount, kMaxBlocks);
    blockList.resize(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) {
        blockList.setCell(static_cast<std::size_t>(b), 0,
                          cp1250ToUtf8(program.blocks[static_cast<std::size_t>(b)].comment));
    }
    // The block being edited must be one the list shows.
    currentBlock = std::min(currentBlock, count - 1);
    // After the clamp the row exists: if the fifth block was being edited and the new program has
    // two, currentBlock goes from 4 to 1 and the label starts with "2.".
    label = std::to_string(currentBlock + 1) + "." +
            blockList.cell(static_cast<std::size_t>(currentBlock), 0);
    showBlock(currentBlock);
    return showTimers();
}

// The store uses the old currentBlock, so it must come before the switch. Selecting the current
// block again only stores it and leaves the grids as typed.
std::optional<WizardError> LogicWizard::selectBlock(std::size_t r) {
    if (r >= blockList.rowCount()) {
        return std::nullopt;
    }
    label = std::to_string(r + 1) + "." + blockList.cell(r, 0);
    const auto error = storeBlock(currentBlock);
    if (static_cast<int>(r) != currentBlock) {
        currentBlock = static_cast<int>(r);
        showBlock(currentBlock);
    }
    return error;
}

// selectBlock comes first so that pending edits land in their block before the blocks move. With r
// = 0 and three blocks, blocks 1 and 2 move to 2 and 3, and 1 becomes blank. The element pushed
// off the end was not listed, since insertBelow succeeds only below the maximum. currentBlock
// stays at r, so the grids still match.
std::optional<WizardError> LogicWizard::insertBlock(std::size_t r) {
    const auto error = selectBlock(r);
    if (r >= blockList.rowCount() || !blockList.insertBelow(r)) {
        return error;
    }
    auto& blocks = program.blocks;
    std::move_backward(blocks.begin() + static_cast<std::ptrdiff_t>(r) + 1, blocks.end() - 1,
                       blocks.end());
    blocks[r + 1] = LogicBlock{};
    program.blockCount = static_cast<int>(blockList.rowCount());
    return error;
}

// Stores first even though block r goes away, because the start rows and another block's edits may
// be pending. Removing index 1 of three moves block 2 to 1 and shows it; removing index 2 shows
// index 1. Text slots used by the removed block are not given back.
std::optional<WizardError> LogicWizard::removeBlock(std::size_t r) {
    const auto error = selectBlock(r);
    if (r >= blockList.rowCount()) {
        return error;
    }
    auto& blocks = program.blocks;
    if (blockList.rowCount() == 1) {
        blocks[0] = LogicBlock{};
    } else {
        std::move(blocks.begin() + static_cast<std::ptrdiff_t>(r) + 1, blocks.end(),
                  blocks.begin() + static_cast<std::ptrdiff_t>(r));
        blocks.back() = LogicBlock{};
    }
    blockList.remove(r);
    program.blockCount = static_cast<int>(blockList.rowCount());
    // The grids showed the removed block: show the one that now holds its place.
    currentBlock = std::min(currentBlock, static_cast<int>(blockList.rowCount()) - 1);
    label = std::to_string(currentBlock + 1) + "." +
            blockList.cell(static_cast<std::size_t>(currentBlock), 0);
    showBlock(currentBlock);
    return error;
}

}  // namespace nerim
