/*
 * Builds the logic processor's page of five tabs (wizard blocks, timers, start values, script,
 * simulator) over one LogicPage engine and moves data between engine, widgets and a SettingsStore.
 * The grids work on the engine's rows directly, while the script editor holds its own text, which
 * is copied into engine_->programView before the engine prepares or previews and back afterwards.
 * Text in an open cell editor must be committed before the engine works on the rows, and the grids
 * reloaded after the engine has changed them. The chosen script method decides whether the wizard
 * tabs or the editor accept input.
 */
#include "logic_page.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>

#include "control_texts.h"
#include "script_editor.h"
#include "simulator_tab.h"
#include "text/paths.h"
#include "text/ui_text.h"
#include "wizard_grid.h"

namespace nerim::app {
namespace {

// Gives the layout shared by the action, else and start grids: target, function and eight
// operands, ten columns in all. The columns keep pointers into the lists, so the lists must live
// as long as the grids.
std::vector<WizardColumn> actionColumns(const WizardLists& l) {
    std::vector<WizardColumn> c{{WizardColumn::List, &l.targetList},
                                {WizardColumn::List, &l.functionList}};
    for (int a = 0; a < 8; ++a) {
        c.push_back({WizardColumn::Edit, &l.operandList});
    }
    return c;
}

// The box has no title yet; its object name is the key under which retranslate finds one.
QWidget* titled(const QString& name, QWidget* content) {
    auto* box = new QGroupBox;
    box->setObjectName(name);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(content);
    return box;
}

}  // namespace

LogicPageWidget::LogicPageWidget(LogicPageContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setObjectName("logicprocessor");
    // Without a store from the caller the page uses its own. A store passed in is not owned and
    // must outlive the page, since both simulator runs read it later.
    if (!context_.store) {
        context_.store = &ownStore_;
    }
    ListLoadResult lists = loadWizardLists(dataDirectory());
    // The engine is built even when loading the lists failed, with whatever lists came back,
    // because the grids below need its rows. It must exist before buildWizardTab.
    engine_ = std::make_unique<LogicPage>(std::move(lists.lists));
    if (!lists.ok()) {
        errorBox(ids("IDS_807"), ids("IDS_4"));
    }

    tabs_ = new QTabWidget;
    tabs_->setObjectName("logictabs");
    wizardTab_ = new QWidget;
    wizardTab_->setObjectName("logicpage");
    timersTab_ = new QWidget;
    timersTab_->setObjectName("timerspage");
    startTab_ = new QWidget;
    startTab_->setObjectName("startpage");
    auto* scriptTab = new QWidget;
    scriptTab->setObjectName("scriptpage");
    simulator_ = new SimulatorTab;
    // This also fills timersTab_ and startTab_, so all three widgets must have been created by
    // now.
    buildWizardTab(wizardTab_);
    buildScriptTab(scriptTab);
    // Tabs are added without text. retranslate names them by position from the items text of
    // "logictabs", so their order here must match the order of those items.
    tabs_->addTab(wizardTab_, QString());
    tabs_->addTab(timersTab_, QString());
    tabs_->addTab(startTab_, QString());
    tabs_->addTab(scriptTab, QString());
    tabs_->addTab(simulator_, QString());
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(tabs_);

    connect(simulator_, &SimulatorTab::runWizardRequested, this, &LogicPageWidget::startWizardRun);
    connect(simulator_, &SimulatorTab::runScriptRequested, this, &LogicPageWidget::startScriptRun);
    // Needs the radio buttons, the editor and the wizard tabs, so it comes after both build calls.
    setMethod(ScriptMethod::Wizard);
    retranslate();
}

// Creates the six grids over the engine's tables and spreads them over three tabs: blocks,
// conditions, actions and else actions here, timers and start values on their own tabs. The grids
// refer to engine_->wizard and its lists, so the engine must not be replaced while they exist.
void LogicPageWidget::buildWizardTab(QWidget* tab) {
    LogicWizard& w = engine_->wizard;
    const WizardLists& l = w.lists();
    auto* blocks = new WizardGrid("logiclist", w.blockList,
                                  {{WizardColumn::Text, nullptr, int(kMaxCommentChars)}});
    auto* conditions = new WizardGrid("Stringwarunek", w.conditions,
                                      {{WizardColumn::List, &l.conditionOperandList},
                                       {WizardColumn::List, &l.conditionFunctionList},
                                       {WizardColumn::Edit, &l.operandList},
                                       {WizardColumn::List, &l.joinerList}});
    auto* actions = new WizardGrid("StringFunkcja", w.actions, actionColumns(l));
    auto* elses = new WizardGrid("logicelse", w.elseActions, actionColumns(l));
    auto* starts = new WizardGrid("initgrid", w.startValues, actionColumns(l));
    auto* timers = new WizardGrid("ltimersgrid", w.timers,
                                  {{WizardColumn::List, &l.timerKindList},
                                   {WizardColumn::List, &l.operandList},
                                   {WizardColumn::List, &l.operandList},
                                   {WizardColumn::List, &l.targetList},
                                   {WizardColumn::Edit, &l.operandList}});
    // Committing, reloading and setting headers all loop over this list; a grid left out would
    // keep stale rows and have no headers.
    grids_ = {blocks, conditions, actions, elses, starts, timers};

    blocks->onPlus = [this](int r) {
        // The open editor is committed first, while the rows still stand where it was opened; the
        // insertion shifts those below. The grids are reloaded even after an error.
        commitEditors();
        showWizardError(engine_->wizard.insertBlock(static_cast<std::size_t>(r)));
        reloadGrids();
    };
    blocks->onMinus = [this](int r) {
        commitEditors();
        showWizardError(engine_->wizard.removeBlock(static_cast<std::size_t>(r)));
        reloadGrids();
    };
    connect(blocks, &QTableView::clicked, this, [this, blocks](const QModelIndex& i) {
        // Only a click in a content column selects a block; other columns do not change the
        // selection.
        if (blocks->gridModel()->isContent(i.column())) {
            blockSelected(i.row());
        }
    });
    connect(blocks->gridModel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& i) {
                LogicWizard& wz = engine_->wizard;
                // Keeps the heading in step while the current block's comment is edited. Rows
                // count from 0 and the label from 1, so row 0 with the comment "Pump" gives
                // "1.Pump".
                if (i.row() == wz.currentBlock) {
                    wz.label = std::to_string(i.row() + 1) + "." +
                               wz.blockList.cell(static_cast<std::size_t>(i.row()), 0);
                    label_->setText(QString::fromStdString(wz.label));
                }
            });
    blocks->setMaximumWidth(320);

    label_ = new QLabel;
    label_->setObjectName("Labellogic");
    QFont bold = label_->font();
    bold.setBold(true);
    label_->setFont(bold);
    auto* right = new QVBoxLayout;
    right->addWidget(label_);
    right->addWidget(titled("conditiongroup", conditions), 2);
    right->addWidget(titled("actiongroup", actions), 4);
    right->addWidget(titled("elsegroup", elses), 3);
    auto* layout = new QHBoxLayout(tab);
    layout->addWidget(blocks, 1);
    layout->addLayout(right, 4);

    (new QVBoxLayout(timersTab_))->addWidget(timers);
    auto* startLayout = new QVBoxLayout(startTab_);
    auto* startCaption = new QLabel;
    startCaption->setObjectName("startcaption");
    startCaption->setWordWrap(true);
    startLayout->addWidget(startCaption);
    startLayout->addWidget(starts, 1);
}

void LogicPageWidget::buildScriptTab(QWidget* tab) {
    auto* method = new QGroupBox;
    method->setObjectName("scriptcreationmethod");
    methodWizard_ = new QRadioButton;
    methodWizard_->setObjectName("method_wizard");
    methodEditor_ = new QRadioButton;
    methodEditor_->setObjectName("method_editor");
    auto* ml = new QVBoxLayout(method);
    ml->addWidget(methodWizard_);
    ml->addWidget(methodEditor_);
    // One connection serves both buttons: they exclude each other within the group box, so
    // choosing the editor switches this one off.
    connect(methodWizard_, &QRadioButton::toggled, this,
            [this](bool on) { setMethod(on ? ScriptMethod::Wizard : ScriptMethod::TextEditor); });

    editor_ = new ScriptEditor("programview");
    checkLine_ = new QLabel;
    checkLine_->setObjectName("scriptcheck");
    checkLine_->setWordWrap(true);
    connect(editor_, &ScriptEditor::checked, this, &LogicPageWidget::showCheck);
    findings_ = new QListWidget;
    findings_->setObjectName("scriptfindings");
    findings_->setMaximumHeight(fontMetrics().height() * 6);
    // Each list item carries its line and column in two user roles, filled in by showCheck; the
    // two must use the same roles.
    const auto goToFinding = [this](QListWidgetItem* item) {
        editor_->goTo(item->data(Qt::UserRole).toInt(), item->data(Qt::UserRole + 1).toInt());
    };
    connect(findings_, &QListWidget::itemClicked, this, goToFinding);
    connect(findings_, &QListWidget::itemActivated, this, goToFinding);
    position_ = new QLabel;
    position_->setObjectName("scriptposition");
    connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, &LogicPageWidget::showPosition);
    sizeLabel_ = new QLabel;
    sizeLabel_->setObjectName("codesizelabel");

    auto* load = new QPushButton;
    load->setObjectName("loadscript");
    auto* save = new QPushButton;
    save->setObjectName("savescript");
    auto* preview = new QPushButton;
    preview->setObjectName("AdvGlassButton7");
    connect(load, &QPushButton::clicked, this, &LogicPageWidget::loadScript);
    connect(save, &QPushButton::clicked, this, &LogicPageWidget::saveScript);
    connect(preview, &QPushButton::clicked, this, &LogicPageWidget::previewScript);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(method);
    buttons->addWidget(preview);
    buttons->addWidget(load);
    buttons->addWidget(save);
    buttons->addStretch(1);
    auto* text = new QVBoxLayout;
    text->addWidget(editor_, 1);
    text->addWidget(checkLine_);
    text->addWidget(findings_);
    auto* status = new QHBoxLayout;
    status->addWidget(sizeLabel_, 1);
    status->addWidget(position_);
    text->addLayout(status);
    auto* layout = new QHBoxLayout(tab);
    layout->addLayout(text, 3);
    layout->addLayout(buttons, 1);
}

// Returns nullptr for an unknown name, so the caller has to check.
WizardGrid* LogicPageWidget::grid(const QString& name) const {
    for (WizardGrid* g : grids_) {
        if (g->objectName() == name) {
            return g;
        }
    }
    return nullptr;
}

// Puts on all texts that depend on the language. The labels with live content are filled again at
// the end, because applyControlTexts may have written the table's text over them: "scriptposition"
// is both the name of a label and the key of its format, so without showPosition the label would
// show the raw placeholders.
void LogicPageWidget::retranslate() {
    for (WizardGrid* g : grids_) {
        // applyControlTexts does not handle table views, so the headers are set here, from the
        // items text under the grid's name. Renaming a grid loses its headers unless the key is
        // renamed too.
        g->gridModel()->setHeaders(controlText("Tokno", g->objectName(), "items").split('|'));
    }
    applyControlTexts(this, "Tokno");
    simulator_->retranslate();
    label_->setText(QString::fromStdString(engine_->wizard.label));
    showCheck(editor_->check());
    showPosition();
}

void LogicPageWidget::commitEditors() {
    for (WizardGrid* g : grids_) {
        g->commitEditor();
    }
}

void LogicPageWidget::reloadGrids() {
    for (WizardGrid* g : grids_) {
        g->gridModel()->reload();
    }
    label_->setText(QString::fromStdString(engine_->wizard.label));
}

// Commits open edits while the old block is still current, so that they land in that block and not
// in the one being selected.
void LogicPageWidget::blockSelected(int row) {
    commitEditors();
    const int before = engine_->wizard.currentBlock;
    showWizardError(engine_->wizard.selectBlock(static_cast<std::size_t>(row)));
    // The other grids show the current block's rows, so they are reloaded only if the engine
    // really moved to another block. After a refused selection the number is the same as before.
    if (engine_->wizard.currentBlock != before) {
        reloadGrids();
    }
    label_->setText(QString::fromStdString(engine_->wizard.label));
}

// Stores the method in the engine and enables one side: the wizard's three tabs, or typing in the
// editor. The script tab itself stays enabled, since it holds the buttons that switch back.
void LogicPageWidget::setMethod(ScriptMethod method) {
    engine_->method = method;
    const bool wizard = method == ScriptMethod::Wizard;
    // Changing the buttons fires toggled, which calls this method again with the same value. The
    // inner call finds the buttons already set, so the recursion ends there.
    methodWizard_->setChecked(wizard);
    methodEditor_->setChecked(!wizard);
    editor_->setReadOnly(wizard);
    for (QWidget* t : {wizardTab_, timersTab_, startTab_}) {
        t->setEnabled(wizard);
    }
}

void LogicPageWidget::errorBox(const QString& caption, const QString& text) {
    QApplication::beep();
    // open returns at once instead of waiting for the answer, so the box must live on the heap; it
    // deletes itself when closed. Code after errorBox runs while the box is still on screen.
    auto* box = new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, this);
    box->setObjectName("logicerrorbox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void LogicPageWidget::say(const QString& text) {
    // The callback is optional; without it the message is dropped.
    if (context_.message) {
        context_.message(text);
    }
}

void LogicPageWidget::showWizardError(const std::optional<WizardError>& error) {
    if (error) {
        errorBox(ids(std::string(error->captionKey).c_str()),
                 ids(std::string(error->textKey).c_str()));
    }
}

// A wizard error has its own box. A stopped or failed generation adds a second one, so both can
// appear for a single outcome.
void LogicPageWidget::showOutcome(const LogicOutcome& outcome) {
    showWizardError(outcome.wizardError);
    if (outcome.stopped || outcome.generatingError) {
        errorBox(ids("IDS_4"), ids("IDS_679"));
    }
}

// Brings pending input into the engine, lets it prepare the given store, then shows the result.
// Both the cells and the editor's text must be handed over first, or the engine would work from
// old input.
void LogicPageWidget::prepareLogic(SettingsStore& store) {
    commitEditors();
    engine_->programView = editor_->lines();
    const LogicOutcome outcome = nerim::prepareLogic(*engine_, store);
    // The editor is set again only when the engine changed the text, so an unchanged script is
    // left untouched.
    if (engine_->programView != editor_->lines()) {
        editor_->setLines(engine_->programView);
    }
    sizeLabel_->setText(QString::fromStdString(engine_->codeSizeText));
    showOutcome(outcome);
}

// Loads the logic from the store into the engine first, since the method, script and rows shown
// next are all read from there.
void LogicPageWidget::showLogic(const SettingsStore& store) {
    showWizardError(nerim::showLogic(*engine_, store));
    setMethod(engine_->method);
    editor_->setLines(engine_->programView);
    reloadGrids();
}

void LogicPageWidget::resetWizard() {
    ListLoadResult lists = loadWizardLists(dataDirectory());
    if (!lists.ok()) {
        errorBox(ids("IDS_807"), ids("IDS_4"));
    }
    // The grids are views of the engine's rows: they are rebuilt with the new page.
    const ScriptMethod method = engine_->method;
    // Assigned in place, so the wizard object that the grids were built over keeps its address; a
    // new engine would leave them pointing at freed memory. The script in the editor is not
    // touched.
    engine_->wizard = LogicWizard(std::move(lists.lists));
    engine_->method = method;
    reloadGrids();
}

// Generates the script into the editor without using a settings store. It is refused with a beep
// and a message while the simulator runs.
void LogicPageWidget::previewScript() {
    if (simulator_->running()) {
        QApplication::beep();
        say(ids("IDS_686"));
        return;
    }
    commitEditors();
    engine_->programView = editor_->lines();
    const LogicOutcome outcome = nerim::previewScript(*engine_);
    showOutcome(outcome);
    // After a failure the editor and the size label keep what they showed before.
    if (!outcome.stopped && !outcome.generatingError) {
        editor_->setLines(engine_->programView);
        sizeLabel_->setText(QString::fromStdString(engine_->codeSizeText));
    }
}

void LogicPageWidget::startWizardRun() {
    if (simulator_->running()) {
        return;
    }
    // The optional callback runs first, because the Timr section is read from the store further
    // down.
    if (context_.collectTimers) {
        context_.collectTimers();
    }
    prepareLogic(*context_.store);
    // The simulator gets the script as decoded from the store's LogTxt section, not the editor's
    // text, so prepareLogic must have run on the same store.
    const std::string script = decodeLogTxt(context_.store->bytes(SectionId::LogTxt));
    simulator_->start(script, static_cast<int>(engine_->wizard.timers.rowCount()),
                      context_.store->bytes(SectionId::Timr));
}

// Runs the editor's text without having the engine prepare it. The text is also encoded into the
// store's LogTxt section, so a run changes the store as well.
void LogicPageWidget::startScriptRun() {
    if (simulator_->running()) {
        return;
    }
    if (context_.collectTimers) {
        context_.collectTimers();
    }
    const EditorScript script = editorScript(editor_->lines());
    encodeLogTxt(script.text, context_.store->bytes(SectionId::LogTxt), false);
    simulator_->start(script.text, static_cast<int>(engine_->wizard.timers.rowCount()),
                      context_.store->bytes(SectionId::Timr));
}

// The first error stays in the line below the editor; every finding is listed under it.
void LogicPageWidget::showCheck(const ScriptCheck& check) {
    const auto firstError = std::find_if(check.findings.begin(), check.findings.end(),
                                         [](const CheckFinding& f) { return f.isError(); });
    if (firstError != check.findings.end()) {
        checkLine_->setStyleSheet("color: #b00020;");
        checkLine_->setText(controlText("Tokno", "scripterrorline", "text")
                                .arg(firstError->line)
                                .arg(QString::fromStdString(checkFindingText(*firstError))));
    } else {
        checkLine_->setStyleSheet("color: #1b7a2f;");
        // Warnings alone still count as a good script. An empty editor gets a blank line instead
        // of that verdict.
        checkLine_->setText(editor_->lines().empty() ? QString()
                                                     : controlText("Tokno", "scriptok", "text"));
    }
    findings_->clear();
    for (const CheckFinding& f : check.findings) {
        auto* item = new QListWidgetItem(
            controlText("Tokno", f.isError() ? "scripterror" : "scriptwarning", "text")
                .arg(f.line)
                .arg(f.column)
                .arg(QString::fromStdString(checkFindingText(f))),
            findings_);
        // Read back by goToFinding when the item is clicked or activated.
        item->setData(Qt::UserRole, f.line);
        item->setData(Qt::UserRole + 1, f.column);
        item->setForeground(f.isError() ? QColor(0xb0, 0x00, 0x20) : QColor(0x8a, 0x55, 0x00));
    }
    findings_->setVisible(!check.findings.empty());
}

void LogicPageWidget::showPosition() {
    const QTextCursor c = editor_->textCursor();
    position_->setText(controlText("Tokno", "scriptposition", "text")
                           .arg(c.blockNumber() + 1)
                           .arg(c.positionInBlock() + 1));
}

// Replaces the editor's text only after the file was read; on failure the old text stays and the
// result is false. The engine sees the new text when prepareLogic or previewScript next copies the
// editor's lines.
bool LogicPageWidget::loadScriptFrom(const QString& path) {
    std::string error;
    const auto lines = loadScriptFile(path.toStdString(), &error);
    if (!lines) {
        QApplication::beep();
        say(ids("IDS_229") + "\n" + QDir::toNativeSeparators(path));
        return false;
    }
    editor_->setLines(*lines);
    return true;
}

bool LogicPageWidget::saveScriptTo(const QString& path) {
    std::string error;
    if (!saveScriptFile(path.toStdString(), editor_->lines(), &error)) {
        QApplication::beep();
        // The system's reason stays as it is given.
        say(ids("Tokno.msg_script_not_saved.text") + "\n" + QString::fromStdString(error));
        return false;
    }
    return true;
}

void LogicPageWidget::loadScript() {
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), ids("IDS_247"), ids("IDS_818") + " (*.txt)");
    // A cancelled dialog gives an empty path.
    if (!path.isEmpty()) {
        loadScriptFrom(path);
    }
}

void LogicPageWidget::saveScript() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the user types a name without a suffix: "pump" is saved as "pump.txt".
    dialog.setDefaultSuffix("txt");
    dialog.setNameFilter(ids("IDS_739") + " (*.txt)");
    dialog.selectFile(ids("IDS_247"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        saveScriptTo(dialog.selectedFiles().front());
    }
}

// Either part may be absent. The ordinary pages write first, so prepareLogic works on a store that
// already holds their values.
void LogicSettingsPages::collectSettings(SettingsStore& store) {
    if (pages_) {
        pages_->collectSettings(store);
    }
    if (logic_) {
        logic_->prepareLogic(store);
    }
}

void LogicSettingsPages::refreshPages(const SettingsStore& store) {
    if (pages_) {
        pages_->refreshPages(store);
    }
    if (logic_) {
        logic_->showLogic(store);
    }
}

// The page becomes a child of pageLogic, which deletes it; the returned pointer is not owned by
// the caller. pageLogic must already sit in its main window, because the language signal is looked
// up only once, here.
LogicPageWidget* installLogicPage(QWidget* pageLogic, LogicPageContext context) {
    auto* page = new LogicPageWidget(std::move(context), pageLogic);
    auto* layout = pageLogic->layout();
    if (!layout) {
        layout = new QVBoxLayout(pageLogic);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(page);
    // The main window announces a new language; the grid headers are ours to put on.
    QWidget* main = pageLogic->window();
    // A pageLogic without a parent is its own window and has nothing to connect to. The signal is
    // found by name at run time, so renaming it or retranslate still compiles but ends the
    // updates.
    if (main != pageLogic && main->metaObject()->indexOfSignal("languageChanged()") >= 0) {
        QObject::connect(main, SIGNAL(languageChanged()), page, SLOT(retranslate()));
    }
    return page;
}

}  // namespace nerim::app
