// nerimctl logic check as a program: every error with its line and column and exit 1, a
// branch no run would take, and no error on the interpreter's scripts that only a run faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "os/process.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;

ProcessResult check(const fs::path& script) {
    const fs::path config = fs::path(::testing::TempDir()) / "check_command_config";
    return runProcess(
        {std::string(NERIM_BIN_DIR) + "/nerimctl", "--lang", "en", "logic", "check",
         script.string()},
        std::chrono::seconds(20),
        {.errors = ErrorsTo::Capture, .environment = {"XDG_CONFIG_HOME=" + config.string()}});
}

fs::path write(const std::string& name, const std::string& text) {
    const fs::path dir = fs::path(::testing::TempDir()) / "check_command";
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
}

TEST(CheckCommand, PrintsEveryErrorWithItsLineAndColumnAndFails) {
    const fs::path script = write("three.txt",
                                  "int a;\nmain(){\n  a = b + 1;\n  seto(1 2);\n"
                                  "  while(a < 3){ a = (a + 1; }\n}\n");
    const auto r = check(script);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitStatus, 1);
    const std::string name = script.string();
    EXPECT_EQ(r.output, name + ":3:7: not a variable\n" + name + ":4:10: quote expected\n" + name +
                            ":5:27: parentheses expected\n");
    EXPECT_EQ(r.errors, "nerimctl: " + name + ": errors: 3\n");
}

TEST(CheckCommand, ReportsABranchNoRunTakes) {
    const fs::path script = write("untaken.txt", "main(){\n  if(0){ xyz(; }\n}\n");
    const auto r = check(script);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.output, script.string() + ":2:10: not a variable\n");
}

TEST(CheckCommand, WarningsAloneDoNotFail) {
    const fs::path script = write("warn.txt", "main(){\n  ARM(1);\n}\n");
    const auto r = check(script);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitStatus, 0) << r.output << r.errors;
    EXPECT_NE(r.output.find(script.string() + ":2:3: warning: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(script.string() + ": OK"), std::string::npos) << r.output;
}

// Division by zero and the depth of a recursion show only in a run.
TEST(CheckCommand, NoErrorOnScriptsThatOnlyARunFaults) {
    const std::regex staticError(R"(/\* expect error: (\d+))");
    const std::regex moduleStatement(R"(\b(arm|armf|armn|disarm|push|print)\s*\()",
                                     std::regex::icase);
    int checked = 0;
    for (const auto& e :
         fs::directory_iterator(fs::path(NERIM_SOURCE_DIR) / "tests/logic/scripts")) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch m;
        const std::string s = text.str();
        const bool faulted = std::regex_search(s, m, staticError);
        // Statements only the module knows stop the simulator as "not a variable".
        const bool runOnly = !faulted || m[1] == "18" || m[1] == "16" ||
                             (m[1] == "4" && std::regex_search(s, moduleStatement));
        if (!runOnly) {
            continue;  // a fault in the text: the checker reports it
        }
        SCOPED_TRACE(e.path().filename().string());
        ++checked;
        const auto r = check(e.path());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitStatus, 0) << r.output << r.errors;
        EXPECT_EQ(r.errors, "");
        EXPECT_NE(r.output.find(": OK ("), std::string::npos) << r.output;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace nerim
