/*
 * Builds the form for the Ptq1 section and carries its values between the widgets and a
 * DoorPhoneEditor. The section's field descriptions supply the editor bindings, most of the radio
 * button counts and the captions. showDoorPhoneSection() fills the widgets and doorPhone() reads
 * them back, so the widgets themselves hold the edited state. Choosing a maker runs both in turn,
 * with the presets applied in between. The two push buttons only emit signals for the page's owner
 * to act on.
 */
#include "doorphone_page.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "control_texts.h"
#include "field_editors.h"
#include "grids.h"

namespace nerim::app {
namespace {

// An unknown field name gives 0, so a mistyped name yields an empty radio group instead of a null
// dereference.
int itemCount(std::string_view field) {
    const Field* f = sectionField(SectionId::Ptq1, field);
    return f ? static_cast<int>(f->items.size()) : 0;
}

// Returns the concrete widget type, so the result can go straight into a QSpinBox or QSlider
// member. The object name and the section field are separate keys and often differ, as with
// "door_potvalue" and "echo".
template <class W>
W* ranged(W* w, const char* name, std::string_view field) {
    w->setObjectName(name);
    bindEditor(w, SectionId::Ptq1, field);
    return w;
}

}  // namespace

DoorPhonePage::DoorPhonePage(QWidget* parent) : SettingsPage(parent) {
    setObjectName("doorphone_page");
    auto* forwardingBox = new QGroupBox;
    forwardingBox->setObjectName("enableradio_box");
    forwarding_ =
        radioGroup(this, "enableradio", itemCount("forwarding"), new QVBoxLayout(forwardingBox));
    delay_ = ranged(new QSpinBox, "audiodelay", "delay");
    dtmf_ = new QLineEdit;
    dtmf_->setObjectName("vardtmf");
    bindEditor(dtmf_, SectionId::Ptq1, "dtmf");
    auto* form = new QFormLayout;
    form->addRow(namedLabel("audiodelay_label"), delay_);
    form->addRow(namedLabel("vardtmf_label"), dtmf_);

    auto* makerBox = new QGroupBox;
    makerBox->setObjectName("doorphone_type_box");
    auto* makerLayout = new QVBoxLayout(makerBox);
    // The button count comes from kDoorPhoneMakers, but retranslate() takes the captions from the
    // "maker" field, so both lists must keep the same length and order.
    makers_ =
        radioGroup(this, "doorphone_type", static_cast<int>(kDoorPhoneMakers.size()), makerLayout);
    // idClicked reports user clicks and stays silent on a programmatic setChecked(); idToggled
    // would also react to the latter and could put presets over stored gains.
    connect(makers_, &QButtonGroup::idClicked, this, &DoorPhonePage::makerChosen);

    auto* custom = new QGroupBox;
    custom->setObjectName("custom_box");
    auto* customForm = new QFormLayout(custom);
    speaker_ = ranged(new QSlider(Qt::Horizontal), "ear_gain", "speakerGain");
    mic_ = ranged(new QSlider(Qt::Horizontal), "mic_gain", "micGain");
    echo_ = ranged(new QSpinBox, "door_potvalue", "echo");
    auto* speakerValue = new QLabel;
    auto* micValue = new QLabel;
    // The label is captured by value because the local pointer is gone when the slider moves; as
    // context object it also ends the connection when destroyed.
    connect(speaker_, &QSlider::valueChanged, speakerValue,
            [speakerValue](int v) { speakerValue->setNum(v); });
    connect(mic_, &QSlider::valueChanged, micValue, [micValue](int v) { micValue->setNum(v); });
    auto* speakerRow = new QHBoxLayout;
    speakerRow->addWidget(speaker_, 1);
    speakerRow->addWidget(speakerValue);
    auto* micRow = new QHBoxLayout;
    micRow->addWidget(mic_, 1);
    micRow->addWidget(micValue);
    customForm->addRow(namedLabel("ear_gain_label"), speakerRow);
    customForm->addRow(namedLabel("mic_gain_label"), micRow);
    customForm->addRow(namedLabel("door_potvalue_label"), echo_);
    auto* resistanceBox = new QGroupBox;
    resistanceBox->setObjectName("doorphone_impedance_box");
    resistance_ = radioGroup(this, "doorphone_impedance", itemCount("resistance"),
                             new QHBoxLayout(resistanceBox));
    customForm->addRow(resistanceBox);

    auto* notify = new QPushButton;
    notify->setObjectName("varpowiadomienie");
    connect(notify, &QPushButton::clicked, this, &DoorPhonePage::notificationRequested);
    auto* lockTest = new QPushButton;
    lockTest->setObjectName("locktest");
    connect(lockTest, &QPushButton::clicked, this, &DoorPhonePage::lockTestRequested);
    present_ = new QLabel;
    present_->setObjectName("varpresent");
    auto* presentRow = new QHBoxLayout;
    presentRow->addWidget(namedLabel("varpresent_label"));
    presentRow->addWidget(present_);
    presentRow->addStretch(1);

    auto* left = new QVBoxLayout;
    left->addLayout(presentRow);
    left->addWidget(forwardingBox);
    left->addLayout(form);
    left->addWidget(notify);
    left->addWidget(lockTest);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(makerBox);
    right->addWidget(custom);
    right->addStretch(1);
    // Adding the columns to the page's own layout makes the page the parent of the widgets created
    // above without one.
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    // Needs present_ to exist already, since it writes the label text.
    setPresent(false);
}

// Starts from the current form contents, so unsaved forwarding, delay and code edits survive the
// reload.
void DoorPhonePage::makerChosen(int maker) {
    DoorPhoneEditor e = doorPhone();
    chooseDoorPhoneMaker(e, maker);
    showDoorPhoneSection(e);
}

// Spin boxes and sliders clamp to their range, so an out-of-range value reads back from
// doorPhone() as the nearest limit.
void DoorPhonePage::showDoorPhoneSection(const DoorPhoneEditor& e) {
    checkRadio(forwarding_, e.forwarding);
    delay_->setValue(e.delay);
    dtmf_->setText(qs(e.dtmf));
    checkRadio(makers_, e.maker);
    speaker_->setValue(e.speakerGain);
    mic_->setValue(e.micGain);
    echo_->setValue(e.echo);
    checkRadio(resistance_, e.resistance);
}

DoorPhoneEditor DoorPhonePage::doorPhone() const {
    DoorPhoneEditor e;
    // checkedId() is -1 when no button is checked; max(0, -1) turns that into index 0, the first
    // choice.
    e.forwarding = std::max(0, forwarding_->checkedId());
    e.delay = delay_->value();
    e.dtmf = ss(dtmf_->text());
    e.maker = std::max(0, makers_->checkedId());
    e.speakerGain = speaker_->value();
    e.micGain = mic_->value();
    e.echo = echo_->value();
    e.resistance = std::max(0, resistance_->checkedId());
    return e;
}

void DoorPhonePage::setPresent(bool present) {
    // Kept so that retranslate() can rebuild the text in the new language without a fresh module
    // status.
    isPresent_ = present;
    present_->setText(app::tr(present ? "IDS_347" : "IDS_186"));
}

void DoorPhonePage::retranslate() {
    setRadioTexts(forwarding_, listTexts("Tokno", "enableradio", SectionId::Ptq1, "forwarding"));
    setRadioTexts(makers_, listTexts("Tokno", "doorphone_type", SectionId::Ptq1, "maker"));
    setRadioTexts(resistance_,
                  listTexts("Tokno", "doorphone_impedance", SectionId::Ptq1, "resistance"));
    setPresent(isPresent_);
}

}  // namespace nerim::app
