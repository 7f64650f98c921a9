#include "os/file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace nerim {
namespace {

namespace fs = std::filesystem;

class FileWriter : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nerim-writer-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        fs::remove_all(dir_);
    }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static unsigned modeOf(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    void put(const fs::path& p, const std::string& text, unsigned mode) {
        std::string error;
        ASSERT_TRUE(writeFileAtomically(p, text, &error)) << error;
        fs::permissions(p, static_cast<fs::perms>(mode));
    }

    fs::path dir_;
    mode_t oldMask_ = 0;
};

TEST_F(FileWriter, WritesTheBytesAndLeavesNothingElse) {
    const fs::path target = dir_ / "out.bin";
    const std::vector<std::uint8_t> bytes = {0, 1, 0xFF, '\n', 0};
    std::string error;
    ASSERT_TRUE(writeFileAtomically(target, bytes, &error)) << error;
    EXPECT_EQ(read(target), std::string("\0\1\xFF\n\0", 5));
    ASSERT_TRUE(writeFileAtomically(target, "shorter", &error)) << error;
    EXPECT_EQ(read(target), "shorter");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileWriter, AReplacedFileKeepsItsModeUnlessToldOtherwise) {
    const struct {
        const char* name;
        int existingMode;  // -1: no file yet
        std::optional<fs::perms> told;
        unsigned expected;
    } cases[] = {
        {"new file follows the umask", -1, std::nullopt, 0644},
        {"existing file keeps its mode", 0640, std::nullopt, 0640},
        {"existing executable stays so", 0750, std::nullopt, 0750},
        {"told mode on a new file", -1, fs::perms(0600), 0600},
        {"told mode on an existing file", 0644, fs::perms(0600), 0600},
    };
    int i = 0;
    for (const auto& c : cases) {
        const fs::path target = dir_ / ("f" + std::to_string(i++));
        if (c.existingMode >= 0) {
            put(target, "old", static_cast<unsigned>(c.existingMode));
        }
        std::string error;
        ASSERT_TRUE(writeFileAtomically(target, "new", &error, {.mode = c.told})) << c.name;
        EXPECT_EQ(modeOf(target), c.expected) << c.name;
        EXPECT_EQ(read(target), "new") << c.name;
    }
}

TEST_F(FileWriter, AFailedSaveKeepsTheOldFile) {
    const fs::path target = dir_ / "config.nmc";
    put(target, "old contents", 0640);
    const auto failingRename = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    std::string error;
    EXPECT_FALSE(writeFileAtomically(target, "new contents", &error, {.rename = failingRename}));
    EXPECT_NE(error.find(target.string() + ": cannot replace the file"), std::string::npos)
        << error;
    // A writer that takes only a file name and fails half-way.
    const FileFiller halfWay = [](const fs::path& temp, std::string* why) {
        std::ofstream(temp) << "half";
        *why = "the disk is full";
        return false;
    };
    EXPECT_FALSE(writeFileAtomically(target, halfWay, &error));
    EXPECT_EQ(error, target.string() + ": the disk is full");
    EXPECT_EQ(read(target), "old contents");
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(entries(), 1u) << "no temporary file is left behind";
}

TEST_F(FileWriter, AFillerWritesTheFileByName) {
    const fs::path target = dir_ / "book.xlsx";
    put(target, "old", 0600);
    const FileFiller fill = [&](const fs::path& temp, std::string*) {
        EXPECT_EQ(temp.parent_path(), dir_);
        EXPECT_NE(temp, target);
        // As a library does: opens the name afresh and truncates.
        std::ofstream(temp, std::ios::trunc) << "workbook";
        return true;
    };
    std::string error;
    ASSERT_TRUE(writeFileAtomically(target, fill, &error)) << error;
    EXPECT_EQ(read(target), "workbook");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileWriter, SavingThroughALinkReplacesTheLinkedFile) {
    fs::create_directory(dir_ / "real");
    const fs::path real = dir_ / "real" / "settings.nmc";
    const fs::path link = dir_ / "link.nmc";
    put(real, "old", 0640);
    fs::create_symlink(fs::path("real") / "settings.nmc", link);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(link, "new", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "new");
    EXPECT_EQ(modeOf(real), 0640u);
    EXPECT_EQ(entries(), 2u);
}

TEST_F(FileWriter, NoFileWhereItCannotBeWritten) {
    fs::create_directories(dir_ / "taken" / "inside");
    for (const fs::path& p : {dir_ / "taken", dir_ / "missing" / "x.csv"}) {
        std::string error;
        EXPECT_FALSE(writeFileAtomically(p, "text", &error)) << p;
        EXPECT_EQ(error.rfind(p.string() + ": ", 0), 0u) << error;
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inside"));
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace nerim
