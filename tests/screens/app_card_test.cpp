/*
 * Checks the texts of the application card and the QR image made from them. The card is built by
 * makeAppCard from a set of sources, either written out by hand or gathered from a settings store
 * by appCardSources. The QR text then goes through encodeQr, is written as a PPM file and is read
 * back by the external zbarimg program, which must be installed for that test to pass.
 */
#include "screens/app_card.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/bytes.h"
#include "os/process.h"
#include "settings/communication.h"

namespace nerim {
namespace {

// Runs the program with the arguments (no shell) and returns what it printed, or nullopt
// when it could not be run or failed.
std::optional<std::string> runAndRead(const std::vector<std::string>& argv) {
    // The program is looked up on the search path and its error output is dropped, so only
    // standard output reaches the comparison.
    const auto run =
        runProcess(argv, std::chrono::seconds(60), {.errors = ErrorsTo::Null, .searchPath = true});
    if (!run.finished || run.exitStatus != 0) {
        return std::nullopt;
    }
    return run.output;
}

// Binary PPM is a short text header followed by raw RGB bytes, three per pixel without row
// padding, so the pixel buffer can be written in one piece.
void writePpm(const std::filesystem::path& path, const RgbImage& image) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    f.write(reinterpret_cast<const char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
}

// All five values differ, so a label or QR field filled from the wrong source fails the
// comparison.
AppCardSources sample() {
    return {"0123456789ABCDEF", "a1b2c3d4e5f60718", "1234", "+48600100200", "+48511222333"};
}

TEST(AppCard, LabelsAndQrText) {
    const AppCard card = makeAppCard(sample());
    EXPECT_EQ(card.idLabel, "0123456789ABCDEF");
    EXPECT_EQ(card.tcpCode, "a1b2c3d4e5f60718");
    EXPECT_EQ(card.userCode, "1234");
    EXPECT_EQ(card.telCode, "+48600100200");
    EXPECT_EQ(card.modemTelCode, "+48511222333");
    EXPECT_EQ(card.qrText, "1234;a1b2c3d4e5f60718;+48511222333;0123456789ABCDEF;+48600100200;");
}

TEST(AppCard, EmptyFieldsShowQuestionMarks) {
    const AppCard card = makeAppCard({});
    EXPECT_EQ(card.idLabel, "???");
    EXPECT_EQ(card.tcpCode, "");
    EXPECT_EQ(card.userCode, "???");
    EXPECT_EQ(card.telCode, "???");
    EXPECT_EQ(card.modemTelCode, "???");
    // Raw fields stay empty in the QR text; only the telephone comes from its label.
    EXPECT_EQ(card.qrText, ";;;;???;");
}

// Each value is written to a different section, so the order in the QR text shows where it came
// from: the number in Users comes out last and the one in Opt third.
TEST(AppCard, SourcesFromTheStore) {
    SettingsStore store;
    CommEditor comm;
    comm.transmissionKey = "00112233aabbccdd";
    comm.userPassword = "4321";
    collectComm(comm, store.bytes(SectionId::Comm));
    storeCp1250Text(store.bytes(SectionId::Users).subspan(21, 16), "+48123456789", 16);
    storeCp1250Text(store.bytes(SectionId::Opt).subspan(15, 17), "+48987654321", 16);
    const AppCard card = makeAppCard(appCardSources(store, "ABCDEF0123456789"));
    EXPECT_EQ(card.qrText, "4321;00112233aabbccdd;+48987654321;ABCDEF0123456789;+48123456789;");
}

TEST(AppCardQr, DecodesBackToTheText) {
    for (const std::string& text :
         {makeAppCard(sample()).qrText, makeAppCard({}).qrText, std::string("żółw;ĄĘ;x;y;z;")}) {
        const RgbImage image = encodeQr(text);
        ASSERT_FALSE(image.empty()) << text;
        ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height * 3);
        // The border is white.
        EXPECT_EQ(image.pixels[0], 0xFF);
        // The process number keeps test runs going on at the same time from overwriting each
        // other's image.
        const auto path = std::filesystem::temp_directory_path() /
                          ("nerim-qr-" + std::to_string(getpid()) + ".ppm");
        writePpm(path, image);
        const auto decoded = runAndRead({"zbarimg", "-q", "--raw", path.string()});
        // Removed before the assertion, which leaves the test on failure and would otherwise leave
        // the file behind.
        std::filesystem::remove(path);
        ASSERT_TRUE(decoded.has_value()) << "zbarimg failed on " << text;
        // zbarimg ends the decoded text with a newline of its own.
        EXPECT_EQ(*decoded, text + "\n");
    }
}

TEST(AppCardQr, TextTheEncoderRefusesGivesNoImage) {
    // Far beyond the capacity of the largest QR Code symbol.
    EXPECT_TRUE(encodeQr(std::string(8000, '7')).empty());
}

}  // namespace
}  // namespace nerim
