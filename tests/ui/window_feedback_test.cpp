// What the main window tells the user and keeps for them: the marker and the question before
// unsaved edits are lost, the question before a module's history is erased, Qt's own texts in
// the UI language, the help viewer, the refusals that say why, and the online view's values
// marked stale once the link is lost.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include "configuration/new_configuration.h"
#include "configuration/settings_file.h"
#include "demo_module.h"
#include "link/commands.h"
#include "pages/events_page.h"
#include "pages/log_page.h"
#include "pages/online_page.h"
#include "ui_fixture.h"

namespace nerim::test {
namespace {

using app::MainWindow;

// Upper limit in milliseconds, used both for the first online values and for noticing a lost link.
constexpr int kConnectMs = 15000;

// Finds the action by object name, not by its translated text. An unknown name gives nullptr, and
// the tests use the result without a check.
QAction* action(MainWindow& w, const char* name) {
    return w.findChild<QAction*>(name);
}

// The notes a settings file holds.
std::string notesOf(const QString& path) {
    // The file is read into a local image and store, so the check sees what is on disk and leaves
    // the window's own settings alone.
    SettingsImage image;
    SettingsStore store;
    const LoadOutcome loaded =
        loadSettingsFile(path.toStdString(), defaultFileSecrets(), std::nullopt, image, store);
    // EXPECT is needed here: the ASSERT macros return without a value, which does not compile in a
    // function returning a string.
    EXPECT_EQ(loaded.result, FileResult::Ok);
    return loaded.notes;
}

class WindowFeedback : public UiTest {};

// One window goes through three answers in turn: Cancel, Save, Discard. The save question captures
// the answer variable by reference, so assigning it changes the next reply. The phases depend on
// each other: the text written in the Save phase is what the Discard phase expects to find
// unchanged.
TEST_F(WindowFeedback, UnsavedEditsAreMarkedAndAskedAboutBeforeTheyAreLost) {
    const QString file = home() + "/alarm.nmc";
    SettingsStore store;
    ASSERT_TRUE(writeStoreFile(store, file));
    MainWindow w;
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    w.setSaveQuestion([&](const QString& text) {
        asked << text;
        return answer;
    });
    w.show();
    ASSERT_TRUE(w.loadSettingsFile(file));
    ASSERT_TRUE(w.saveSettingsFile(false));  // from now on Save writes this file
    EXPECT_FALSE(w.unsavedChanges());
    // The title is read from the native window handle, where Qt has already turned the modified
    // placeholder into a star or nothing. The handle exists only once the window has been shown.
    EXPECT_EQ(w.windowHandle()->title(), "NerimManager v1.4");

    // Unchanged settings go without a question.
    action(w, "new_nerim")->trigger();
    EXPECT_TRUE(asked.isEmpty());

    // Typing marks the title.
    auto* notes = w.findChild<QPlainTextEdit*>("notatki");
    notes->setFocus();
    QTest::keyClicks(notes, "Klucz u sasiada");
    ASSERT_TRUE(waitFor([&] { return w.isWindowModified(); }, 2000));
    EXPECT_EQ(w.windowHandle()->title(), "NerimManager v1.4*");

    // Cancel keeps everything as it is, whatever the action.
    for (const char* name : {"new_nerim", "new_quadrim", "file_open", "update_firmware"}) {
        SCOPED_TRACE(name);
        asked.clear();
        // Emptied on every pass, so that a count of 0 below speaks for this action alone.
        w.queue().clear();
        action(w, name)->trigger();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0], "Konfiguracja ma niezapisane zmiany. Zapisać je przed kontynuacją?");
        EXPECT_EQ(notes->toPlainText(), "Klucz u sasiada");
        EXPECT_EQ(w.store().model, DeviceModel::Nerim);
        EXPECT_EQ(w.queue().count(), 0u);  // no hand-over to the updater began
    }
    asked.clear();
    // Closing asks the same question, and Cancel must leave the window open.
    w.close();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(w.closed());

    // Save writes the edits to the file before the new configuration replaces them.
    answer = QMessageBox::Save;
    // Finding the typed notes in the file shows that saving came before the replacement; the other
    // way round, the new configuration's notes would be there.
    action(w, "new_quadrim")->trigger();
    EXPECT_EQ(notesOf(file), "Klucz u sasiada");
    EXPECT_EQ(w.store().model, DeviceModel::Quadrim);
    EXPECT_FALSE(w.isWindowModified());

    // Discard lets the program end without writing.
    notes->setFocus();
    QTest::keyClicks(notes, " i u dozorcy");
    ASSERT_TRUE(waitFor([&] { return w.isWindowModified(); }, 2000));
    answer = QMessageBox::Discard;
    asked.clear();
    w.close();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(waitFor([&] { return w.closed(); }, 5000));
    // The second edit is missing from the file, so Discard wrote nothing.
    EXPECT_EQ(notesOf(file), "Klucz u sasiada");
}

TEST_F(WindowFeedback, ErasingAModulesHistoryIsAskedFirst) {
    MainWindow w;
    const struct {
        QWidget* page;
        const char* button;
        int command;
        QString question;
    } cases[] = {
        {w.eventsPage(), "clearallevents", code(Command::EraseEvents),
         "Usunąć wszystkie zdarzenia z pamięci modułu? Tego nie można cofnąć."},
        {w.logPage(), "deletelogbutton", code(Command::DeleteLogs), "Usunąć log w urządzeniu ?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // No comes first and must leave the queue empty; Yes must then queue exactly one command.
        // Two buttons with two answers make four runs.
        for (const bool yes : {false, true}) {
            w.queue().clear();
            QString asked;
            // Armed before the click, since the click returns only after the box has been
            // answered. That is also why the text can be compared straight afterwards.
            answerEraseQuestion(yes, &asked);
            c.page->findChild<QPushButton*>(c.button)->click();
            EXPECT_EQ(asked, c.question);
            if (yes) {
                // ASSERT stops the test here, so the next line does not dequeue from an empty
                // queue.
                ASSERT_EQ(w.queue().count(), 1u);
                EXPECT_EQ(w.queue().dequeue().code, c.command);
            } else {
                EXPECT_EQ(w.queue().count(), 0u);
            }
        }
    }
}

TEST_F(WindowFeedback, QtsOwnTextsFollowTheLanguage) {
    MainWindow w;
    const struct {
        int number;
        const char* yes;
        const char* cancel;
    } cases[] = {
        {1, "&Tak", "Anuluj"}, {3, "&Sì", "Annulla"}, {4, "&Ja", "Abbrechen"},
        {5, "&Ano", "Zrušit"}, {6, "&Ja", "Avbryt"},  {7, "Án&o", "Zrušiť"},
        {2, "&Yes", "Cancel"},
    };
    for (const auto& c : cases) {
        // The language is set before the box is built, because a message box takes its button
        // texts when the buttons are created. The English row is last, so it also shows that the
        // preceding translation is gone.
        w.setLanguage(c.number);
        QMessageBox box(QMessageBox::Question, "?", "?", QMessageBox::Yes | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), c.yes) << c.number;
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), c.cancel) << c.number;
    }
    // The application object is shared by the whole test program, so the language goes back to the
    // one the other tests expect.
    w.setLanguage(1);
}

TEST_F(WindowFeedback, HelpOpensInsideTheProgramWithoutABrowser) {
    MainWindow w;
    action(w, "help_menu")->trigger();
    // Finding the viewer among the window's children shows that help opened inside the program.
    auto* viewer = w.findChild<QTextBrowser*>("help_viewer");
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->source().toLocalFile().endsWith("/help/pl/index.html"))
        << viewer->source().toString().toStdString();
    EXPECT_FALSE(viewer->documentTitle().isEmpty());
    EXPECT_EQ(viewer->windowTitle(), viewer->documentTitle());
    // A missing page would leave the viewer nearly empty, so a minimum length shows that real text
    // was loaded.
    EXPECT_GT(viewer->toPlainText().size(), 200);
    EXPECT_EQ(w.statusText(), "");
}

TEST_F(WindowFeedback, ConnectingWithoutAModuleSaysSo) {
    MainWindow w;
    action(w, "connect_menu")->trigger();
    EXPECT_EQ(w.statusText(), "Nie wykryto modułu: podłącz go kablem USB");
}

TEST_F(WindowFeedback, AConnectedModuleExplainsRefusalsAndItsLostLinkLeavesStaleValues) {
    app::DemoModule module;
    std::string error;
    ASSERT_TRUE(module.start(NERIM_BIN_DIR "/nerim-emu", app::DemoModule::moduleArguments("nerim"),
                             5000, &error))
        << error;
    MainWindow w;
    QStringList told;
    answerYes(w, &told);
    // The order matters: the emulator must be running to have a device path, and the override must
    // be set before discovery looks for the port that is then opened.
    w.setPortOverride(module.devicePath());
    w.discoverModulePort();
    w.openComm();
    QTableWidget* status = w.onlinePage()->statusGrid();
    // This cell getting its text shows that values have arrived over the link; the later steps
    // need a connected module.
    ASSERT_TRUE(waitFor([&] { return status->item(1, 0)->text() == "Orange PL"; }, kConnectMs));
    auto* stale = w.onlinePage()->findChild<QLabel*>("stale_label");
    // The window is not shown in this test, so isVisible would be false in any case. isVisibleTo
    // tells whether the label would appear if the page were shown.
    EXPECT_FALSE(stale->isVisibleTo(w.onlinePage()));

    // The dialogs are answered with Yes, yet the model stays the same, so this is a refusal and
    // not a question that could be confirmed.
    action(w, "new_quadrim")->trigger();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].toStdString(),
              "Podłączony jest moduł Nerim: nowa konfiguracja może być tylko dla tego modelu. "
              "Rozłącz moduł, aby utworzyć konfigurację innego modelu.");
    EXPECT_EQ(w.store().model, DeviceModel::Nerim);

    // A file of the other model is refused in the UI language, naming both models.
    SettingsStore quadrim;
    newConfiguration(quadrim, DeviceModel::Quadrim);
    const QString file = home() + "/quadrim.nmc";
    ASSERT_TRUE(writeStoreFile(quadrim, file));
    told.clear();
    // Noted before the refused load, to compare with the name afterwards.
    const QString saveTarget = w.currentFileName();
    EXPECT_FALSE(w.loadSettingsFile(file));
    // File → Save does not overwrite it.
    EXPECT_EQ(w.currentFileName().toStdString(), saveTarget.toStdString());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].toStdString(),
              "Błąd odczytu pliku!\nPlik jest dla modułu Quadrim, a podłączony jest moduł Nerim.");
    EXPECT_EQ(w.store().model, DeviceModel::Nerim);

    // The module goes away: its last values stay, greyed and marked.
    const QColor live = status->item(1, 0)->foreground().color();
    // The live colour is read just before the module stops; afterwards the cell must keep its text
    // but have a different colour.
    module.stop();
    ASSERT_TRUE(waitFor([&] { return w.onlinePage()->stale(); }, kConnectMs));
    EXPECT_TRUE(stale->isVisibleTo(w.onlinePage()));
    EXPECT_EQ(stale->text(), "Połączenie z modułem utracone: wartości poniżej są nieaktualne");
    EXPECT_EQ(status->item(1, 0)->text(), "Orange PL");
    EXPECT_NE(status->item(1, 0)->foreground().color(), live);
    w.stopTask(true);
}

}  // namespace
}  // namespace nerim::test
