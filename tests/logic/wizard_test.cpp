// The wizard's grids: cell encoding, row and block editing, text slots, the lists.
#include <gtest/gtest.h>

#include <set>

#include "logic/logic_wizard.h"
#include "logic/script_interpreter.h"
#include "logic/timer_blocks.h"
#include "test_lists.h"

namespace nerim {
namespace {

// Checks how the wizard's grids and its program are kept in step, and that the shipped word lists
// fit the code that uses them. Text typed into a cell reaches the program through storeBlock or
// storeWizard, and showBlock or showTimers brings it back. These calls return an error or nothing,
// so ASSERT_FALSE on them means success. Blocks are inserted behind a given one and then selected,
// and that path also saves what the grids hold. Except for the shipped lists, the tests use the
// fixed words of testLists, so positions can be written as numbers.
TEST(LogicWizard, CellTextsAndArgCodes) {
    const WordList operands = test::testLists().operandList;
    struct Case {
        const char* cell;
        std::optional<ArgCode> code;
        const char* shown;
    };
    // A word is coded as its position in the list, so I1 is 1. A number is moved 1000 away from
    // zero to keep clear of the positions: 0 becomes 1000 and -5 becomes -1005. That leaves -31768
    // to 31767 within 16 bits, and 31768 has no code. An empty cell counts as the number 0.
    const Case cases[] = {
        {"-5", -1005, "-5"},
        {"0", 1000, "0"},
        {"", 1000, "0"},
        {"I1", 1, "I1"},
        {"----", 0, "----"},
        {"31767", 32767, "31767"},
        {"-31768", -32768, "-31768"},
        {"31768", std::nullopt, ""},
        {"abc", std::nullopt, ""},
        {"+7", 1007, "7"},
        {"1 2", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(argCodeOfCell(operands, c.cell), c.code);
        // The way back gives the plain form and not the typed one: +7 returns as 7, and an empty
        // cell as 0.
        if (c.code) {
            EXPECT_EQ(cellOfArgCode(operands, *c.code), c.shown);
        }
    }
}

TEST(LogicWizard, NumbersSurviveEveryGrid) {
    LogicWizard w(test::testLists());
    w.conditions.setCell(0, 2, "-5");
    w.actions.setCell(0, 3, "-5");
    w.elseActions.setCell(0, 2, "0");
    w.startValues.setCell(0, 9, "12");
    w.conditions.setCell(0, 0, "I1");
    // Storing a block also stores the start values. In the action and start grids the arguments
    // begin at column 2, so column 3 is args[1] and column 9 is args[7].
    ASSERT_FALSE(w.storeBlock(0));
    EXPECT_EQ(w.program.blocks[0].conditions[0].value, -1005);
    EXPECT_EQ(w.program.blocks[0].actions[0].args[1], -1005);
    EXPECT_EQ(w.program.blocks[0].elseActions[0].args[0], 1000);
    EXPECT_EQ(w.program.startRows[0].args[7], 1012);
    // The way back is tested from codes written straight into the program, so a fault in storing
    // cannot hide one in showing.
    w.reset();
    w.program.blocks[0].conditions[0].value = -1005;
    w.program.blocks[0].actions[0].args[1] = -1005;
    w.program.blocks[0].elseActions[0].args[0] = 1000;
    w.showBlock(0);
    EXPECT_EQ(w.conditions.cell(0, 2), "-5");
    EXPECT_EQ(w.actions.cell(0, 3), "-5");
    EXPECT_EQ(w.elseActions.cell(0, 2), "0");
    // A condition value that is no word and no number is the number 0.
    w.conditions.setCell(0, 2, "hello");
    ASSERT_FALSE(w.storeBlock(0));
    EXPECT_EQ(w.program.blocks[0].conditions[0].value, 1000);
}

TEST(LogicWizard, NineTextsFitTheTenthIsRefused) {
    LogicWizard w(test::testLists());
    for (int i = 0; i < 9; ++i) {
        // A new wizard already has its first block, so only the later ones are inserted, each
        // behind the one before it.
        if (i > 0) {
            w.insertBlock(static_cast<std::size_t>(i - 1));
            w.selectBlock(static_cast<std::size_t>(i));
        }
        w.actions.setCell(0, 1, "SMS");
        w.actions.setCell(0, 2, "text " + std::to_string(i + 1));
        ASSERT_FALSE(w.storeBlock(i)) << i;
    }
    EXPECT_EQ(w.program.textCounter, 9);
    w.insertBlock(8);
    w.selectBlock(9);
    w.actions.setCell(0, 2, "the tenth");
    // Copied after the insert and the selection, so the comparison below covers the refused store
    // alone: it must fail before it changes anything in the program.
    const LogicProgram before = w.program;
    const auto error = w.storeBlock(9);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->textKey, "IDS_791");
    EXPECT_EQ(w.program, before);
    EXPECT_EQ(w.actions.cell(0, 2), "the tenth");  // the grids stay as they are
    // Reads all nine texts back from the program, to show that each block kept its own slot.
    for (int b = 0; b < 9; ++b) {
        w.showBlock(b);
        EXPECT_EQ(w.actions.cell(0, 2), "text " + std::to_string(b + 1));
    }
}

TEST(LogicWizard, ARowKeepsItsSlotWhileItHoldsAText) {
    LogicWizard w(test::testLists());
    w.actions.setCell(0, 1, "SMS");
    w.actions.setCell(0, 2, "first");
    w.actions.setCell(0, 3, "5");
    ASSERT_FALSE(w.storeBlock(0));
    // Slots count from 1; 0 means that the row holds no text.
    EXPECT_EQ(w.program.blocks[0].actions[0].textSlot, 1);
    w.actions.setCell(0, 2, "second");
    ASSERT_FALSE(w.storeBlock(0));
    EXPECT_EQ(w.program.blocks[0].actions[0].textSlot, 1);
    EXPECT_EQ(w.program.textTable[1], "second");
    // I1 is a word of the operand list, so the cell is now an operand and the row gives up its
    // slot.
    w.actions.setCell(0, 2, "I1");
    ASSERT_FALSE(w.storeBlock(0));
    EXPECT_EQ(w.program.blocks[0].actions[0].textSlot, 0);
    EXPECT_EQ(w.program.textCounter, 1);  // slots are never handed back
}

TEST(LogicWizard, RowInsertAndRemoveRules) {
    LogicWizard w(test::testLists());
    GridRows* grids[] = {&w.conditions, &w.actions, &w.elseActions, &w.startValues, &w.timers};
    for (GridRows* g : grids) {
        g->setCell(0, 0, "X");
        // insertBelow returns false once the grid has its maximum number of rows, which ends the
        // loop.
        while (g->insertBelow(0)) {
        }
        EXPECT_EQ(g->rowCount(), g->maxRows());
        EXPECT_EQ(g->cell(1, 0), "----");
        EXPECT_EQ(g->cell(g->rowCount() - 1, 0), "----");
        while (g->rowCount() > 1) {
            g->remove(g->rowCount() - 1);
        }
        EXPECT_EQ(g->cell(0, 0), "X");
        // A grid never has zero rows: removing the last one only resets it to its default cells.
        g->remove(0);
        EXPECT_EQ(g->rowCount(), 1u);
        EXPECT_EQ(g->cell(0, 0), "----");
    }
    EXPECT_EQ(w.timers.cell(0, 4), "0");
    EXPECT_EQ(w.timers.row(0), (std::vector<std::string>{"----", "----", "----", "----", "0"}));
}

TEST(LogicWizard, InsertingABlockMovesTheBlocksBehindIt) {
    LogicWizard w(test::testLists());
    for (int b = 0; b < 3; ++b) {
        if (b > 0) {
            w.insertBlock(static_cast<std::size_t>(b - 1));
            w.selectBlock(static_cast<std::size_t>(b));
        }
        w.blockList.setCell(static_cast<std::size_t>(b), 0, "block " + std::to_string(b + 1));
        w.actions.setCell(0, 0, b == 0 ? "M1" : b == 1 ? "M2" : "L1");
    }
    // The grids still hold L1 of the third block, which was never stored by hand. The insert has
    // to save it first; the target checked at the end proves that it did. It also leaves the first
    // block selected, as the label shows.
    w.insertBlock(0);  // behind block 1
    EXPECT_EQ(w.blockList.rowCount(), 4u);
    EXPECT_EQ(w.blockList.cell(1, 0), "----");
    EXPECT_EQ(w.label, "1.block 1");
    w.selectBlock(2);
    EXPECT_EQ(w.label, "3.block 2");
    EXPECT_EQ(w.actions.cell(0, 0), "M2");
    w.selectBlock(1);
    EXPECT_EQ(w.actions.cell(0, 0), "----");
    // Removing it brings the former block 2 back to place 2, and the grids show it.
    w.removeBlock(1);
    EXPECT_EQ(w.blockList.rowCount(), 3u);
    EXPECT_EQ(w.actions.cell(0, 0), "M2");
    EXPECT_EQ(w.label, "2.block 2");
    // The grids are written back under the block numbers that hold after the removal, so the third
    // block is at index 2 again.
    ASSERT_FALSE(w.storeWizard());
    EXPECT_EQ(w.program.blockCount, 3);
    EXPECT_EQ(w.program.blocks[2].comment, "block 3");
    EXPECT_EQ(w.program.blocks[2].actions[0].target, 5);  // L1
}

TEST(LogicWizard, CommentsAreCutToTwentyCharacters) {
    LogicWizard w(test::testLists());
    w.blockList.setCell(0, 0, "abcdefghijklmnopqrstuvwxyz");
    w.storeWizard();
    EXPECT_EQ(w.program.blocks[0].comment, "abcdefghijklmnopqrst");
}

TEST(LogicWizard, TimerIndexOutsideItsListIsReported) {
    LogicWizard w(test::testLists());
    w.program.timers[0].kind = 255;
    // 255 in these two fields is shown as an empty cell and is no error. The trigger of 200 below
    // lies outside its list and is reported, with one key for the message and one for the caption.
    w.program.timers[0].output = 255;
    EXPECT_FALSE(w.showTimers());
    EXPECT_EQ(w.timers.cell(0, 0), "----");
    w.program.timers[0].trigger = 200;
    const auto error = w.showTimers();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->textKey, "IDS_815");
    EXPECT_EQ(error->captionKey, "IDS_816");
}

TEST(WizardLists, ShippedListsAreUsable) {
    const ListLoadResult r = loadWizardLists(NERIM_SOURCE_DIR "/data");
    ASSERT_TRUE(r.ok()) << r.failedFiles.front();
    const WizardLists& l = r.lists;
    for (const WordList* list :
         {&l.targetList, &l.operandList, &l.functionList, &l.conditionFunctionList,
          &l.conditionOperandList, &l.timerKindList}) {
        ASSERT_FALSE(list->empty());
        EXPECT_EQ(list->front(), "----");
        // A word's position is its code, so a word that stood twice would have two codes.
        EXPECT_EQ(std::set<std::string>(list->begin(), list->end()).size(), list->size());
    }
    // Operand and target words are script names the interpreter can declare.
    for (std::size_t i = 1; i < l.operandList.size(); ++i) {
        const std::string& w = l.operandList[i];
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(w[0])) && w.size() <= 6) << w;
    }
    for (std::size_t i = 1; i < l.targetList.size(); ++i) {
        // A target that is no operand could be written by a script but not read in a condition or
        // argument built from the lists.
        EXPECT_TRUE(positionIn(l.operandList, l.targetList[i])) << l.targetList[i];
    }
    // Every timer kind names a timer block, and all six are there.
    std::set<TimerBlockKind> kinds;
    for (std::size_t i = 1; i < l.timerKindList.size(); ++i) {
        const std::string& k = l.timerKindList[i];
        // The block's name is the part before the first space, so "tond on-delay" gives tond. The
        // check two lines on demands that a description follows.
        const auto block = timerBlockByName(k.substr(0, k.find(' ')));
        ASSERT_TRUE(block) << k;
        EXPECT_NE(k.find(' '), std::string::npos);
        kinds.insert(*block);
    }
    // The set drops repeats, so six entries mean six different blocks and not just six lines.
    EXPECT_EQ(kinds.size(), 6u);
    // Every flag of the simulator can be used as an operand.
    for (const auto flag : kSystemFlagNames) {
        bool found = false;
        for (const std::string& w : l.operandList) {
            // The words are compared in lower case, because the lists may write a flag with
            // capitals, as in Tk1. The cast to unsigned char is needed since tolower is undefined
            // for negative values.
            std::string lower = w;
            for (char& c : lower) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            found = found || lower == flag;
        }
        EXPECT_TRUE(found) << flag;
    }
    // These words must be in the lists in exactly this spelling, capitals included.
    EXPECT_TRUE(positionIn(l.conditionOperandList, "Zawsze"));
    EXPECT_TRUE(positionIn(l.conditionFunctionList, "__|"));
    EXPECT_TRUE(positionIn(l.conditionFunctionList, "--|"));
}

}  // namespace
}  // namespace nerim
