/*
 * Draws a round dial that shows one value between two limits. The setters only store what they are
 * given and ask for a repaint; the geometry is worked out anew in paintEvent from the stored
 * numbers and the current widget size, so the setters may be called in any order.
 */
#include "analog_gauge.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "control_texts.h"

namespace nerim::app {
namespace {

// Qt measures angles counterclockwise from three o'clock, so 225 is the lower left, and going 270
// clockwise ends at -45, the lower right.
constexpr double kStartDegrees = 225;  // the dial runs clockwise from lower left
constexpr double kSpanDegrees = 270;

}  // namespace

AnalogGauge::AnalogGauge(QWidget* parent) : QWidget(parent) {
    setObjectName("analoggauge");
    setMinimumSize(140, 120);
}

void AnalogGauge::setRange(double minimum, double maximum) {
    min_ = minimum;
    max_ = maximum;
    update();
}

void AnalogGauge::setValue(double value) {
    value_ = value;
    update();
}

void AnalogGauge::setUnit(const QString& unit) {
    unit_ = unit;
    update();
}

QString AnalogGauge::numberText(double v) const {
    return uiLocale().toString(v, 'f', 1);
}

void AnalogGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height()) - 12;
    const QRectF dial((width() - side) / 2.0, 6, side, side);
    const QPalette pal = palette();
    p.setPen(QPen(pal.mid().color(), 8, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(dial, static_cast<int>(kStartDegrees * 16), static_cast<int>(-kSpanDegrees * 16));
    const double span = max_ - min_;
    // An empty or reversed range gives 0 instead of a division by zero, and a value outside the
    // limits stops at the end of the dial.
    const double share = span > 0 ? std::clamp((value_ - min_) / span, 0.0, 1.0) : 0.0;
    p.setPen(QPen(pal.highlight().color(), 8, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(dial, static_cast<int>(kStartDegrees * 16),
              static_cast<int>(-kSpanDegrees * share * 16));
    // With limits 0 and 10, a value of 5 gives share 0.5 and 225 - 135 = 90 degrees, so the needle
    // points straight up. The sine is negated below because widget y grows downwards.
    const double angle = (kStartDegrees - kSpanDegrees * share) * M_PI / 180.0;
    const QPointF centre = dial.center();
    const double r = side / 2.0 - 14;
    p.setPen(QPen(pal.text().color(), 2));
    p.drawLine(centre, centre + QPointF(r * std::cos(angle), -r * std::sin(angle)));
    p.drawText(QRectF(dial.left(), centre.y() + side / 8.0, side, side / 4.0), Qt::AlignCenter,
               valueText());
    p.drawText(QRectF(dial.left(), dial.bottom() - 18, side / 2.0, 18), Qt::AlignLeft,
               numberText(min_));
    p.drawText(QRectF(centre.x(), dial.bottom() - 18, side / 2.0, 18), Qt::AlignRight,
               numberText(max_));
}

}  // namespace nerim::app
