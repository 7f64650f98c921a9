// nerimctl flash against nerim-emu boot: real programs, a real socket, objcopy's HEX.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "firmware_fixture.h"
#include "test_support.h"

namespace nerim::updater::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Runs nerimctl as a child process against an emulator on the same socket path, then compares its
// output, exit code and the dumped flash. dir is declared first because the initialisers of socket
// and dumpOption call it.
class FlashEndToEnd : public testing::Test {
protected:
    ProgramResult flash(const std::string& file, const std::string& socket) {
        return runProgram({binDir() + "/nerimctl", "flash", file, "--socket", socket},
                          std::chrono::seconds(60));
    }
    // The tests stop the emulator before they call this.
    std::string dumpOf() const { return readFile(dir.file("image.bin")); }

    TempDir dir;
    std::string socket = dir.file("boot.sock");
    std::vector<std::string> dumpOption{"--dump", dir.file("image.bin")};
};

TEST_F(FlashEndToEnd, ProgramsTheImageAndVerifies) {
    // 65542 bytes run past 64 KiB, so the HEX needs a second upper-address record, and they are
    // not a multiple of 4, so the last word is incomplete.
    const Firmware fw = makeFirmware(dir, 65536 + 6);
    BootEmulator emu(socket, dumpOption);
    const auto result = flash(fw.path, socket);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_THAT(result.out,
                HasSubstr("Jest połączenie\nWersja bootloadera: 1.0 \nProdukt: Nerim2\n"));
    EXPECT_THAT(result.out, HasSubstr("Wersja oprogramowania pliku: 2.07\n"));
    EXPECT_THAT(result.out, HasSubstr("Programowanie zakończone\n"));
    EXPECT_THAT(result.out, HasSubstr("Weryfikacja pomyślna\n"));
    EXPECT_THAT(result.out, HasSubstr("Koniec\n"));
    EXPECT_EQ(emu.stop(), 0);
    // An exact match also shows that the boot-flash record at 0x1FC00000 left no trace in the
    // dump.
    EXPECT_EQ(dumpOf(), std::string(fw.binary.begin(), fw.binary.end()));
}

TEST_F(FlashEndToEnd, WrongCrcLineFailsVerificationButStillEnds) {
    const Firmware good = makeFirmware(dir, 4096);
    // Same size, same bytes: good.crc is also the right CRC for this file, and XOR with a non-zero
    // value is sure to change it. This call replaces the file of the first.
    const Firmware fw = makeFirmware(dir, 4096, 5, static_cast<std::uint16_t>(good.crc ^ 0x5555));
    BootEmulator emu(socket, dumpOption);
    const auto result = flash(fw.path, socket);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.out, HasSubstr("Błąd weryfikacji\n"));
    EXPECT_THAT(result.out, HasSubstr("Koniec\n"));
    EXPECT_THAT(result.out, Not(HasSubstr("Weryfikacja pomyślna")));
    emu.stop();
    // The flash itself was written correctly; only the file's claim was wrong.
    EXPECT_EQ(dumpOf(), std::string(fw.binary.begin(), fw.binary.end()));
}

TEST_F(FlashEndToEnd, FileForAnotherProductIsNotSent) {
    const Firmware fw = makeFirmware(dir, 1024);
    // The file is made for the default product 5 while the emulator says it is 2, so the run must
    // end before programming starts.
    BootEmulator emu(socket, {"--product", "2", "--dump", dir.file("image.bin")});
    const auto result = flash(fw.path, socket);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.out, HasSubstr("Produkt: Inbox-8RN\n"));
    EXPECT_THAT(result.out, HasSubstr("Plik flsh dla innego urzadzenia!\n"));
    EXPECT_THAT(result.out, Not(HasSubstr("Start programowania")));
    emu.stop();
    EXPECT_EQ(dumpOf(), "");
}

// The module keeps the firmware it runs: a file without a program byte would erase it and
// write nothing.
TEST_F(FlashEndToEnd, FileWithoutProgramBytesLeavesTheFirmwareInPlace) {
    const std::string running(4096, '\x5A');
    writeFile(dir.file("running.bin"), running);
    const std::string path = dir.file("empty.flsh");
    // Both records are well formed, but the data record has length 0, so the file parses and yet
    // has nothing to program. The CRC line is 0000, which is what crc16Xmodem gives for no bytes,
    // so a check over an empty range would seem to succeed.
    writeFile(path, hexRecord(4, 0, {0x1D, 0x00}) + "\r\n" + hexRecord(0, 0, {}) +
                        "\r\n:00000001FF\r\n?2.08\r\n+5\r\n=0000\r\n");
    BootEmulator emu(socket,
                     {"--firmware", dir.file("running.bin"), "--dump", dir.file("image.bin")});
    const auto result = flash(path, socket);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err,
                HasSubstr(path + ": Plik flsh nie zawiera danych dla pamięci programu\n"));
    EXPECT_THAT(result.out, Not(HasSubstr("Weryfikacja pomyślna")));
    EXPECT_EQ(emu.stop(), 0);
    // Compares inside EXPECT_TRUE so that a failure prints the size rather than 4096 bytes of
    // flash.
    EXPECT_TRUE(dumpOf() == running) << "the flash holds " << dumpOf().size() << " bytes";
}

TEST_F(FlashEndToEnd, BootloaderFallingSilentIsReported) {
    const Firmware fw = makeFirmware(dir, 4096);
    // Answers boot information, erase and one write frame.
    BootEmulator emu(socket, {"--silent-after", "3"});
    const auto result = flash(fw.path, socket);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.out, HasSubstr("Start programowania...\n"));
    EXPECT_THAT(result.out, HasSubstr("Brak odpowiedzi. Sprawdź port COM lub kabel\n"));
    EXPECT_THAT(result.out, Not(HasSubstr("Programowanie zakończone")));
}

TEST_F(FlashEndToEnd, NoBootloaderAndUnreadableFile) {
    const Firmware fw = makeFirmware(dir, 256);
    // No emulator runs in this test, so nothing listens on this socket.
    auto result = flash(fw.path, dir.file("nobody.sock"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.out, HasSubstr("Próba uruchomienia bootloadera"));
    EXPECT_THAT(result.err, HasSubstr("Nie znaleziono urządzenia Nerim\nUruchom bootloader"));

    // The bootloader is absent here as well, yet the message must be about the file, with the
    // system's reason after it.
    result = flash(dir.file("missing.flsh"), dir.file("nobody.sock"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr(dir.file("missing.flsh") +
                                      ": Problem z otwarciem pliku: No such file or directory"));
}

}  // namespace
}  // namespace nerim::updater::test
