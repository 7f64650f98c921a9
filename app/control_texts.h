// Puts the texts of the active language on a window's controls. A control's texts are
// keyed Window.objectName.property in the UI text table; the properties are text, hint,
// title and items ("|" between list items).
#pragma once

#include <QLocale>
#include <QString>

#include "text/text_fault.h"

class QObject;
class QWidget;

namespace nerim::app {

QString tr(const char* key);
// The same; the name does not collide with QObject::tr inside a widget's members.
QString ids(const char* key);
QString controlText(const QString& window, const QString& object, const char* property);
// An engine's refusal in the UI language; an argument is never read for %N itself.
QString faultText(const TextFault& fault);
// Several, a line each.
QString faultText(const std::vector<TextFault>& faults);
// A refused value of the program's own settings, naming their file.
QString appSettingsFaultText(const TextFault& fault);
void applyControlTexts(QWidget* window, const QString& windowName);
// The same for a part built after the window, the part itself included (a page shown for
// the first time, a dialog opened later); the window's title stays.
void applyControlTextsTo(QWidget* part, const QString& windowName);

// The locale of the UI language, for the numbers, dates and times the windows format.
QLocale uiLocale();
// Makes uiLocale() the default and gives it to every open window, so spin boxes and time
// editors show the language's separators at once.
void applyUiLocale();

}  // namespace nerim::app
