/*
 * Shows a modal question and turns the answer into a bool; Escape or closing the box counts as No.
 */
#include "confirm.h"

#include <QMessageBox>

#include "control_texts.h"

namespace nerim::app {

bool confirmErase(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, ids("IDS_207"), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setObjectName("erase_question");
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace nerim::app
