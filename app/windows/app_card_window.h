// The app settings card: module ID, transmission key, user code and the two phone numbers
// over a picture of the mobile application's settings screen, and the same as a QR code.
#pragma once

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QStackedWidget>

#include <array>

#include "screens/app_card.h"
#include "text/ui_text.h"

namespace nerim::app {

// A drawn phone showing the application's settings screen with its captions in one language.
class PhonePicture : public QWidget {
    Q_OBJECT
public:
    PhonePicture(const QString& objectName, Language language, QWidget* parent = nullptr);
    QFormLayout* form() const { return form_; }
    void retranslate();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    Language language_;
    QFormLayout* form_;
    QLabel* title_;
    std::array<QLabel*, 5> captions_{};
};

class AppCardWindow : public QDialog {
    Q_OBJECT
public:
    explicit AppCardWindow(QWidget* parent = nullptr);

    // Fills the labels and the QR code; the picture follows the active language.
    void showCard(const AppCardSources& sources);
    const AppCard& card() const { return card_; }
    QLabel* qrImage() const { return qr_; }
    void retranslate();

private:
    // Shows the picture of the active language with the values on it.
    void placeValues();

    AppCard card_;
    QStackedWidget* pictures_;
    std::array<PhonePicture*, 2> picture_{};
    std::array<QLabel*, 5> values_{};
    QLabel* qr_;
};

}  // namespace nerim::app
