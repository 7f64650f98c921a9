/*
 * Shows the timers of a TimrRecord as tabs, each with mode radios and a grid of text cells. show
 * turns the record into cells and collect turns the cells back into a record. The click handlers
 * share one path: close the open editors, read the grid into a TimerGrid, let a timer function
 * change it, write it back and emit edited. Rows and timers count from 0 in the widgets but from 1
 * in the calls that take a row or timer number.
 */
#include "timers_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "control_texts.h"
#include "field_editors.h"

namespace nerim::app {
namespace {

// The order must follow the editor list given to each TableGrid. It must also agree with
// TimerColumn, since the editable callback casts a column number straight to that type.
enum Column { No, State, Year, Month, Day, Time, Weekday, Plus, Minus };

// Keeps the order of the texts, which applyTexts relies on when it maps cells by position.
QStringList toList(const auto& texts) {
    QStringList out;
    for (const std::string& t : texts) {
        out << qs(t);
    }
    return out;
}

}  // namespace

TimersPage::TimersPage(SettingsStore& store, QWidget* parent)
    : SettingsPage(parent), store_(store) {
    setObjectName("timers_page");
    tabs_ = new QTabWidget;
    tabs_->setObjectName("timerspage");
    const Field* modeField = sectionField(SectionId::Timr, "timers.mode");
    // Without the field no mode radios are made, and readGrid then reports mode -1.
    const int modeCount = modeField ? static_cast<int>(modeField->items.size()) : 0;
    for (int t = 0; t < kTimerCount; ++t) {
        const TimerTexts texts = TimerTexts::current();
        auto* grid = new TableGrid(
            QString("timergrid%1").arg(t + 1),
            {RowEditor::of(RowEditor::None), RowEditor::list(toList(texts.states)),
             fieldEditor(SectionId::Timr, "timers.entries.year"),
             fieldEditor(SectionId::Timr, "timers.entries.month"),
             fieldEditor(SectionId::Timr, "timers.entries.day"), RowEditor::of(RowEditor::Time),
             RowEditor::list(toList(texts.days)), RowEditor::button("+"), RowEditor::button("-")});
        // The mode is looked up at each call, so another mode changes which cells can be edited
        // without setting up the grid again.
        grid->editable = [this, t](int, int column) {
            return timerCellEditable(modes_[t]->checkedId(), static_cast<TimerColumn>(column));
        };
        // Grid row 0 is passed on as row 1. The timer is not passed: the handlers take it from
        // currentTimer().
        connect(grid, &TableGrid::buttonClicked, this, [this](int row, int column) {
            if (column == Plus) {
                plusClicked(row + 1);
            } else if (column == Minus) {
                minusClicked(row + 1);
            }
        });
        grids_[t] = grid;

        auto* modeBox = new QGroupBox;
        modeBox->setObjectName(QString("timermode%1").arg(t + 1));
        auto* modeLayout = new QHBoxLayout(modeBox);
        modes_[t] = new QButtonGroup(this);
        // The button id is the mode number itself, which readGrid stores and writeGrid looks up.
        for (int m = 0; m < modeCount; ++m) {
            auto* radio = new QRadioButton;
            radio->setObjectName(QString("timermode%1_%2").arg(t + 1).arg(m));
            modes_[t]->addButton(radio, m);
            modeLayout->addWidget(radio);
        }
        modeLayout->addStretch(1);
        // idClicked does not fire for setChecked, so writeGrid can set a radio without starting
        // modeClicked again.
        connect(modes_[t], &QButtonGroup::idClicked, this, [this](int m) { modeClicked(m); });

        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(modeBox);
        pageLayout->addWidget(grid, 1);
        tabs_->addTab(page, QString("Timer%1").arg(t + 1));
    }
    (new QVBoxLayout(this))->addWidget(tabs_);
    // Comes last because it writes to all the grids and radio groups, which must exist by then.
    show(store_);
}

// Takes the cells as plain text without checking them. The row number and the two button columns
// are left out, as writeGrid and the column editors supply them.
TimerGrid TimersPage::readGrid(int t) const {
    TimerGrid g;
    g.mode = modes_[t]->checkedId();
    const TableGrid* grid = grids_[t];
    for (int r = 0; r < grid->table()->rowCount(); ++r) {
        g.rows.push_back({ss(grid->cell(r, State)), ss(grid->cell(r, Year)),
                          ss(grid->cell(r, Month)), ss(grid->cell(r, Day)), ss(grid->cell(r, Time)),
                          ss(grid->cell(r, Weekday))});
    }
    return g;
}

void TimersPage::writeGrid(int t, const TimerGrid& g) {
    const Nesting redrawing(redrawing_);
    TableGrid* grid = grids_[t];
    if (QAbstractButton* b = modes_[t]->button(g.mode)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = modes_[t]->checkedButton()) {
        // An exclusive group does not let its checked button be cleared, so exclusivity is lifted
        // for that one call. A mode without a radio then shows as no choice instead of leaving the
        // previous timer mode on display.
        modes_[t]->setExclusive(false);
        checked->setChecked(false);
        modes_[t]->setExclusive(true);
    }
    grid->setRowCount(static_cast<int>(g.rows.size()));
    for (int r = 0; r < static_cast<int>(g.rows.size()); ++r) {
        const TimerRow& row = g.rows[r];
        grid->setCell(r, No, QString::number(r + 1));
        grid->setCell(r, State, qs(row.state));
        grid->setCell(r, Year, qs(row.year));
        grid->setCell(r, Month, qs(row.month));
        grid->setCell(r, Day, qs(row.day));
        grid->setCell(r, Time, qs(row.time));
        grid->setCell(r, Weekday, qs(row.weekday));
    }
    grid->viewport()->update();
}

void TimersPage::closeEditors() {
    for (TableGrid* g : grids_) {
        g->closeEditor();
    }
}

// Starts from the stored record so that whatever it holds besides the timers is kept. The cells
// are left as they are, since collectTimer works on a local copy of the grid.
void TimersPage::collect(SettingsStore& store) const {
    TimrRecord rec = store.get<TimrRecord>();
    const TimerTexts texts = TimerTexts::current();
    for (int t = 0; t < kTimerCount; ++t) {
        TimerGrid g = readGrid(t);
        rec.timers[t] = collectTimer(g, texts);
    }
    store.set(rec);
}

void TimersPage::tidy() {
    closeEditors();
    const TimerTexts texts = TimerTexts::current();
    for (int t = 0; t < kTimerCount; ++t) {
        TimerGrid g = readGrid(t);
        // The returned timer is dropped on purpose: what counts here is the grid as collectTimer
        // leaves it, which is then written back to the cells. The store is not touched.
        collectTimer(g, texts);
        writeGrid(t, g);
    }
}

void TimersPage::show(const SettingsStore& store) {
    const TimrRecord rec = store.get<TimrRecord>();
    const TimerTexts texts = TimerTexts::current();
    // What cannot be shown was reported when the store was applied.
    std::vector<TimerFault> faults;
    for (int t = 0; t < kTimerCount; ++t) {
        writeGrid(t, showTimer(rec.timers[t], t + 1, texts, faults));
    }
}

// The clicked radio is already checked when this runs, so readGrid reports the new mode. Unlike
// the plus and minus handlers, this one also hands over the stored timer and puts the record back
// in the store before redrawing.
void TimersPage::modeClicked(int mode) {
    const int t = currentTimer();
    closeEditors();
    TimerGrid g = readGrid(t);
    TimrRecord rec = store_.get<TimrRecord>();
    timerModeClicked(g, rec.timers[t], mode, TimerTexts::current());
    store_.set(rec);
    writeGrid(t, g);
    emit edited();
}

void TimersPage::plusClicked(int row) {
    const int t = currentTimer();
    closeEditors();
    TimerGrid g = readGrid(t);
    timerPlusClicked(g, row, TimerTexts::current());
    writeGrid(t, g);
    emit edited();
}

// The row counts from 1. Editors are closed first, so none is left open over a row that the change
// moves or removes.
void TimersPage::minusClicked(int row) {
    const int t = currentTimer();
    closeEditors();
    TimerGrid g = readGrid(t);
    timerMinusClicked(g, row);
    writeGrid(t, g);
    emit edited();
}

void TimersPage::applyTexts(int t) {
    const TimerTexts texts = TimerTexts::current();
    TableGrid* grid = grids_[t];
    // The cells hold texts of the previous language; map them by position.
    const RowEditor oldStates = grid->columnEditor(State);
    // Both old lists must be fetched before setColumnEditor replaces them below, as they are the
    // only key to the cell texts.
    const RowEditor oldDays = grid->columnEditor(Weekday);
    for (int r = 0; r < grid->table()->rowCount(); ++r) {
        // A cell holding old item 2 gets new text 2. Text that is not in the old list gives -1 and
        // stays unchanged.
        const int s = oldStates.items.indexOf(grid->cell(r, State));
        if (s >= 0) {
            grid->setCell(r, State, qs(texts.states[s]));
        }
        const int d = oldDays.items.indexOf(grid->cell(r, Weekday));
        if (d >= 0) {
            grid->setCell(r, Weekday, qs(texts.days[d]));
        }
    }
    // From here on the new lists serve as the old ones for the next language change, so they must
    // match the texts just written.
    grid->setColumnEditor(State, RowEditor::list(toList(texts.states)));
    grid->setColumnEditor(Weekday, RowEditor::list(toList(texts.days)));
    grid->setHeaders(mainWindowItems("timergrid"));
    const QStringList modeNames = listTexts("Tokno", "timermode", SectionId::Timr, "timers.mode");
    for (int m = 0; m < modeNames.size(); ++m) {
        if (QAbstractButton* b = modes_[t]->button(m)) {
            b->setText(modeNames[m]);
        }
    }
}

void TimersPage::retranslate() {
    // What is being typed is an edit; the new texts are not.
    closeEditors();
    const Nesting redrawing(redrawing_);
    for (int t = 0; t < kTimerCount; ++t) {
        applyTexts(t);
        // Tabs were added in timer order, so tab t belongs to timer t, and the group box found
        // there is its mode box.
        tabs_->widget(t)->findChild<QGroupBox*>()->setTitle(mainWindowText("timermode"));
    }
}

}  // namespace nerim::app
