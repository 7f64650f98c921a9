// Runs the built nerimctl on small settings files made here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "common/bytes.h"
#include "common/crc16.h"
#include "configuration/settings_file.h"
#include "os/process.h"
#include "settings/communication.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// What one run left behind, with the two streams kept apart so that a test can tell an answer from
// a complaint.
struct Result {
    int exitCode = -1;
    std::string out, err;
};

// Each test works in a temporary folder of its own. Files are made with write(), then run() starts
// the built nerimctl on them; the program inherits the environment set in SetUp.
class NerimctlFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X characters in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "nerimctl-file-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        // An empty config folder: default key and IV, Polish unless --lang says otherwise.
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("NERIM_DATA_DIR", NERIM_SOURCE_DIR "/data", 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // An existing file of that name is replaced, which lets loops reuse one name. The stream is a
    // temporary that closes at the end of its statement, so the bytes are written out before the
    // path is returned and a child process reads it.
    fs::path write(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    Result run(std::vector<std::string> args) {
        const std::string program = NERIM_BIN_DIR "/nerimctl";
        // English is forced because the tests compare message texts. The option goes before the
        // verb, so the caller's arguments follow unchanged.
        args.insert(args.begin(), {program, "--lang", "en"});
        // Up to 16 MiB of output is kept (16 << 20 bytes), so a whole JSON export fits and can be
        // compared in full.
        const auto run = runProcess(args, std::chrono::seconds(20),
                                    {.errors = ErrorsTo::Capture, .keptOutput = 16 << 20});
        EXPECT_TRUE(run.started) << run.startError;
        EXPECT_TRUE(run.finished) << "nerimctl did not finish";
        return {run.exitStatus, run.output, run.errors};
    }

    fs::path dir_;
};

// The common fixture. Going through SettingsImage gives a valid directory and checksum, so a test
// that wants a broken file damages a copy of the encoded bytes or of the image.
SettingsFile quadrimFile() {
    SettingsImage image;
    // These two numbers come back from "file info" as firmware 2.3 and hardware 1.0.
    image.reset(23, 10);
    SettingsStore store;
    store.model = DeviceModel::Quadrim;
    // One marked byte in the first section and one in the last show up in the section dump: 'U' as
    // 55 at the start of USERS, and A5 as the fourth byte of PTQ1.
    store.bytes(SectionId::Users)[0] = 'U';
    store.bytes(SectionId::Ptq1)[3] = 0xA5;
    image.buildFromSettings(store);
    SettingsFile f;
    f.model = DeviceModel::Quadrim;
    const std::string id = "QDR0000000004711";
    // The ID is exactly 16 characters long. The copy does no check of its own, so a longer text
    // would run past the field.
    std::copy(id.begin(), id.end(), f.moduleId.begin());
    f.image = image.bytes();
    f.numberCount = 12;
    f.notes = "first line\nsecond line";
    return f;
}

TEST_F(NerimctlFile, InfoShowsWhatTheFileHolds) {
    const fs::path file = write("q.nmc", encodeSettingsFile(quadrimFile(), defaultFileSecrets()));
    const Result r = run({"file", "info", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The last text holds both note lines, each indented by two spaces, which shows that a line
    // break in the notes is kept and the indent repeated.
    for (const char* expected :
         {"q.nmc (84322 B, current layout)", "Model: Quadrim", "Module ID: QDR0000000004711",
          "Firmware: 2.3", "Hardware : 1.0", "Layout version: 14", "CRC: OK", "Number count: 12",
          "  first line\n  second line\n"}) {
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    }
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(NerimctlFile, InfoReadsTheEarlierLayout) {
    const Bytes current = encodeSettingsFile(quadrimFile(), defaultFileSecrets());
    // Rebuilds the earlier layout from the current one by leaving out byte 5, which moves what
    // follows one place down. The 16 bytes before the image and the 12300 image bytes land at
    // 5..12320, so the number count follows at 12321.
    Bytes earlier(kEarlierSettingsFileSize, 0);
    std::copy(current.begin(), current.begin() + 5, earlier.begin());  // magic
    std::copy(current.begin() + 6, current.begin() + 22 + 12300, earlier.begin() + 5);
    // The fixture has 12 numbers, so reading back 3 proves that the count came from this place.
    writeLe32(earlier, 12321, 3);
    const fs::path file = write("old.nmc", earlier);
    const Result r = run({"file", "info", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("earlier layout"), std::string::npos) << r.out;
    // The image was built for a Quadrim, but this layout is reported as a Nerim.
    EXPECT_NE(r.out.find("Model: Nerim"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Number count: 3"), std::string::npos) << r.out;
}

TEST_F(NerimctlFile, BadFilesAreNamedAndFail) {
    Bytes corrupted = encodeSettingsFile(quadrimFile(), defaultFileSecrets());
    // The image starts at byte 22 of the file. Flipping one bit inside it leaves the length and
    // header intact, so the checksum is what gives the damage away.
    corrupted[22 + 500] ^= 1;
    Bytes shortFile = encodeSettingsFile(quadrimFile(), defaultFileSecrets());
    // 82000 is above the 80000 limit, so the file is taken for the current layout and reported as
    // short of its 84322 bytes.
    shortFile.resize(82000);
    Bytes cut = encodeSettingsFile(quadrimFile(), defaultFileSecrets());
    cut.resize(30000);  // under 80000 bytes it reads as the earlier layout
    struct Case {
        const char* name;
        // Without a value no file is written, which is the case of a missing file. An empty vector
        // is something else: a file of zero bytes.
        std::optional<Bytes> bytes;
        const char* says;
    };
    const Case cases[] = {
        {"missing.nmc", std::nullopt, "no such file"},
        {"short.nmc", shortFile, "82000 / 84322"},
        {"cut.nmc", cut, "File read error!"},
        {"foreign.nmc", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "device settings"},
        {"empty.nmc", Bytes{}, "device settings"},
        {"corrupted.nmc", corrupted, "Checksum error"},
    };
    for (const Case& c : cases) {
        const fs::path file = c.bytes ? write(c.name, *c.bytes) : dir_ / c.name;
        // Both verbs must refuse the same files in the same way, naming the path and the reason on
        // standard error and ending with 1.
        for (const char* verb : {"info", "sections"}) {
            const Result r = run({"file", verb, file.string()});
            EXPECT_EQ(r.exitCode, 1) << c.name << " " << verb;
            EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
}

// What loading refuses: "file info" fails on it, and "settings import" never writes it, the
// file already at the output path staying as it was.
TEST_F(NerimctlFile, WhatWouldNotLoadFailsAndIsNeverImported) {
    SettingsFile newer = quadrimFile();
    // Byte 4 of the image is the layout version, and 255 is above the supported 14.
    newer.image[4] = 255;
    // The checksum covers all but the last 4 bytes of the image and has to be redone, or the file
    // would be refused for its checksum before the version came into question.
    writeLe16(newer.image, kImageCrcOffset, crc16Xmodem(newer.image.data(), kImageSize - 4));
    const fs::path newerFile = write("newer.nmc", encodeSettingsFile(newer, defaultFileSecrets()));
    const Result info = run({"file", "info", newerFile.string()});
    EXPECT_EQ(info.exitCode, 1) << info.out;
    // The details are still printed on standard output although the command fails, so the user can
    // see which version the file has.
    EXPECT_NE(info.out.find("Layout version: 255"), std::string::npos) << info.out;
    EXPECT_NE(info.err.find(newerFile.string() + ": The file was saved by a newer version"),
              std::string::npos)
        << info.err;
    EXPECT_NE(info.err.find("layout version 255, supported up to 14"), std::string::npos)
        << info.err;

    const fs::path good = write("q.nmc", encodeSettingsFile(quadrimFile(), defaultFileSecrets()));
    const fs::path json = dir_ / "q.json";
    // ASSERT, because the rest of the test edits this export. The secrets are included so that the
    // text is complete for the byte comparison at the end.
    ASSERT_EQ(run({"settings", "export", good.string(), "--json", "--include-secrets", "-o",
                   json.string()})
                  .exitCode,
              0);
    std::ifstream in(json);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The contents are no settings file at all, so any write by a refused import would show.
    const fs::path out = write("kept.nmc", Bytes{'k', 'e', 'p', 't'});
    struct Case {
        std::string from, to, says;
    };
    const Case cases[] = {
        {"\"imageSize\": 12300", "\"imageSize\": 0",
         "image size 0 in the header is outside 4..12300"},
        {"\"imageSize\": 12300", "\"imageSize\": 99999",
         "image size 99999 in the header is outside 4..12300"},
        {"\"layoutVersion\": 14", "\"layoutVersion\": 255",
         "layout version 255, supported up to 14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string edited = text;
        // Checks that the text to replace is really there. Without it, a change in the JSON layout
        // would make the replace below throw instead of giving a clear failure.
        ASSERT_NE(edited.find(c.from), std::string::npos);
        edited.replace(edited.find(c.from), c.from.size(), c.to);
        const fs::path bad = write("bad.json", Bytes(edited.begin(), edited.end()));
        const Result r = run({"settings", "import", bad.string(), "-o", out.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(bad.string() + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        std::ifstream kept(out, std::ios::binary);
        // Checked after each refusal, so the same output path can serve the next case.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    }

    // Saved with a byte order mark by an editor, the export still imports.
    const std::string marked = "\xEF\xBB\xBF" + text;
    const fs::path withMark = write("mark.json", Bytes(marked.begin(), marked.end()));
    const Result r = run({"settings", "import", withMark.string(), "-o", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::ifstream again(out, std::ios::binary);
    // The import replaces the old contents and must give the same bytes as encoding the fixture
    // directly, so encoding the same settings twice has to give equal results.
    const Bytes expected = encodeSettingsFile(quadrimFile(), defaultFileSecrets());
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(again), {}), expected);
}

TEST_F(NerimctlFile, SectionsListTheDirectoryAndDumpEachSection) {
    const fs::path file = write("q.nmc", encodeSettingsFile(quadrimFile(), defaultFileSecrets()));
    const Result r = run({"file", "sections", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The directory holds offsets within the section area, and the last column adds its start,
    // 294: PTQ1 at 11832 lies at 11832 + 294 = 12126 in the image. The line with a star stands for
    // repeated rows, here of zeros.
    for (const char* expected :
         {"sectionCount 19", " 0  USERS         0    584           294",
          "18  PTQ1      11832     64         12126", "[0 USERS] 584 B @ 294", "  0000  55 00 00",
          "[18 PTQ1] 64 B @ 12126", "  0000  00 00 00 A5 00", "*\n"}) {
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n"
                                                           << r.out.substr(0, 2000);
    }
}

TEST_F(NerimctlFile, UsageErrorsExitWithTwo) {
    // Too few files, too many, and an unknown option. None of the named files exists, so 2 also
    // shows that the arguments are checked before a file is opened.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"file", "info"},
                                                 {"file", "info", "a.nmc", "b.nmc"},
                                                 {"file", "sections", "--bogus", "a.nmc"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
    }
    EXPECT_EQ(run({"file", "info", "--help"}).exitCode, 0);
}

// Returns the index of the entry, or kDirectoryEntries when no entry has the name. The callers use
// the result as an index directly, so they must ask for a name that the image holds.
std::size_t entryNamed(const SettingsImage& image, std::string_view name) {
    std::size_t i = 0;
    while (i < kDirectoryEntries && image.directoryEntry(i).name != name) {
        ++i;
    }
    return i;
}

// A Nerim file whose COMM record holds distinctive secrets, its directory changed by `edit`
// and its checksum made right again.
Bytes fileWithSecrets(const std::function<void(SettingsImage::Bytes&, std::size_t comm)>& edit) {
    // The order matters: the secrets go into the store, the image is built from it, `edit` changes
    // the image, and the checksum is written last because it covers the bytes that `edit` touches.
    SettingsImage image;
    image.reset(23, 10);
    SettingsStore store;
    store.model = DeviceModel::Nerim;
    const auto record = store.bytes(SectionId::Comm);
    // Copies the characters without a terminator or a length check, so the text has to fit the
    // field at that offset.
    const auto put = [&](std::size_t at, std::string_view text) {
        std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(comm::kCommPassword, "918273");
    put(comm::kTransmissionKey, "Kq0CuS4nUf8IgG8s");
    put(comm::kUserPassword, "6054");
    image.buildFromSettings(store);
    // `edit` gets the index COMM has before the change, so it can still find the entry after
    // renaming or moving it.
    edit(image.bytes(), entryNamed(image, "COMM"));
    writeLe16(image.bytes(), kImageCrcOffset, crc16Xmodem(image.bytes().data(), kImageSize - 4));
    SettingsFile f;
    f.model = DeviceModel::Nerim;
    f.image = image.bytes();
    return encodeSettingsFile(f, defaultFileSecrets());
}

// Two digits for each byte: "6054" becomes "36303534". Taking the characters as unsigned keeps a
// byte above 7F from being sign-extended into more digits than the buffer holds.
std::string hexOf(std::string_view text, bool upper) {
    std::string out;
    char two[3];
    for (unsigned char c : text) {
        std::snprintf(two, sizeof two, upper ? "%02X" : "%02x", c);
        out += two;
    }
    return out;
}

// Leaving the secrets out must not depend on the directory naming the COMM record properly. Each
// case disturbs the directory in another way while the secret bytes stay in the image, then
// compares an export without secrets to one with them.
TEST_F(NerimctlFile, AnExportWithoutSecretsCarriesNoneOfThemWhereverTheyLie) {
    const auto entryAt = [](std::size_t i) { return kDirectoryOffset + i * kDirectoryEntrySize; };
    const struct {
        const char* name;
        std::function<void(SettingsImage::Bytes&, std::size_t)> edit;
    } cases[] = {
        {"as it is", [](SettingsImage::Bytes&, std::size_t) {}},
        {"COMM renamed",
         [&](SettingsImage::Bytes& b, std::size_t comm) { b[entryAt(comm)] = 'X'; }},
        {"COMM left out of the directory",
         [&](SettingsImage::Bytes& b, std::size_t comm) {
             // The last entry is copied over the one of COMM, its old slot is cleared, and the
             // count drops by one. The record itself stays where it was, with no entry pointing at
             // it any more.
             const std::size_t last = b[kSectionCountOffset] - 1u;
             std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(entryAt(last)),
                         kDirectoryEntrySize,
                         b.begin() + static_cast<std::ptrdiff_t>(entryAt(comm)));
             std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(entryAt(last)),
                         kDirectoryEntrySize, 0);
             b[kSectionCountOffset] = static_cast<std::uint8_t>(last);
         }},
        {"a second COMM entry, its record copied to free space",
         [&](SettingsImage::Bytes& b, std::size_t comm) {
             constexpr std::size_t kFree = 11900;  // past the last section of a Nerim
             // The count is also the index of the first unused slot, which takes the copied entry.
             const std::size_t added = b[kSectionCountOffset];
             std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(entryAt(comm)),
                         kDirectoryEntrySize,
                         b.begin() + static_cast<std::ptrdiff_t>(entryAt(added)));
             // Within an entry the section's offset is stored at byte 8 and its length at byte 10.
             // Only the offset of the copy changes, so both entries keep the same name and length.
             writeLe16(b, entryAt(added) + 8, kFree);
             // Stored offsets count from the start of the section area, so that start is added to
             // reach the bytes in the image.
             const std::size_t from = kSectionAreaOffset + readLe16(b, entryAt(comm) + 8);
             std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(from),
                         readLe16(b, entryAt(comm) + 10),
                         b.begin() + static_cast<std::ptrdiff_t>(kSectionAreaOffset + kFree));
             b[kSectionCountOffset] = static_cast<std::uint8_t>(added + 1);
         }},
    };
    for (const auto& c : cases) {
        const fs::path nmc = write("secrets.nmc", fileWithSecrets(c.edit));
        const Result without = run({"settings", "export", nmc.string(), "--json"});
        // Stops here on a failed export. Its output would hold no secrets either, and the search
        // below would pass for the wrong reason.
        ASSERT_EQ(without.exitCode, 0) << c.name << ": " << without.err;
        const Result with =
            run({"settings", "export", nmc.string(), "--json", "--include-secrets"});
        ASSERT_EQ(with.exitCode, 0) << c.name << ": " << with.err;
        for (std::string_view secret : {"918273", "Kq0CuS4nUf8IgG8s", "6054"}) {
            EXPECT_EQ(without.out.find(secret), std::string::npos) << c.name << ": " << secret;
            // Raw bytes may be exported as hex in either case, so both spellings have to be
            // absent.
            for (bool upper : {false, true}) {
                EXPECT_EQ(without.out.find(hexOf(secret, upper)), std::string::npos)
                    << c.name << ": " << secret << " in hex\n"
                    << without.out.substr(0, 600);
            }
            // The fixture does carry it: asked for, it is there as text or hex.
            EXPECT_TRUE(with.out.find(secret) != std::string::npos ||
                        with.out.find(hexOf(secret, false)) != std::string::npos ||
                        with.out.find(hexOf(secret, true)) != std::string::npos)
                << c.name << ": " << secret;
        }
    }
}

// Notes and section names come from the file: what a terminal would act on shows as \xNN.
TEST_F(NerimctlFile, TextFromTheFileReachesTheTerminalEscaped) {
    SettingsFile f = quadrimFile();
    // Holds escape sequences that set a window title and clear the screen, besides a plain line
    // break. The line break must survive as one, while the control bytes must come out as text.
    f.notes = "fine\n\x1B]0;owned\x07 title\x1B[2J";
    SettingsImage image;
    image.bytes() = f.image;
    // The image is a copy used just to look up the slot. The change goes into f.image, which is
    // what gets encoded.
    const std::size_t users = entryNamed(image, "USERS");
    // Replaces the first letter of the name, so USERS becomes an escape byte followed by SERS. The
    // checksum is not redone after this, and the test accordingly looks at the text and not at the
    // exit codes.
    f.image[kDirectoryOffset + users * kDirectoryEntrySize] = 0x1B;
    const fs::path file = write("escapes.nmc", encodeSettingsFile(f, defaultFileSecrets()));
    const Result info = run({"file", "info", file.string()});
    EXPECT_NE(info.out.find("  fine\n  \\x1B]0;owned\\x07 title\\x1B[2J\n"), std::string::npos)
        << info.out;
    const Result sections = run({"file", "sections", file.string()});
    EXPECT_NE(sections.out.find("[0 \\x1BSERS]"), std::string::npos)
        << sections.out.substr(0, 2000);
    // Standard error is searched too, since messages can also quote text from the file.
    for (const Result* r : {&info, &sections}) {
        EXPECT_EQ(r->out.find('\x1B'), std::string::npos);
        EXPECT_EQ(r->out.find('\x07'), std::string::npos);
        EXPECT_EQ(r->err.find('\x1B'), std::string::npos);
    }
}

// settings export -o into every kind of output, and what the file system holds afterwards.
TEST_F(NerimctlFile, ExportGoesWhereTheOutputBelongs) {
    const fs::path nmc = write("q.nmc", encodeSettingsFile(quadrimFile(), defaultFileSecrets()));
    // Without -o the export goes to standard output. This text is what the outputs below are
    // compared with.
    const Result reference = run({"settings", "export", nmc.string(), "--json"});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const std::string json = reference.out;
    ASSERT_NE(json.find("QDR0000000004711"), std::string::npos) << json;
    const auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Keeps just the permission bits for owner, group and others.
    const auto modeOf = [](const fs::path& p) {
        return static_cast<unsigned>(fs::status(p).permissions()) & 0777u;
    };
    // The mode is set after creation, so the umask of whoever runs the tests has no influence on
    // it.
    const auto make = [&](const fs::path& p, unsigned mode) {
        std::ofstream(p) << "old";
        fs::permissions(p, static_cast<fs::perms>(mode));
    };

    {  // a new file, and an existing one keeps its mode
        // 0640 is not a usual mode for a new file, so finding it afterwards shows that the old
        // mode was kept and not set afresh.
        make(dir_ / "kept.json", 0640);
        for (const char* name : {"new.json", "kept.json"}) {
            const Result r =
                run({"settings", "export", nmc.string(), "--json", "-o", (dir_ / name).string()});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(read(dir_ / name), json) << name;
        }
        EXPECT_EQ(modeOf(dir_ / "kept.json"), 0640u);
    }
    {  // the secrets into a world-readable file: it becomes the owner's, and the user is told
        make(dir_ / "open.json", 0644);
        const Result r = run({"settings", "export", nmc.string(), "--json", "--include-secrets",
                              "-o", (dir_ / "open.json").string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(modeOf(dir_ / "open.json"), 0600u);
        // The file must really hold the password field; narrowing the mode of a file without it
        // would prove little.
        EXPECT_NE(read(dir_ / "open.json").find("\"commPassword\": \""), std::string::npos);
        EXPECT_NE(r.err.find((dir_ / "open.json").string() + ": its mode was 0644, now 0600"),
                  std::string::npos)
            << r.err;
    }
    {  // through a symbolic link: the file it points at
        make(dir_ / "real.json", 0644);
        // The target is relative and so is resolved from the folder of the link, not from the
        // working directory.
        fs::create_symlink("real.json", dir_ / "link.json");
        const Result r = run(
            {"settings", "export", nmc.string(), "--json", "-o", (dir_ / "link.json").string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Replacing the output path with a new file would have turned the link into a regular file
        // and left real.json with its old text.
        EXPECT_TRUE(fs::is_symlink(dir_ / "link.json"));
        EXPECT_EQ(read(dir_ / "real.json"), json);
    }
    {  // a FIFO gets the text and stays a FIFO
        const fs::path fifo = dir_ / "pipe";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The reading end is opened first. With O_NONBLOCK this returns at once although nobody
        // writes yet, and the program can then open its end without waiting for a reader.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const Result r = run({"settings", "export", nmc.string(), "--json", "-o", fifo.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // A single read may return less than the whole text, so only the first 64 characters are
        // compared below.
        std::string got(json.size() + 1, '\0');
        // A failed read returns -1, which is raised to 0 before the cast. The string is then empty
        // and the comparison fails, where a plain cast would ask for an enormous size.
        got.resize(
            static_cast<std::size_t>(std::max<ssize_t>(0, ::read(reader, got.data(), got.size()))));
        ::close(reader);
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_EQ(got.substr(0, 64), json.substr(0, 64));
    }
    {  // "-" is standard output, and so is a link to it, as /dev/stdout is
        const Result r = run({"settings", "export", nmc.string(), "--json", "-o", "-"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, json);
        // The dash must not be taken for a file name.
        EXPECT_FALSE(fs::exists(dir_ / "-"));
        // /proc/self is resolved by the process that opens it, so the link leads to the standard
        // output of nerimctl and not to that of the test.
        fs::create_symlink("/proc/self/fd/1", dir_ / "stdout");
        const Result linked =
            run({"settings", "export", nmc.string(), "--json", "-o", (dir_ / "stdout").string()});
        EXPECT_EQ(linked.exitCode, 0) << linked.err;
        EXPECT_EQ(linked.out, json);
        EXPECT_TRUE(fs::is_symlink(dir_ / "stdout"));
    }
    {  // a full disk (the device /dev/full is, made in our folder): an error, the device stays
        const fs::path full = dir_ / "full";
        // Making a device node needs privileges that an ordinary user lacks, so the test is then
        // skipped. This block stands last because the skip leaves the whole test, and the blocks
        // above have run by then.
        if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
            GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
        }
        const Result r = run({"settings", "export", nmc.string(), "--json", "-o", full.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(full.string() + ": cannot write"), std::string::npos) << r.err;
        // A failed write must neither delete the output nor put a regular file in its place.
        EXPECT_TRUE(fs::is_character_file(full));
    }
}

}  // namespace
}  // namespace nerim
