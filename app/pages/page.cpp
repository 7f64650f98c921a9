#include "page.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QTreeWidget>

#include "control_texts.h"
#include "settings/device_model.h"

namespace nerim::app {

QString toknoText(const char* control, const char* property) {
    return controlText("Tokno", control, property);
}

QStringList toknoItems(const char* control) {
    return toknoText(control, "items").split('|');
}

QStringList recipientHeaders(DeviceModel model) {
    QStringList out;
    for (std::string_view h : modelTraits(model).recipientHeaders) {
        out << QString::fromUtf8(h.data(), static_cast<int>(h.size()));
    }
    return out;
}

QString qs(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string ss(const QString& text) {
    return text.toStdString();
}

QLabel* namedLabel(const QString& name) {
    auto* l = new QLabel;
    l->setObjectName(name);
    return l;
}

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
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(true);
    }
}

void setRadioTexts(QButtonGroup* group, const QStringList& texts) {
    for (int i = 0; i < texts.size(); ++i) {
        if (QAbstractButton* b = group->button(i)) {
            b->setText(texts[i]);
        }
    }
}

QDoubleSpinBox* floatSpin(const char* name, double min, double max, double step) {
    auto* s = new QDoubleSpinBox;
    s->setObjectName(name);
    s->setDecimals(1);
    s->setRange(min, max);
    s->setSingleStep(step);
    return s;
}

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
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    return title;
}

QWidget* scrolled(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

void layOutRecordPage(QWidget* page, QTreeWidget* tree, QWidget* content) {
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(tree);
    layout->addWidget(scrolled(content), 1);
}

}  // namespace nerim::app
