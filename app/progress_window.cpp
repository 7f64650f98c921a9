/*
 * Paints a percentage as a green arc over a grey ring with the number in the middle; setValue
 * stores the value and requests a repaint, and paintEvent draws from it.
 */
#include "progress_window.h"

#include <QPainter>

namespace nerim::app {

ProgressWindow::ProgressWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName("Tprogress");
    setAttribute(Qt::WA_ShowWithoutActivating);
    const int side = fontMetrics().height() * 7;
    resize(side, side);
}

void ProgressWindow::setValue(int percent) {
    // A last block can take the share past 100.
    value_ = std::clamp(percent, 0, 100);
    update();
}

void ProgressWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    const int pen = std::max(6, width() / 12);
    // A stroke is centred on its path, so half the pen lies outside the ring; the inset keeps that
    // half within the window.
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(QColor("#d5dbdf"), pen));
    p.drawEllipse(ring);
    p.setPen(QPen(QColor("#1e8449"), pen, Qt::SolidLine, Qt::FlatCap));
    // Angles are in sixteenths of a degree: 90 * 16 is the top, and a negative span runs
    // clockwise. At 25 the span is -1440, a quarter turn.
    p.drawArc(ring, 90 * 16, -value_ * 360 * 16 / 100);
    p.setPen(palette().windowText().color());
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, QString("%1 %").arg(value_));
}

}  // namespace nerim::app
