// The question asked before the module's history or the user's data is erased: Yes or No,
// with No the default so that an Enter pressed by habit erases nothing.
#pragma once

#include <QString>

class QWidget;

namespace nerim::app {

bool confirmErase(QWidget* parent, const QString& text);

}  // namespace nerim::app
