/*
 * Edits the record of one analog channel in a dialog. showChannel decodes the record from the
 * settings store into the controls, and editor() gathers the controls back into the same
 * structure, which storeChannel encodes into the record when the save button is pressed. The
 * notification buttons work differently: they hand a part of the stored record straight to the
 * notification window. The channel number and hardware type remembered by showChannel steer all
 * later storing, so it has to run before the window is used for a channel.
 */
#include "analog_input_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "control_texts.h"
#include "notification_window.h"
#include "pages/field_editors.h"
#include "pages/grids.h"
#include "pages/page.h"
#include "settings/inputs.h"

namespace nerim::app {
namespace {

// The window edits one channel; its editors take the limits of the channel's fields.
template <class Spin>
Spin* channelSpin(const char* name, std::string_view field) {
    // The new editor has no parent yet; it gets one when the layout that holds it joins the
    // window's layout.
    auto* s = new Spin;
    s->setObjectName(name);
    // The field is named without its section prefix, so "thresholdA" is bound as
    // "channels.thresholdA".
    bindEditor(s, SectionId::Aninp, std::string("channels.") + std::string(field));
    return s;
}

QLabel* label(const QString& name) {
    auto* l = new QLabel;
    l->setObjectName(name);
    return l;
}

}  // namespace

AnalogInputWindow::AnalogInputWindow(SettingsStore& store, NotificationWindow& notifications,
                                     QWidget* parent)
    : QDialog(parent), store_(store), notifications_(notifications) {
    setObjectName("Tanalogwin");
    name_ = new QLineEdit;
    name_->setObjectName("analog_name");
    bindEditor(name_, SectionId::Input, "inputs.name");
    options_ = new QListWidget;
    options_->setObjectName("opcje_U");
    auto* item = new QListWidgetItem(options_);
    // Setting the flags afresh leaves out selection and editing; the single entry is just a check
    // box inside a list.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // The row height can only be asked once the item exists, as an empty list has no row 0 to
    // measure.
    options_->setMaximumHeight(options_->sizeHintForRow(0) * 2);
    alarmA_ = new QComboBox;
    alarmA_->setObjectName("analog1_type");
    alarmB_ = new QComboBox;
    alarmB_->setObjectName("analog2_type");
    // Both alarm lists offer the same conditions, in the order of the field's items, because the
    // list index is what is loaded from and stored in the channel. If the field is not found, the
    // lists stay empty.
    const Field* condition = sectionField(SectionId::Aninp, "channels.alarmA");
    for (std::size_t i = 0; condition && i < condition->items.size(); ++i) {
        alarmA_->addItem(qs(condition->items[i]));
        alarmB_->addItem(qs(condition->items[i]));
    }
    thresholdA_ = channelSpin<QDoubleSpinBox>("analog1_val", "thresholdA");
    thresholdB_ = channelSpin<QDoubleSpinBox>("analog2_val", "thresholdB");
    gradient_ = channelSpin<QDoubleSpinBox>("analoggrad_val", "gradient");
    hysteresis_ = channelSpin<QDoubleSpinBox>("hist_U", "hysteresis");
    unit_ = new QLineEdit;
    unit_->setObjectName("jedn_U");
    bindEditor(unit_, SectionId::Aninp, "channels.unit");
    // Unit labels follow the text while it is typed. The slot uses unitLabels_ and gauge_, which
    // are created further down, so the unit's text must not change before they exist.
    connect(unit_, &QLineEdit::textChanged, this, &AnalogInputWindow::updateUnitLabels);
    xa_ = channelSpin<QSpinBox>("xa", "xa");
    xb_ = channelSpin<QSpinBox>("xb", "xb");
    ya_ = channelSpin<QDoubleSpinBox>("ya", "ya");
    yb_ = channelSpin<QDoubleSpinBox>("yb", "yb");
    interval_ = channelSpin<QSpinBox>("analoginterval", "interval");
    delay_ = channelSpin<QSpinBox>("delay_U", "delay");
    measuredUnit_ = label("jednostka");
    for (int i = 0; i < 5; ++i) {
        unitLabels_[i] = label(QString("l%1").arg(i + 1));
    }
    gauge_ = new AnalogGauge;

    // The offset is the place of the notification inside the channel's record, not inside the
    // section. It and the key are captured by value, since the click comes long after the
    // constructor has returned.
    auto notifyButton = [this](const char* name, std::size_t offset, const char* key) {
        auto* b = new QPushButton;
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this,
                [this, offset, key] { editNotification(offset, key); });
        return b;
    };
    auto* grid = new QGridLayout;
    // The row counter is raised by the last widget placed in each row, so a widget added to a row
    // must go before the one that carries row++.
    int row = 0;
    grid->addWidget(label("analog_name_label"), row, 0);
    grid->addWidget(name_, row++, 1, 1, 3);
    grid->addWidget(label("analog1_label"), row, 0);
    grid->addWidget(alarmA_, row, 1);
    grid->addWidget(thresholdA_, row, 2);
    grid->addWidget(unitLabels_[0], row, 3);
    grid->addWidget(notifyButton("analogwysokibutton", aninp::kNotifyA, "IDS_696"), row++, 4);
    grid->addWidget(label("analog2_label"), row, 0);
    grid->addWidget(alarmB_, row, 1);
    grid->addWidget(thresholdB_, row, 2);
    grid->addWidget(unitLabels_[1], row, 3);
    grid->addWidget(notifyButton("analogniskibutton", aninp::kNotifyB, "IDS_697"), row++, 4);
    grid->addWidget(label("analoggrad_label"), row, 0, 1, 2);
    grid->addWidget(gradient_, row, 2);
    grid->addWidget(unitLabels_[2], row, 3);
    grid->addWidget(notifyButton("analoggradientbutton", aninp::kNotifyGradient, "IDS_698"), row++,
                    4);
    grid->addWidget(label("hist_U_label"), row, 0, 1, 2);
    grid->addWidget(hysteresis_, row, 2);
    grid->addWidget(unitLabels_[3], row++, 3);
    grid->addWidget(label("delay_U_label"), row, 0, 1, 2);
    grid->addWidget(delay_, row++, 2);
    grid->addWidget(label("analoginterval_label"), row, 0, 1, 2);
    grid->addWidget(interval_, row++, 2);
    grid->addWidget(label("jedn_U_label"), row, 0, 1, 2);
    grid->addWidget(unit_, row++, 2);
    grid->addWidget(label("scaling_label"), row++, 0, 1, 4);
    grid->addWidget(label("xa_label"), row, 0);
    grid->addWidget(xa_, row, 1);
    // The measured unit spans two rows because it belongs to both xa and xb.
    grid->addWidget(measuredUnit_, row, 2, 2, 1);
    grid->addWidget(ya_, row, 3);
    grid->addWidget(unitLabels_[4], row++, 4);
    grid->addWidget(label("xb_label"), row, 0);
    grid->addWidget(xb_, row, 1);
    grid->addWidget(yb_, row++, 3);
    grid->addWidget(options_, row++, 0, 1, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    auto* save = new QPushButton;
    save->setObjectName("saveanalogsettings");
    save->setDefault(true);
    // The record is written before the dialog closes as accepted, so a caller that sees acceptance
    // finds the new values in the store. Closing it any other way leaves the controls' values
    // unstored.
    connect(save, &QPushButton::clicked, this, [this] {
        storeChannel();
        accept();
    });
    auto* right = new QVBoxLayout;
    right->addWidget(gauge_);
    right->addStretch(1);
    right->addWidget(save);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(right);
    // Has to come last: it writes to the list entry, the unit labels and the gauge, and the
    // widgets become children of the window only through the layouts joined just above.
    retranslate();
}

// Channels count from zero among the analog inputs, so channel 0 is the input at
// kFirstAnalogInput. The name is passed in and not read from the store.
void AnalogInputWindow::showChannel(int channel, const QString& name) {
    channel_ = channel;
    const auto in = store_.get<InputSection>().inputs[aninp::kFirstAnalogInput + channel];
    // No control shows the hardware type as an editable value, so it is kept here for editor() to
    // put back into the structure.
    hardwareType_ = in.hardwareType;
    const AnalogEditor e = showAnalogChannel(
        analogChannel(std::span<const std::uint8_t>(store_.bytes(SectionId::Aninp)), channel));
    name_->setText(name);
    unit_->setText(qs(e.unit));
    measuredUnit_->setText(qs(measuredUnit(hardwareType_)));
    options_->item(0)->setCheckState(e.addValueToMessage ? Qt::Checked : Qt::Unchecked);
    alarmA_->setCurrentIndex(e.alarmA);
    alarmB_->setCurrentIndex(e.alarmB);
    // A spin box holds its value to its own limits and number of decimals, so a stored number
    // outside them appears adjusted, and storing the channel writes the adjusted number.
    thresholdA_->setValue(e.thresholdA);
    thresholdB_->setValue(e.thresholdB);
    gradient_->setValue(e.gradient);
    hysteresis_->setValue(e.hysteresis);
    xa_->setValue(e.xa);
    xb_->setValue(e.xb);
    ya_->setValue(e.ya);
    yb_->setValue(e.yb);
    interval_->setValue(e.interval);
    delay_->setValue(e.delay);
    updateUnitLabels();
    // The range is taken from the decoded record, not read back from the controls.
    updateGauge(e);
}

// Mirrors showChannel field by field; a setting added to one must be added to the other, or it is
// lost when the channel is stored. The input's name is not part of the structure, and callers
// fetch it with name().
AnalogEditor AnalogInputWindow::editor() const {
    AnalogEditor e;
    e.addValueToMessage = options_->item(0)->checkState() == Qt::Checked;
    e.hardwareType = hardwareType_;
    e.alarmA = alarmA_->currentIndex();
    e.alarmB = alarmB_->currentIndex();
    e.thresholdA = static_cast<float>(thresholdA_->value());
    e.thresholdB = static_cast<float>(thresholdB_->value());
    e.gradient = static_cast<float>(gradient_->value());
    e.hysteresis = static_cast<float>(hysteresis_->value());
    e.unit = ss(unit_->text());
    e.xa = xa_->value();
    e.xb = xb_->value();
    e.ya = static_cast<float>(ya_->value());
    e.yb = static_cast<float>(yb_->value());
    e.interval = interval_->value();
    e.delay = delay_->value();
    return e;
}

// Encodes into the bytes of the channel last shown, then refreshes the gauge, since new scaling
// can change its range.
void AnalogInputWindow::storeChannel() {
    const AnalogEditor e = editor();
    storeAnalogChannel(e, analogChannel(store_.bytes(SectionId::Aninp), channel_));
    updateGauge(e);
}

void AnalogInputWindow::updateUnitLabels() {
    const std::string unit = ss(unit_->text());
    for (int i = 0; i < 5; ++i) {
        // Label 2 stands beside the gradient and asks for its own form of the unit; the others are
        // for the two thresholds, the hysteresis and the scaled values.
        unitLabels_[i]->setText(qs(unitLabel(unit, i == 2)));
    }
    gauge_->setUnit(unit_->text());
}

// Changes the limits and the unit but not the needle's value, which comes separately through
// setMeasuredValue.
void AnalogInputWindow::updateGauge(const AnalogEditor& e) {
    const GaugeRange r = gaugeRange(e);
    gauge_->setRange(r.minimum, r.maximum);
    gauge_->setUnit(qs(e.unit));
}

void AnalogInputWindow::editNotification(std::size_t offset, const char* titleKey) {
    // The block is a 52-byte view into the store's own section, not a copy, so whatever is written
    // through it lands in the record without the save button. The view depends on channel_, so it
    // is taken anew at each click.
    const auto block = analogChannel(store_.bytes(SectionId::Aninp), channel_).subspan(offset, 52);
    notifications_.editNotification(app::tr(titleKey), block);
}

void AnalogInputWindow::retranslate() {
    applyControlTexts(this, "Tanalogwin");
    const QStringList conditions =
        listTexts("Tanalogwin", "analog1_type", SectionId::Aninp, "channels.alarmA");
    // Replacing the texts in place, rather than clearing and refilling the lists, keeps the chosen
    // alarm conditions when the language changes.
    for (int i = 0; i < conditions.size(); ++i) {
        alarmA_->setItemText(i, conditions[i]);
        alarmB_->setItemText(i, conditions[i]);
    }
    options_->item(0)->setText(controlText("Tanalogwin", "opcje_U", "items"));
    updateUnitLabels();
}

}  // namespace nerim::app
