// The script generator: templates, conditions, edges, relays, variables and skeleton.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "logic/logic_wizard.h"
#include "logic/script_checker.h"
#include "logic/script_generator.h"
#include "test_lists.h"

namespace nerim {
namespace {

// Types wizard programs into grids, generates their scripts and compares the text character by
// character, carriage returns included. A build function fills cells, storeWizard carries the
// grids into the program, and the generator then reads that program together with the wizard's
// lists, so storing has to come before generating. The table test and two smaller ones go through
// the shared helper, which expects success at both steps; the test of a generator error takes the
// same steps itself. Scripts from the table are also run through the script checker.
void fill(GridRows& grid, std::size_t row, const std::vector<std::string>& cells) {
    while (grid.rowCount() <= row) {
        grid.insertBelow(grid.rowCount() - 1);
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
        grid.setCell(row, c, cells[c]);
    }
}

// Uses EXPECT, not ASSERT, because a function that returns a value cannot leave through ASSERT.
// After a failed step the text is still returned, and the caller's comparison shows what came out.
std::string generate(const std::function<void(LogicWizard&)>& build) {
    LogicWizard w(test::testLists());
    build(w);
    EXPECT_FALSE(w.storeWizard());
    const GeneratedScript s = ScriptGenerator(w.lists()).generate(w.program);
    EXPECT_FALSE(s.error);
    return s.text;
}

// A partial case looks for its piece anywhere in the script, so it pins the order of the lines
// inside the piece and nothing around it.
struct Case {
    const char* name;
    std::function<void(LogicWizard&)> build;
    std::string expected;  // the whole script, or a piece of it when partial
    bool partial;
    std::string absent = {};
    // The wizard writes a start value of an undeclared name as it is: the module stops there.
    int checkErrors = 0;
};

TEST(ScriptGenerator, Cases) {
    const std::vector<Case> cases = {
        {"the example of one edge and one assignment",
         [](LogicWizard& w) {
             // "__|" is the rising edge: I1p holds the value of the previous pass, and the test is
             // I1p==0&&I1==1. The edge brings its own parentheses, hence the double pair in the
             // if.
             fill(w.conditions, 0, {"I1", "__|"});
             fill(w.actions, 0, {"O1", "=", "1"});
         },
         "int I1;\rint I1p;\rint O1;\rmain(){\rgbenv();\rI1p=geti(1);\rO1=geto(1);\rwhile(1){\r"
         "gbenv();\rI1=geti(1);\rO1=geto(1);\rif((I1p==0&&I1==1)){\rO1=1;\r};\rI1p=I1;\r"
         "seto(1,O1);\r};\r};\r",
         false},
        {"an empty program is only the skeleton", [](LogicWizard&) {},
         "main(){\rgbenv();\rwhile(1){\rgbenv();\r};\r};\r", false},
        {"an unconditional block has neither if nor braces",
         [](LogicWizard& w) {
             fill(w.conditions, 0, {"Zawsze"});
             fill(w.actions, 0, {"O1", "=", "1"});
         },
         "int O1;\rmain(){\rgbenv();\rO1=geto(1);\rwhile(1){\rgbenv();\rO1=geto(1);\rO1=1;\r"
         "seto(1,O1);\r};\r};\r",
         false},
        {"i joins with && and the last joiner is ignored",
         [](LogicWizard& w) {
             fill(w.conditions, 0, {"I1", "==", "1", "i"});
             fill(w.conditions, 1, {"I2", "!=", "0", "lub"});
             fill(w.actions, 0, {"M1", "=", "1"});
         },
         "if(I1==1&&I2!=0){\rM1=1;\r};\r", true},
        {"lub joins with ||",
         [](LogicWizard& w) {
             fill(w.conditions, 0, {"I1", "==", "1", "lub"});
             fill(w.conditions, 1, {"I2", ">", "M1"});
             fill(w.actions, 0, {"M1", "+", "5"});
         },
         "if(I1==1||I2>M1){\rM1=M1+5;\r};\r", true},
        {"the same edge twice updates twice",
         [](LogicWizard& w) {
             fill(w.conditions, 0, {"I1", "--|"});
             fill(w.actions, 0, {"M1", "=", "1"});
             // The grids show one block at a time. Once block 1 is selected, the same w.conditions
             // and w.actions belong to the second block, so the fills below do not overwrite the
             // first.
             w.insertBlock(0);
             w.selectBlock(1);
             fill(w.conditions, 0, {"I1", "__|"});
             fill(w.actions, 0, {"M2", "=", "1"});
         },
         "if((I1p==1&&I1==0)){\rM1=1;\r};\rif((I1p==0&&I1==1)){\rM2=1;\r};\rI1p=I1;I1p=I1;\r",
         true},
        {"an output only compared is read but not written back",
         [](LogicWizard& w) {
             // O2 occurs in a condition and as an operand, which needs geto only. Just the
             // assigned output, O1, earns a seto.
             fill(w.conditions, 0, {"O2", "==", "1"});
             fill(w.actions, 0, {"O1", "=", "O2"});
         },
         "\rO1=geto(1);\rO2=geto(2);\rif(O2==1){\rO1=O2;\r};\rseto(1,O1);\r};\r};\r", true,
         "seto(2,O2)"},
        {"a variable used only in the start values is neither declared nor read",
         [](LogicWizard& w) {
             fill(w.startValues, 0, {"M5", "=", "3"});
         },
         "main(){\rgbenv();\rM5=3;\rwhile(1){\rgbenv();\r};\r};\r",
         false,
         {},
         1},
        {"relay rows without a blank or with ---- use no timer number",
         [](LogicWizard& w) {
             // The first two rows are complete apart from their type, so only the type can drop
             // them. The third row then gets timer 0, not 2, and its function name is the part
             // before the blank.
             fill(w.timers, 0, {"xyz", "I1", "M1", "O1", "5"});
             fill(w.timers, 1, {"----", "I1", "M1", "O1", "5"});
             fill(w.timers, 2, {"tond on-delay", "I1", "M1", "O2", "5"});
         },
         "\rO2=tond(0,I1,M1,5);\rseto(2,O2);\r", true, "xyz"},
        {"logical functions join their operands",
         [](LogicWizard& w) {
             // Operands are joined with & or |, and NOR wraps the joined operands in !( ). Rows
             // with ---- as target become plain calls, where the text is quoted and the number is
             // not.
             fill(w.conditions, 0, {"Zawsze"});
             fill(w.actions, 0, {"M1", "AND", "I1", "I2", "M2"});
             fill(w.actions, 1, {"M2", "NOR", "I1", "I2"});
             fill(w.actions, 2, {"M1", "NOT", "M2"});
             fill(w.actions, 3, {"----", "WAIT", "100"});
             fill(w.actions, 4, {"----", "SMS", "Alarm on", "5"});
         },
         "M1=I1&I2&M2;\rM2=!(I1|I2);\rM1=!M2;\rWAIT(100);\rSMS(\"Alarm on\",5);\r", true},
        {"an analog value compared is read, a Tk word is read after the others",
         [](LogicWizard& w) {
             fill(w.conditions, 0, {"aiv1", ">", "100", "i"});
             fill(w.conditions, 1, {"Tk1", "==", "1"});
             fill(w.actions, 0, {"M1", "=", "1"});
         },
         "gbenv();\raiv1=getai(1);\rTk1=gett(1);\rif(aiv1>100&&Tk1==1){", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = generate(c.build);
        if (c.partial) {
            EXPECT_NE(script.find(c.expected), std::string::npos) << script;
        } else {
            EXPECT_EQ(script, c.expected);
        }
        // An empty string is found at position 0 of every script, so without this guard each case
        // that leaves the field out would fail.
        if (!c.absent.empty()) {
            EXPECT_EQ(script.find(c.absent), std::string::npos) << script;
        }
        EXPECT_EQ(checkScriptText(script).errorCount(), c.checkErrors) << script;
    }
}

// The sum is 3 declarations, 5 lines from main to while, 8 lines in the loop and 2 closing lines.
TEST(ScriptGenerator, ExampleHasEighteenLines) {
    const std::string script = generate([](LogicWizard& w) {
        fill(w.conditions, 0, {"I1", "__|"});
        fill(w.actions, 0, {"O1", "=", "1"});
    });
    EXPECT_EQ(std::count(script.begin(), script.end(), '\r'), 18);
    EXPECT_EQ(script.find('\n'), std::string::npos);
}

TEST(ScriptGenerator, NumberWhereAWordIsRequiredStops) {
    LogicWizard w(test::testLists());
    fill(w.conditions, 0, {"Zawsze"});
    fill(w.actions, 0, {"M1", "AND", "I1", "7"});
    ASSERT_FALSE(w.storeWizard());
    const GeneratedScript s = ScriptGenerator(w.lists()).generate(w.program);
    ASSERT_TRUE(s.error);
    EXPECT_TRUE(s.text.empty());
    EXPECT_EQ(s.error->kind, GeneratorError::Kind::NumberWhereWordRequired);
    EXPECT_EQ(s.error->table, GeneratorError::Table::Actions);
    // Columns count from 0: M1 is 0, AND is 1, I1 is 2 and the number 7 is 3.
    EXPECT_EQ(s.error->column, 3);
}

// Neither storing nor generating objects to ---- in a cell. The placeholder reaches the script
// text, and the separate search has to find it there.
TEST(ScriptGenerator, CellLeftEmptyIsFoundInTheScript) {
    const std::string script = generate([](LogicWizard& w) {
        fill(w.conditions, 0, {"I1", "==", "----"});
        fill(w.timers, 0, {"tond on-delay", "----", "M1", "O1", "5"});
    });
    EXPECT_TRUE(hasUnfilledCell(script));
}

}  // namespace
}  // namespace nerim
