/*
 * Runs a script against simulated inputs, outputs and other values, and shows its progress in
 * grids and a read-only script view. start() hands the script to a task with its own thread; edits
 * in the grids go into sim_, which the task works on, and snapshots of it come back to the grids
 * through queued calls on the UI thread. Meanwhile ticker_ calls tick() to move the simulated time
 * on. The end arrives in onFinished(), which joins and drops the task; stop() only asks for that
 * end and waits for it. While task_ is set, start() does nothing.
 */
#include "simulator_tab.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <ctime>

#include "common/clock.h"
#include "common/cp1250.h"
#include "control_texts.h"
#include "logic/logic_sections.h"
#include "logic/script_errors.h"
#include "logic/simulator.h"
#include "logic/timer_schedules.h"
#include "script_editor.h"

namespace nerim::app {
namespace {

QIcon ledIcon(bool on) {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x40, 0x40, 0x40));
    // The circle is 11 wide and starts at 1.5, which leaves 1.5 on the far side of the 14 pixels
    // for the outline.
    p.setBrush(on ? QColor(0x2e, 0xb0, 0x43) : QColor(0xc8, 0xc8, 0xc8));
    p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    QIcon icon(pm);
    // The markers' grid is disabled, yet its lamps must keep their colour.
    icon.addPixmap(pm, QIcon::Disabled);
    return icon;
}

// The analog rows' spin editors, each within its row's range.
class AnalogDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The row picks the range, so kAnalogRowRanges must have an entry for each analog row; at()
    // throws otherwise.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* spin = new QSpinBox(parent);
        const ValueRange range = kAnalogRowRanges.at(static_cast<std::size_t>(index.row()));
        spin->setRange(range.min, range.max);
        return spin;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QSpinBox*>(editor)->setValue(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* spin = static_cast<QSpinBox*>(editor);
        // Text typed but not yet taken over by the spin box is read first, so value() is what the
        // user sees, within the range.
        spin->interpretText();
        model->setData(index, spin->value(), Qt::EditRole);
    }
};

// The view has no parent here and gets one when the layouts are installed. It does not own the
// model either; the models are children of the tab. The columns stretch to the width, so no
// horizontal scroll bar is needed.
QTableView* makeGrid(const QString& name, QStandardItemModel* model) {
    auto* view = new QTableView;
    view->setObjectName(name);
    view->setModel(model);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return view;
}

QStandardItem* checkItem(bool editable) {
    auto* item = new QStandardItem;
    item->setCheckable(editable);
    item->setEditable(false);
    item->setCheckState(Qt::Unchecked);
    // Qt draws a check box wherever the check state role holds a value. With only ItemIsEnabled
    // left in the flags the box is shown, but a click cannot change it.
    if (!editable) {
        item->setFlags(Qt::ItemIsEnabled);
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
    }
    return item;
}

QStandardItem* imageItem() {
    auto* item = new QStandardItem;
    item->setEditable(false);
    item->setIcon(ledIcon(false));
    // The lamp's state is kept as 0 or 1 beside the icon, because an icon cannot be asked what it
    // shows; setImage() and the ...Shown() getters read it.
    item->setData(0, Qt::UserRole);
    return item;
}

void setImage(QStandardItem* item, bool on) {
    // Unchanged lamps are left alone, which saves drawing an icon and a change signal for every
    // lamp at each refresh.
    if (item->data(Qt::UserRole).toInt() != (on ? 1 : 0)) {
        item->setIcon(ledIcon(on));
        item->setData(on ? 1 : 0, Qt::UserRole);
    }
}

}  // namespace

// The simulator gets its surroundings as two callbacks: the local time, and the state of a timer
// schedule at a given time. The second reads timrSection_ only when called, so it sees the bytes
// that start() stored last.
SimulatorTab::SimulatorTab(QWidget* parent)
    : QWidget(parent),
      sim_(std::make_unique<Simulator>(
          SimulatorEnvironment{[] {
                                   const std::time_t t = std::time(nullptr);
                                   std::tm out{};
                                   // localtime_r fills the caller's own struct, while localtime
                                   // would return a buffer shared by all threads.
                                   localtime_r(&t, &out);
                                   return out;
                               },
                               [this](int schedule, const std::tm& when) {
                                   return timerScheduleOn(timrSection_, schedule, when);
                               }})) {
    setObjectName("simulatortab");
    // Creates the models and views that the layouts below take in, so it has to come first.
    buildGrids();

    run_ = new QPushButton;
    run_->setObjectName("Uruchom");
    runScript_ = new QPushButton;
    runScript_->setObjectName("Button2");
    end_ = new QPushButton;
    end_->setObjectName("endsimulation");
    pause_ = new QPushButton;
    pause_->setObjectName("simpause");
    pause_->setCheckable(true);
    step_ = new QPushButton;
    step_->setObjectName("simstep");
    timeLabel_ = new QLabel;
    timeLabel_->setObjectName("timelabel");
    auto* smsCaption = new QLabel;
    smsCaption->setObjectName("smscaption");
    smsLabel_ = new QLabel;
    smsLabel_->setObjectName("plabel");
    smsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    smsLabel_->setWordWrap(true);
    smsLabel_->setFrameShape(QFrame::StyledPanel);
    smsLabel_->setMinimumHeight(40);
    smsLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    errorLine_ = new QLabel;
    errorLine_->setObjectName("simerror");
    errorLine_->setStyleSheet("color: #b00020;");
    errorLine_->setWordWrap(true);
    progress_ = new QProgressBar;
    progress_->setObjectName("scriptprogress");
    progress_->setRange(0, 0);  // an animation, not a share
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(12);
    view_ = new ScriptEditor("simscript");
    view_->setReadOnly(true);
    auto* viewCaption = new QLabel;
    viewCaption->setObjectName("simscriptcaption");

    auto* grids = new QGridLayout;
    // Inputs, markers, integers and flags span both rows; outputs and analog values share the
    // second column, one above the other.
    grids->addWidget(inputs_, 0, 0, 2, 1);
    grids->addWidget(outputs_, 0, 1);
    grids->addWidget(analog_, 1, 1);
    grids->addWidget(markers_, 0, 2, 2, 1);
    grids->addWidget(integers_, 0, 3, 2, 1);
    grids->addWidget(flags_, 0, 4, 2, 1);

    auto* buttons = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(run_), static_cast<QWidget*>(runScript_),
                       static_cast<QWidget*>(pause_), static_cast<QWidget*>(step_),
                       static_cast<QWidget*>(end_)}) {
        buttons->addWidget(w);
    }
    buttons->addStretch(1);
    buttons->addWidget(timeLabel_);

    auto* sms = new QHBoxLayout;
    sms->addWidget(smsCaption);
    sms->addWidget(smsLabel_, 1);

    auto* left = new QVBoxLayout;
    left->addLayout(grids, 1);
    left->addLayout(sms);
    auto* right = new QVBoxLayout;
    right->addWidget(viewCaption);
    right->addWidget(view_, 1);
    right->addWidget(errorLine_);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addLayout(right, 2);

    // Giving the layout this tab installs it, and the widgets in the nested layouts become the
    // tab's children, which then owns them.
    auto* top = new QVBoxLayout(this);
    top->addLayout(buttons);
    top->addWidget(progress_);
    top->addLayout(body, 1);

    ticker_.setObjectName("simulationtimer");
    ticker_.setInterval(100);
    connect(&ticker_, &QTimer::timeout, this, &SimulatorTab::tick);
    connect(run_, &QPushButton::clicked, this, &SimulatorTab::runWizardRequested);
    connect(runScript_, &QPushButton::clicked, this, &SimulatorTab::runScriptRequested);
    connect(end_, &QPushButton::clicked, this, &SimulatorTab::stop);
    connect(pause_, &QPushButton::toggled, this, [this](bool on) {
        // Without a run only the button keeps the state; start() passes it on to the new task.
        if (task_) {
            task_->setPaused(on);
        }
        step_->setEnabled(on && running_);
    });
    connect(step_, &QPushButton::clicked, this, [this] {
        if (task_) {
            task_->step();
        }
    });
    setRunningControls(false);
    timeLabel_->hide();
    retranslate();
}

SimulatorTab::~SimulatorTab() {
    // The task's callbacks use this object and it was given *sim_, so its thread must have ended
    // before the members go. Calls still queued for this object are dropped by Qt when it is
    // destroyed.
    if (task_) {
        task_->requestStop();
        task_->join();
    }
}

// Row r of a grid stands for number r + 1: "I1" is row 0 and index 0 of the state's array. The
// items are filled in before the signals are connected, so building the grids writes nothing into
// the simulator.
void SimulatorTab::buildGrids() {
    inputsModel_ = new QStandardItemModel(kSimInputs, 1, this);
    outputsModel_ = new QStandardItemModel(kSimOutputs, 2, this);
    markersModel_ = new QStandardItemModel(kSimMarkers, 1, this);
    integersModel_ = new QStandardItemModel(kSimIntegers, 1, this);
    flagsModel_ = new QStandardItemModel(kSystemFlagCount, 1, this);
    analogModel_ = new QStandardItemModel(kSimAnalogRows, 1, this);
    QStringList rows;
    for (int n = 1; n <= kSimInputs; ++n) {
        inputsModel_->setItem(n - 1, 0, checkItem(true));
        rows << QString("I%1").arg(n);
    }
    inputsModel_->setVerticalHeaderLabels(rows);
    rows.clear();
    for (int n = 1; n <= kSimOutputs; ++n) {
        outputsModel_->setItem(n - 1, 0, checkItem(true));
        outputsModel_->setItem(n - 1, 1, imageItem());
        rows << QString("O%1").arg(n);
    }
    outputsModel_->setVerticalHeaderLabels(rows);
    rows.clear();
    for (int n = 1; n <= kSimMarkers; ++n) {
        markersModel_->setItem(n - 1, 0, imageItem());
        rows << QString("M%1").arg(n);
    }
    markersModel_->setVerticalHeaderLabels(rows);
    rows.clear();
    for (int n = 1; n <= kSimIntegers; ++n) {
        auto* item = new QStandardItem("0");
        item->setEditable(false);
        integersModel_->setItem(n - 1, 0, item);
        rows << QString("L%1").arg(n);
    }
    integersModel_->setVerticalHeaderLabels(rows);
    rows.clear();
    for (int k = 0; k < kSystemFlagCount; ++k) {
        // The first four flags are display only, set by showState() from the simulator; the user
        // can tick the others.
        flagsModel_->setItem(k, 0, checkItem(k >= 4));
        rows << QString::fromUtf8(kSystemFlagNames[static_cast<std::size_t>(k)].data());
    }
    flagsModel_->setVerticalHeaderLabels(rows);
    rows.clear();
    for (int r = 0; r < kSimAnalogRows; ++r) {
        analogModel_->setItem(r, 0, new QStandardItem("0"));
        rows << QString::fromUtf8(kAnalogRowNames[static_cast<std::size_t>(r)].data());
    }
    analogModel_->setVerticalHeaderLabels(rows);

    inputs_ = makeGrid("inputs", inputsModel_);
    outputs_ = makeGrid("outputs", outputsModel_);
    markers_ = makeGrid("markers", markersModel_);
    markers_->setEnabled(false);
    integers_ = makeGrid("intgrid", integersModel_);
    flags_ = makeGrid("binary_flags", flagsModel_);
    analog_ = makeGrid("analogvalues", analogModel_);
    // A view does not take ownership of its delegate, so the view is made its parent.
    analog_->setItemDelegate(new AnalogDelegate(analog_));
    outputs_->setMaximumHeight(outputs_->verticalHeader()->defaultSectionSize() * 6);
    analog_->setMaximumHeight(analog_->verticalHeader()->defaultSectionSize() * 7);

    // What the user sets goes to the shared state at once; the run reads it there.
    connect(inputsModel_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        const bool on = item->checkState() == Qt::Checked;
        sim_->edit(
            [&](SimulatorState& s) { s.inputs[static_cast<std::size_t>(item->row())] = on; });
    });
    connect(outputsModel_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // Column 1 holds the lamps, which showState() changes; only the check boxes in column 0
        // are the user's.
        if (item->column() != 0) {
            return;
        }
        const bool on = item->checkState() == Qt::Checked;
        sim_->edit(
            [&](SimulatorState& s) { s.outputChecks[static_cast<std::size_t>(item->row())] = on; });
    });
    connect(flagsModel_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // Rows below 4 come from the simulator itself, and while showState() fills the grids no
        // change is written back.
        if (item->row() < 4 || fillingGrids_) {
            return;
        }
        const bool on = item->checkState() == Qt::Checked;
        sim_->edit([&](SimulatorState& s) { s.flags[static_cast<std::size_t>(item->row())] = on; });
    });
    connect(analogModel_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        const int v = item->data(Qt::EditRole).toInt();
        sim_->edit([&](SimulatorState& s) { s.analog[static_cast<std::size_t>(item->row())] = v; });
    });
}

void SimulatorTab::retranslate() {
    auto header = [](QStandardItemModel* m, const char* control) {
        // The control's text lists its column titles with '|' between them: "A|B" names columns 0
        // and 1.
        m->setHorizontalHeaderLabels(controlText("Tokno", control, "items").split('|'));
    };
    header(inputsModel_, "inputs");
    header(outputsModel_, "outputs");
    header(markersModel_, "markers");
    header(integersModel_, "intgrid");
    header(flagsModel_, "binary_flags");
    header(analogModel_, "analogvalues");
    applyControlTexts(this, "Tokno");
}

// Takes the 1-based number. A changed check state fires itemChanged, which writes it into the
// simulator just as a click would; setting the same state again does nothing.
void SimulatorTab::setInput(int n, bool on) {
    inputsModel_->item(n - 1, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void SimulatorTab::setOutputCheck(int n, bool on) {
    outputsModel_->item(n - 1, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool SimulatorTab::outputShown(int n) const {
    return outputsModel_->item(n - 1, 1)->data(Qt::UserRole).toInt() == 1;
}

bool SimulatorTab::markerShown(int n) const {
    return markersModel_->item(n - 1, 0)->data(Qt::UserRole).toInt() == 1;
}

QString SimulatorTab::integerShown(int n) const {
    return integersModel_->item(n - 1, 0)->text();
}

void SimulatorTab::setRunningControls(bool on) {
    run_->setEnabled(!on);
    runScript_->setEnabled(!on);
    end_->setEnabled(on);
    // Pause may be set before a run: it then holds after the first statement.
    step_->setEnabled(on && pause_->isChecked());
    progress_->setVisible(on);
    progress_->setEnabled(on);
}

// Refused while a run is on or its task has not been dropped yet. This also keeps timrSection_
// unchanged while a run may still ask for schedule states.
void SimulatorTab::start(const std::string& script, int timerCount,
                         std::span<const std::uint8_t> timrSection) {
    if (running_ || task_) {
        return;
    }
    // A span only borrows the caller's bytes, and the run outlives this call, so they are copied.
    timrSection_.assign(timrSection.begin(), timrSection.end());
    sim_->prepare(timerCount);
    viewLines_ = scriptLines(script);
    view_->setLines(viewLines_);
    view_->markRunningLine(0);
    errorLine_->clear();

    timeLabel_->setText(ids("IDS_65") + "0");
    timeLabel_->show();
    smsLabel_->clear();
    running_ = true;
    setRunningControls(true);

    // The task's calls come from its own thread: each is carried over to this one.
    InterpreterTask::Callbacks callbacks;
    callbacks.refresh = [this](const SimulatorState&) {
        // At most one refresh waits in the event queue, however fast the script runs; requests
        // made meanwhile are covered by it.
        if (!refreshPending_.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the snapshot is taken: a change that comes after the snapshot
                    // can then queue another refresh. The other way round it could stay unseen.
                    refreshPending_ = false;
                    showState(sim_->snapshot());
                    view_->markRunningLine(line_);
                },
                Qt::QueuedConnection);
        }
    };
    // Only notes the line; the mark moves with the next refresh.
    callbacks.position = [this](int line) { line_ = line; };
    // The result is captured by value, as the queued call runs after this callback has returned.
    // Queuing also puts the join in onFinished() on the UI thread, since a thread cannot join
    // itself.
    callbacks.finished = [this](const ScriptRunResult& r) {
        QMetaObject::invokeMethod(
            this, [this, r] { onFinished(r); }, Qt::QueuedConnection);
    };
    task_ = std::make_unique<InterpreterTask>(*sim_, steadyClock(), script, std::move(callbacks));
    // Set before the thread starts, so that a pause chosen beforehand holds from the beginning.
    task_->setPaused(pause_->isChecked());
    task_->start();
    ticker_.start();
}

void SimulatorTab::tick() {
    sim_->tick();
    // The timer fires every 100 ms, so ten ticks make a second: 250 ticks are shown as 25.
    timeLabel_->setText(ids("IDS_65") + QString::number(sim_->snapshot().simulationTicks / 10));
}

// Copies a snapshot into the grids and the message label on the UI thread. Cells are touched only
// where the value differs. The user's inputs, output checks, analog values and own flags are not
// written here.
void SimulatorTab::showState(const SimulatorState& s) {
    fillingGrids_ = true;
    for (int n = 0; n < kSimOutputs; ++n) {
        // Any state other than 0 lights the lamp.
        setImage(outputsModel_->item(n, 1), s.shownOutputStates[static_cast<std::size_t>(n)] != 0);
    }
    for (int n = 0; n < kSimMarkers; ++n) {
        setImage(markersModel_->item(n, 0), s.markers[static_cast<std::size_t>(n)]);
    }
    for (int n = 0; n < kSimIntegers; ++n) {
        const QString v = QString::number(s.integers[static_cast<std::size_t>(n)]);
        if (integersModel_->item(n, 0)->text() != v) {
            integersModel_->item(n, 0)->setText(v);
        }
    }
    for (int k = 0; k < 4; ++k) {
        const auto state = s.flags[static_cast<std::size_t>(k)] ? Qt::Checked : Qt::Unchecked;
        if (flagsModel_->item(k, 0)->data(Qt::CheckStateRole) != state) {
            flagsModel_->item(k, 0)->setData(state, Qt::CheckStateRole);
        }
    }
    fillingGrids_ = false;
    const QString sms = QString::fromStdString(s.smsText);
    if (smsLabel_->text() != sms) {
        smsLabel_->setText(sms);
    }
}

void SimulatorTab::onFinished(const ScriptRunResult& result) {
    // The task is dropped before finished() is emitted, so that stop(), woken by that signal,
    // finds task_ empty.
    if (task_) {
        task_->join();
        task_.reset();
    }
    ticker_.stop();
    // The last changes may have come after the latest refresh, so the final state is shown once
    // more.
    showState(sim_->snapshot());
    running_ = false;
    setRunningControls(false);
    view_->markRunningLine(0);
    if (result.error) {
        errorLine_->setText(
            controlText("Tokno", "scripterrorline", "text")
                .arg(result.error->line)
                .arg(QString::fromUtf8(scriptErrorText(result.error->error).data())));
        auto* box = new QMessageBox(QMessageBox::Critical, ids("IDS_4"), ids("IDS_903"),
                                    QMessageBox::Ok, this);
        box->setObjectName("simulationendbox");
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so finished() below does not wait for the user to close the box,
        // which deletes itself on closing.
        box->open();
    }
    emit finished(result.error.has_value());
}

void SimulatorTab::stop() {
    if (!running_) {
        return;
    }
    // The controls change before the wait, because the nested loop below still delivers clicks;
    // with end_ disabled, the button cannot call stop() a second time.
    progress_->hide();
    progress_->setEnabled(false);
    end_->setEnabled(false);
    step_->setEnabled(false);
    timeLabel_->hide();
    run_->setEnabled(true);
    runScript_->setEnabled(true);
    ticker_.stop();
    if (task_) {
        task_->requestStop();
        // The UI goes on while the task reaches its next pause; its end arrives as a call.
        QEventLoop wait;
        QTimer::singleShot(2000, &wait, &QEventLoop::quit);
        // The signal cannot be missed by connecting after requestStop(): onFinished() is a queued
        // call and needs an event loop to run. The timer above limits the wait to two seconds.
        connect(this, &SimulatorTab::finished, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // After a normal end task_ is empty and this gives false. If the time ran out, the task is
    // still there and the run counts as on until its onFinished() arrives.
    running_ = task_ != nullptr;
}

}  // namespace nerim::app
