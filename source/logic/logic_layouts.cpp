/*
 * Describes the bytes of the two logic sections as named fields. Layouts for one element are built
 * first and then repeated at a fixed stride, their offsets counted from the element's start. Start
 * rows and both action lists of a block share one row layout, so a change to it reaches all three.
 */
#include "logic_layouts.h"

#include <string>

#include "logic_sections.h"

namespace nerim {

namespace {

// Cells hold positions in the wizard's word lists (255: found in none) or ArgCodes.
Layout actionRowLayout() {
    Layout row;
    row.u8("target", 0);
    for (int a = 0; a < 8; ++a) {
        // a1 lies at 2 and a8 at 16, two bytes each, so they end just before function at 18.
        row.i16("a" + std::to_string(a + 1), 2 + 2 * a);
    }
    row.u8("function", 18);
    row.u8("textSlot", 19).range(0, kTextSlots);
    return row;
}

Layout blockLayout() {
    Layout block;
    // Conditions are stored by column: the second has its operand at 1, value at 6, function at 13
    // and joiner at 17. The columns leave room for four.
    for (int r = 0; r < kMaxConditions; ++r) {
        const std::string n = "condition" + std::to_string(r + 1);
        block.u8(n + "Operand", r);
        block.i16(n + "Value", 4 + 2 * r);
        block.u8(n + "Function", 12 + r);
        block.u8(n + "Joiner", 16 + r);
    }
    block.repeat("actions", 20, kMaxActions, kActionRowSize, actionRowLayout());
    block.repeat("elseActions", 180, kMaxElse, kActionRowSize, actionRowLayout());
    block.u8("conditionCount", 260);
    block.u8("actionCount", 261);
    block.u8("elseCount", 262);
    return block;
}

}  // namespace

Layout logTxtSectionLayout() {
    Layout l;
    l.text("script", 0, kLogTxtSize).chars(kMaxScriptChars);
    return l;
}

Layout logBinSectionLayout() {
    Layout l;
    l.repeat("startRows", 0, kMaxStartRows, kActionRowSize, actionRowLayout());
    l.u8("startCount", kLogBinStartCount);
    l.repeat("blocks", kLogBinBlocks, kMaxBlocks, kLogBinBlockSize, blockLayout());
    l.i32("blockCount", kLogBinBlockCount);
    Layout text;
    text.text("text", 0, kLogBinTextSize).chars(kMaxTextChars);
    // The list starts one entry into the table: element i, from 0, lies (i + 1) * kLogBinTextSize
    // past kLogBinTextTable.
    l.repeat("texts", kLogBinTextTable + kLogBinTextSize, kTextSlots, kLogBinTextSize, text);
    Layout comment;
    comment.text("comment", 0, kLogBinCommentSize).chars(kMaxCommentChars);
    l.repeat("comments", kLogBinComments, kMaxBlocks, kLogBinCommentSize, comment);
    l.u8("textCounter", kLogBinTextCounter).range(0, kTextSlots);
    Layout relay;
    relay.u8("output", 0);
    relay.u8("kind", 1);
    relay.u8("trigger", 2);
    relay.u8("reset", 3);
    relay.i32("seconds", 4);
    l.repeat("timers", kLogBinTimers, kMaxTimers, kLogBinTimerSize, relay);
    l.u8("timerCount", kLogBinTimerCount);
    return l;
}

}  // namespace nerim
