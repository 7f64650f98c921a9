/*
 * Shows the module's live state in grids and turns button clicks into commands on a shared queue.
 * applyStatus() takes in each status reply, stores it and redraws the grids through showStatus();
 * setStale() greys the last values when they no longer count as current. The buttons put command
 * codes into the queue: localOnly() refuses some of them on a remote link, and queueNext() first
 * drops what is still waiting. haveStatus_ tells whether there are values to show at all, and
 * firstStatus_ forces one complete drawing. Rows, cells and buttons are created once by the
 * constructor, and later calls only change their contents.
 */
#include "online_page.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

#include "control_texts.h"
#include "online_status.h"
#include "os/file_writer.h"
#include "page.h"
#include "settings/inputs.h"
#include "settings/outputs.h"

namespace nerim::app {
namespace {

QStringList items(const char* control) {
    return controlText("Tokno", control, "items").split('|');
}

// None, like a value without a case, ends in the null icon below, which clears the icon of a cell.
QIcon statusIcon(StatusIcon icon) {
    switch (icon) {
        case StatusIcon::Inactive:
            return QIcon(":/icons/input_inactive.svg");
        case StatusIcon::Active:
            return QIcon(":/icons/input_active.svg");
        case StatusIcon::InputAlarm:
            return QIcon(":/icons/input_alarm.svg");
        case StatusIcon::No:
            return QIcon(":/icons/state_no.svg");
        case StatusIcon::Yes:
            return QIcon(":/icons/state_yes.svg");
        case StatusIcon::None:
            break;
    }
    return {};
}

QTableWidget* grid(const char* name, int rows, int columns) {
    auto* g = new QTableWidget(rows, columns);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setFocusPolicy(Qt::NoFocus);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A new QTableWidget has no items, and item() would return null. The rest of the page writes
    // to item(r, c) without a check, so each cell gets one here.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            g->setItem(r, c, new QTableWidgetItem);
        }
    }
    return g;
}

// Tall enough for every row, so that the page scrolls as a whole rather than each grid.
void fitHeight(QTableWidget* g) {
    g->resizeRowsToContents();
    // isVisible() is false until the page is on screen, so a height measured during construction
    // leaves the header out; showEvent() measures again.
    int h = g->horizontalHeader()->isVisible() ? g->horizontalHeader()->sizeHint().height() : 0;
    for (int r = 0; r < g->rowCount(); ++r) {
        // A row's buttons are as tall as the style draws them, which its text does not tell.
        for (int c = 0; c < g->columnCount(); ++c) {
            if (const QWidget* cell = g->cellWidget(r, c)) {
                g->setRowHeight(r, std::max(g->rowHeight(r), cell->sizeHint().height()));
            }
        }
        h += g->rowHeight(r);
    }
    // Adds both frame edges and 2 pixels to spare: a header of 24, four rows of 30 and a frame of
    // 1 give 24 + 120 + 2 + 2 = 148.
    g->setMinimumHeight(h + 2 * g->frameWidth() + 2);
}

}  // namespace

// The queue and the store are kept as references, so both must outlive the page.
OnlinePage::OnlinePage(CommandQueue& queue, const SettingsStore& store, QWidget* parent)
    : QWidget(parent), queue_(queue), store_(store) {
    setObjectName("page_online");
    auto* tabs = new QTabWidget;
    tabs->setObjectName("online_tabs");
    tabs->addTab(buildStatusTab(), QString());
    tabs->addTab(buildNetMonitorTab(), QString());
    staleLabel_ = new QLabel;
    staleLabel_->setObjectName("stale_label");
    staleLabel_->setStyleSheet("color:#c0392b; font-weight:bold;");
    staleLabel_->setWordWrap(true);
    staleLabel_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(staleLabel_);
    layout->addWidget(tabs);
    // Both calls write into grid cells and output buttons, which exist only after the two tabs are
    // built.
    refreshNames();
    retranslate();
}

// Without a parent the button belongs to nobody until a layout installed on a widget takes it in.
QPushButton* OnlinePage::button(const char* name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    return b;
}

QWidget* OnlinePage::buildStatusTab() {
    statusGrid_ = grid("statusgrid", kStatusGridRows, 1);
    // The row labels stand in the vertical header, so the single column needs no title.
    statusGrid_->horizontalHeader()->setVisible(false);
    statusGrid_->horizontalHeader()->setStretchLastSection(true);
    statusGrid_->setIconSize(QSize(16, 16));
    fitHeight(statusGrid_);
    auto* statusGroup = new QGroupBox;
    statusGroup->setObjectName("status_group");
    (new QVBoxLayout(statusGroup))->addWidget(statusGrid_);

    failures_ = new QListWidget;
    failures_->setObjectName("awariapcb");
    QFont bold = failures_->font();
    bold.setBold(true);
    failures_->setFont(bold);
    failures_->setStyleSheet("color:#d35400;");
    auto* failureGroup = new QGroupBox;
    failureGroup->setObjectName("failures_group");
    (new QVBoxLayout(failureGroup))->addWidget(failures_);

    inputs_ = grid("inputsgrid", 8, 3);
    inputs_->verticalHeader()->setVisible(false);
    inputs_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    inputs_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    inputs_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Until the first status the inputs show as inactive and, further down, the outputs as off;
    // showStatus() then replaces these icons.
    for (int r = 0; r < 8; ++r) {
        inputs_->item(r, 0)->setText(QString::number(r + 1));
        inputs_->item(r, 2)->setIcon(statusIcon(StatusIcon::Inactive));
    }
    fitHeight(inputs_);
    auto* inputGroup = new QGroupBox;
    inputGroup->setObjectName("inputs_group");
    (new QVBoxLayout(inputGroup))->addWidget(inputs_);

    outputs_ = grid("outputsgrid", 4, 5);
    outputs_->verticalHeader()->setVisible(false);
    outputs_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    outputs_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int r = 0; r < 4; ++r) {
        outputs_->item(r, 0)->setText(QString::number(r + 1));
        outputs_->item(r, 2)->setIcon(QIcon(":/icons/output_off.svg"));
    }
    // The buttons must be in their cells before the height is fitted, because fitHeight() raises a
    // row to the height of its widgets.
    addOutputButtons();
    fitHeight(outputs_);
    auto* outputGroup = new QGroupBox;
    outputGroup->setObjectName("outputs_group");
    (new QVBoxLayout(outputGroup))->addWidget(outputs_);

    gsmLevel_ = new QProgressBar;
    gsmLevel_->setObjectName("gsmlevel");
    // showStatus() clamps the level to this same range; change the two together.
    gsmLevel_->setRange(0, 5);
    gsmLevel_->setValue(0);
    gsmLevel_->setFormat("%v / 5");
    auto* gsmLabel = new QLabel;
    gsmLabel->setObjectName("gsmlevel_label");

    testSms_ = new QLineEdit;
    testSms_->setObjectName("testsms");
    testSms_->setMaxLength(49);
    // Return in the text field takes the same path as the button, including the refusal on a
    // remote link.
    connect(testSms_, &QLineEdit::returnPressed, this, &OnlinePage::sendTestSms);
    auto* testLabel = new QLabel;
    testLabel->setObjectName("testsms_label");
    testLabel->setBuddy(testSms_);

    auto* actions = new QGroupBox;
    actions->setObjectName("online_actions");
    auto* a = new QGridLayout(actions);
    a->addWidget(gsmLabel, 0, 0);
    a->addWidget(gsmLevel_, 0, 1);
    a->addWidget(testLabel, 0, 2);
    a->addWidget(testSms_, 0, 3);
    QPushButton* sms = button("sendtestsms");
    QPushButton* email = button("sendtestemail");
    QPushButton* restart = button("modulerestart");
    QPushButton* clock = button("setclock");
    QPushButton* pin = button("setpin");
    QPushButton* emulator = button("smsemulator");
    QPushButton* modem = button("modemrestart");
    a->addWidget(sms, 1, 0);
    a->addWidget(email, 1, 1);
    a->addWidget(clock, 1, 2);
    a->addWidget(pin, 1, 3);
    a->addWidget(restart, 2, 0);
    a->addWidget(modem, 2, 1);
    a->addWidget(emulator, 2, 2, 1, 2);
    for (int c = 0; c < 4; ++c) {
        a->setColumnStretch(c, 1);
    }
    connect(sms, &QPushButton::clicked, this, &OnlinePage::sendTestSms);
    connect(email, &QPushButton::clicked, this, &OnlinePage::sendTestEmail);
    // Setting the clock is not wrapped in localOnly(), so it also works on a remote link, and it
    // leaves the waiting commands in the queue.
    connect(clock, &QPushButton::clicked, this,
            [this] { queue_.enqueue(code(Command::SetClock)); });
    connect(pin, &QPushButton::clicked, this,
            [this] { localOnly([this] { queue_.enqueue(code(Command::SetPin)); }); });
    // The remote check encloses queueNext(), so a refused click does not empty the queue.
    connect(restart, &QPushButton::clicked, this,
            [this] { localOnly([this] { queueNext(Command::ModuleRestart); }); });
    connect(modem, &QPushButton::clicked, this,
            [this] { localOnly([this] { queueNext(Command::ModemRestart); }); });
    // The page only passes this click on as a signal; nothing is queued here.
    connect(emulator, &QPushButton::clicked, this, &OnlinePage::virtualSmsWanted);

    // Two columns and the actions below them, so that a 1024-pixel window shows every value
    // whole; a low screen scrolls the tab up and down, never sideways.
    auto* content = new QWidget;
    auto* layout = new QGridLayout(content);
    layout->addWidget(statusGroup, 0, 0);
    layout->addWidget(failureGroup, 1, 0);
    layout->addWidget(inputGroup, 0, 1);
    layout->addWidget(outputGroup, 1, 1);
    layout->addWidget(actions, 2, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    // Spare height goes to the row with the failures and the outputs; the status grid and the
    // actions keep theirs.
    layout->setRowStretch(1, 1);
    auto* tab = scrolled(content);
    tab->setObjectName("online_status_tab");
    return tab;
}

// Puts an "on" button in column 3 and an "off" button in column 4 of each output row.
// retranslate() finds them again by these columns.
void OnlinePage::addOutputButtons() {
    for (int r = 0; r < 4; ++r) {
        for (const auto& [column, command] :
             {std::pair{3, Command::OutputOn}, std::pair{4, Command::OutputOff}}) {
            auto* b = new QPushButton;
            // Object names count outputs from 1 while the command parameter counts from 0: row 0
            // holds output1_on and output1_off and sends parameter 0.
            b->setObjectName(QString("output%1_%2").arg(r + 1).arg(column == 3 ? "on" : "off"));
            // A structured binding cannot be captured by a lambda in C++17, so the command is
            // copied into a plain variable first.
            const Command c = command;
            connect(b, &QPushButton::clicked, this, [this, c, r] { queueNext(c, r); });
            outputs_->setCellWidget(r, column, b);
        }
    }
}

QWidget* OnlinePage::buildNetMonitorTab() {
    auto* tab = new QWidget;
    memo_ = new QPlainTextEdit;
    memo_->setObjectName("netmonitor_memo");
    memo_->setReadOnly(true);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setFont(QFont("Monospace"));
    netMonitorCheck_ = new QCheckBox;
    netMonitorCheck_->setObjectName("netmonitor_check");
    // toggled also fires when code changes the box, so a setChecked() that alters its state queues
    // the command just as a click does.
    connect(netMonitorCheck_, &QCheckBox::toggled, this, [this](bool on) {
        queue_.enqueue(code(on ? Command::NetMonitorOn : Command::NetMonitorOff));
    });
    QPushButton* clear = button("netmonitor_clear");
    // Clears the display only; no command goes to the module and the check box keeps its state.
    connect(clear, &QPushButton::clicked, memo_, &QPlainTextEdit::clear);
    QPushButton* save = button("netmonitor_save");
    connect(save, &QPushButton::clicked, this, &OnlinePage::saveNetMonitorAsked);

    // Service tools, one row each (the board tests, the ID registry); the group stays hidden.
    auto* service = new QGroupBox;
    service->setObjectName("service_group");
    auto* rows = new QVBoxLayout(service);
    auto* s = new QHBoxLayout;
    s->setObjectName("service_tests_row");
    rows->addLayout(s);
    for (const auto& [name, command] :
         {std::pair{"boardtest", Command::BoardTest}, std::pair{"inputtest", Command::InputTest}}) {
        QPushButton* b = button(name);
        const Command c = command;
        connect(b, &QPushButton::clicked, this, [this, c] {
            // Emptied before the command is queued, so that lines added from then on do not mix
            // with older ones.
            memo_->clear();
            queue_.enqueue(code(c));
        });
        s->addWidget(b);
    }
    service->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(netMonitorCheck_);
    buttons->addStretch(1);
    buttons->addWidget(clear);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(memo_, 1);
    layout->addLayout(buttons);
    layout->addWidget(service);
    return tab;
}

// Empties the queue before adding the command, so whatever was waiting is lost: with a clock
// setting and a test SMS queued, a click on an output button leaves just the output command. Use
// it only where dropping the others is acceptable. Commands without a parameter pass 0.
void OnlinePage::queueNext(Command c, int parameter) {
    queue_.clear();
    queue_.enqueue(code(c), parameter);
}

// remote_ is read at the moment of the click, so setRemote() takes effect without enabling or
// disabling any button. The action runs before this returns.
void OnlinePage::localOnly(const std::function<void()>& action) {
    if (remote_) {
        emit errorBeep();
        return;
    }
    action();
}

// Only the command code is queued; the text stays in the line edit, where testSmsText() reads it.
void OnlinePage::sendTestSms() {
    localOnly([this] {
        emit message(ids("IDS_675"));
        queue_.enqueue(code(Command::TestSms));
    });
}

// On a remote link neither the message nor the command goes out, just the beep, because both are
// inside the action.
void OnlinePage::sendTestEmail() {
    localOnly([this] {
        emit message(ids("IDS_675a"));
        queue_.enqueue(code(Command::TestEmail));
    });
}

// Writes only column 1 of both grids, so icons and measured values from the last status stay. The
// page does not watch the store; call this after names have changed there.
void OnlinePage::refreshNames() {
    const auto inputs = store_.get<InputSection>();
    for (int r = 0; r < 8; ++r) {
        inputs_->item(r, 1)->setText(qs(inputs.inputs[static_cast<std::size_t>(r)].nameUtf8()));
    }
    const auto outputs = store_.get<OutSection>();
    for (int r = 0; r < 4; ++r) {
        outputs_->item(r, 1)->setText(qs(outputs.outputs[static_cast<std::size_t>(r)].nameUtf8()));
    }
}

// The order matters. haveStatus_ must be set before showStatus(), or the status grid would get its
// labels without values. firstStatus_ must still be true during that call, as it forces all
// outputs to be drawn and the grid height to be fitted, so it is cleared last.
void OnlinePage::applyStatus(const ModuleStatus& status, const std::string& netMonitorText) {
    status_ = status;
    haveStatus_ = true;
    setStale(false);
    showStatus(false);
    if (!netMonitorText.empty()) {
        addNetMonitorLine(qs(netMonitorText));
    }
    firstStatus_ = false;
}

// Redraws everything from status_, so retranslate() can call it between replies to change the
// language of the texts.
void OnlinePage::showStatus(bool redrawOutputs) {
    const Language lang = uiLanguage();
    const auto analog = analogInputs(store_);
    for (int i = 0; i < 8; ++i) {
        const InputCell cell = inputCell(status_, i, analog[static_cast<std::size_t>(i)], lang);
        QTableWidgetItem* item = inputs_->item(i, 2);
        item->setIcon(statusIcon(cell.icon));
        // Emptying the text matters when an input is no longer analog: its last measured value
        // would otherwise stay beside the icon.
        item->setText(cell.value ? qs(*cell.value) : QString());
    }
    // An output is redrawn only when it changed, so that a click's effect shows as the
    // module reports it.
    for (int k = 0; k < 4; ++k) {
        const bool on = outputOn(status_, k);
        // If lastOutputBits_ is 5, outputs 1 and 3 were on; when only output 1 has gone off since,
        // only k = 0 differs and is redrawn. The first status draws all four, because the starting
        // value 0 would pass over outputs that are off and leave their UserRole data unset.
        if (redrawOutputs || firstStatus_ || on != (((lastOutputBits_ >> k) & 1) != 0)) {
            outputs_->item(k, 2)->setIcon(
                QIcon(on ? ":/icons/output_on.svg" : ":/icons/output_off.svg"));
            outputs_->item(k, 2)->setData(Qt::UserRole, on);
        }
    }
    showStatusRows(lang);
    // QProgressBar ignores a value outside its range, so without the clamp a level of 6 would
    // leave the previous one standing.
    gsmLevel_->setValue(std::clamp(signalBarLevel(status_), 0, 5));
    // The first status fills cells that were empty, which can make rows taller. Later replies keep
    // this height until the page is shown again or retranslated.
    if (firstStatus_) {
        fitHeight(statusGrid_);
    }
    // Updated only after the loop above, which compares against the previous reply; set earlier,
    // it would make changed outputs look unchanged.
    lastOutputBits_ = status_.outputStates();
    failures_->clear();
    for (const std::string& line : failureTexts(status_, lang)) {
        failures_->addItem(qs(line));
    }
}

void OnlinePage::showStatusRows(Language lang) {
    // The loop needs at least kStatusGridRows lines, as it indexes them without a check.
    const std::vector<StatusLine> lines = statusLines(status_, store_.model, lang);
    QStringList labels;
    for (int r = 0; r < kStatusGridRows; ++r) {
        const StatusLine& line = lines[static_cast<std::size_t>(r)];
        labels << qs(line.label);
        if (haveStatus_) {
            QTableWidgetItem* item = statusGrid_->item(r, 0);
            item->setText(qs(line.value));
            // The icon follows the row kind carried by the line, not the position r, so it stays
            // with its text if the lines are reordered.
            const StatusIcon icon = statusRowIcon(status_, line.row);
            item->setIcon(icon == StatusIcon::None ? QIcon() : statusIcon(icon));
        }
    }
    statusGrid_->setVerticalHeaderLabels(labels);
}

// Greys the status values, the input values, the signal bar and the failure list, and shows the
// label. A call with false undoes all of it, which applyStatus() does on each reply; the empty
// brush gives the items their default text colour back.
void OnlinePage::setStale(bool stale) {
    if (stale && !haveStatus_) {
        return;  // nothing shown that could be taken for the module's state
    }
    stale_ = stale;
    staleLabel_->setVisible(stale);
    // Greyed, so that the last values are not read as the module's present state.
    const QBrush text =
        stale ? QBrush(palette().color(QPalette::Disabled, QPalette::Text)) : QBrush();
    for (int r = 0; r < statusGrid_->rowCount(); ++r) {
        statusGrid_->item(r, 0)->setForeground(text);
    }
    for (int r = 0; r < inputs_->rowCount(); ++r) {
        inputs_->item(r, 2)->setForeground(text);
    }
    gsmLevel_->setEnabled(!stale);
    failures_->setEnabled(!stale);
}

void OnlinePage::addNetMonitorLine(const QString& line) {
    memo_->appendPlainText(line);
    if (memo_->document()->blockCount() > kMemoLineLimit) {
        memo_->clear();
    }
}

// The error pointer must not be null, since a failed write stores the reason there; on success it
// is left untouched.
bool OnlinePage::saveNetMonitor(const QString& path, QString* error) const {
    QString text = memo_->toPlainText();
    // Ends the last line with a line break, as the memo's text has none there. An empty memo gives
    // an empty file.
    if (!text.isEmpty() && !text.endsWith('\n')) {
        text += '\n';
    }
    // Kept in a variable because the string_view below only points at these bytes and needs them
    // alive during the write.
    const QByteArray bytes = text.toUtf8();
    std::string why;
    if (!writeFileAtomically(path.toStdString(), std::string_view(bytes.constData(), bytes.size()),
                             &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

void OnlinePage::saveNetMonitorAsked() {
    const QString path =
        QFileDialog::getSaveFileName(this, controlText("Tokno", "netmonitor_save", "text"),
                                     "netmonitor.txt", ids("Tokno.filter_txt.text") + " (*.txt)");
    // The path is empty when the dialog was cancelled, which ends without a message or a beep.
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (saveNetMonitor(path, &error)) {
        emit message(ids("Tokno.msg_file_saved.text").arg(path));
    } else {
        emit errorBeep();
        emit message(error);
    }
}

void OnlinePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Styled now: the rows' heights are final.
    for (QTableWidget* g : {statusGrid_, inputs_, outputs_}) {
        fitHeight(g);
    }
}

void OnlinePage::retranslate() {
    staleLabel_->setText(ids("Tokno.stale_label.text"));
    inputs_->setHorizontalHeaderLabels(items("inputsgrid"));
    outputs_->setHorizontalHeaderLabels(items("outputsgrid"));
    for (int r = 0; r < 4; ++r) {
        // Relies on addOutputButtons() having filled columns 3 and 4; for an empty cell the cast
        // would give null.
        qobject_cast<QPushButton*>(outputs_->cellWidget(r, 3))->setText(ids("IDS_711"));
        qobject_cast<QPushButton*>(outputs_->cellWidget(r, 4))->setText(ids("IDS_712"));
    }
    // With a status at hand the values and the failure texts are rebuilt in the new language too;
    // before that only the row labels can be set.
    if (haveStatus_) {
        showStatus(false);
    } else {
        showStatusRows(uiLanguage());
    }
    // Texts in another language may wrap or measure differently, so the heights are fitted again.
    for (QTableWidget* g : {statusGrid_, inputs_, outputs_}) {
        fitHeight(g);
    }
}

}  // namespace nerim::app
