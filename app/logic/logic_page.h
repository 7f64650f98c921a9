// The "LogicProcessor" page of the main window: the wizard's tabs, the script tab and the
// simulator, over the engine's LogicPage and the main window's settings store.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <functional>
#include <memory>

#include "configuration/settings_image.h"
#include "logic/logic_sections.h"
#include "logic/script_checker.h"
#include "logic/script_interpreter.h"
#include "settings/settings_store.h"

namespace nerim::app {

class ScriptEditor;
class SimulatorTab;
class WizardGrid;

struct LogicPageContext {
    SettingsStore* store = nullptr;
    // Status bar and pop-up of the main window (may be empty).
    std::function<void(const QString&)> message;
    // Copies the timer grids into the store before a simulation (may be empty).
    std::function<void()> collectTimers;
};

class LogicPageWidget : public QWidget {
    Q_OBJECT
public:
    explicit LogicPageWidget(LogicPageContext context, QWidget* parent = nullptr);

    // Before the settings image is built: fills LOGTXT, LOGBIN and the method byte.
    void prepareLogic(SettingsStore& store);
    // After an image was applied: shows the method, the wizard and the script.
    void showLogic(const SettingsStore& store);
    // Reads the word lists again and clears the wizard (new configuration, model switch).
    void resetWizard();

public slots:
    void retranslate();

public:
    LogicPage& engine() { return *engine_; }
    SimulatorTab* simulator() const { return simulator_; }
    ScriptEditor* editor() const { return editor_; }
    WizardGrid* grid(const QString& name) const;
    // AdvGlassButton7.
    void previewScript();
    void setMethod(ScriptMethod method);
    // loadscript / savescript without their dialogs; false (and an error beep) on failure.
    bool loadScriptFrom(const QString& path);
    bool saveScriptTo(const QString& path);

private:
    void buildWizardTab(QWidget* tab);
    void buildScriptTab(QWidget* tab);
    void reloadGrids();
    void blockSelected(int row);
    void showWizardError(const std::optional<WizardError>& error);
    void showOutcome(const LogicOutcome& outcome);
    void errorBox(const QString& caption, const QString& text);
    void say(const QString& text);
    void loadScript();
    void saveScript();
    void startWizardRun();
    void startScriptRun();
    void showCheck(const ScriptCheck& check);
    void showPosition();
    void commitEditors();

    LogicPageContext context_;
    SettingsStore ownStore_;  // when the main window gives none
    std::unique_ptr<LogicPage> engine_;
    QTabWidget* tabs_;
    QWidget* wizardTab_;
    QWidget* timersTab_;
    QWidget* startTab_;
    QLabel* label_;
    QList<WizardGrid*> grids_;
    ScriptEditor* editor_;
    QLabel* sizeLabel_;
    QLabel* checkLine_;
    QListWidget* findings_;
    QLabel* position_;
    QRadioButton* methodWizard_;
    QRadioButton* methodEditor_;
    SimulatorTab* simulator_;
};

// The settings pages' port with the logic page added: building the image also prepares the
// logic sections, applying one also shows them.
class LogicSettingsPages : public SettingsPages {
public:
    LogicSettingsPages(SettingsPages* pages, LogicPageWidget* logic)
        : pages_(pages), logic_(logic) {}
    void collectSettings(SettingsStore& store) override;
    void refreshPages(const SettingsStore& store) override;
    // The logic page once it is built; until then its sections stay as stored.
    void setLogicPage(LogicPageWidget* logic) { logic_ = logic; }

private:
    SettingsPages* pages_;
    LogicPageWidget* logic_;
};

// Puts the page into the main window's blank page widget "page_logic".
LogicPageWidget* installLogicPage(QWidget* pageLogic, LogicPageContext context);

}  // namespace nerim::app
