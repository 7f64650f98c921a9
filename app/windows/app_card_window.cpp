/*
 * Shows five settings on a drawn phone, next to a QR code of the same card. There are two
 * pictures, one with Polish and one with English captions, but just one set of value labels, which
 * placeValues moves onto the picture in front. showCard builds the card and fills the labels and
 * the code; retranslate brings the other picture forward when the language has changed.
 */
#include "app_card_window.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "control_texts.h"

namespace nerim::app {
namespace {

// The order is shared by the caption rows, the value labels and the text list in showCard, so all
// must change together. The names also form text keys: "tcp_code" gives
// "Tandroidscreen.tcp_code_caption.text".
constexpr const char* kValueNames[5] = {"id_label", "tcp_code", "user_code", "tel_code",
                                        "modem_tel_code"};

// Looks a text up in the given language instead of the active one, which lets both pictures keep
// their own captions.
QString textIn(Language language, const QString& key) {
    return QString::fromStdString(uiTextTable().text(key.toStdString(), language));
}

}  // namespace

PhonePicture::PhonePicture(const QString& objectName, Language language, QWidget* parent)
    : QWidget(parent), language_(language) {
    setObjectName(objectName);
    title_ = new QLabel;
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title_->setFont(bold);
    title_->setAlignment(Qt::AlignCenter);
    form_ = new QFormLayout;
    form_->setRowWrapPolicy(QFormLayout::WrapAllRows);
    for (int i = 0; i < 5; ++i) {
        captions_[i] = new QLabel;
        // The empty label holds the field's place in the row until placeValues puts a real value
        // there.
        form_->addRow(captions_[i], new QLabel);
    }
    auto* layout = new QVBoxLayout(this);
    // Room for the drawn frame of the phone.
    layout->setContentsMargins(36, 56, 36, 64);
    layout->addWidget(title_);
    layout->addLayout(form_);
    layout->addStretch(1);
    setMinimumSize(300, 520);
    retranslate();
}

void PhonePicture::retranslate() {
    // The picture's captions are always in its own language.
    title_->setText(textIn(language_, "Tandroidscreen.picture_title.text"));
    for (int i = 0; i < 5; ++i) {
        captions_[i]->setText(
            textIn(language_, QString("Tandroidscreen.%1_caption.text").arg(kValueNames[i])));
    }
}

void PhonePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The screen starts 8 + 16 = 24 pixels from the widget's side, so the layout's side margin of
    // 36 leaves 12 pixels between the screen's edge and the text. Changing the frame means
    // changing those margins too.
    const QRectF body = QRectF(rect()).adjusted(8, 8, -8, -8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x32, 0x38));
    p.drawRoundedRect(body, 28, 28);
    const QRectF screen = body.adjusted(16, 40, -16, -48);
    p.setBrush(QColor(0xfa, 0xfa, 0xfa));
    p.drawRoundedRect(screen, 8, 8);
    p.setBrush(QColor(0x15, 0x65, 0xc0));
    p.drawRect(QRectF(screen.left(), screen.top(), screen.width(), 10));
    p.setBrush(QColor(0x54, 0x6e, 0x7a));
    p.drawEllipse(QPointF(body.center().x(), body.bottom() - 24), 12, 12);
    p.drawRoundedRect(QRectF(body.center().x() - 30, body.top() + 18, 60, 6), 3, 3);
}

void PhonePicture::mousePressEvent(QMouseEvent*) {
    emit clicked();
}

AppCardWindow::AppCardWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("Tandroidscreen");
    pictures_ = new QStackedWidget;
    picture_[0] = new PhonePicture("image_pl", Language::Polish);
    picture_[1] = new PhonePicture("image_en", Language::English);
    for (PhonePicture* picture : picture_) {
        pictures_->addWidget(picture);
        connect(picture, &PhonePicture::clicked, this, &QDialog::accept);
    }
    for (int i = 0; i < 5; ++i) {
        // The value labels belong to no widget until placeValues, reached through retranslate at
        // the end, sets them into a form.
        values_[i] = new QLabel;
        values_[i]->setObjectName(kValueNames[i]);
        values_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont bold = values_[i]->font();
        bold.setBold(true);
        values_[i]->setFont(bold);
    }
    qr_ = new QLabel;
    qr_->setObjectName("kodqr");
    qr_->setAlignment(Qt::AlignCenter);
    qr_->setMinimumSize(160, 160);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(pictures_);
    layout->addWidget(qr_, 1);
    retranslate();
}

void AppCardWindow::showCard(const AppCardSources& sources) {
    card_ = makeAppCard(sources);
    placeValues();
    const std::array<const std::string*, 5> texts = {
        &card_.idLabel, &card_.tcpCode, &card_.userCode, &card_.telCode, &card_.modemTelCode};
    for (int i = 0; i < 5; ++i) {
        values_[i]->setText(QString::fromStdString(*texts[i]));
    }
    const RgbImage qr = encodeQr(card_.qrText);
    // Without a code the old picture is cleared, so the code of an earlier card does not stay
    // beside new values.
    if (qr.empty()) {
        qr_->clear();
        return;
    }
    // The line length is given because QImage otherwise expects lines padded to four bytes: at 161
    // pixels a line here has 483 bytes, not 484. QImage only borrows the buffer, and copy() frees
    // the picture from qr, which ends with this call.
    const QImage image(qr.pixels.data(), qr.width, qr.height, qr.width * 3, QImage::Format_RGB888);
    qr_->setPixmap(QPixmap::fromImage(image.copy()));
}

void AppCardWindow::placeValues() {
    // Any language other than Polish gets the English picture.
    const int shown = uiLanguage() == Language::Polish ? 0 : 1;
    pictures_->setCurrentIndex(shown);
    // The values sit on the picture in front.
    QFormLayout* form = picture_[shown]->form();
    for (int i = 0; i < 5; ++i) {
        // Taking a label out leaves its row in the other form with an empty field cell.
        picture_[1 - shown]->form()->removeWidget(values_[i]);
        QLayoutItem* old = form->itemAt(i, QFormLayout::FieldRole);
        // Three cases follow. On a picture's first use the cell holds a placeholder, which must
        // leave before the value can take the cell; after a switch away and back the cell is empty
        // and is simply filled; if the value is already there, nothing is done.
        if (old && old->widget() != values_[i]) {
            QWidget* placeholder = old->widget();
            form->removeWidget(placeholder);
            placeholder->deleteLater();
            form->setWidget(i, QFormLayout::FieldRole, values_[i]);
        } else if (!old) {
            form->setWidget(i, QFormLayout::FieldRole, values_[i]);
        }
    }
}

void AppCardWindow::retranslate() {
    applyControlTexts(this, "Tandroidscreen");
    for (PhonePicture* picture : picture_) {
        picture->retranslate();
    }
    // Runs after a language change too, since the active language decides which picture is in
    // front.
    placeValues();
}

}  // namespace nerim::app
