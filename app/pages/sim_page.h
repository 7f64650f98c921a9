// "Ustawienia karty SIM": PIN, the module's phone number, the SMS centre, the GSM modem
// options and the mobile application access.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "page.h"
#include "settings/options.h"
#include "text/sms_centres.h"

namespace nerim::app {

class SimPage : public SettingsPage {
    Q_OBJECT
public:
    explicit SimPage(QWidget* parent = nullptr);

    // The SIM PIN and the OPT controls of this page.
    void showPin(const OptRecord& opt);
    void collectPin(OptRecord& opt) const;
    void showOptions(const OptRecord& opt);
    void collectOptions(OptRecord& opt) const;

    // Mobile application access: the group's check and its radio index.
    bool mobileAccess() const { return mobile_->isChecked(); }
    int mobileAccessType() const { return std::max(0, mobileType_->checkedId()); }
    void setMobileAccess(bool on, int type);
    QGroupBox* mobileGroup() const { return mobile_; }
    QString simNumber() const { return simNumber_->text(); }

    void retranslate() override;

signals:
    void screenEditorRequested();
    void appCardRequested();

private:
    QLineEdit* pin_;
    QLineEdit* simNumber_;
    QLineEdit* smsCentre_;
    QComboBox* centreList_;
    SmsCentres centres_;
    QGroupBox* mobile_;
    QButtonGroup* mobileType_;
    QCheckBox* push_;
    std::vector<std::pair<QCheckBox*, OptRecord::FlagB>> flags_;
};

}  // namespace nerim::app
