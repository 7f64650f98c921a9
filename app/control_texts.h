// Puts the texts of the active language on a window's controls. A control's texts are
// keyed Window.objectName.property in the UI text table; the properties are text, hint,
// title and items ("|" between list items).
#pragma once

#include <QString>

class QObject;
class QWidget;

namespace nerim::app {

QString tr(const char* key);
// The same; the name does not collide with QObject::tr inside a widget's members.
QString ids(const char* key);
QString controlText(const QString& window, const QString& object, const char* property);
void applyControlTexts(QWidget* window, const QString& windowName);

}  // namespace nerim::app
