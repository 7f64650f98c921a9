/*
 * Shows a message over the middle of its owner for two seconds, then fades it out. showText places
 * the label and starts a single-shot timer. The timeout animates an opacity effect from 1 to 0 in
 * 300 ms, after which the label is hidden and the effect removed.
 */
#include "popup.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace nerim::app {

PopUp::PopUp(QWidget* owner) : QLabel(owner) {
    setObjectName("popup");
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAlignment(Qt::AlignCenter);
    setMargin(16);
    setStyleSheet(
        "background:#fffbe6; border:1px solid #b08d2a; border-radius:6px;"
        "font-size:11pt; color:#3a2f00;");
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(2000);
    connect(&hideTimer_, &QTimer::timeout, this, [this] {
        auto* effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", this);
        fade->setDuration(300);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, this, [this] {
            hide();
            setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void PopUp::showText(const QString& text) {
    if (text.size() <= 5) {
        return;
    }
    setGraphicsEffect(nullptr);
    setText(text);
    adjustSize();
    const QWidget* owner = parentWidget();
    const QPoint centre = owner->mapToGlobal(owner->rect().center());
    // Needs the size set by adjustSize: a 200 by 60 label has its centre at (99, 29), so an owner
    // centred at (500, 400) puts it at (401, 371).
    move(centre - rect().center());
    show();
    raise();
    // Starting a running timer begins its interval anew, so a second message also gets the full
    // two seconds.
    hideTimer_.start();
}

}  // namespace nerim::app
