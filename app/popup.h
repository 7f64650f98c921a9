// The frameless pop-up centred on the main window that repeats a status message.
#pragma once

#include <QLabel>
#include <QTimer>

namespace nerim::app {

class PopUp : public QLabel {
    Q_OBJECT
public:
    explicit PopUp(QWidget* owner);
    // Texts of 5 characters or fewer are not shown.
    void showText(const QString& text);

private:
    QTimer hideTimer_;
};

}  // namespace nerim::app
