// "Bramka domofonowa": the Quadrim door-phone gateway: call forwarding, the bolt code, the
// door-phone maker with its audio presets, the door-call notification and the bolt test.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include "page.h"
#include "sensors/door_phone.h"

namespace nerim::app {

class DoorPhonePage : public SettingsPage {
    Q_OBJECT
public:
    explicit DoorPhonePage(QWidget* parent = nullptr);

    void showDoorPhoneSection(const DoorPhoneEditor& e);
    DoorPhoneEditor doorPhone() const;
    // Loads the presets of a maker into the four audio controls.
    void makerChosen(int maker);
    // The gateway's presence from the module status.
    void setPresent(bool present);
    void retranslate() override;

    QButtonGroup* makers() const { return makers_; }

signals:
    void lockTestRequested();
    void notificationRequested();

private:
    QButtonGroup* forwarding_;
    QSpinBox* delay_;
    QLineEdit* dtmf_;
    QButtonGroup* makers_;
    QSlider* speaker_;
    QSlider* mic_;
    QSpinBox* echo_;
    QButtonGroup* resistance_;
    QLabel* present_;
    bool isPresent_ = false;
};

}  // namespace nerim::app
