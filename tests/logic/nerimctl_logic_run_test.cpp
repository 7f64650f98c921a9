// nerimctl logic run as a technician calls it: every run ends, also on a loop that never
// pauses, and the values printed at the end are those the run left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/process.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;

class NerimctlLogicRun : public ::testing::Test {
protected:
    void SetUp() override {
        // ctest runs each case as its own process, side by side: one folder per case.
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("nerimctl_logic_run_") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the script text (CR line ends) with the options; stdout and stderr apart.
    ProcessResult run(const std::string& text, const std::vector<std::string>& options = {}) {
        const fs::path script = dir_ / "s.txt";
        std::ofstream(script, std::ios::binary) << text;
        std::vector<std::string> argv{std::string(NERIM_BIN_DIR) + "/nerimctl",
                                      "logic",
                                      "run",
                                      script.string(),
                                      "--lang",
                                      "en"};
        argv.insert(argv.end(), options.begin(), options.end());
        ProcessOptions o;
        o.errors = ErrorsTo::Capture;
        o.environment = {"XDG_CONFIG_HOME=" + (dir_ / "config").string()};
        return runProcess(argv, std::chrono::seconds(60), o);
    }

    fs::path dir_;
};

TEST_F(NerimctlLogicRun, LoopsThatNeverPauseEndWithTheirLine) {
    const struct {
        const char* name;
        const char* text;
        const char* line;
    } cases[] = {
        {"while in an if in a while", "int l1;\rmain(){\rwhile(1){\rif(1){\rwhile(1){ }\r}\r}\r}\r",
         "line 5"},
        {"for without an end", "int l1;\rmain(){\rfor(l1=0; 1; l1=l1+1){ }\r}\r", "line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = run(c.text);
        ASSERT_TRUE(r.finished) << "still running at the time limit";
        EXPECT_EQ(r.exitStatus, 1) << r.output << r.errors;
        EXPECT_NE(r.errors.find("never paused"), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find(c.line), std::string::npos) << r.errors;
        EXPECT_NE(r.output.find("end "), std::string::npos) << r.output;
    }
}

TEST_F(NerimctlLogicRun, MaxStepsIsTheNumberOfPassesWithoutAPause) {
    const ProcessResult r =
        run("int l1;\rmain(){\rfor(l1=0; 1; l1=l1+1){ }\r}\r", {"--max-steps", "1000"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.output.find("L=1000,0,"), std::string::npos) << r.output;
    EXPECT_NE(r.errors.find("1000 passes"), std::string::npos) << r.errors;

    // 300 passes before each pause, thousands in the run: the ticks end it, not the budget.
    const ProcessResult paced =
        run("int l1, l2;\rmain(){\rwhile(1){\rfor(l1=0; l1<300; l1=l1+1){ }\rl2=l2+1;\r}\r}\r",
            {"--max-steps", "500", "--ticks", "20"});
    ASSERT_TRUE(paced.finished);
    EXPECT_EQ(paced.exitStatus, 0) << paced.errors;
    EXPECT_EQ(paced.errors, "");
    EXPECT_NE(paced.output.find("L=300,"), std::string::npos) << paced.output;
}

TEST_F(NerimctlLogicRun, AfterAnErrorTheEndShowsTheCompletedStatement) {
    for (const char* text :
         {"int l1;\rmain(){\rl1 = 1\r}\r", "int l1;\rmain(){\rif(1){ l1 = 1 }\r}\r"}) {
        SCOPED_TRACE(text);
        const ProcessResult r = run(text);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_NE(r.output.find("L=1,0,0,0,0,0,0,0"), std::string::npos) << r.output;
        EXPECT_NE(r.errors.find("semicolon expected"), std::string::npos) << r.errors;
    }
}

}  // namespace
}  // namespace nerim
