/*
 * Lays out a SIM and modem form and copies its values between the widgets and an OptRecord. The
 * show methods fill the widgets and the collect methods write them back, with the PIN handled
 * apart from the other options. Mobile access belongs to neither pair: the caller sets and reads
 * it through its own methods. The two buttons at the bottom only pass their clicks on as signals.
 */
#include "sim_page.h"

#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "field_editors.h"
#include "grids.h"
#include "settings/editor_rules.h"

namespace nerim::app {
namespace {

// The label gets no text here, only the name it can be found by. The buddy lets a mnemonic in the
// label's text move the focus to the field.
QLabel* buddyLabel(const char* name, QWidget* buddy) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

SimPage::SimPage(QWidget* parent) : SettingsPage(parent) {
    setObjectName("sim_page");
    pin_ = new QLineEdit;
    pin_->setObjectName("pin");
    // Four digit positions with "_" as the blank. QLineEdit::text() leaves blanks out, so a PIN
    // typed as "12__" reaches collectPin as "12".
    pin_->setInputMask("9999;_");
    bindEditor(pin_, SectionId::Opt, "pin");
    simNumber_ = new QLineEdit;
    simNumber_->setObjectName("nrmodemu");
    bindEditor(simNumber_, SectionId::Opt, "simNumber");
    smsCentre_ = new QLineEdit;
    smsCentre_->setObjectName("smscentre");
    bindEditor(smsCentre_, SectionId::Opt, "smsCentre");
    centreList_ = new QComboBox;
    centreList_->setObjectName("smscenterlist");
    // Combo row k must stay item k of centres_: both the handler below and showOptions use the
    // index without any further mapping.
    centres_ = loadSmsCentres().centres;
    for (const SmsCentreItem& item : centres_.items) {
        centreList_->addItem(qs(item.name));
    }
    // The activated signal comes from a user's choice only, so setCurrentIndex in showOptions does
    // not overwrite the number just shown.
    connect(centreList_, &QComboBox::activated, this, [this](int k) {
        smsCentre_->setText(qs(centres_.numberForItem(static_cast<std::size_t>(k))));
    });

    auto* sim = new QGroupBox;
    sim->setObjectName("sim_box");
    auto* form = new QFormLayout(sim);
    form->addRow(buddyLabel("pin_label", pin_), pin_);
    form->addRow(buddyLabel("nrmodemu_label", simNumber_), simNumber_);
    auto* centreRow = new QHBoxLayout;
    centreRow->addWidget(smsCentre_, 1);
    centreRow->addWidget(centreList_, 1);
    form->addRow(buddyLabel("smscentre_label", smsCentre_), centreRow);

    auto* gsm = new QGroupBox;
    gsm->setObjectName("gsm_options");
    auto* gsmLayout = new QVBoxLayout(gsm);
    // Each box is kept in flags_ with its flag, and showOptions and collectOptions both walk that
    // list, so an entry added here is shown and collected without further code.
    const std::pair<const char*, OptRecord::FlagB> flags[] = {
        {"smssending", OptRecord::kSmsSending},
        {"callactive", OptRecord::kCalling},
        {"nolowsignal", OptRecord::kNoLowSignalFailure},
        {"nojamming", OptRecord::kNoJammingMonitor},
        {"modemrestart24h", OptRecord::kModemRestart24h},
    };
    for (const auto& [name, flag] : flags) {
        auto* box = new QCheckBox;
        box->setObjectName(name);
        gsmLayout->addWidget(box);
        flags_.emplace_back(box, flag);
    }

    mobile_ = new QGroupBox;
    mobile_->setObjectName("mobile_connection_enabled");
    mobile_->setCheckable(true);
    mobile_->setChecked(false);
    mobileType_ = new QButtonGroup(this);
    mobileType_->setObjectName("mobile_connection_type");
    auto* mobileLayout = new QVBoxLayout(mobile_);
    // The button ids 0 and 1 are the access types that setMobileAccess takes and mobileAccessType
    // returns.
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton;
        radio->setObjectName(QString("mobile_connection_type_%1").arg(i));
        mobileType_->addButton(radio, i);
        mobileLayout->addWidget(radio);
    }
    // With one radio checked from the start, the exclusive group has a choice to report even
    // before setMobileAccess is called.
    mobileType_->button(0)->setChecked(true);
    push_ = new QCheckBox;
    push_->setObjectName("puschcheck");
    mobileLayout->addWidget(push_);
    auto* screenEditor = new QPushButton;
    screenEditor->setObjectName("apk_screen");
    auto* appCard = new QPushButton;
    appCard->setObjectName("appsettings");
    // This row is laid out below the group box, not inside it: a checkable group disables its
    // children while unchecked, and these buttons stay usable.
    auto* appButtons = new QHBoxLayout;
    appButtons->addWidget(screenEditor);
    appButtons->addWidget(appCard);
    appButtons->addStretch(1);
    connect(screenEditor, &QPushButton::clicked, this, &SimPage::screenEditorRequested);
    connect(appCard, &QPushButton::clicked, this, &SimPage::appCardRequested);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sim);
    layout->addWidget(gsm);
    layout->addWidget(mobile_);
    layout->addLayout(appButtons);
    layout->addStretch(1);
}

void SimPage::showPin(const OptRecord& opt) {
    pin_->setText(qs(opt.pinText()));
    pin_->setEnabled(true);
}

void SimPage::collectPin(OptRecord& opt) const {
    setText(opt.pin, pinFromField(ss(pin_->text())), TextEncoding::Cp1250);
}

void SimPage::showOptions(const OptRecord& opt) {
    simNumber_->setText(qs(opt.simNumberUtf8()));
    smsCentre_->setText(qs(opt.smsCentreUtf8()));
    // A number that is not in the list clears the combo's selection with -1; the number itself
    // still stands in the edit field.
    const auto item = smsCentreItemFor(centres_, opt.smsCentreUtf8());
    centreList_->setCurrentIndex(item ? static_cast<int>(*item) : -1);
    for (const auto& [box, flag] : flags_) {
        box->setChecked(opt.flag(flag));
    }
    push_->setChecked(opt.pushEnabled != 0);
}

// Writes only the fields this page shows, so the record passed in must already hold the values of
// all the others.
void SimPage::collectOptions(OptRecord& opt) const {
    opt.setSimNumber(ss(simNumber_->text()));
    opt.setSmsCentre(ss(smsCentre_->text()));
    for (const auto& [box, flag] : flags_) {
        opt.setFlag(flag, box->isChecked());
    }
    // Any non-zero value is shown as checked but collected as 1, so a stored 5 comes back as 1.
    opt.pushEnabled = push_->isChecked() ? 1 : 0;
}

void SimPage::setMobileAccess(bool on, int type) {
    mobile_->setChecked(on);
    // A type without a radio, such as 2, leaves the current choice as it is; the group's check has
    // been set all the same.
    if (QAbstractButton* b = mobileType_->button(type)) {
        b->setChecked(true);
    }
}

void SimPage::retranslate() {
    const QStringList types =
        listTexts("Tokno", "mobile_connection_type", SectionId::Comm, "mobileAccess");
    // The list's first value is "off", which the group's check stands for.
    for (int i = 0; i < 2 && i + 1 < types.size(); ++i) {
        // Radio 0 takes text 1 and radio 1 takes text 2; when the list is shorter, the remaining
        // radios keep their texts.
        mobileType_->button(i)->setText(types[i + 1]);
    }
}

}  // namespace nerim::app
