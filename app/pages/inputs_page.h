// "Wejścia": the eight inputs, one at a time: parameter grid, both notification panels,
// copy and paste, previous/next, and the hardware type of inputs 7 and 8.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <optional>

#include "notification_panel.h"
#include "page.h"
#include "settings/editor_rules.h"
#include "settings/inputs.h"
#include "settings/settings_store.h"

namespace nerim::app {

class InputsPage : public SettingsPage {
    Q_OBJECT
public:
    enum Row { Name, Polarity, Type, DelayUnit, DelayTime, LockMinutes, UserCannotLock };

    InputsPage(SettingsStore& store, QWidget* parent = nullptr);

    int current() const { return current_; }
    // Stores the shown input and shows input k (0..7).
    void selectInput(int k);
    void inputsToPage(int k);
    void pageToInputs(int k);
    // The tree list from the store's names.
    void refreshTree();
    // OPT flagsA bit 0, the pulse zone box of this page.
    void showPulseZone(bool on) { pulseZone_->setChecked(on); }
    bool pulseZone() const { return pulseZone_->isChecked(); }

    QString shownName() const { return grid_->text(Name); }
    void setShownName(const QString& name);
    void closeEditors();

    void retranslate() override;
    void setDeviceModel(DeviceModel model) override;

    ParameterGrid* grid() const { return grid_; }
    NotificationPanel* violation() const { return violation_; }
    NotificationPanel* restore() const { return restore_; }

signals:
    // Input k (0..7) got a new name; the online view shows it too.
    void inputNameChanged(int k, const QString& name);
    // The analog parameters of channel 0 (input 7) or 1 (input 8) are to be edited.
    void analogSettingsRequested(int channel);

private:
    void showRecord(const InputRecord& in);
    InputRecord pageRecord(int k) const;
    void nameEdited();
    void delayUnitChanged();
    void hardwareTypeChosen(int type);
    void showHardwareType(int type);
    void updateTitle();

    SettingsStore& store_;
    int current_ = 0;
    std::optional<InputClipboard> clipboard_;

    QTreeWidget* tree_;
    QLabel* title_;
    ParameterGrid* grid_;
    NotificationPanel* violation_;
    NotificationPanel* restore_;
    QGroupBox* violationBox_;
    QGroupBox* restoreBox_;
    QGroupBox* hardwareBox_;
    QButtonGroup* hardware_;
    QPushButton* analogButton_;
    QCheckBox* pulseZone_;
    QPushButton* prev_;
    QPushButton* next_;
};

}  // namespace nerim::app
