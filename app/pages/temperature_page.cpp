/*
 * Builds the form of a temperature sensor and converts between its widgets and a
 * TemperatureEditor. showWireSection fills the widgets and remembers both the values it was given
 * and what the spin boxes made of them. wire reads the widgets back and uses that memory to return
 * the exact stored value wherever a spin still shows the same number. The notification buttons
 * change nothing here; they emit a signal with the block's position and a window title.
 */
#include "temperature_page.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "field_editors.h"
#include "grids.h"

namespace nerim::app {
namespace {

// The two names serve different lookups: the object name identifies the widget, the field name
// selects the WIRE field that bindEditor ties it to.
QDoubleSpinBox* floatSpin(const char* name, std::string_view field) {
    auto* s = new QDoubleSpinBox;
    s->setObjectName(name);
    bindEditor(s, SectionId::Wire, field);
    return s;
}

QLabel* label(const char* name) {
    auto* l = new QLabel;
    l->setObjectName(name);
    return l;
}

}  // namespace

TemperaturePage::TemperaturePage(QWidget* parent) : SettingsPage(parent) {
    setObjectName("temperature_page");
    name_ = new QLineEdit;
    name_->setObjectName("temp_name");
    bindEditor(name_, SectionId::Wire, "name");
    alarmA_ = new QComboBox;
    alarmA_->setObjectName("temp1_type");
    alarmB_ = new QComboBox;
    alarmB_->setObjectName("temp2_type");
    const Field* condition = sectionField(SectionId::Wire, "alarmA");
    // Both combos take the items of the one field in its order, so a combo index is the value that
    // showWireSection and wire exchange. If the field is not found, both stay empty and wire reads
    // -1 for each.
    for (std::size_t i = 0; condition && i < condition->items.size(); ++i) {
        alarmA_->addItem(QString::fromStdString(condition->items[i]));
        alarmB_->addItem(QString::fromStdString(condition->items[i]));
    }
    thresholdA_ = floatSpin("temp1_val", "thresholdA");
    thresholdB_ = floatSpin("temp2_val", "thresholdB");
    gradient_ = floatSpin("grad_val", "gradient");
    hysteresis_ = floatSpin("hister_val", "hysteresis");
    options_ = new QListWidget;
    options_->setObjectName("temp_options");
    for (int i = 0; i < 3; ++i) {
        auto* item = new QListWidgetItem(options_);
        // Without the selectable flag a row can be ticked but not highlighted. The rows are known
        // by position alone, so their order here must match items 0 to 2 in showWireSection and
        // wire.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Needs a row to measure, so it comes after the loop. A row hint of 20 pixels gives a limit of
    // 80, which is three rows and one spare.
    options_->setMaximumHeight(options_->sizeHintForRow(0) * 4);
    interval_ = new QSpinBox;
    interval_->setObjectName("temp_interval");
    bindEditor(interval_, SectionId::Wire, "interval");
    offset_ = floatSpin("t_offset", "offset");

    // The block and its position are captured by value, so every button keeps its own. The title
    // is worked out at the click, so an alarm button carries the sensor name as it stands in the
    // field at that moment.
    auto button = [this](const char* name, Notification n, std::size_t at) {
        auto* b = new QPushButton;
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, n, at] {
            emit notificationRequested(static_cast<int>(at), notificationTitle(n));
        });
        return b;
    };

    auto* box = new QGroupBox;
    box->setObjectName("temp_box");
    auto* grid = new QGridLayout(box);
    // The counter moves on inside the last addWidget of each line, so a widget added after that
    // one would land on the next line.
    int row = 0;
    grid->addWidget(label("temp_name_label"), row, 0);
    grid->addWidget(name_, row++, 1, 1, 2);
    grid->addWidget(label("temp1_type_label"), row, 0);
    grid->addWidget(alarmA_, row, 1);
    grid->addWidget(thresholdA_, row, 2);
    grid->addWidget(button("temp1_send", AlarmA, wire::kNotifyA), row++, 3);
    grid->addWidget(label("temp2_type_label"), row, 0);
    grid->addWidget(alarmB_, row, 1);
    grid->addWidget(thresholdB_, row, 2);
    grid->addWidget(button("temp2_send", AlarmB, wire::kNotifyB), row++, 3);
    grid->addWidget(label("grad_val_label"), row, 0);
    grid->addWidget(gradient_, row, 2);
    grid->addWidget(button("tempgrad_send", Gradient, wire::kNotifyGradient), row++, 3);
    grid->addWidget(label("hister_val_label"), row, 0);
    grid->addWidget(hysteresis_, row++, 2);
    grid->addWidget(label("tempfail_label"), row, 0, 1, 3);
    grid->addWidget(button("tempfail_send", Failure, wire::kNotifyFailure), row++, 3);
    grid->addWidget(label("temp_interval_label"), row, 0);
    grid->addWidget(interval_, row++, 2);
    grid->addWidget(label("t_offset_label"), row, 0);
    grid->addWidget(offset_, row++, 2);
    grid->addWidget(options_, row++, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addStretch(1);
}

// Both alarms share the sensor's name as typed, saved or not; the other two blocks have fixed
// titles of their own.
QString TemperaturePage::notificationTitle(Notification n) const {
    switch (n) {
        case AlarmA:
        case AlarmB:
            return name_->text();
        case Gradient:
            return qs(gradientNotificationTitle());
        case Failure:
            return qs(failureNotificationTitle());
    }
    return {};
}

void TemperaturePage::showWireSection(const TemperatureEditor& e) {
    name_->setText(qs(e.name));
    alarmA_->setCurrentIndex(e.alarmA);
    alarmB_->setCurrentIndex(e.alarmB);
    thresholdA_->setValue(e.thresholdA);
    thresholdB_->setValue(e.thresholdB);
    gradient_->setValue(e.gradient);
    hysteresis_->setValue(e.hysteresis);
    options_->item(0)->setCheckState(e.addTemperature ? Qt::Checked : Qt::Unchecked);
    options_->item(1)->setCheckState(e.saveEvery30Minutes ? Qt::Checked : Qt::Unchecked);
    options_->item(2)->setCheckState(e.mapHumidity ? Qt::Checked : Qt::Unchecked);
    interval_->setValue(e.interval);
    offset_->setValue(e.offset);
    stored_ = e;
    // These are read back from the spins, not copied from e, because a spin rounds and clamps what
    // it is given: with two decimals, 21.456 is shown as 21.46. This must follow the setValue
    // calls above.
    shown_.thresholdA = static_cast<float>(thresholdA_->value());
    shown_.thresholdB = static_cast<float>(thresholdB_->value());
    shown_.gradient = static_cast<float>(gradient_->value());
    shown_.hysteresis = static_cast<float>(hysteresis_->value());
    shown_.interval = interval_->value();
}

TemperatureEditor TemperaturePage::wire() const {
    TemperatureEditor e;
    e.name = ss(name_->text());
    e.alarmA = alarmA_->currentIndex();
    e.alarmB = alarmB_->currentIndex();
    e.thresholdA = static_cast<float>(thresholdA_->value());
    e.thresholdB = static_cast<float>(thresholdB_->value());
    e.gradient = static_cast<float>(gradient_->value());
    e.hysteresis = static_cast<float>(hysteresis_->value());
    e.addTemperature = options_->item(0)->checkState() == Qt::Checked;
    e.saveEvery30Minutes = options_->item(1)->checkState() == Qt::Checked;
    e.mapHumidity = options_->item(2)->checkState() == Qt::Checked;
    e.interval = interval_->value();
    e.offset = offset_->value();
    // An untouched spin gives the same number it gave in showWireSection, and then the stored
    // value replaces it: 21.46 on show goes back as 21.456, while a typed 22 stays 22. The float
    // casts must be the same in both methods, or the equality test would miss untouched values.
    // Typing the shown number again also brings the stored value back.
    auto keep = [](auto& value, auto shown, auto stored) {
        if (value == shown) {
            value = stored;
        }
    };
    keep(e.thresholdA, shown_.thresholdA, stored_.thresholdA);
    keep(e.thresholdB, shown_.thresholdB, stored_.thresholdB);
    keep(e.gradient, shown_.gradient, stored_.gradient);
    keep(e.hysteresis, shown_.hysteresis, stored_.hysteresis);
    keep(e.interval, shown_.interval, stored_.interval);
    return e;
}

void TemperaturePage::retranslate() {
    const QStringList conditions = listTexts("Tokno", "temp1_type", SectionId::Wire, "alarmA");
    for (int i = 0; i < conditions.size(); ++i) {
        // The texts are replaced in place instead of rebuilding the items, so the chosen index of
        // each combo survives a language change.
        alarmA_->setItemText(i, conditions[i]);
        alarmB_->setItemText(i, conditions[i]);
    }
    const QStringList options = mainWindowItems("temp_options");
    for (int i = 0; i < options_->count() && i < options.size(); ++i) {
        options_->item(i)->setText(options[i]);
    }
}

}  // namespace nerim::app
