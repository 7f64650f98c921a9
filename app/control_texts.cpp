/*
 * Looks up texts in the UI text table, puts them on Qt objects, formats engine faults, and keeps
 * the default locale and Qt's own translation in step with the UI language. Control texts go from
 * applyControlTexts or applyControlTextsTo through applyToAll to applyTo, which builds the keys
 * from each object's name. A key that the table lacks leaves the control as it was. Locale and
 * texts are separate steps: applyUiLocale does not put new texts on the controls.
 */
#include "control_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QTranslator>
#include <QWidget>

#include "text/app_settings.h"
#include "text/ui_text.h"

namespace nerim::app {
namespace {

// The table is asked first, so a missing key gives nullopt and stays distinct from a text that is
// present but empty. Window "Tokno", object "loadscript" and property "text" make the key
// "Tokno.loadscript.text".
std::optional<QString> lookup(const QString& window, const QString& object, const char* property) {
    const std::string key = (window + '.' + object + '.' + property).toStdString();
    if (!uiTextTable().contains(key)) {
        return std::nullopt;
    }
    return QString::fromStdString(uiText(key));
}

// The first matching type wins and an object of another type is left alone. A line edit gets the
// text as its placeholder, so what the user typed stays.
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

// Renames existing entries by position and never adds or removes one, so indexes and the selection
// hold. With 3 entries and 5 items the last 2 items are ignored; with 2 items the third entry
// keeps its text.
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
    // An unnamed object has no key, and names starting with "qt_" belong to the inner parts of
    // Qt's own widgets.
    if (name.isEmpty() || name.startsWith("qt_")) {
        return;
    }
    if (auto text = lookup(windowName, name, "text")) {
        applyText(o, *text);
    }
    if (auto hint = lookup(windowName, name, "hint")) {
        // QAction is not a QWidget, so each needs its own cast to reach setToolTip.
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

// Goes through the format once and copies arguments straight to the output, so a %N inside an
// argument is not replaced. The format "%2 > %1" with the arguments "5" and "%1" gives "%1 > 5";
// chained QString::arg calls would have read the second "%1" as a placeholder.
QString faultText(const TextFault& fault) {
    const QString format = ids(fault.key.c_str());
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const qsizetype n = i + 1 < format.size() ? format[i + 1].digitValue() : -1;
        // One digit is read, so %10 means argument 1 followed by "0". A % without a digit, %0, or
        // a number beyond the arguments is copied as it stands.
        if (format[i] == '%' && n >= 1 && static_cast<std::size_t>(n) <= fault.args.size()) {
            out += QString::fromStdString(fault.args[static_cast<std::size_t>(n - 1)]);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

QString faultText(const std::vector<TextFault>& faults) {
    QStringList lines;
    for (const TextFault& fault : faults) {
        lines << faultText(fault);
    }
    return lines.join('\n');
}

QString appSettingsFaultText(const TextFault& fault) {
    // Both values go into one arg call, which replaces them in a single pass: a %2 within the path
    // is not taken for a placeholder.
    return ids("Tokno.msg_settings_fault.text")
        .arg(QString::fromStdString(appSettingsPath().string()), faultText(fault));
}

// A missing key gives an empty string, so callers can chain arg or split without a check.
QString controlText(const QString& window, const QString& object, const char* property) {
    return lookup(window, object, property).value_or(QString());
}

namespace {

void applyToAll(const QList<QObject*>& list, const QString& windowName) {
    // A new text can delete objects further down the list (a rich-text label drops its
    // document and everything in it).
    QList<QPointer<QObject>> objects;
    for (QObject* o : list) {
        objects.append(o);
    }
    for (const QPointer<QObject>& o : objects) {
        // QPointer turns null once its object is deleted, which is how a dropped object is
        // recognised.
        if (o) {
            applyTo(o, windowName);
        }
    }
}

}  // namespace

void applyControlTexts(QWidget* window, const QString& windowName) {
    // The window's name stands twice in the title's key, as in "Tokno.Tokno.title".
    if (auto title = lookup(windowName, windowName, "title")) {
        window->setWindowTitle(*title);
    }
    applyToAll(window->findChildren<QObject*>(), windowName);
}

void applyControlTextsTo(QWidget* part, const QString& windowName) {
    // findChildren does not return the part itself, so it is put in front.
    QList<QObject*> objects{part};
    objects += part->findChildren<QObject*>();
    applyToAll(objects, windowName);
}

QLocale uiLocale() {
    switch (uiLanguage()) {
        case Language::Polish:
            return QLocale(QLocale::Polish, QLocale::Poland);
        case Language::English:
            // The trade reads 24-hour times and day-first dates.
            return QLocale(QLocale::English, QLocale::UnitedKingdom);
        case Language::Italian:
            return QLocale(QLocale::Italian, QLocale::Italy);
        case Language::German:
            return QLocale(QLocale::German, QLocale::Germany);
        case Language::Czech:
            return QLocale(QLocale::Czech, QLocale::CzechRepublic);
        case Language::Swedish:
            return QLocale(QLocale::Swedish, QLocale::Sweden);
        case Language::Slovak:
            return QLocale(QLocale::Slovak, QLocale::Slovakia);
    }
    // Reached only with a value outside the enumerators above.
    return QLocale(QLocale::Polish, QLocale::Poland);
}

namespace {

// Qt's catalogues of some languages (Slovak, and Swedish's older full one) keep the standard
// buttons' texts under the button box's context only, where Qt 6 no longer asks for them.
class QtCatalogue : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        // QTranslator returns an empty string for a text it does not have; only then is the older
        // context tried.
        if (text.isEmpty() && qstrcmp(context, "QPlatformTheme") == 0) {
            text = QTranslator::translate("QDialogButtonBox", source, disambiguation, n);
        }
        return text;
    }
};

// Qt's own texts (standard buttons, file dialogs) in the UI language: its base catalogue, or
// for a language that has none (Swedish) the older full one.
void applyQtTranslation() {
    // Holds the one catalogue in use. It is removed before the next is loaded, so two languages
    // never mix.
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Qt's source texts are English already, so removing the old catalogue is enough.
    if (uiLanguage() == Language::English || !QCoreApplication::instance()) {
        return;
    }
    const QString code =
        QString::fromLatin1(languageCode(uiLanguage()).data(),
                            static_cast<qsizetype>(languageCode(uiLanguage()).size()));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QtCatalogue(QCoreApplication::instance());
    // With the code "sv" this tries qtbase_sv and then qt_sv. If neither loads, Qt's texts stay
    // English.
    if (translator->load("qtbase_" + code, folder) || translator->load("qt_" + code, folder)) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

}  // namespace

void applyUiLocale() {
    applyQtTranslation();
    QLocale locale = uiLocale();
    // Thousands separators in spin boxes would make typed values ambiguous.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
    // The default does not reach widgets that already exist. Setting it on a top-level window
    // passes it down to children without a locale of their own.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->setLocale(locale);
    }
}

}  // namespace nerim::app
