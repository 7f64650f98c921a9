// The window and nerimctl on one module book at once, each with an emulated module of its
// own: the window reads its module in a loop while nerimctl reads, edits, writes and reads
// again. Neither may meet a locked book, and the book must hold every session of both.
#include <QAction>
#include <QDir>
#include <QLabel>

#include <algorithm>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "book/module_book.h"
#include "demo_module.h"
#include "main_window.h"
#include "os/process.h"
#include "ui_fixture.h"

namespace nerim::test {
namespace {

using app::MainWindow;
using namespace std::chrono_literals;

// Milliseconds for a single wait, not for the whole test: every read of the loop gets its own 20
// seconds.
constexpr int kWaitMs = 20000;
constexpr int kReadSettings = 3;
// The ids must differ: the book is asked for history by id, and that keeps the sessions of the two
// sides apart in one file.
const std::string kWindowModule = "NRMWINDOW0000001";
const std::string kCtlModule = "NRMCTL0000000002";

struct CtlRun {
    std::string command;
    // Stays negative for a command that did not finish in time, so a timeout fails the same check
    // as a bad exit.
    int exitCode = -1;
    std::string output;
};

class BookProcessesTest : public UiTest {
protected:
    // Opens a new handle on each call, which the caller owns. The path lies under the data folder
    // that nerimctl is given as XDG_DATA_HOME, so both reach the same file.
    std::unique_ptr<ModuleBook> book() const {
        const std::filesystem::path folder = home().toStdString() + "/data/NerimManager";
        return openLocalBook(folder / "book.sqlite", folder / "backups", defaultFileSecrets()).book;
    }
    std::string file(const char* name) const { return home().toStdString() + "/" + name; }

    // Needs at least two arguments, because the first two become the label of the run. It runs on
    // the second thread during the test and only reads the fixture.
    CtlRun nerimctl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{NERIM_BIN_DIR "/nerimctl", "--lang", "en"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessResult r =
            runProcess(argv, 60s,
                       {.environment = {"XDG_DATA_HOME=" + home().toStdString() + "/data",
                                        "XDG_CONFIG_HOME=" + home().toStdString() + "/config"}});
        return {args.front() + " " + args[1], r.finished ? r.exitStatus : -1, r.output};
    }

    // nerimctl's session: read, change the e-mail server through the JSON form of the file,
    // write, read again; then the module's history, listed while the window goes on writing.
    std::vector<CtlRun> ctlSession(const std::string& port) const {
        std::vector<CtlRun> runs;
        // The run is stored before it is judged, so after a failure the last element is the
        // command that failed, with its output.
        const auto step = [&](const std::vector<std::string>& args) {
            runs.push_back(nerimctl(args));
            return runs.back().exitCode == 0;
        };
        // The export runs only after a good read. Going on without read.json would make the parser
        // throw.
        if (!step({"settings", "read", "-o", file("read.nmc"), "--port", port}) ||
            !step({"settings", "export", file("read.nmc"), "--json", "--include-secrets", "-o",
                   file("read.json")})) {
            return runs;
        }
        auto doc = nlohmann::json::parse(std::ifstream(file("read.json")));
        doc["sections"]["SMTP"]["server"] = "smtp.edited.example";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the import opens it.
        std::ofstream(file("edited.json")) << doc.dump();
        // Each command needs the file or the module state left by the one before. A full session
        // gives 2 + 3 + 1 = 6 runs.
        if (step({"settings", "import", file("edited.json"), "-o", file("edited.nmc")}) &&
            step({"settings", "write", file("edited.nmc"), "--port", port}) &&
            step({"settings", "read", "-o", file("again.nmc"), "--port", port})) {
            step({"book", "history", kCtlModule});
        }
        return runs;
    }
};

// The file name counts as well, since an error may name the book without saying why it failed. A
// command that prints this path in normal output would therefore fail too.
bool mentionsALockedBook(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    return lower.find("locked") != std::string::npos || lower.find("busy") != std::string::npos ||
           lower.find("book.sqlite") != std::string::npos;
}

TEST_F(BookProcessesTest, WindowAndNerimctlRecordEverySessionInOneBookAtOnce) {
    const QString dump = home() + "/window-module";
    ASSERT_TRUE(QDir().mkpath(dump));
    // Declared before the window, so on any exit the window is destroyed first and its module is
    // still there while it closes.
    app::DemoModule windowModule;
    app::DemoModule ctlModule;
    std::string error;
    auto windowArgs = app::DemoModule::moduleArguments("quadrim");
    windowArgs.insert(windowArgs.end(), {"--id", kWindowModule, "--dump-dir", dump.toStdString()});
    ASSERT_TRUE(windowModule.start(NERIM_BIN_DIR "/nerim-emu", windowArgs, 5000, &error)) << error;
    auto ctlArgs = app::DemoModule::moduleArguments("nerim");
    ctlArgs.insert(ctlArgs.end(), {"--id", kCtlModule});
    ASSERT_TRUE(ctlModule.start(NERIM_BIN_DIR "/nerim-emu", ctlArgs, 5000, &error)) << error;

    MainWindow w;
    QStringList windowTexts;
    answerYes(w, &windowTexts);
    w.setBackupDirectory(home() + "/backups");
    w.setPortOverride(windowModule.devicePath());
    w.discoverModulePort();
    w.openComm();
    auto* read = w.findChild<QAction*>("module_read");
    ASSERT_TRUE(waitFor([&] { return read->isEnabled(); }, kWaitMs));
    const auto* status = w.findChild<QLabel*>("status0");
    // Called on every poll, so it adds a text only when it differs from the last one. Dialog texts
    // and status texts share the list.
    const auto noteStatus = [&] {
        if (windowTexts.isEmpty() || windowTexts.back() != status->text()) {
            windowTexts << status->text();
        }
    };

    // The policy matters: a deferred task would never report ready and the loop below would not
    // end. If an assertion leaves early, the future's destructor waits for nerimctl while its
    // module still runs.
    auto ctl = std::async(std::launch::async, [&] { return ctlSession(ctlModule.devicePath()); });
    std::size_t reads = 0;
    const auto ctlDone = [&] { return ctl.wait_for(0s) == std::future_status::ready; };
    // Reads go on until nerimctl is through, and at least three of them.
    while (!ctlDone() || reads < 3) {
        // The next read starts only once the previous one is in the book, so the count must match
        // exactly and reads cannot pile up.
        read->trigger();
        ++reads;
        ASSERT_TRUE(waitFor(
            [&] {
                noteStatus();
                return book()->history(kWindowModule).size() == reads;
            },
            kWaitMs))
            << "read " << reads << " of the window is not in the book";
    }
    // An exception from the other thread, such as a JSON parse error, comes out here.
    const std::vector<CtlRun> runs = ctl.get();
    app::runUiFor(200);  // a late error of the window's book would come queued
    noteStatus();

    for (const CtlRun& run : runs) {
        EXPECT_EQ(run.exitCode, 0) << run.command << ": " << run.output;
        EXPECT_FALSE(mentionsALockedBook(run.output)) << run.command << ": " << run.output;
    }
    // The list is never empty, as the first command is always recorded, so back() is valid in the
    // message.
    ASSERT_EQ(runs.size(), 6u) << runs.back().command << ": " << runs.back().output;
    for (const QString& text : windowTexts) {
        EXPECT_FALSE(mentionsALockedBook(text.toStdString())) << text.toStdString();
    }

    auto b = book();
    // The window: every read the module answered is an entry.
    const auto windowHistory = b->history(kWindowModule);
    // The emulator's own record of commands is a count independent of the window: entries, read
    // commands received and triggers must all agree.
    const auto commands = commandsReceived(dump);
    EXPECT_EQ(windowHistory.size(), static_cast<std::size_t>(std::count(
                                        commands.begin(), commands.end(), kReadSettings)));
    EXPECT_EQ(windowHistory.size(), reads);
    for (const HistoryEntry& e : windowHistory) {
        EXPECT_EQ(e.kind, HistoryKind::Read);
    }
    // History runs from oldest to newest. Only the first read has nothing to be compared with.
    EXPECT_EQ(windowHistory.front().summary, "first entry");
    EXPECT_EQ(windowHistory.back().summary, "no changes");

    // nerimctl: read, the module before the write, what the write left, read again.
    const auto ctlHistory = b->history(kCtlModule);
    // Three module sessions give four entries, because the write leaves two; export and import
    // leave none. This must stop the test, as the loop below indexes a table of four.
    ASSERT_EQ(ctlHistory.size(), 4u);
    const std::pair<HistoryKind, std::string> expected[] = {
        {HistoryKind::Read, "first entry"},
        {HistoryKind::BeforeWrite, "no changes"},
        {HistoryKind::Written, "1 field: SMTP.server"},
        {HistoryKind::Read, "no changes"},
    };
    for (std::size_t i = 0; i < ctlHistory.size(); ++i) {
        EXPECT_EQ(ctlHistory[i].kind, expected[i].first) << i;
        EXPECT_EQ(ctlHistory[i].summary, expected[i].second) << i;
    }
    // What nerimctl listed while the window was writing is the same history.
    std::string listed;
    for (const HistoryEntry& e : ctlHistory) {
        listed += std::to_string(e.id) + "\t" + bookTimeText(e.when) + "\t" +
                  std::string(historyKindName(e.kind)) + "\t" + e.summary + "\n";
    }
    // Exact equality works because nothing touches this module between the listing and the query
    // above, and the command may print nothing besides these lines.
    EXPECT_EQ(runs.back().output, listed);

    const CtlRun diff = nerimctl({"book", "diff", kCtlModule, std::to_string(ctlHistory.front().id),
                                  std::to_string(ctlHistory.back().id)});
    EXPECT_EQ(diff.exitCode, 0) << diff.output;
    // Comparing the first entry with the last spans the whole session, so the single edit must be
    // the only line.
    EXPECT_EQ(diff.output, "SMTP.server: \"\" -> \"smtp.edited.example\"\n");
}

}  // namespace
}  // namespace nerim::test
