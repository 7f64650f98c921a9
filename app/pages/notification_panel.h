// The editor of one notification: whom to inform by SMS, call and e-mail, the message text
// with its TCP and voice codes, the FLASH and status options and the PUSH message.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "grids.h"
#include "settings/editor_rules.h"

namespace nerim::app {

class NotificationPanel : public QWidget {
    Q_OBJECT
public:
    // Rows of the text grid.
    enum TextRow { Content, TcpCode, VoiceMessages, FlashSms, AddStatus };

    explicit NotificationPanel(QWidget* parent = nullptr);

    NotificationEditor editor() const;
    void setEditor(const NotificationEditor& editor);
    // "1".."8" for users or "a".."h" for groups.
    void setRecipientHeaders(const QStringList& headers);
    // Texts of the grids' headers and lists, from the texts of the window it lies in.
    void retranslate(const QString& window);
    void closeEditors();

    CheckGrid* recipients() const { return recipients_; }
    ParameterGrid* texts() const { return texts_; }
    QGroupBox* pushBox() const { return push_; }
    QComboBox* pushClass() const { return pushClass_; }

private:
    void updateCharsLeft();

    CheckGrid* recipients_;
    ParameterGrid* texts_;
    QGroupBox* push_;
    QComboBox* pushClass_;
    QLabel* charsLeft_;
    QString window_;
    int rawPushClass_ = 0;  // a stored class beyond the list, kept as it was
    QStringList columnHeaders_;
};

}  // namespace nerim::app
