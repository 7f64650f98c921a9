// "Wyjścia": the four outputs, one at a time: parameter grid, CLIP users, switching
// sources and the notifications on switching on and off.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "notification_panel.h"
#include "page.h"
#include "settings/outputs.h"
#include "settings/settings_store.h"

namespace nerim::app {

// Edits live in the controls until selectOutput() or pageToOutputs() moves them to the store, so
// pageToOutputs(current()) is needed before the store is read for saving.
class OutputsPage : public SettingsPage {
    Q_OBJECT
public:
    enum Row {
        Name,
        Polarity,
        Action,
        OnTime,
        SmsOn,
        SmsOff,
        SmsNeedsCode,
        DtmfOn,
        DtmfOff,
        ClipConfirmSms
    };

    OutputsPage(SettingsStore& store, QWidget* parent = nullptr);

    int current() const { return current_; }
    void selectOutput(int k);
    void outputsToPage(int k);
    void pageToOutputs(int k);
    void refreshTree();
    void closeEditors();

    void retranslate() override;
    void setDeviceModel(DeviceModel model) override;

    ParameterGrid* grid() const { return grid_; }
    CheckGrid* clipUsers() const { return clip_; }
    QListWidget* switchedBy() const { return switchedBy_; }
    NotificationPanel* switchOn() const { return on_; }
    NotificationPanel* switchOff() const { return off_; }

signals:
    // Sent when the name is edited in the grid, not when a record is loaded; k counts from 0.
    void outputNameChanged(int k, const QString& name);

private:
    OutputRecord pageRecord(int k) const;
    void updateTitle();

    // Held by reference, so the store must outlive the page.
    SettingsStore& store_;
    // Index from 0 of the output the controls show; texts on screen use current_ + 1.
    int current_ = 0;

    // The widgets below belong to the page's widget tree, which deletes them.
    QTreeWidget* tree_;
    QLabel* title_;
    ParameterGrid* grid_;
    CheckGrid* clip_;
    QListWidget* switchedBy_;
    QCheckBox* clipByTimer1_;
    NotificationPanel* on_;
    NotificationPanel* off_;
    QPushButton* prev_;
    QPushButton* next_;
};

}  // namespace nerim::app
