// "Opcje systemowe": incoming calls, SMS control, the LCD panel, the clock and the other
// options of the OPT section.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QListWidget>
#include <QSpinBox>

#include <vector>

#include "page.h"
#include "settings/options.h"

namespace nerim::app {

class OptionsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit OptionsPage(QWidget* parent = nullptr);

    void showOptions(const OptRecord& opt);
    void collectOptions(OptRecord& opt) const;
    void retranslate() override;

private:
    QButtonGroup* callAnswer_;
    QSpinBox* callAnswerTime_;
    std::vector<std::pair<QCheckBox*, OptRecord::FlagA>> smsFlags_;
    QListWidget* other_;
    std::vector<QCheckBox*> buzzer_;
    std::vector<QCheckBox*> redLed_;
    QButtonGroup* backlight_;
    QButtonGroup* lcdScreen_;
    QSpinBox* clockCorrection_;
    QSpinBox* timeZone_;
    QCheckBox* gsmTime_;
};

}  // namespace nerim::app
