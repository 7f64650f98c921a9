// A round gauge: the measured value of an analog input on a dial between two limits.
#pragma once

#include <QWidget>

namespace nerim::app {

class AnalogGauge : public QWidget {
    Q_OBJECT
public:
    explicit AnalogGauge(QWidget* parent = nullptr);
    void setRange(double minimum, double maximum);
    void setValue(double value);
    void setUnit(const QString& unit);
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    double value() const { return value_; }
    QString unit() const { return unit_; }
    // As the dial shows them, with the UI language's decimal separator.
    QString numberText(double v) const;
    QString valueText() const { return numberText(value_) + ' ' + unit_; }
    QSize sizeHint() const override { return {180, 150}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double min_ = 0, max_ = 10, value_ = 0;
    QString unit_;
};

}  // namespace nerim::app
