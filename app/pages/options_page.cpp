/*
 * Edits the options record in a page of check boxes, radio groups and spin boxes. showOptions()
 * copies an OptRecord into the widgets and collectOptions() writes them back into a record the
 * caller supplies, keeping what the widgets cannot express. The numbers of radio buttons and alarm
 * boxes come from the field descriptions when the page is built, and retranslate() later replaces
 * only texts.
 */
#include "options_page.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "field_editors.h"
#include "grids.h"
#include "settings/editor_rules.h"

namespace nerim::app {
namespace {

// An unknown field counts as 0 items, so its group is built without buttons.
int itemCount(std::string_view field) {
    const Field* f = sectionField(SectionId::Opt, field);
    return f ? static_cast<int>(f->items.size()) : 0;
}

QSpinBox* spin(const char* name, std::string_view field) {
    auto* s = new QSpinBox;
    s->setObjectName(name);
    bindEditor(s, SectionId::Opt, field);
    return s;
}

}  // namespace

OptionsPage::OptionsPage(QWidget* parent) : SettingsPage(parent) {
    setObjectName("options_page");
    auto* calls = new QGroupBox;
    calls->setObjectName("callpanel");
    auto* callsLayout = new QVBoxLayout(calls);
    callAnswer_ = radioGroup(this, "callanswer", itemCount("callAnswer"), callsLayout);
    callAnswerTime_ = spin("callanswertime", "callAnswerTime");
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(namedLabel("callanswertime_label"));
    timeRow->addWidget(callAnswerTime_);
    timeRow->addStretch(1);
    callsLayout->addLayout(timeRow);

    auto* sms = new QGroupBox;
    sms->setObjectName("smscontrol_box");
    auto* smsLayout = new QVBoxLayout(sms);
    // Each row makes one check box tied to one flag. showOptions() and collectOptions() both walk
    // the resulting smsFlags_, so a flag added here is loaded and saved without further code.
    const std::pair<const char*, OptRecord::FlagA> flags[] = {
        {"smscontrol", OptRecord::kSmsControl},
        {"smsconfirm", OptRecord::kSmsConfirm},
        {"smslistonly", OptRecord::kSmsListOnly},
        {"nooutputsmsconfirm", OptRecord::kNoOutputSmsConfirm},
        {"smsecho", OptRecord::kSmsEcho},
    };
    for (const auto& [name, flag] : flags) {
        auto* box = new QCheckBox;
        box->setObjectName(name);
        smsLayout->addWidget(box);
        smsFlags_.emplace_back(box, flag);
    }

    other_ = new QListWidget;
    other_->setObjectName("otheroptions");
    // The list holds this single item, and the other methods reach it as item(0).
    auto* item = new QListWidgetItem(other_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // A list item draws its check box only once it has a check state, so one is set even before
    // any options are shown.
    item->setCheckState(Qt::Unchecked);
    // Exactly one row high: a row hint of 20 and a frame of 1 give 20 + 2 + 4 = 26. A second item
    // would need this changed.
    other_->setFixedHeight(other_->sizeHintForRow(0) + 2 * other_->frameWidth() + 4);
    auto* otherBox = new QGroupBox;
    otherBox->setObjectName("otheroptions_box");
    (new QVBoxLayout(otherBox))->addWidget(other_);

    auto* lcd = new QGroupBox;
    lcd->setObjectName("lcd_box");
    auto* lcdLayout = new QGridLayout(lcd);
    auto* buzzerBox = new QGroupBox;
    buzzerBox->setObjectName("buzzer_box");
    auto* buzzerLayout = new QVBoxLayout(buzzerBox);
    auto* ledBox = new QGroupBox;
    ledBox->setObjectName("redled_box");
    auto* ledLayout = new QVBoxLayout(ledBox);
    // Both columns are built from the buzzer's item count, so buzzer_ and redLed_ have equal
    // length. The loops further down rely on this when they index both up to buzzer_.size(). The
    // position i is also the bit number in the record.
    for (int i = 0; i < itemCount("buzzerAlarms"); ++i) {
        auto* b = new QCheckBox;
        b->setObjectName(QString("buzzer_%1").arg(i));
        buzzerLayout->addWidget(b);
        buzzer_.push_back(b);
        auto* r = new QCheckBox;
        r->setObjectName(QString("redled_%1").arg(i));
        ledLayout->addWidget(r);
        redLed_.push_back(r);
    }
    auto* backlightBox = new QGroupBox;
    backlightBox->setObjectName("lcdbacklight_box");
    backlight_ =
        radioGroup(this, "lcdbacklight", itemCount("lcdBacklight"), new QVBoxLayout(backlightBox));
    auto* screenBox = new QGroupBox;
    screenBox->setObjectName("lcdscreen_box");
    lcdScreen_ = radioGroup(this, "lcdscreen", itemCount("lcdScreen"), new QVBoxLayout(screenBox));
    // The alarm lists have long lines: each takes the box's full width.
    lcdLayout->addWidget(buzzerBox, 0, 0, 1, 2);
    lcdLayout->addWidget(ledBox, 1, 0, 1, 2);
    lcdLayout->addWidget(backlightBox, 2, 0);
    lcdLayout->addWidget(screenBox, 2, 1);

    auto* clock = new QGroupBox;
    clock->setObjectName("clock_box");
    auto* clockForm = new QFormLayout(clock);
    clockCorrection_ = spin("clockcorrection", "clockCorrection");
    timeZone_ = spin("timezone", "timeZone");
    gsmTime_ = new QCheckBox;
    gsmTime_->setObjectName("gsmtimeupdate");
    clockForm->addRow(namedLabel("clockcorrection_label"), clockCorrection_);
    clockForm->addRow(namedLabel("timezone_label"), timeZone_);
    clockForm->addRow(gsmTime_);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(calls);
    leftLayout->addWidget(lcd);
    leftLayout->addStretch(1);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(sms);
    rightLayout->addWidget(clock);
    rightLayout->addWidget(otherBox);
    rightLayout->addStretch(1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scrolled(new PanelPair(left, right)));
}

// Sets each widget from the record and changes nothing in the record itself.
void OptionsPage::showOptions(const OptRecord& opt) {
    checkRadio(callAnswer_, opt.callAnswer);
    callAnswerTime_->setValue(opt.callAnswerTime);
    for (const auto& [box, flag] : smsFlags_) {
        box->setChecked(opt.flag(flag));
    }
    other_->item(0)->setCheckState(opt.flag(OptRecord::kDtmfHashEndsVoice) ? Qt::Checked
                                                                           : Qt::Unchecked);
    for (std::size_t i = 0; i < buzzer_.size(); ++i) {
        // Box i shows bit i: a value of 5 checks boxes 0 and 2.
        buzzer_[i]->setChecked((opt.buzzerAlarms >> i) & 1);
        redLed_[i]->setChecked((opt.redLedAlarms >> i) & 1);
    }
    checkRadio(backlight_, opt.lcdBacklight);
    checkRadio(lcdScreen_, opt.lcdScreen);
    clockCorrection_->setValue(opt.clockCorrection);
    timeZone_->setValue(opt.timeZone);
    // A value other than 0 counts as on; collectOptions() writes it back as 1.
    gsmTime_->setChecked(opt.gsmTimeUpdate != 0);
}

// Pass the record that was shown rather than a blank one, because some of its values are kept
// where the page has no answer for them.
void OptionsPage::collectOptions(OptRecord& opt) const {
    // checkedId() is -1 while no button is checked; the stored value then stays instead of being
    // overwritten by the cast of -1, which is 255. The backlight and screen groups below do the
    // same.
    if (callAnswer_->checkedId() >= 0) {
        opt.callAnswer = static_cast<std::uint8_t>(callAnswer_->checkedId());
    }
    opt.callAnswerTime = static_cast<std::uint8_t>(callAnswerTime_->value());
    for (const auto& [box, flag] : smsFlags_) {
        opt.setFlag(flag, box->isChecked());
    }
    opt.setFlag(OptRecord::kDtmfHashEndsVoice, other_->item(0)->checkState() == Qt::Checked);
    // Starts from the stored bits so that those without a box survive. With three boxes, a stored
    // 133 (bits 0, 2 and 7) and only box 1 checked, the result is 130: bits 0 and 2 are cleared,
    // bit 1 is set and bit 7 is kept.
    std::uint8_t buzzer = opt.buzzerAlarms;
    std::uint8_t led = opt.redLedAlarms;
    for (std::size_t i = 0; i < buzzer_.size(); ++i) {
        // The mask fits one byte, so only positions 0 to 7 can be stored.
        const auto bit = static_cast<std::uint8_t>(1u << i);
        buzzer = buzzer_[i]->isChecked() ? buzzer | bit : buzzer & ~bit;
        led = redLed_[i]->isChecked() ? led | bit : led & ~bit;
    }
    opt.buzzerAlarms = buzzer;
    opt.redLedAlarms = led;
    if (backlight_->checkedId() >= 0) {
        opt.lcdBacklight = static_cast<std::uint8_t>(backlight_->checkedId());
    }
    if (lcdScreen_->checkedId() >= 0) {
        opt.lcdScreen = static_cast<std::uint8_t>(lcdScreen_->checkedId());
    }
    // The correction and the time zone are signed bytes, so values below zero are kept as such.
    opt.clockCorrection = static_cast<std::int8_t>(clockCorrection_->value());
    opt.timeZone = static_cast<std::int8_t>(timeZone_->value());
    opt.gsmTimeUpdate = gsmTime_->isChecked() ? 1 : 0;
}

void OptionsPage::retranslate() {
    setRadioTexts(callAnswer_, listTexts("Tokno", "callanswer", SectionId::Opt, "callAnswer"));
    setRadioTexts(backlight_, listTexts("Tokno", "lcdbacklight", SectionId::Opt, "lcdBacklight"));
    setRadioTexts(lcdScreen_, listTexts("Tokno", "lcdscreen", SectionId::Opt, "lcdScreen"));
    const QStringList alarms = listTexts("Tokno", "buzzer", SectionId::Opt, "buzzerAlarms");
    // The buzzer and the red LED share one list of texts. If the translation has fewer entries
    // than there are boxes, the remaining boxes keep their texts.
    for (std::size_t i = 0; i < buzzer_.size() && static_cast<int>(i) < alarms.size(); ++i) {
        buzzer_[i]->setText(alarms[static_cast<int>(i)]);
        redLed_[i]->setText(alarms[static_cast<int>(i)]);
    }
    other_->item(0)->setText(mainWindowText("otheroptions", "items"));
}

}  // namespace nerim::app
