/*
 * Edits one output record at a time, while the settings store holds the records. outputsToPage()
 * copies a record into the controls and makes it current; pageRecord() builds a record back from
 * the controls, and pageToOutputs() puts it into the store. selectOutput() joins these steps: it
 * closes open editors, saves the current output and loads the wanted one, whether the tree or the
 * previous and next buttons asked for it. While redrawing_ is above 0 the tree and grid handlers
 * do nothing, so loading a record does not start another selection or a rename.
 */
#include "outputs_page.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "control_texts.h"
#include "field_editors.h"
#include "settings/editor_rules.h"

namespace nerim::app {
namespace {

// Also the index of the extra last row of the switching list, which stands for confirmArmPulses
// and not for a bit of switchedBy.
constexpr int kSourceCount = static_cast<int>(kSwitchedBySources.size());

}  // namespace

OutputsPage::OutputsPage(SettingsStore& store, QWidget* parent)
    : SettingsPage(parent), store_(store) {
    setObjectName("outputs_page");
    tree_ = recordTree("outputs_tree", static_cast<int>(kOutputCount));
    title_ = titleLabel("outputs_title");

    grid_ = new ParameterGrid("newwyjscia");
    // The rows must stay in the order of the Row enum, whose values serve as row numbers: the two
    // check rows are SmsNeedsCode at 6 and ClipConfirmSms at 9.
    grid_->setRows({
        fieldEditor(SectionId::Out, "outputs.name"),
        RowEditor::list(listTexts("Tokno", "output_polarity", SectionId::Out, "outputs.polarity")),
        RowEditor::list(listTexts("Tokno", "output_action", SectionId::Out, "outputs.action")),
        fieldEditor(SectionId::Out, "outputs.onTime"),
        fieldEditor(SectionId::Out, "outputs.smsOn"),
        fieldEditor(SectionId::Out, "outputs.smsOff"),
        RowEditor::check(),
        fieldEditor(SectionId::Out, "outputs.dtmfOn"),
        fieldEditor(SectionId::Out, "outputs.dtmfOff"),
        RowEditor::check(),
    });

    // One row of nine boxes: eight recipients and a ninth, whose caption setDeviceModel() appends
    // to the recipient headers.
    clip_ = new CheckGrid("telclip", 1, 9);
    switchedBy_ = new QListWidget;
    switchedBy_->setObjectName("switchedby");
    // Runs up to and including kSourceCount, which makes the extra row for confirmArmPulses.
    for (int i = 0; i <= kSourceCount; ++i) {
        auto* item = new QListWidgetItem(switchedBy_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Needs the rows added above: with an empty list the hint for row 0 is -1.
    switchedBy_->setMinimumHeight(switchedBy_->sizeHintForRow(0) * 8);
    clipByTimer1_ = new QCheckBox;
    clipByTimer1_->setObjectName("cliptimer1");

    prev_ = new QPushButton;
    prev_->setObjectName("output_prev");
    next_ = new QPushButton;
    next_->setObjectName("output_next");
    on_ = new NotificationPanel;
    off_ = new NotificationPanel;
    auto* onBox = new QGroupBox;
    onBox->setObjectName("switchon_box");
    (new QVBoxLayout(onBox))->addWidget(on_);
    auto* offBox = new QGroupBox;
    offBox->setObjectName("switchoff_box");
    (new QVBoxLayout(offBox))->addWidget(off_);
    auto* sourcesBox = new QGroupBox;
    sourcesBox->setObjectName("switchedby_box");
    (new QVBoxLayout(sourcesBox))->addWidget(switchedBy_);
    auto* clipBox = new QGroupBox;
    clipBox->setObjectName("telclip_box");
    auto* clipLayout = new QVBoxLayout(clipBox);
    clipLayout->addWidget(clip_);
    clipLayout->addWidget(clipByTimer1_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(prev_);
    buttons->addWidget(next_);
    buttons->addStretch(1);
    auto* params = new QHBoxLayout;
    params->addWidget(grid_, 3);
    params->addWidget(sourcesBox, 2);
    auto* panels = new PanelPair(onBox, offBox);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(title_);
    rightLayout->addLayout(buttons);
    rightLayout->addLayout(params);
    rightLayout->addWidget(clipBox);
    rightLayout->addWidget(panels);
    rightLayout->addStretch(1);
    layOutRecordPage(this, tree_, right);

    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // outputsToPage() moves the tree's current item itself and so lands here again;
        // redrawing() keeps that from saving and loading a second time. The item is null when the
        // tree has no current one.
        if (item && !redrawing()) {
            selectOutput(tree_->indexOfTopLevelItem(item));
        }
    });
    connect(prev_, &QPushButton::clicked, this, [this] { selectOutput(current_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { selectOutput(current_ + 1); });
    connect(grid_, &ParameterGrid::valueChanged, this, [this](int row) {
        // The title, the tree and the listeners follow a new name at once, before pageToOutputs()
        // has put it into the store.
        if (!redrawing() && row == Name) {
            updateTitle();
            tree_->topLevelItem(current_)->setText(
                0, qs(outputTreeLabel(current_ + 1, ss(grid_->text(Name)))));
            emit outputNameChanged(current_, grid_->text(Name));
        }
    });
    setDeviceModel(DeviceModel::Nerim);
    refreshTree();
    // Loads directly, since selectOutput() would first save the still unfilled controls over
    // output 0.
    outputsToPage(0);
}

void OutputsPage::closeEditors() {
    grid_->closeEditor();
    on_->closeEditors();
    off_->closeEditors();
}

// An index outside the outputs is ignored, so the buttons can pass current_ - 1 or current_ + 1
// unchecked.
void OutputsPage::selectOutput(int k) {
    if (k < 0 || k >= static_cast<int>(kOutputCount)) {
        return;
    }
    closeEditors();
    // Must come before outputsToPage(), which overwrites both the controls and current_; the other
    // way round the edits would be lost.
    pageToOutputs(current_);
    outputsToPage(k);
}

// Does not save what the controls hold: a caller that wants to keep the edits runs pageToOutputs()
// first. k is used as an index unchecked, so it must lie between 0 and kOutputCount - 1.
void OutputsPage::outputsToPage(int k) {
    const Nesting redrawing(redrawing_);
    current_ = k;
    const OutputRecord out = store_.get<OutSection>().outputs[k];
    grid_->setText(Name, qs(out.nameUtf8()));
    grid_->setListIndex(Polarity, out.polarity);
    grid_->setListIndex(Action, out.action);
    grid_->setStoredNumber(OnTime, static_cast<std::int32_t>(out.onTime));
    grid_->setText(SmsOn, qs(out.smsOnUtf8()));
    grid_->setText(SmsOff, qs(out.smsOffUtf8()));
    grid_->setChecked(SmsNeedsCode, out.smsNeedsCode != 0);
    grid_->setText(DtmfOn, qs(out.dtmfOnText()));
    grid_->setText(DtmfOff, qs(out.dtmfOffText()));
    grid_->setChecked(ClipConfirmSms, out.clipConfirmSms != 0);
    clip_->setRowMask(0, out.clipUsers);
    const std::uint16_t sources = out.switchedBy;
    for (int i = 0; i < kSourceCount; ++i) {
        // Bit i belongs to row i: a value of 5 ticks rows 0 and 2.
        switchedBy_->item(i)->setCheckState((sources >> i) & 1 ? Qt::Checked : Qt::Unchecked);
    }
    switchedBy_->item(kSourceCount)
        ->setCheckState(out.confirmArmPulses ? Qt::Checked : Qt::Unchecked);
    clipByTimer1_->setChecked(out.clipByTimer1 != 0);
    on_->setEditor(showNotification(out.onSwitchOn));
    off_->setEditor(showNotification(out.onSwitchOff));
    tree_->setCurrentItem(tree_->topLevelItem(k));
    prev_->setEnabled(k > 0);
    // With four outputs, k = 3 gives 4 < 4, so the last one has no next.
    next_->setEnabled(k + 1 < static_cast<int>(kOutputCount));
    // Reads current_ and the Name row, so it has to follow their update above.
    updateTitle();
}

// Starts from the stored record, so a field that has no control on the page keeps its value. The
// store itself is not changed.
OutputRecord OutputsPage::pageRecord(int k) const {
    OutputRecord out = store_.get<OutSection>().outputs[k];
    out.setName(ss(grid_->text(Name)));
    out.polarity = static_cast<std::uint8_t>(grid_->listIndex(Polarity));
    out.action = static_cast<std::uint8_t>(grid_->listIndex(Action));
    out.onTime = static_cast<std::int32_t>(grid_->number(OnTime));
    out.setSmsOn(ss(grid_->text(SmsOn)));
    out.setSmsOff(ss(grid_->text(SmsOff)));
    out.smsNeedsCode = grid_->checked(SmsNeedsCode) ? 1 : 0;
    out.setDtmfOn(ss(grid_->text(DtmfOn)));
    out.setDtmfOff(ss(grid_->text(DtmfOff)));
    out.clipConfirmSms = grid_->checked(ClipConfirmSms) ? 1 : 0;
    // Nine boxes give a mask of up to 511, which needs more than eight bits.
    out.clipUsers = static_cast<std::uint16_t>(clip_->rowMask(0));
    // Built up from 0, so an unticked row clears its bit; rows 0 and 2 ticked give 1 | 4 = 5.
    std::uint16_t sources = 0;
    for (int i = 0; i < kSourceCount; ++i) {
        if (switchedBy_->item(i)->checkState() == Qt::Checked) {
            sources = static_cast<std::uint16_t>(sources | (1u << i));
        }
    }
    out.switchedBy = sources;
    out.confirmArmPulses = switchedBy_->item(kSourceCount)->checkState() == Qt::Checked ? 1 : 0;
    out.clipByTimer1 = clipByTimer1_->isChecked() ? 1 : 0;
    storeNotification(on_->editor(), out.onSwitchOn);
    storeNotification(off_->editor(), out.onSwitchOff);
    return out;
}

// The store takes a whole section, so the section is read, one record replaced and the result
// written back; the other outputs stay as stored.
void OutputsPage::pageToOutputs(int k) {
    OutSection sec = store_.get<OutSection>();
    sec.outputs[k] = pageRecord(k);
    store_.set(sec);
}

void OutputsPage::refreshTree() {
    const OutSection sec = store_.get<OutSection>();
    for (std::size_t k = 0; k < kOutputCount; ++k) {
        // The current output's name comes from the grid, because an edited name may not have
        // reached the store yet.
        const std::string name =
            static_cast<int>(k) == current_ ? ss(grid_->text(Name)) : sec.outputs[k].nameUtf8();
        tree_->topLevelItem(static_cast<int>(k))->setText(0, qs(outputTreeLabel(k + 1, name)));
    }
}

void OutputsPage::updateTitle() {
    // The name is filled in last, so a percent sign typed in it is not taken for a placeholder.
    title_->setText(QString("%1 %2. %3")
                        .arg(mainWindowText("outputs_title"))
                        .arg(current_ + 1)
                        .arg(grid_->text(Name)));
}

void OutputsPage::retranslate() {
    // What is being typed is an edit; the new texts are not.
    closeEditors();
    const Nesting redrawing(redrawing_);
    grid_->setHeaders(mainWindowItems("newwyjscia"));
    const QStringList sources = mainWindowItems("switchedby");
    for (int i = 0; i <= kSourceCount; ++i) {
        // A missing or empty translation falls back to the built-in source name, which is read up
        // to its terminating zero; the extra row has no such name and stays blank.
        switchedBy_->item(i)->setText(
            i < sources.size() && !sources[i].isEmpty()
                ? sources[i]
                : (i < kSourceCount ? QString::fromUtf8(kSwitchedBySources[i].data()) : QString()));
    }
    // The model does not change here; the call renews the CLIP headers, whose ninth caption is a
    // translated text.
    setDeviceModel(model_);
    on_->retranslate("Tokno");
    off_->retranslate("Tokno");
    updateTitle();
}

void OutputsPage::setDeviceModel(DeviceModel model) {
    SettingsPage::setDeviceModel(model);
    on_->setRecipientHeaders(recipientHeaders(model));
    off_->setRecipientHeaders(recipientHeaders(model));
    clip_->setHeaders({QString()}, recipientHeaders(model) << mainWindowText("telclip", "items"));
}

}  // namespace nerim::app
