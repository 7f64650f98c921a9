// The script checker: every error with its line and column, also on paths no run takes; the
// warnings; no error on valid scripts and on scripts whose only errors a run finds; and no
// run error it failed to report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "check_oracle.h"
#include "logic/logic_sections.h"
#include "logic/script_checker.h"
#include "logic/script_errors.h"

namespace nerim {
namespace {

// Compares the checker's findings with positions counted by hand, with the errors noted in the
// interpreter's script files, and with real runs of generated scripts. Expected is the reduced
// form of a finding used for this: errorsOf strips a ScriptCheck down to it, and describe turns a
// list of it into the text of a failed expectation. Lines and columns count from 1, and a '\r'
// ends a line in the script texts.
struct Expected {
    int error;
    int line;
    int column;
};

// Keeps the checker's order and drops the warnings. It also drops LineTooLong and ScriptTooLong,
// so the result can be shorter than errorCount(), which counts those as well.
std::vector<Expected> errorsOf(const ScriptCheck& check) {
    std::vector<Expected> out;
    for (const CheckFinding& f : check.findings) {
        if (f.kind == FindingKind::Error) {
            out.push_back({f.error, f.line, f.column});
        }
    }
    return out;
}

std::string describe(const std::vector<Expected>& errors) {
    std::string out;
    for (const Expected& e : errors) {
        out += std::string(scriptErrorText(e.error)) + " at " + std::to_string(e.line) + ":" +
               std::to_string(e.column) + "; ";
    }
    return out;
}

// Appends the index to each piece and puts the separator only between pieces: repeat("g", 3, ",")
// gives "g0,g1,g2". A caller that needs text after the last piece adds it itself, as the functions
// case does with "(){}".
std::string repeat(const std::string& piece, int n, const std::string& sep) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += (i ? sep : "") + piece + std::to_string(i);
    }
    return out;
}

TEST(ScriptChecker, ReportsEveryErrorWithLineAndColumn) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Expected> errors;
    };
    // The long texts have counted columns. In the globals case "int " takes 4 characters, g0 to g9
    // with commas 30 and g10 to g99 360, so g100, the 101st name, starts at column 395. The locals
    // case declares v0 to v9 and is reported at the tenth name, column 40; x, a and b to i2
    // likewise reach ten across a call. The number starts at column 20, so column 99 is its 80th
    // digit. One slip can give two errors: without the semicolon after "int a", main is not taken
    // as defined either.
    const std::vector<Case> cases = {
        {"a branch no run takes", "main(){\r  if(0){ xyz(; }\r}\r", {{kErrNotVariable, 2, 10}}},
        {"three separate mistakes",
         "int a;\rmain(){\r  a = b + 1;\r  seto(1 2);\r  a = (a + 1;\r}\r",
         {{kErrNotVariable, 3, 7}, {kErrQuoteExpected, 4, 10}, {kErrParentheses, 5, 13}}},
        {"a call of an undefined function", "main(){\r  foo(1);\r}\r", {{kErrNotVariable, 2, 3}}},
        {"a local declared only on one path",
         "main(){ int c; if(c){ int a; } a = 1; }",
         {{kErrNotVariable, 1, 32}}},
        {"geti with two arguments", "main(){ int a; a = geti(1, 2); }", {{kErrParentheses, 1, 26}}},
        {"seto with one argument", "main(){ seto(1); }", {{kErrQuoteExpected, 1, 15}}},
        {"gbenv with an argument", "main(){ gbenv(1); }", {{kErrParentheses, 1, 15}}},
        {"a built-in inside an expression",
         "main(){ int a; a = geti(1) + 1; }",
         {{kErrSemicolon, 1, 28}}},
        {"a function called with too many arguments",
         "f(int a){ }\rmain(){ f(1, 2); }",
         {{kErrRuntime, 2, 9}}},
        {"a missing semicolon at the end of the text",
         "int a;\rmain()\ra=1",
         {{kErrSemicolon, 3, 4}}},
        {"unbalanced braces", "main(){\r  if (1) { sms(\"x\");\r", {{kErrBraces, 2, 21}}},
        {"no main", "f(){ }", {{kErrFunctionUndefined, 1, 7}}},
        {"do without while", "main(){ do { } gbenv(); }", {{kErrWhileExpected, 1, 16}}},
        {"a parameter without a type", "f(a){ }\rmain(){ f(1); }", {{kErrTypeExpected, 1, 3}}},
        {"an unclosed character constant",
         "main(){ int a; a = 'ab'; }",
         {{kErrClosingQuote, 1, 22}}},
        {"a string where an operand stands", "main(){ int a; a = \"x\"; }", {{kErrSyntax, 1, 20}}},
        {"a declaration without its semicolon",
         "int a\rmain(){}",
         {{kErrSemicolon, 2, 1}, {kErrFunctionUndefined, 2, 9}}},
        {"101 globals", "int " + repeat("g", 101, ",") + ";\rmain(){}", {{kErrRuntime, 1, 395}}},
        {"17 functions", "main(){}\r" + repeat("f", 16, "(){}\r") + "(){}", {{kErrRuntime, 17, 1}}},
        {"11 locals", "main(){ int " + repeat("v", 10, ",") + "; }", {{kErrTooManyLocals, 1, 40}}},
        {"locals of a call add to its caller's",
         "f(int a){ int b,c,d,e,f2,g,h,i2; }\rmain(){ int x; f(1); }",
         {{kErrTooManyLocals, 1, 30}}},
        {"a local declared inside a loop",
         "main(){ while(1){ int a; } }",
         {{kErrTooManyLocals, 1, 23}}},
        {"a name of 8 characters", "int abcdefgh;\rmain(){}", {{kErrRuntime, 1, 5}}},
        {"a token of 80 characters",
         "main(){ int a; a = " + std::string(80, '9') + "; }",
         {{kErrRuntime, 1, 99}}},
        {"parentheses nested too deep",
         "main(){ int a; a = " + std::string(250, '(') + "1" + std::string(250, ')') + "; }",
         {{kErrRuntime, 1, 118}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Expected> got = errorsOf(checkScriptText(c.text));
        // The sizes must match before the loop below indexes both lists. A mismatch ends the whole
        // test, so the cases after it are not tried.
        ASSERT_EQ(got.size(), c.errors.size()) << describe(got);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].error, c.errors[i].error) << describe(got);
            EXPECT_EQ(got[i].line, c.errors[i].line) << describe(got);
            EXPECT_EQ(got[i].column, c.errors[i].column) << describe(got);
        }
    }
}

TEST(ScriptChecker, LinesAndScriptOverTheModulesLimits) {
    // The second line has 15 + 250 = 265 characters, and the finding marks column 256, not the end
    // of the line. Everything from there on is spaces, so no statement is damaged and the length
    // stays the only error.
    const std::vector<std::string> longLine = {"main(){", "  int a; a = 1;" + std::string(250, ' '),
                                               "}"};
    ScriptCheck check = checkScriptLines(longLine);
    ASSERT_EQ(check.errorCount(), 1);
    EXPECT_EQ(check.findings[0], (CheckFinding{FindingKind::LineTooLong, 0, 2, 256}));

    std::vector<std::string> lines = {"main(){"};
    for (int i = 0; i < 45; ++i) {
        lines.push_back("  sms(\"" + std::string(40, 'x') + "\");");
    }
    lines.push_back("}");
    check = checkScriptLines(lines);
    // Searched by kind, since the findings also hold the error for the lost brace and the test
    // does not rely on their order.
    const auto tooLong = std::find_if(check.findings.begin(), check.findings.end(),
                                      [](auto& f) { return f.kind == FindingKind::ScriptTooLong; });
    ASSERT_NE(tooLong, check.findings.end());
    // "main(){" and 39 lines of 50 characters take 1997 of the 2047 with their line ends; the
    // 40th keeps its 50 characters and loses its line end.
    EXPECT_EQ(tooLong->line, 41);
    EXPECT_EQ(tooLong->column, 51);
    EXPECT_EQ(check.errorCount(), 2);  // the cut also leaves main without its "}"
}

TEST(ScriptChecker, WarnsWhereTheModuleSurprisesTheWriter) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<CheckFinding> warnings;
    };
    // The second field of a finding is the error code, 0 for a warning. In the first case only the
    // inner loop at column 26 is reported, not the while(1) at the top of main; a for loop with a
    // constant condition is reported even there. The unsent output is marked at its assignment,
    // not its declaration. The last two cases expect an empty list and so guard against needless
    // warnings.
    const std::vector<Case> cases = {
        {"a loop in a nested block without a pause",
         "int o1;\rmain(){ while(1){ if(1){ while(1){ } } } }",
         {{FindingKind::LoopNeverPauses, 0, 2, 26}}},
        {"a for loop whose condition never changes",
         "int l1;\rmain(){ for(l1=0; 1; l1=l1+1){ } }",
         {{FindingKind::LoopNeverPauses, 0, 2, 9}}},
        {"a bare block", "main(){ int a; { a = 1; } }", {{FindingKind::BareBlock, 0, 1, 16}}},
        {"a brace as a character constant",
         "main(){ int a; if(1){ a = '}'; } }",
         {{FindingKind::BraceConstant, 0, 1, 27}}},
        {"an output assigned but never sent",
         "int o2;\rmain(){ o2 = 1; }",
         {{FindingKind::OutputNeverSent, 0, 2, 9}}},
        {"a statement only the module knows",
         "main(){ ARM(1); }",
         {{FindingKind::ModuleStatement, 0, 1, 9}}},
        {"a bounded loop, a loop at the top of main, a loop that waits",
         "int i;\rmain(){ for(i=0; i<3; i=i+1){ } while(1){ if(1){ do { wait(1); } while(1); } } "
         "}",
         {}},
        {"outputs read from the module or sent by seto",
         "int o1, o3;\rmain(){ o1 = geto(1); o3 = 1; seto(2, o3); }",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptCheck check = checkScriptText(c.text);
        EXPECT_EQ(check.errorCount(), 0);
        std::vector<CheckFinding> warnings;
        for (const CheckFinding& f : check.findings) {
            if (!f.isError()) {
                warnings.push_back(f);
            }
        }
        ASSERT_EQ(warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_EQ(warnings[i], c.warnings[i]) << checkFindingText(warnings[i]) << " at "
                                                  << warnings[i].line << ":" << warnings[i].column;
        }
    }
}

// Swaps each '\n' for one '\r', the line end the checker's other texts use, so line numbers and
// columns stay those of the file. A file that cannot be opened gives an empty text.
std::string readScript(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}

// The interpreter's own script tests: where a run finds only what running can find, the
// checker reports no error; where it finds more, the checker reports the same error.
TEST(ScriptChecker, AgreesWithTheInterpretersScripts) {
    const std::filesystem::path dir =
        std::filesystem::path(NERIM_SOURCE_DIR) / "tests/logic/scripts";
    const std::regex errorRe(R"(/\* expect error: (\d+)(?: line (\d+))? \*/)");
    int runtimeOnly = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(e.path().filename().string());
        const std::string text = readScript(e.path());
        const ScriptCheck check = checkScriptText(text);
        std::smatch m;
        // The match holds iterators into text, so text must stay unchanged until m[2] is read
        // below. -1 stands for a script that expects no error.
        const int expected = std::regex_search(text, m, errorRe) ? std::stoi(m[1]) : -1;
        if (expected == -1 || oracle::errorOnlyARunFinds(expected, text, check)) {
            ++runtimeOnly;
            EXPECT_EQ(check.errorCount(), 0) << describe(errorsOf(check));
            continue;
        }
        const auto found = errorsOf(check);
        ASSERT_FALSE(found.empty());
        // A run yields one error while the checker goes on and may list more, so only the first
        // finding is compared.
        EXPECT_EQ(found[0].error, expected) << describe(found);
        if (m[2].matched) {
            EXPECT_EQ(found[0].line, std::stoi(m[2]));
        }
    }
    // Fails if the loop met no script of this kind, as with an empty directory, where it would
    // otherwise pass without checking anything.
    EXPECT_GT(runtimeOnly, 0);
}

// Both directions on generated scripts: the valid ones check clean and run clean, and the
// mutated ones that check clean meet no error the checker could have found.
TEST(ScriptChecker, AgreesWithRunsOfGeneratedScripts) {
    // The fixed seed gives the same 400 scripts in every run, so a failure can be repeated.
    std::mt19937 random(2024);
    int cleanMutants = 0;
    for (int i = 0; i < 400; ++i) {
        std::string bytes(64, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random());
        }
        // Choices only views the bytes, so they must outlive it. Each choice uses one byte, and
        // after 64 its built-in sequence takes over. The same object then serves mutate, which
        // continues where the valid script stopped.
        oracle::Choices choices(bytes);
        const std::string valid = oracle::ValidScript(choices).build();
        ASSERT_EQ(oracle::disagreement(valid, true), "") << valid;
        const std::string mutant = oracle::mutate(valid, choices);
        // A mutant with errors passes here at once without being run; only one that checks clean
        // goes through the three input sets.
        ASSERT_EQ(oracle::disagreement(mutant, false), "") << mutant;
        // Adds 1 for each mutant that was really run. The bounds below want 21 to 379 of the 400:
        // fewer would leave the runs nearly untested, more would mean the edits hardly break
        // anything.
        cleanMutants += checkScriptText(mutant).errorCount() == 0;
    }
    // Some mutants stay valid, most do not: both kinds were compared.
    EXPECT_GT(cleanMutants, 20);
    EXPECT_LT(cleanMutants, 380);
}

}  // namespace
}  // namespace nerim
