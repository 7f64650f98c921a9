// The words for fields that no editor of their page is bound to (radio groups, check lists,
// grid rows, notification panels, the logic wizard): taken from the texts the page shows
// them with, so that a comparison names them as the user sees them.
#pragma once

#include <QString>
#include <QStringList>

namespace nerim::app {

// A control's text as a label: without its accelerator and closing colon.
QString cleanedLabel(QString text);
// The label of a field key ("EVNT.acLost.smsTo"), a notification or action row under the
// title of its group; empty when the table does not know the field.
QString tableLabel(const QString& fieldKey);
// The words the page shows for a list field's stored values, by value; empty where the page
// shows the number itself.
QStringList fieldChoices(const QString& fieldKey);

}  // namespace nerim::app
