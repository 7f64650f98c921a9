#include "control_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>

#include "text/ui_text.h"

namespace nerim::app {
namespace {

std::optional<QString> lookup(const QString& window, const QString& object, const char* property) {
    const std::string key = (window + '.' + object + '.' + property).toStdString();
    if (!uiTextTable().contains(key)) {
        return std::nullopt;
    }
    return QString::fromStdString(uiText(key));
}

void applyText(QObject* o, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(o)) {
        l->setText(text);
    } else if (auto* a = qobject_cast<QAction*>(o)) {
        a->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
        g->setTitle(text);
    } else if (auto* m = qobject_cast<QMenu*>(o)) {
        m->setTitle(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(o)) {
        e->setPlaceholderText(text);
    }
}

void applyItems(QObject* o, const QStringList& items) {
    if (auto* c = qobject_cast<QComboBox*>(o)) {
        for (int i = 0; i < std::min<int>(c->count(), items.size()); ++i) {
            c->setItemText(i, items[i]);
        }
    } else if (auto* l = qobject_cast<QListWidget*>(o)) {
        for (int i = 0; i < std::min<int>(l->count(), items.size()); ++i) {
            l->item(i)->setText(items[i]);
        }
    } else if (auto* t = qobject_cast<QTabWidget*>(o)) {
        for (int i = 0; i < std::min<int>(t->count(), items.size()); ++i) {
            t->setTabText(i, items[i]);
        }
    }
}

void applyTo(QObject* o, const QString& windowName) {
    const QString name = o->objectName();
    if (name.isEmpty() || name.startsWith("qt_")) {
        return;
    }
    if (auto text = lookup(windowName, name, "text")) {
        applyText(o, *text);
    }
    if (auto hint = lookup(windowName, name, "hint")) {
        if (auto* a = qobject_cast<QAction*>(o)) {
            a->setToolTip(*hint);
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            w->setToolTip(*hint);
        }
    }
    if (auto items = lookup(windowName, name, "items")) {
        applyItems(o, items->split('|'));
    }
}

}  // namespace

QString tr(const char* key) {
    return QString::fromStdString(uiText(key));
}

QString ids(const char* key) {
    return QString::fromStdString(uiText(key));
}

QString controlText(const QString& window, const QString& object, const char* property) {
    return lookup(window, object, property).value_or(QString());
}

void applyControlTexts(QWidget* window, const QString& windowName) {
    if (auto title = lookup(windowName, windowName, "title")) {
        window->setWindowTitle(*title);
    }
    for (QObject* o : window->findChildren<QObject*>()) {
        applyTo(o, windowName);
    }
}

}  // namespace nerim::app
