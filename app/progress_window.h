// ProgressWindow: the small frameless window with a circular indicator that shows how many
// chunks of an event or log read have arrived.
#pragma once

#include <QWidget>

namespace nerim::app {

class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* owner);
    void setValue(int percent);
    int value() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_ = 0;
};

}  // namespace nerim::app
