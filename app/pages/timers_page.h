// "Timery": the four timer schedules, each a mode radio group and a grid of ON/OFF moments
// with per-column editors and "+"/"-" buttons.
#pragma once

#include <QButtonGroup>
#include <QTabWidget>

#include <array>

#include "grids.h"
#include "page.h"
#include "settings/settings_store.h"
#include "timers/timers.h"

namespace nerim::app {

class TimersPage : public SettingsPage {
    Q_OBJECT
public:
    TimersPage(SettingsStore& store, QWidget* parent = nullptr);

    // TIMR from the four grids into the store, and back. Collecting leaves the grids and
    // their open editors alone; tidy() first shows times it cannot read as it stores them.
    void collect(SettingsStore& store) const;
    void show(const SettingsStore& store);
    // Commits the open editors and puts "00:00:00" where a time cannot be read.
    void tidy();

    // The grid events of the current timer (the active tab); rows count from 1.
    void modeClicked(int mode);
    void plusClicked(int row);
    void minusClicked(int row);
    int currentTimer() const { return tabs_->currentIndex(); }
    void setCurrentTimer(int t) { tabs_->setCurrentIndex(t); }
    TableGrid* grid(int t) const { return grids_[t]; }
    QButtonGroup* modes(int t) const { return modes_[t]; }
    void closeEditors();

    void retranslate() override;

private:
    TimerGrid readGrid(int t) const;
    void writeGrid(int t, const TimerGrid& grid);
    void applyTexts(int t);

    SettingsStore& store_;
    QTabWidget* tabs_;
    std::array<TableGrid*, kTimerCount> grids_{};
    std::array<QButtonGroup*, kTimerCount> modes_{};
};

}  // namespace nerim::app
