/*
 * Edits one notification through two grids, a checkable PUSH box and a label that counts the
 * characters left. The constructor creates the widgets and fixes the number of PUSH classes;
 * retranslate() then only replaces their texts. setEditor() spreads a NotificationEditor over the
 * widgets and editor() gathers one back from them. The window name and the recipient headers are
 * remembered, so that either can change without the caller passing the other again.
 */
#include "notification_panel.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "control_texts.h"
#include "field_editors.h"

namespace nerim::app {

NotificationPanel::NotificationPanel(QWidget* parent) : QWidget(parent) {
    recipients_ = new CheckGrid("inputs_sendgrid_viol", 3, 8);
    texts_ = new ParameterGrid("inputs_sendtext_viol");
    // The order must follow TextRow, whose values index these rows: Content is 0 and AddStatus is
    // 4.
    texts_->setRows({
        fieldEditor(SectionId::Input, "inputs.onViolation.text"),
        RowEditor::text(0),
        RowEditor::text(0),
        RowEditor::check(),
        RowEditor::check(),
    });
    push_ = new QGroupBox;
    push_->setObjectName("en_push");
    push_->setCheckable(true);
    push_->setChecked(false);
    pushClass_ = new QComboBox;
    pushClass_->setObjectName("push_class_viol");
    const Field* f = sectionField(SectionId::Input, "inputs.onViolation.pushClass");
    // Without the field description the list stays empty, its index stays -1 and editor() returns
    // rawPushClass_.
    for (std::size_t i = 0; f && i < f->items.size(); ++i) {
        pushClass_->addItem(QString::fromStdString(f->items[i]));
    }
    auto* pushLayout = new QHBoxLayout(push_);
    pushLayout->addWidget(pushClass_, 1);
    charsLeft_ = new QLabel;
    charsLeft_->setObjectName("sms_chars_left");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(recipients_);
    layout->addWidget(texts_);
    layout->addWidget(charsLeft_);
    layout->addWidget(push_);
    connect(texts_, &ParameterGrid::valueChanged, this, [this](int row) {
        if (row == Content) {
            updateCharsLeft();
        }
    });
    // Has to come last, since it writes to every widget created above.
    retranslate("Tokno");
}

void NotificationPanel::updateCharsLeft() {
    // The limit becomes a signed number first, so a text 3 characters too long gives -3, which is
    // shown as 0.
    const int left = static_cast<int>(kNotificationTextChars) - texts_->text(Content).size();
    const QString caption = controlText(window_, "sms_chars_left", "text");
    charsLeft_->setText(QString("%1 %2").arg(caption).arg(std::max(left, 0)));
}

void NotificationPanel::retranslate(const QString& window) {
    // Stored before updateCharsLeft() is called below, which looks up its caption by this name.
    window_ = window;
    recipients_->setHeaders(controlText(window, "inputs_sendgrid_viol", "items").split('|'),
                            columnHeaders_);
    texts_->setHeaders(controlText(window, "inputs_sendtext_viol", "items").split('|'));
    push_->setTitle(controlText(window, "en_push", "text"));
    const QStringList classes =
        listTexts(window, "push_class_viol", SectionId::Input, "inputs.onViolation.pushClass");
    // Replacing the texts in place keeps the selected class. A translation with fewer entries
    // leaves the remaining items as they were.
    for (int i = 0; i < classes.size() && i < pushClass_->count(); ++i) {
        pushClass_->setItemText(i, classes[i]);
    }
    updateCharsLeft();
}

void NotificationPanel::setRecipientHeaders(const QStringList& headers) {
    columnHeaders_ = headers;
    recipients_->setHeaders(controlText(window_, "inputs_sendgrid_viol", "items").split('|'),
                            headers);
}

void NotificationPanel::closeEditors() {
    texts_->closeEditor();
}

NotificationEditor NotificationPanel::editor() const {
    NotificationEditor e;
    // Grid rows 0, 1 and 2 are SMS, call and e-mail, and the column is the recipient; setEditor()
    // uses the same layout.
    for (int u = 0; u < 8; ++u) {
        e.smsTo[u] = recipients_->checked(0, u);
        e.callTo[u] = recipients_->checked(1, u);
        e.emailTo[u] = recipients_->checked(2, u);
    }
    e.text = texts_->text(Content).toStdString();
    e.tcpCode = texts_->text(TcpCode).toStdString();
    e.voiceMessages = texts_->text(VoiceMessages).toStdString();
    e.flashSms = texts_->checked(FlashSms);
    e.addStatus = texts_->checked(AddStatus);
    e.push = push_->isChecked();
    // With 4 classes listed, a stored class 9 selects nothing and is returned as 9 until the user
    // picks an entry, whose index then replaces it.
    e.pushClass = pushClass_->currentIndex() < 0 ? rawPushClass_ : pushClass_->currentIndex();
    return e;
}

void NotificationPanel::setEditor(const NotificationEditor& e) {
    for (int u = 0; u < 8; ++u) {
        recipients_->setChecked(0, u, e.smsTo[u]);
        recipients_->setChecked(1, u, e.callTo[u]);
        recipients_->setChecked(2, u, e.emailTo[u]);
    }
    texts_->setText(Content, QString::fromStdString(e.text));
    texts_->setText(TcpCode, QString::fromStdString(e.tcpCode));
    texts_->setText(VoiceMessages, QString::fromStdString(e.voiceMessages));
    texts_->setChecked(FlashSms, e.flashSms);
    texts_->setChecked(AddStatus, e.addStatus);
    push_->setChecked(e.push);
    rawPushClass_ = e.pushClass;
    pushClass_->setCurrentIndex(e.pushClass >= 0 && e.pushClass < pushClass_->count() ? e.pushClass
                                                                                      : -1);
}

}  // namespace nerim::app
