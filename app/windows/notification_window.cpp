/*
 * Edits one notification, held as raw bytes, in a modal dialog. editNotification() is the whole
 * round: load() copies the block into an InputNotification and shows it in the panel, exec() waits
 * for the user, and store() writes the panel's values back only after OK, so cancelling leaves the
 * block as it was. The block must hold at least sizeof(InputNotification) bytes, as the copies do
 * not check its length.
 */
#include "notification_window.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "control_texts.h"
#include "pages/page.h"
#include "settings/editor_rules.h"
#include "settings/inputs.h"

namespace nerim::app {

NotificationWindow::NotificationWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("Tsendreqwindow");
    caption_ = new QLabel;
    caption_->setObjectName("req_caption");
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    caption_->setWordWrap(true);
    panel_ = new NotificationPanel;
    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ok->setObjectName("sendwinok");
    ok->setDefault(true);
    auto* cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    cancel->setObjectName("BitBtn2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addWidget(panel_);
    layout->addWidget(buttons);
    setDeviceModel(DeviceModel::Nerim);
    // Comes last: the buttons were made without text, and the panel must exist by then.
    retranslate();
}

void NotificationWindow::load(const QString& title, std::span<const std::uint8_t> block) {
    caption_->setText(title);
    InputNotification n;
    std::memcpy(&n, block.data(), sizeof n);
    panel_->setEditor(showNotification(n));
}

void NotificationWindow::store(std::span<std::uint8_t> block) {
    // Must precede editor(), so that open cell editors are closed before the values are read.
    panel_->closeEditors();
    InputNotification n;
    // Starts from the block's present bytes, so whatever storeNotification() leaves alone keeps
    // its value.
    std::memcpy(&n, block.data(), sizeof n);
    storeNotification(panel_->editor(), n);
    std::memcpy(block.data(), &n, sizeof n);
}

bool NotificationWindow::editNotification(const QString& title, std::span<std::uint8_t> block) {
    load(title, block);
    if (exec() != QDialog::Accepted) {
        return false;
    }
    store(block);
    return true;
}

void NotificationWindow::setDeviceModel(DeviceModel model) {
    panel_->setRecipientHeaders(recipientHeaders(model));
}

void NotificationWindow::retranslate() {
    applyControlTexts(this, "Tsendreqwindow");
    panel_->retranslate("Tsendreqwindow");
}

}  // namespace nerim::app
