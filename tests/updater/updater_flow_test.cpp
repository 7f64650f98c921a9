/*
 * Drives UpdaterFlow as the window would, with clicks and file paths, and checks the log, errors,
 * buttons and frames sent. A fake transport answers commands through a replaceable responder, and
 * a recording view keeps what the flow shows. Events from the flow's worker go into a queue
 * guarded by a mutex, and pumpUntil takes them out and hands them to the flow on the test's
 * thread. A test therefore has to pump after a click before it can see the result of an exchange
 * with the bootloader.
 */
#include "updater/updater_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <thread>

#include "common/crc16.h"
#include "fake_transport.h"
#include "test_support.h"
#include "updater/updater_texts.h"

namespace nerim::updater {
namespace {

using test::Bytes;
using test::FakeTransport;
using testing::ElementsAre;
using testing::HasSubstr;

// Clearing empties the recorded log too, so a test sees the lines since the last clear. Errors are
// kept for the whole test, and of the button states just the latest.
class RecordingView : public UpdaterView {
public:
    std::vector<std::string> log;
    std::vector<std::string> errors;
    ButtonStates buttons;
    void appendLog(const std::string& text) override { log.push_back(text); }
    void clearLog() override { log.clear(); }
    void showError(const std::string& text) override { errors.push_back(text); }
    void showButtons(const ButtonStates& states) override { buttons = states; }
};

// Holds the flow with everything it uses. Tests change the product, the reported CRC or the
// responder, and the next command sees the change because the answers are worked out when a
// command arrives.
class FlowTest : public testing::Test {
protected:
    FlowTest() {
        // Every command gets an answer unless a test says otherwise.
        responder = [this](const Bytes& p) -> std::optional<Bytes> {
            // The answers start with the command byte. Boot info carries version 2.1 and the
            // product; the CRC goes low byte first, so 0x1234 is sent as 34 12. The start command
            // falls to the default and gets no answer.
            switch (p[0]) {
                case kGetBootInfo:
                    return Bytes{kGetBootInfo, 2, 1, product};
                case kEraseProgram:
                case kWriteRecords:
                    return Bytes{p[0]};
                case kGetCrc:
                    return Bytes{kGetCrc, static_cast<std::uint8_t>(reportedCrc),
                                 static_cast<std::uint8_t>(reportedCrc >> 8)};
                default:
                    return std::nullopt;
            }
        };
    }
    // Shuts the flow down while the responder, queue and mutex that its callbacks use still exist.
    ~FlowTest() override { flow.shutdown(); }

    // The flow owns the transport and the fixture keeps a plain pointer, so that pointer follows
    // the latest connection and is valid just as long as the flow keeps that transport.
    std::unique_ptr<BootTransport> makeTransport() {
        auto t = std::make_unique<FakeTransport>();
        t->present = present;
        // Calls the fixture's responder indirectly instead of copying it, so a test can replace it
        // on a connection that is already open.
        t->responder = [this](const Bytes& p) { return responder(p); };
        transport = t.get();
        return t;
    }

    // Hands the engine's events to the flow until the flow is idle again or 5 s pass.
    void pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The condition is checked before every event, so pumping stops as soon as it holds and
        // later events stay queued. Running out of time is not reported here; the caller has to
        // check the state afterwards.
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::unique_lock lock(mutex);
            // The short wait lets the condition and the deadline be checked again even when no
            // event comes.
            if (!ready.wait_for(lock, std::chrono::milliseconds(10),
                                [&] { return !events.empty(); })) {
                continue;
            }
            BootEvent e = std::move(events.front());
            events.pop_front();
            // The lock is released first because the sink locks the same mutex: an event posted
            // during the handling would otherwise block.
            lock.unlock();
            flow.handleEvent(e);
        }
    }

    // Waits until the worker has written a frame of this command last.
    bool lastFrameIs(std::uint8_t command) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto frames = transport->frames();
            if (!frames.empty() && test::unescapeFrame(frames.back())[0] == command) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The product is set before the click, since the boot info answer reads it. A failed assertion
    // here leaves this helper but not the calling test.
    void connectTo(std::uint8_t productNumber) {
        product = productNumber;
        flow.connectClicked();
        pumpUntil([&] { return flow.connected(); });
        ASSERT_TRUE(flow.connected());
    }

    // Builds a valid base record and 8 program bytes, then adds the given lines. The counter gives
    // every file its own name, so one test can open several.
    std::string flsh(const std::vector<std::string>& extra) {
        std::string text = test::hexRecord(4, 0, {0x1D, 0x00}) + "\n" +
                           test::hexRecord(0, 0, {1, 2, 3, 4, 5, 6, 7, 8}) + "\n";
        for (const auto& e : extra) {
            text += e + "\n";
        }
        const std::string path = dir.file("f" + std::to_string(++files) + ".flsh");
        test::writeFile(path, text);
        return path;
    }

    test::TempDir dir;
    int files = 0;
    bool present = true;
    std::uint8_t product = 5;
    std::uint16_t reportedCrc = 0;
    std::function<std::optional<Bytes>(const Bytes&)> responder;
    FakeTransport* transport = nullptr;
    RecordingView view;
    VirtualClock clock;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<BootEvent> events;
    // Declared last, so the members it uses are constructed before it and destroyed after it. Its
    // constructor already shows button states on the view.
    UpdaterFlow flow{view, clock, [this] { return makeTransport(); },
                     [this](BootEvent e) {
                         std::lock_guard lock(mutex);
                         events.push_back(std::move(e));
                         // Wakes pumpUntil, which may be waiting for the queue to fill.
                         ready.notify_one();
                     }};
};

// Before the first connection the caption is written without Polish letters; after a disconnection
// it reads "Połącz".
TEST_F(FlowTest, StartsWithOnlyConnect) {
    EXPECT_TRUE(view.buttons.connect);
    EXPECT_FALSE(view.buttons.open);
    EXPECT_FALSE(view.buttons.update);
    EXPECT_EQ(view.buttons.connectText, "Polacz");
}

// The error appears within the click itself, so nothing has to be pumped.
TEST_F(FlowTest, NoBootloaderShowsTheMessageAndKeepsOpenAndUpdateOff) {
    present = false;
    flow.connectClicked();
    EXPECT_THAT(view.log, ElementsAre("Próba uruchomienia bootloadera"));
    EXPECT_THAT(view.errors, ElementsAre("Nie znaleziono urządzenia Nerim\nUruchom bootloader"));
    EXPECT_FALSE(view.buttons.open);
    EXPECT_FALSE(view.buttons.update);
}

// The instructions are gone from the log once the bootloader answers, which shows that the flow
// clears it on connection.
TEST_F(FlowTest, ConnectShowsTheBootloaderAndDisconnectStartsTheApplication) {
    flow.connectClicked();
    EXPECT_THAT(view.log, ElementsAre("Próba uruchomienia bootloadera",
                                      "Proszę:", "Odłącz zasilanie centrali", "Załóż zworkę PR",
                                      "Podłącz zasilanie centrali"));
    EXPECT_FALSE(view.buttons.open);
    pumpUntil([&] { return flow.connected(); });
    EXPECT_THAT(view.log,
                ElementsAre("Jest połączenie", "Wersja bootloadera: 2.1 \nProdukt: Nerim2"));
    EXPECT_EQ(view.buttons.connectText, "Rozłącz");
    EXPECT_TRUE(view.buttons.open);

    flow.connectClicked();
    EXPECT_FALSE(flow.connected());
    EXPECT_EQ(view.log.back(), "Rozłączono");
    EXPECT_EQ(view.buttons.connectText, "Połącz");
    EXPECT_TRUE(view.buttons.connect);
    EXPECT_FALSE(view.buttons.open);
    // The start frame is looked up without waiting, so the disconnecting click must have sent it
    // before it returns.
    const auto frames = transport->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(test::unescapeFrame(frames.back())[0], kStartApplication);
}

// A file without a product line counts as product 1: it suits bootloader 1 and is refused by 5. A
// missing version is refused even when the product matches.
TEST_F(FlowTest, FileIsAcceptedOnlyForTheConnectedProduct) {
    struct Case {
        std::uint8_t bootloaderProduct;
        std::vector<std::string> extra;
        const char* verdict;  // nullptr: accepted
    };
    const Case cases[] = {
        {5, {"?1.2", "+5"}, nullptr},
        {1, {"?1.2", "+5"}, "Plik flsh dla innego urzadzenia!"},
        {1, {"?1.2"}, nullptr},
        {5, {"?1.2"}, "Plik flsh dla innego urzadzenia!"},
        {5, {"+5"}, "Nipoprawny plik flsh"},
        {7, {"?1.2", "+7"}, nullptr},
    };
    for (const auto& c : cases) {
        connectTo(c.bootloaderProduct);
        const std::string path = flsh(c.extra);
        flow.openFile(path);
        const auto& log = view.log;
        ASSERT_GE(log.size(), 3u);
        // This finds the first match, so it relies on the connection having cleared the lines of
        // the case before; otherwise the path compared next would be the old one.
        const auto opened = std::find(log.begin(), log.end(), "Plik otwarty:");
        ASSERT_NE(opened, log.end());
        EXPECT_EQ(*(opened + 1), path);
        EXPECT_THAT(*(opened + 2), HasSubstr("Wersja oprogramowania pliku: "));
        if (c.verdict) {
            EXPECT_EQ(log.back(), c.verdict) << path;
            EXPECT_FALSE(view.buttons.update) << path;
        } else {
            // Acceptance adds no line of its own: the version line stays last.
            EXPECT_EQ(log.back(), *(opened + 2)) << path;
            EXPECT_TRUE(view.buttons.update) << path;
        }
        flow.connectClicked();  // disconnect
    }
}

// Product 7 is known but has an empty name, while 12 falls back to a text with its number.
TEST_F(FlowTest, UnknownProductsShowTheirName) {
    connectTo(7);
    EXPECT_EQ(view.log.back(), "Wersja bootloadera: 2.1 \nProdukt: ");
    EXPECT_EQ(productName(12), "Nieznany (12)");
}

// Each refusal must also withdraw the permission to update that an earlier file gave, or the
// button would still offer an update after a bad choice. A missing path gives one log line; a path
// that fails to open gives a second one with the reason.
TEST_F(FlowTest, FileWithoutVersionRefusedAlsoAfterAValidOne) {
    connectTo(5);
    flow.openFile(flsh({"?1", "+5"}));
    EXPECT_TRUE(view.buttons.update);
    flow.openFile(flsh({"+5"}));
    EXPECT_EQ(view.log.back(), "Nipoprawny plik flsh");
    EXPECT_FALSE(view.buttons.update);
    flow.openFile(std::nullopt);
    EXPECT_EQ(view.log.back(), "Problem z otwarciem pliku");
    flow.openFile(dir.file("missing.flsh"));
    ASSERT_GE(view.log.size(), 2u);
    EXPECT_EQ(view.log[view.log.size() - 2], "Problem z otwarciem pliku");
    EXPECT_EQ(view.log.back(), dir.file("missing.flsh") + ": No such file or directory");
    EXPECT_FALSE(view.buttons.update);
}

// What is no firmware says what is wrong with it, also to a bootloader of another product
// than the file's default one, and nothing goes to the bootloader: above all no erase.
TEST_F(FlowTest, FileWithoutProgramBytesIsRefusedBeforeTheErase) {
    const std::string linear = test::hexRecord(4, 0, {0x1D, 0x00});
    struct Case {
        std::string text;
        std::string verdict;
    };
    const Case cases[] = {
        // the only program record holds no byte, and the CRC line agrees with an empty range
        {linear + "\n" + test::hexRecord(0, 0, {}) + "\n=0000\n?1\n+5\n",
         "Plik flsh nie zawiera danych dla pamięci programu"},
        {"", "Plik flsh jest pusty"},
        {"\r\n\n", "Plik flsh jest pusty"},
        {"Release notes\nversion 2.07\n", "Pierwsza linia pliku flsh nie jest rekordem HEX"},
    };
    connectTo(5);
    for (const auto& c : cases) {
        const std::string path = dir.file("f" + std::to_string(++files) + ".flsh");
        test::writeFile(path, c.text);
        // Connecting has already sent frames, so the count is compared with the one before this
        // file and not with zero.
        const std::size_t framesBefore = transport->frames().size();
        flow.openFile(path);
        EXPECT_EQ(view.log.back(), c.verdict) << c.text;
        EXPECT_FALSE(view.buttons.update) << c.text;
        // The click goes straight to the flow although the button is off, which shows that the
        // flow itself refuses to start and does not depend on the view.
        flow.updateClicked();
        EXPECT_EQ(transport->frames().size(), framesBefore) << c.text;
    }
}

TEST_F(FlowTest, MalformedFileIsRefusedBeforeAnythingIsSent) {
    connectTo(5);
    const std::string path = dir.file("bad.flsh");
    // The record's bytes add up to 0x0E, so its checksum would have to be F2; F0 makes it invalid.
    test::writeFile(path, test::hexRecord(4, 0, {0x1D, 0x00}) + "\n:0400000001020304F0\n?1\n+5\n");
    flow.openFile(path);
    EXPECT_EQ(view.log.back(), "Błędny rekord HEX (linia 2): błędna suma kontrolna rekordu");
    EXPECT_FALSE(view.buttons.update);
}

TEST_F(FlowTest, UpdateRunsEraseWriteVerifyAndStart) {
    connectTo(5);
    flow.openFile(flsh({"?1", "+5", "=1234"}));
    // Removes the lines about connecting and opening, so the list below has to match the whole
    // sequence.
    view.log.clear();
    reportedCrc = 0x1234;
    flow.updateClicked();
    EXPECT_FALSE(view.buttons.open);
    EXPECT_FALSE(view.buttons.update);
    // Both buttons stay off while the sequence runs and come back with its end.
    pumpUntil([&] { return !flow.sequenceRunning(); });
    EXPECT_THAT(view.log, ElementsAre("Start programowania...",
                                      "Proszę nie wyłączać zasilania ani nieodłączać kabla!!!",
                                      "Programowanie zakończone", "Odebrano CRC: 1234",
                                      "CRC pliku: 1234", "Weryfikacja pomyślna",
                                      "Proszę zdjąć zworkę PR, jeżeli została założona", "Koniec"));
    EXPECT_EQ(flow.outcome(), UpdateOutcome::Verified);
    EXPECT_TRUE(view.buttons.open);
    EXPECT_TRUE(view.buttons.update);
    EXPECT_TRUE(lastFrameIs(kStartApplication));
}

// CRCs are logged in hexadecimal without leading zeros, so 0x0abc appears as abc and 00ab as ab. A
// mismatch changes the outcome but not the ending: the start command is still sent.
TEST_F(FlowTest, MismatchStillEndsAndStartsTheApplication) {
    connectTo(5);
    flow.openFile(flsh({"?1", "+5", "=00ab"}));
    reportedCrc = 0x0abc;
    flow.updateClicked();
    pumpUntil([&] { return !flow.sequenceRunning(); });
    const std::vector<std::string> tail(view.log.end() - 5, view.log.end());
    EXPECT_THAT(tail, ElementsAre("Odebrano CRC: abc", "CRC pliku: ab", "Błąd weryfikacji",
                                  "Proszę zdjąć zworkę PR, jeżeli została założona", "Koniec"));
    EXPECT_EQ(flow.outcome(), UpdateOutcome::VerifyFailed);
    EXPECT_TRUE(lastFrameIs(kStartApplication));
}

// The file's 8 program bytes end on a multiple of 4, so no fill bytes enter the CRC and it can be
// worked out over the plain data.
TEST_F(FlowTest, WithoutCrcLineTheFileImageCrcIsExpected) {
    connectTo(5);
    flow.openFile(flsh({"?1", "+5"}));
    const Bytes image{1, 2, 3, 4, 5, 6, 7, 8};
    reportedCrc = crc16Xmodem(image.data(), image.size());
    flow.updateClicked();
    pumpUntil([&] { return !flow.sequenceRunning(); });
    EXPECT_EQ(flow.outcome(), UpdateOutcome::Verified);
}

TEST_F(FlowTest, SilenceDuringWritesEndsTheSequence) {
    connectTo(5);
    flow.openFile(flsh({"?1", "+5"}));
    // Set after connecting: the erase is still answered, so the silence begins with the first
    // write. The buttons come back afterwards, which allows another try on the same connection.
    responder = [](const Bytes& p) -> std::optional<Bytes> {
        return p[0] == kEraseProgram ? std::optional(Bytes{kEraseProgram}) : std::nullopt;
    };
    flow.updateClicked();
    pumpUntil([&] { return !flow.sequenceRunning(); });
    EXPECT_EQ(view.log.back(), "Brak odpowiedzi. Sprawdź port COM lub kabel");
    EXPECT_EQ(flow.outcome(), UpdateOutcome::NoResponse);
    EXPECT_TRUE(view.buttons.open);
    EXPECT_TRUE(view.buttons.update);
}

// There is no progress before a command is under way. With a bootloader that never answers, the
// value rises with the tries, and the maximum for the connecting command is 30.
TEST_F(FlowTest, ProgressCountsTheTriesOfTheCommand) {
    EXPECT_FALSE(flow.progress());
    responder = [](const Bytes&) { return std::optional<Bytes>(); };
    flow.connectClicked();
    pumpUntil([&] { return flow.progress() && flow.progress()->value > 0; });
    ASSERT_TRUE(flow.progress());
    EXPECT_EQ(flow.progress()->maximum, 30);
}

// The loss reaches the flow as an event, so it takes pumping to notice it. The log and caption
// then match those after a disconnection by click.
TEST_F(FlowTest, LosingTheDeviceEndsTheConnection) {
    connectTo(5);
    transport->lost = true;
    pumpUntil([&] { return !flow.linkOpen(); });
    EXPECT_FALSE(flow.connected());
    EXPECT_EQ(view.log.back(), "Rozłączono");
    EXPECT_EQ(view.buttons.connectText, "Połącz");
}

}  // namespace
}  // namespace nerim::updater
