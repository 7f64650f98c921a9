// The analog input window: scaling, thresholds, gradient, hysteresis, logging and the three
// notifications of one analog channel (input 7 or 8), with a gauge of its measured value.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <array>

#include "analog_gauge.h"
#include "sensors/analog_inputs.h"
#include "settings/settings_store.h"

namespace nerim::app {

class NotificationWindow;

class AnalogInputWindow : public QDialog {
    Q_OBJECT
public:
    AnalogInputWindow(SettingsStore& store, NotificationWindow& notifications,
                      QWidget* parent = nullptr);

    // Fills the window from the channel's record; the name is the input's, from the inputs
    // page, and the hardware type that of its input record.
    void showChannel(int channel, const QString& name);
    // "Zatwierdź": the controls into the channel's record.
    void storeChannel();
    int channel() const { return channel_; }
    QString name() const { return name_->text(); }
    // The measured value of the current channel, from every status reply.
    void setMeasuredValue(double value) { gauge_->setValue(value); }
    AnalogGauge* gauge() const { return gauge_; }
    void retranslate();

private:
    AnalogEditor editor() const;
    void updateUnitLabels();
    void updateGauge(const AnalogEditor& e);
    void editNotification(std::size_t offset, const char* titleKey);

    SettingsStore& store_;
    NotificationWindow& notifications_;
    int channel_ = 0;
    int hardwareType_ = 2;
    QLineEdit* name_;
    QListWidget* options_;
    QComboBox* alarmA_;
    QComboBox* alarmB_;
    QDoubleSpinBox* thresholdA_;
    QDoubleSpinBox* thresholdB_;
    QDoubleSpinBox* gradient_;
    QDoubleSpinBox* hysteresis_;
    QLineEdit* unit_;
    QSpinBox* xa_;
    QSpinBox* xb_;
    QDoubleSpinBox* ya_;
    QDoubleSpinBox* yb_;
    QSpinBox* interval_;
    QSpinBox* delay_;
    QLabel* measuredUnit_;
    std::array<QLabel*, 5> unitLabels_{};
    AnalogGauge* gauge_;
};

}  // namespace nerim::app
