// "Temperatura": the 1-Wire temperature sensor's name, alarms, logging, offset and the
// four notification buttons.
#pragma once

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include "page.h"
#include "sensors/temperature_sensor.h"

namespace nerim::app {

class TemperaturePage : public SettingsPage {
    Q_OBJECT
public:
    // The notification blocks of WIRE, by button.
    enum Notification { AlarmA, AlarmB, Gradient, Failure };

    explicit TemperaturePage(QWidget* parent = nullptr);

    void showWireSection(const TemperatureEditor& e);
    TemperatureEditor wire() const;
    void retranslate() override;
    // The window title of a notification button.
    QString notificationTitle(Notification n) const;

signals:
    void notificationRequested(int offset, const QString& title);

private:
    QLineEdit* name_;
    QComboBox* alarmA_;
    QComboBox* alarmB_;
    QDoubleSpinBox* thresholdA_;
    QDoubleSpinBox* thresholdB_;
    QDoubleSpinBox* gradient_;
    QDoubleSpinBox* hysteresis_;
    QListWidget* options_;
    QSpinBox* interval_;
    QDoubleSpinBox* offset_;
    // What the last refresh stored and showed: a spin left alone gives the stored value
    // back, even one it cannot show (a module's zeroed section, more decimals).
    TemperatureEditor stored_;
    TemperatureEditor shown_;
};

}  // namespace nerim::app
