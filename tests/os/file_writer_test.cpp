/*
 * Checks that a write through writeFileAtomically either replaces the target completely or leaves
 * it as it was. The fixture gives each test a fresh folder and a fixed umask, so file modes can be
 * predicted and stray temporary files counted. Content goes in as bytes, as text or through a
 * filler that is handed a temporary name, and the tests then look at the target's content, its
 * mode, the error text and the number of entries in the folder. Links, pipes, devices and standard
 * output are covered too, since these must be written through and not replaced.
 */
#include "os/file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace nerim {
namespace {

namespace fs = std::filesystem;

class FileWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "nerim-writer-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        // With 022 a new ordinary file gets 0644, whatever umask the tests were started with. The
        // umask belongs to the whole process, so TearDown puts the old one back.
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        fs::remove_all(dir_);
    }

    // Reads the whole file unconverted. A file that cannot be opened gives an empty string, the
    // same as an empty file.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Follows symbolic links, so for a link this is the mode of its target. The mask drops the
    // file type and keeps the permission, set-id and sticky bits. If stat fails, the zeroed
    // structure gives 0.
    static unsigned modeOf(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    // Counts the top level only: a subfolder is one entry, whatever it holds.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    // Prepares an existing file. The mode is set afterwards because permissions() is not subject
    // to the umask, while the mode of a newly created file is.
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
    // The length is given because the text starts with a NUL: without it the expected string would
    // be empty.
    EXPECT_EQ(read(target), std::string("\0\1\xFF\n\0", 5));
    // The second text is longer than the first five bytes, and it must be the whole content, with
    // no second file left beside it.
    ASSERT_TRUE(writeFileAtomically(target, "shorter", &error)) << error;
    EXPECT_EQ(read(target), "shorter");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileWriter, AReplacedFileKeepsItsModeUnlessToldOtherwise) {
    // Two rules meet here. An ordinary save keeps the mode of the file it replaces, and a secret
    // one ends at 0600 whatever was there. A notice is expected only where an existing mode had to
    // be narrowed, so a new file and one already at 0600 give none.
    const struct {
        const char* name;
        int existingMode;  // -1: no file yet
        bool secret;
        unsigned expected;
        const char* notice;  // in what the writer tells, or null for nothing
    } cases[] = {
        {"new file follows the umask", -1, false, 0644, nullptr},
        {"existing file keeps its mode", 0640, false, 0640, nullptr},
        {"existing executable stays so", 0750, false, 0750, nullptr},
        {"secrets in a new file", -1, true, 0600, nullptr},
        {"secrets over a 0600 file", 0600, true, 0600, nullptr},
        {"secrets over a 0644 file", 0644, true, 0600, "its mode was 0644, now 0600"},
        {"secrets over a group-readable file", 0640, true, 0600, "its mode was 0640, now 0600"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case has its own name, f0, f1 and so on, so a case for a new file does not find one
        // left by the case before.
        const fs::path target = dir_ / ("f" + std::to_string(i++));
        if (c.existingMode >= 0) {
            put(target, "old", static_cast<unsigned>(c.existingMode));
        }
        std::string error, notice;
        ASSERT_TRUE(
            writeFileAtomically(target, "new", &error, {.secret = c.secret, .notice = &notice}))
            << c.name;
        EXPECT_EQ(modeOf(target), c.expected) << c.name;
        EXPECT_EQ(read(target), "new") << c.name;
        if (c.notice) {
            EXPECT_EQ(notice.rfind(target.string() + ": ", 0), 0u) << notice;
            EXPECT_NE(notice.find(c.notice), std::string::npos) << c.name << ": " << notice;
        } else {
            EXPECT_EQ(notice, "") << c.name;
        }
    }
}

TEST_F(FileWriter, AFailedSaveKeepsTheOldFile) {
    const fs::path target = dir_ / "config.nmc";
    put(target, "old contents", 0640);
    // Stands in for the system call and fails as rename does across file systems. The new contents
    // have been produced by then, so this is the last step at which the old file can still be
    // kept.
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
    // The filler's own reason must reach the caller, with the target's path in front of it and not
    // the temporary one.
    EXPECT_FALSE(writeFileAtomically(target, halfWay, &error));
    EXPECT_EQ(error, target.string() + ": the disk is full");
    EXPECT_EQ(read(target), "old contents");
    EXPECT_EQ(modeOf(target), 0640u);
    // Both failures have happened by now, so this covers the clean-up after a failed rename and
    // after a failed filler.
    EXPECT_EQ(entries(), 1u) << "no temporary file is left behind";
}

TEST_F(FileWriter, AFillerWritesTheFileByName) {
    const fs::path target = dir_ / "book.xlsx";
    put(target, "old", 0600);
    const FileFiller fill = [&](const fs::path& temp, std::string*) {
        // The temporary file has to share the target's folder: rename works only within one file
        // system, and a folder elsewhere might be on another.
        EXPECT_EQ(temp.parent_path(), dir_);
        EXPECT_NE(temp, target);
        // As a library does: opens the name afresh and truncates.
        std::ofstream(temp, std::ios::trunc) << "workbook";
        return true;
    };
    std::string error;
    ASSERT_TRUE(writeFileAtomically(target, fill, &error)) << error;
    EXPECT_EQ(read(target), "workbook");
    // The old mode has to survive even though the filler opened and truncated the file on its own.
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileWriter, SavingThroughALinkReplacesTheLinkedFile) {
    fs::create_directory(dir_ / "real");
    const fs::path real = dir_ / "real" / "settings.nmc";
    const fs::path link = dir_ / "link.nmc";
    put(real, "old", 0640);
    // The link's text is relative, so it has to be resolved from the link's folder. Resolved from
    // the working directory it would name another place.
    fs::create_symlink(fs::path("real") / "settings.nmc", link);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(link, "new", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "new");
    EXPECT_EQ(modeOf(real), 0640u);
    // The link and the folder "real" are the two entries, so no temporary file stayed beside the
    // link.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(FileWriter, NoFileWhereItCannotBeWritten) {
    // The first target is a folder with something in it, which a file cannot replace. The second
    // lies in a folder that does not exist.
    fs::create_directories(dir_ / "taken" / "inside");
    for (const fs::path& p : {dir_ / "taken", dir_ / "missing" / "x.csv"}) {
        std::string error;
        EXPECT_FALSE(writeFileAtomically(p, "text", &error)) << p;
        EXPECT_EQ(error.rfind(p.string() + ": ", 0), 0u) << error;
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inside"));
    EXPECT_EQ(entries(), 1u);
}

// While the bytes are being written, the half-made file is no more open to others than the
// finished one will be.
TEST_F(FileWriter, SecretsAreNeverInAFileOthersCanRead) {
    // Holds the temporary file's mode at the moment each filler starts, before any content is in
    // it. Looking at the finished file would not show a mode that was tightened too late.
    std::vector<unsigned> seen;
    const FileFiller fill = [&](const fs::path& temp, std::string*) {
        seen.push_back(modeOf(temp));
        std::ofstream(temp, std::ios::trunc) << "password";
        return true;
    };
    // The old file is open to all, so a temporary file that copied its mode would expose the
    // password while it is being written.
    put(dir_ / "open.json", "old", 0644);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(dir_ / "open.json", fill, &error, {.secret = true})) << error;
    ASSERT_TRUE(writeFileAtomically(dir_ / "new.json", fill, &error, {.secret = true})) << error;
    ASSERT_TRUE(writeFileAtomically(dir_ / "plain.txt", fill, &error)) << error;
    EXPECT_EQ(seen, (std::vector<unsigned>{0600, 0600, 0644}));
}

// Every kind of output a user may name, and what the file system holds afterwards.
TEST_F(FileWriter, EachKindOfOutputIsWrittenWhereItBelongs) {
    const fs::path regular = dir_ / "list.txt";
    const fs::path open = dir_ / "open.json";
    put(open, "old", 0644);
    const fs::path real = dir_ / "real.json";
    put(real, "old", 0640);
    const fs::path link = dir_ / "link.json";
    fs::create_symlink("real.json", link);
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader is there before the writer, as a shell's pipe would be.
    const int fifoReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifoReader, 0);
    // A disk that is full: the same device as /dev/full, in our own folder.
    const fs::path full = dir_ / "full";
    // Making a device node usually needs privileges, so an ordinary user's run skips the test
    // here.
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    // Standard output goes to a file of ours for the while.
    const fs::path captured = dir_ / "stdout";
    // Text still in stdio's buffer would otherwise be flushed after the switch and land in the
    // captured file.
    std::fflush(stdout);
    // Keeps the real standard output open under another number, so that it can be put back after
    // the writes.
    const int savedOut = ::dup(STDOUT_FILENO);
    const int capture = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(capture, 0);
    ::dup2(capture, STDOUT_FILENO);
    ::close(capture);

    std::string error, notice;
    EXPECT_TRUE(writeFileAtomically(regular, "new list", &error)) << error;
    EXPECT_TRUE(writeFileAtomically(open, "password", &error, {.secret = true, .notice = &notice}))
        << error;
    EXPECT_TRUE(writeFileAtomically(link, "through", &error)) << error;
    EXPECT_TRUE(writeFileAtomically(fifo, "piped", &error)) << error;
    // The name "-" means standard output and makes no file of that name. The secret option must
    // not make it fail, although there is no file mode to narrow.
    EXPECT_TRUE(writeFileAtomically("-", "to stdout", &error, {.secret = true})) << error;
    std::string fullError;
    EXPECT_FALSE(writeFileAtomically(full, "lost", &fullError));

    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);

    EXPECT_EQ(read(regular), "new list");
    EXPECT_EQ(modeOf(regular), 0644u);
    EXPECT_EQ(read(open), "password");
    EXPECT_EQ(modeOf(open), 0600u);
    EXPECT_NE(notice.find("0644"), std::string::npos) << notice;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "through");
    EXPECT_EQ(modeOf(real), 0640u);
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO was replaced";
    // Zero-filled and longer than the five bytes expected, so the text is terminated when it is
    // turned into a string.
    char piped[16] = {};
    EXPECT_EQ(::read(fifoReader, piped, sizeof piped), 5);
    EXPECT_EQ(std::string(piped), "piped");
    ::close(fifoReader);
    EXPECT_TRUE(fs::is_character_file(full)) << "the device was replaced";
    EXPECT_EQ(fullError, full.string() + ": cannot write: " + std::strerror(ENOSPC));
    EXPECT_EQ(read(captured), "to stdout");
    // Besides the cases' own files, nothing: no temporary file stayed anywhere of ours.
    EXPECT_EQ(entries(), 7u);
}

}  // namespace
}  // namespace nerim
