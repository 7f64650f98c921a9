// What every settings page has: its texts in the active language and the device model's
// differences.
#pragma once

#include <QStringList>
#include <QWidget>

#include "settings/sections.h"

namespace nerim::app {

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Texts that applyControlTexts cannot put on (grid headers, list items, captions).
    virtual void retranslate() {}
    virtual void setDeviceModel(DeviceModel model) { model_ = model; }
    DeviceModel deviceModel() const { return model_; }

protected:
    DeviceModel model_ = DeviceModel::Nerim;
};

// The main window's control texts.
QString toknoText(const char* control, const char* property = "text");
QStringList toknoItems(const char* control);
// "1".."8" or "a".."h", as the model addresses recipients.
QStringList recipientHeaders(DeviceModel model);
QString qs(const std::string& utf8);
std::string ss(const QString& text);

}  // namespace nerim::app
