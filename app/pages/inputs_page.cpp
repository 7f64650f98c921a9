/*
 * Builds the page that shows one input at a time and moves its data between the settings store and
 * the widgets. showRecord draws a record, pageRecord reads the widgets back into one, and
 * pageToInputs writes that to the store. Edits in the grid and panels therefore stay on the page
 * until pageToInputs runs, which selectInput does before it shows another input; only the hardware
 * type is stored at once. current_ says which input the widgets belong to, so it must not change
 * before they are stored. While showRecord or retranslate fills the widgets, the redrawing guard
 * keeps the signal handlers from taking this for user edits.
 */
#include "inputs_page.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "control_texts.h"
#include "field_editors.h"
#include "settings/inputs.h"

namespace nerim::app {
namespace {

// The position in this list is the value stored in the record's type, so the order must stay as it
// is; a new text belongs at the end.
QStringList inputTypeTexts() {
    return {app::tr("IDS_124"), app::tr("IDS_343"), app::tr("IDS_344"), app::tr("IDS_665"),
            app::tr("IDS_345")};
}

QStringList polarityTexts() {
    QStringList items = listTexts("Tokno", "input_polarity", SectionId::Input, "inputs.polarity");
    // The size check keeps the replacement of the third text within the list; a shorter list is
    // returned as it came.
    if (items.size() > 2) {
        items[2] = app::tr("IDS_181");
    }
    return items;
}

QStringList delayUnitTexts() {
    QStringList items = listTexts("Tokno", "input_delayunit", SectionId::Input, "inputs.delayUnit");
    if (!items.isEmpty()) {
        items[0] = app::tr("IDS_69");
    }
    return items;
}

}  // namespace

InputsPage::InputsPage(SettingsStore& store, QWidget* parent)
    : SettingsPage(parent), store_(store) {
    setObjectName("inputs_page");
    tree_ = recordTree("inputs_tree", static_cast<int>(kInputCount));

    title_ = titleLabel("inputs_title");

    grid_ = new ParameterGrid("wejscianew");
    // The rows must stand in the order of enum Row, because the grid is read and written by those
    // numbers. The delay range for unit 0 only holds until showRecord sets the one that fits the
    // record's own unit.
    grid_->setRows({
        fieldEditor(SectionId::Input, "inputs.name"),
        RowEditor::list(polarityTexts()),
        RowEditor::list(inputTypeTexts()),
        RowEditor::list(delayUnitTexts()),
        RowEditor::spin(delayTimeRange(0)),
        fieldEditor(SectionId::Input, "inputs.lockMinutes"),
        RowEditor::check(),
    });

    hardwareBox_ = new QGroupBox;
    hardwareBox_->setObjectName("input_hardtype");
    hardware_ = new QButtonGroup(this);
    auto* hardwareLayout = new QVBoxLayout(hardwareBox_);
    const Field* hw = sectionField(SectionId::Input, "inputs.hardwareType");
    // The button id is the stored hardware type, which lets showHardwareType find the radio by
    // value. If the field has no description, hw is null and the group stays empty.
    for (int i = 0; hw && i < static_cast<int>(hw->items.size()); ++i) {
        auto* radio = new QRadioButton;
        radio->setObjectName(QString("input_hardtype_%1").arg(i));
        hardware_->addButton(radio, i);
        hardwareLayout->addWidget(radio);
    }
    analogButton_ = new QPushButton;
    analogButton_->setObjectName("analogsettingsedit");
    pulseZone_ = new QCheckBox;
    pulseZone_->setObjectName("pulsezone");

    auto* copy = new QPushButton;
    copy->setObjectName("input_copy");
    auto* paste = new QPushButton;
    paste->setObjectName("input_paste");
    prev_ = new QPushButton;
    prev_->setObjectName("input_prev");
    next_ = new QPushButton;
    next_->setObjectName("input_next");

    violation_ = new NotificationPanel;
    restore_ = new NotificationPanel;
    violationBox_ = new QGroupBox;
    violationBox_->setObjectName("violation_box");
    (new QVBoxLayout(violationBox_))->addWidget(violation_);
    restoreBox_ = new QGroupBox;
    restoreBox_->setObjectName("restore_box");
    (new QVBoxLayout(restoreBox_))->addWidget(restore_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(prev_);
    buttons->addWidget(next_);
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(paste);

    auto* params = new QHBoxLayout;
    params->addWidget(grid_, 2);
    auto* side = new QVBoxLayout;
    side->addWidget(hardwareBox_);
    side->addWidget(analogButton_);
    side->addWidget(pulseZone_);
    side->addStretch(1);
    params->addLayout(side, 1);

    auto* panels = new PanelPair(violationBox_, restoreBox_);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(title_);
    rightLayout->addLayout(buttons);
    rightLayout->addLayout(params);
    rightLayout->addWidget(panels);
    rightLayout->addStretch(1);
    layOutRecordPage(this, tree_, right);

    // showRecord sets the current tree item itself; without the redrawing check that would start
    // another selectInput from inside the redraw. The item is null when the tree has no current
    // item.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && !redrawing()) {
            selectInput(tree_->indexOfTopLevelItem(item));
        }
    });
    connect(prev_, &QPushButton::clicked, this, [this] {
        if (current_ > 0) {
            selectInput(current_ - 1);
        }
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        if (current_ + 1 < static_cast<int>(kInputCount)) {
            selectInput(current_ + 1);
        }
    });
    // Open editors are closed first so that a value still being typed is part of the copy. The
    // copy is taken from the page, not the store, and so includes edits not stored yet.
    connect(copy, &QPushButton::clicked, this, [this] {
        closeEditors();
        clipboard_ = copyInput(pageRecord(current_));
    });
    // Pasting starts from the shown record and changes the page only; the store gets the result
    // with the next pageToInputs. As showRecord runs under the redrawing guard, nameEdited does
    // not replace the pasted violation text, and edited() has to be emitted here.
    connect(paste, &QPushButton::clicked, this, [this] {
        if (clipboard_) {
            InputRecord shown = pageRecord(current_);
            pasteInput(*clipboard_, shown);
            showRecord(shown);
            emit edited();
        }
    });
    connect(grid_, &ParameterGrid::valueChanged, this, [this](int row) {
        if (redrawing()) {
            return;
        }
        if (row == Name) {
            nameEdited();
        } else if (row == DelayUnit) {
            delayUnitChanged();
        }
    });
    // idClicked comes from user clicks only, so the setChecked call in showHardwareType does not
    // lead back to hardwareTypeChosen and write to the store.
    connect(hardware_, &QButtonGroup::idClicked, this, &InputsPage::hardwareTypeChosen);
    // Turns the input index into an analog channel: with eight inputs, index 6 gives channel 0 and
    // index 7 gives channel 1. The button is visible only for these two, so the result is not
    // negative.
    connect(analogButton_, &QPushButton::clicked, this,
            [this] { emit analogSettingsRequested(current_ - static_cast<int>(kInputCount - 2)); });
    // Both panels must exist by now, as setDeviceModel gives them their recipient headers.
    setDeviceModel(DeviceModel::Nerim);
    refreshTree();
    inputsToPage(0);
}

void InputsPage::closeEditors() {
    grid_->closeEditor();
    violation_->closeEditors();
    restore_->closeEditors();
}

// An index out of range is ignored, so the page keeps its input. The order matters: closing the
// editors commits pending text into the widgets, pageToInputs stores them under the old index, and
// only then does inputsToPage change current_.
void InputsPage::selectInput(int k) {
    if (k < 0 || k >= static_cast<int>(kInputCount)) {
        return;
    }
    closeEditors();
    pageToInputs(current_);
    inputsToPage(k);
}

// Replaces what the page shows without storing it first; a caller that wants to keep the edits
// calls pageToInputs before. k is not checked here and must be a valid index.
void InputsPage::inputsToPage(int k) {
    current_ = k;
    showRecord(store_.get<InputSection>().inputs[k]);
}

void InputsPage::showRecord(const InputRecord& in) {
    const Nesting redrawing(redrawing_);
    const int k = current_;
    grid_->setText(Name, qs(in.nameUtf8()));
    grid_->setListIndex(Polarity, in.polarity);
    grid_->setListIndex(Type, in.type);
    grid_->setListIndex(DelayUnit, in.delayUnit);
    // The range for the record's unit is set before the value. setStoredNumber then shows even a
    // delay outside that range, so viewing an input and leaving it does not alter the stored
    // number.
    grid_->setRowEditor(DelayTime, RowEditor::spin(delayTimeRange(in.delayUnit)));
    grid_->setStoredNumber(DelayTime, static_cast<std::uint32_t>(in.delayTime));
    grid_->setStoredNumber(LockMinutes, in.lockMinutes);
    grid_->setChecked(UserCannotLock, in.userCannotLock != 0);
    violation_->setEditor(showNotification(in.onViolation));
    restore_->setEditor(showNotification(in.onRestore));
    showHardwareType(in.hardwareType);
    tree_->setCurrentItem(tree_->topLevelItem(k));
    prev_->setEnabled(k > 0);
    next_->setEnabled(k + 1 < static_cast<int>(kInputCount));
    updateTitle();
}

void InputsPage::pageToInputs(int k) {
    InputSection sec = store_.get<InputSection>();
    sec.inputs[k] = pageRecord(k);
    store_.set(sec);
}

// Starts from the stored record so that fields without a widget read here, such as hardwareType,
// keep their values. The widgets always describe the shown input, so k must be current_; another
// index would mix two inputs.
InputRecord InputsPage::pageRecord(int k) const {
    InputRecord in = store_.get<InputSection>().inputs[k];
    in.setName(ss(grid_->text(Name)));
    in.polarity = static_cast<std::uint8_t>(grid_->listIndex(Polarity));
    in.type = static_cast<std::uint16_t>(grid_->listIndex(Type));
    in.delayUnit = static_cast<std::uint8_t>(grid_->listIndex(DelayUnit));
    in.delayTime = static_cast<std::uint32_t>(grid_->number(DelayTime));
    in.lockMinutes = static_cast<std::uint16_t>(grid_->number(LockMinutes));
    in.userCannotLock = grid_->checked(UserCannotLock) ? 1 : 0;
    storeNotification(violation_->editor(), in.onViolation);
    storeNotification(restore_->editor(), in.onRestore);
    return in;
}

void InputsPage::refreshTree() {
    const InputSection sec = store_.get<InputSection>();
    for (std::size_t k = 0; k < kInputCount; ++k) {
        // The shown input takes its name from the grid, since a rename may not have reached the
        // store yet.
        const std::string name =
            static_cast<int>(k) == current_ ? ss(grid_->text(Name)) : sec.inputs[k].nameUtf8();
        tree_->topLevelItem(static_cast<int>(k))->setText(0, qs(inputTreeLabel(k + 1, name)));
    }
}

void InputsPage::setShownName(const QString& name) {
    // Only a new name renames: the same one would put the default violation text back.
    if (name != grid_->text(Name)) {
        grid_->setText(Name, name);
    }
}

// Carries a new name to the title, the tree and the listeners of inputNameChanged. It also
// replaces the violation text with the one made from the name, so a text the user wrote there is
// lost on a rename.
void InputsPage::nameEdited() {
    const std::string name = ss(grid_->text(Name));
    updateTitle();
    tree_->topLevelItem(current_)->setText(0, qs(inputTreeLabel(current_ + 1, name)));
    violation_->texts()->setText(NotificationPanel::Content,
                                 qs(violationTextForName(name, current_ + 1)));
    emit inputNameChanged(current_, grid_->text(Name));
}

void InputsPage::delayUnitChanged() {
    const SpinRange range = delayTimeRange(static_cast<std::uint8_t>(grid_->listIndex(DelayUnit)));
    // The value is clamped before it is set because setNumber refuses one outside the row's range.
    // If the new unit allowed 1 to 60, for example, a delay of 300 would become 60.
    const qint64 v = std::clamp<qint64>(grid_->number(DelayTime), range.min, range.max);
    grid_->setRowEditor(DelayTime, RowEditor::spin(range));
    grid_->setNumber(DelayTime, v);
}

// Written straight to the store, because pageRecord does not read the radio buttons and takes the
// type from the stored record.
void InputsPage::hardwareTypeChosen(int type) {
    InputSection sec = store_.get<InputSection>();
    sec.inputs[current_].hardwareType = static_cast<std::uint8_t>(type);
    store_.set(sec);
    showHardwareType(type);
}

void InputsPage::showHardwareType(int type) {
    const bool selectable = current_ >= static_cast<int>(kInputCount - 2);
    hardwareBox_->setVisible(selectable);
    if (QAbstractButton* b = hardware_->button(type)) {
        b->setChecked(true);
    }
    // On the last two inputs, types 2 and 3 swap the parameter grid for the analog button. The
    // hidden grid still holds the record's values, so pageRecord goes on storing them.
    const bool analog = selectable && (type == 2 || type == 3);
    grid_->setVisible(!analog);
    analogButton_->setVisible(analog);
}

void InputsPage::updateTitle() {
    title_->setText(QString("%1 %2. %3")
                        .arg(mainWindowText("inputs_title"))
                        .arg(current_ + 1)
                        .arg(grid_->text(Name)));
}

void InputsPage::retranslate() {
    // What is being typed is an edit; the new texts are not.
    closeEditors();
    const Nesting redrawing(redrawing_);
    grid_->setHeaders(mainWindowItems("wejscianew"));
    // Changes only the texts of a list row. The rest of its editor is copied, and the chosen index
    // is not touched.
    auto relist = [this](int row, const QStringList& items) {
        RowEditor e = grid_->rowEditor(row);
        e.items = items;
        grid_->setRowEditor(row, e);
    };
    relist(Polarity, polarityTexts());
    relist(Type, inputTypeTexts());
    relist(DelayUnit, delayUnitTexts());
    const QStringList hw =
        listTexts("Tokno", "input_hardtype", SectionId::Input, "inputs.hardwareType");
    for (int i = 0; i < hw.size(); ++i) {
        if (QAbstractButton* b = hardware_->button(i)) {
            b->setText(hw[i]);
        }
    }
    violation_->retranslate("Tokno");
    restore_->retranslate("Tokno");
    updateTitle();
}

void InputsPage::setDeviceModel(DeviceModel model) {
    SettingsPage::setDeviceModel(model);
    violation_->setRecipientHeaders(recipientHeaders(model));
    restore_->setRecipientHeaders(recipientHeaders(model));
}

}  // namespace nerim::app
