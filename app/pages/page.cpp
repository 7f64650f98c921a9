/*
 * Gives the settings pages their shared ground: access to translated texts, builders for common
 * controls, edit reporting and a pair of panels that adapts to the width. reportEdits() connects
 * the change signals of a page's existing editors to reportEdit(), which emits edited() unless the
 * page is redrawing itself. PanelPair has no layout of its own: its size hints tell the outer
 * layout what it needs, and arrange() then places the two panels by the same width test that
 * heightForWidth() uses.
 */
#include "page.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QTreeWidget>

#include "control_texts.h"
#include "settings/device_model.h"

namespace nerim::app {

QString mainWindowText(const char* control, const char* property) {
    return controlText("Tokno", control, property);
}

QStringList mainWindowItems(const char* control) {
    // Empty parts are kept, so positions hold: "a||c" gives three items with a blank one in the
    // middle. An empty text gives one empty item, not an empty list.
    return mainWindowText(control, "items").split('|');
}

QStringList recipientHeaders(DeviceModel model) {
    QStringList out;
    for (std::string_view h : modelTraits(model).recipientHeaders) {
        // The size is passed along because a string_view need not end in a zero.
        out << QString::fromUtf8(h.data(), static_cast<int>(h.size()));
    }
    return out;
}

QString qs(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

namespace {

template <class Editor, class Signal, class Report>
void reportChanges(SettingsPage* page, Signal changed, const Report& report) {
    // Finds the editors that exist at this moment, at any depth; those created later are not
    // connected.
    for (auto* editor : page->findChildren<Editor*>()) {
        QObject::connect(editor, changed, page, report);
    }
}

}  // namespace

// The one gate for edited(): changes made while a Nesting holds redrawing_ above 0 end here.
void SettingsPage::reportEdit() {
    if (!redrawing()) {
        emit edited();
    }
}

// Call it once, after the page is built. The lambda connections cannot be checked for duplicates,
// so a second call would report changes twice. Even so, one action may emit edited() more than
// once: choosing another radio button toggles two of them.
void SettingsPage::reportEdits() {
    const auto report = [this] { reportEdit(); };
    reportChanges<QLineEdit>(this, &QLineEdit::textChanged, report);
    reportChanges<QAbstractButton>(this, &QAbstractButton::toggled, report);
    reportChanges<QGroupBox>(this, &QGroupBox::toggled, report);
    reportChanges<QComboBox>(this, &QComboBox::currentIndexChanged, report);
    reportChanges<QSpinBox>(this, &QSpinBox::valueChanged, report);
    reportChanges<QDoubleSpinBox>(this, &QDoubleSpinBox::valueChanged, report);
    reportChanges<QDateTimeEdit>(this, &QDateTimeEdit::dateTimeChanged, report);
    // A check list's edits are its check marks; its texts follow the language.
    for (auto* list : findChildren<QListWidget*>()) {
        connect(list->model(), &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                    // An empty role list means that anything may have changed, so it counts as an
                    // edit.
                    if (roles.isEmpty() || roles.contains(Qt::CheckStateRole)) {
                        reportEdit();
                    }
                });
    }
    // Grids report through their models; two views may share one. A list of records is
    // no editor: it chooses what the page shows.
    for (auto* view : findChildren<QAbstractItemView*>()) {
        if (qobject_cast<QListWidget*>(view) || qobject_cast<QTreeWidget*>(view)) {
            continue;
        }
        if (QAbstractItemModel* model = view->model()) {
            // Qt can recognise a repeated connection for a member function but not for a lambda,
            // which is why reportEdit is named directly here. A model shared by two views is thus
            // connected once.
            connect(model, &QAbstractItemModel::dataChanged, this, &SettingsPage::reportEdit,
                    Qt::UniqueConnection);
        }
    }
}

std::string ss(const QString& text) {
    return text.toStdString();
}

QLabel* namedLabel(const QString& name) {
    auto* l = new QLabel;
    l->setObjectName(name);
    return l;
}

// The ids run from 0 to count - 1 and match the number in the object name, so a stored value can
// serve as the id. The group is no widget and belongs to owner; the radio buttons belong to the
// widget that carries the layout.
QButtonGroup* radioGroup(QObject* owner, const QString& name, int count, QLayout* into) {
    auto* group = new QButtonGroup(owner);
    group->setObjectName(name);
    for (int i = 0; i < count; ++i) {
        auto* radio = new QRadioButton;
        radio->setObjectName(QString("%1_%2").arg(name).arg(i));
        group->addButton(radio, i);
        into->addWidget(radio);
    }
    return group;
}

void checkRadio(QButtonGroup* group, int id) {
    if (QAbstractButton* b = group->button(id)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = group->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusiveness is
        // lifted for that one step.
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(true);
    }
}

// Surplus texts are ignored, and buttons beyond the end of the list keep the text they had.
void setRadioTexts(QButtonGroup* group, const QStringList& texts) {
    for (int i = 0; i < texts.size(); ++i) {
        if (QAbstractButton* b = group->button(i)) {
            b->setText(texts[i]);
        }
    }
}

// The items start without text; the page fills them in, as OutputsPage::refreshTree() does.
QTreeWidget* recordTree(const char* name, int count) {
    auto* tree = new QTreeWidget;
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    for (int k = 0; k < count; ++k) {
        tree->addTopLevelItem(new QTreeWidgetItem);
    }
    tree->setMaximumWidth(170);
    return tree;
}

QLabel* titleLabel(const char* name) {
    QLabel* title = namedLabel(name);
    QFont bold = title->font();
    bold.setBold(true);
    // A 10 point font becomes 12 point.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    return title;
}

// The content needs its layout before this call, or the size constraint is not set. The scroll
// area takes ownership of the content.
QWidget* scrolled(QWidget* content) {
    // The content keeps its layout's minimum as its own, so that longer texts after a
    // language switch resize it and the scroll area follows instead of squeezing it.
    if (content->layout()) {
        content->layout()->setSizeConstraint(QLayout::SetMinimumSize);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

// The page must not have a layout yet. Spare width goes to the content, as the tree has no
// stretch.
void layOutRecordPage(QWidget* page, QTreeWidget* tree, QWidget* content) {
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(tree);
    layout->addWidget(scrolled(content), 1);
}

namespace {
constexpr int kPanelSpacing = 6;
}  // namespace

PanelPair::PanelPair(QWidget* first, QWidget* second, QWidget* parent)
    : QWidget(parent), first_(first), second_(second) {
    first_->setParent(this);
    second_->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// With minimum widths of 200 and 300 the limit is 200 + 6 + 300 = 506: at 506 the panels stand
// side by side, at 505 they are stacked.
bool PanelPair::sideBySide(int width) const {
    return width >=
           first_->minimumSizeHint().width() + kPanelSpacing + second_->minimumSizeHint().width();
}

int PanelPair::panelHeight(const QWidget* panel) const {
    return std::max(panel->minimumSizeHint().height(), panel->sizeHint().height());
}

QSize PanelPair::sizeHint() const {
    const QSize a = first_->sizeHint();
    const QSize b = second_->sizeHint();
    return {a.width() + kPanelSpacing + b.width(),
            std::max(panelHeight(first_), panelHeight(second_))};
}

// The width is that of the wider panel and not the sum, which lets the page shrink until the
// panels are stacked.
QSize PanelPair::minimumSizeHint() const {
    // The height of the panels stacked comes from heightForWidth once the width asks for it.
    return {std::max(first_->minimumSizeHint().width(), second_->minimumSizeHint().width()),
            std::max(panelHeight(first_), panelHeight(second_))};
}

// Must choose as arrange() does, or the height granted would not suit the placing. Heights of 100
// and 80 give 100 side by side and 186 stacked.
int PanelPair::heightForWidth(int width) const {
    return sideBySide(width) ? std::max(panelHeight(first_), panelHeight(second_))
                             : panelHeight(first_) + kPanelSpacing + panelHeight(second_);
}

bool PanelPair::event(QEvent* event) {
    // A panel's texts changed size: the pair's own hints change with them.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // Needed besides updateGeometry(): if the pair keeps its size, no resize event follows to
        // place the panels anew.
        arrange();
    }
    return QWidget::event(event);
}

void PanelPair::resizeEvent(QResizeEvent*) {
    arrange();
}

void PanelPair::arrange() {
    const int w = width();
    if (sideBySide(w)) {
        // Each gets what it needs and half of what is left over.
        const int minFirst = first_->minimumSizeHint().width();
        const int spare = w - kPanelSpacing - minFirst - second_->minimumSizeHint().width();
        // With w = 606 and minimums of 200 and 300, spare is 100 and left is 250; the second panel
        // starts at 256 and is 350 wide. An odd pixel goes to the second panel.
        const int left = minFirst + spare / 2;
        first_->setGeometry(0, 0, left, height());
        second_->setGeometry(left + kPanelSpacing, 0, w - left - kPanelSpacing, height());
    } else {
        const int top = panelHeight(first_);
        first_->setGeometry(0, 0, w, top);
        second_->setGeometry(0, top + kPanelSpacing, w, panelHeight(second_));
    }
}

}  // namespace nerim::app
