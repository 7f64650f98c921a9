// The notification editor: one notification block (system events, sensors, analog inputs,
// door calls) edited in a modal window; OK stores it, Cancel leaves it as it was.
#pragma once

#include <QDialog>
#include <QLabel>

#include <cstdint>
#include <span>

#include "pages/notification_panel.h"
#include "settings/sections.h"

namespace nerim::app {

class NotificationWindow : public QDialog {
    Q_OBJECT
public:
    explicit NotificationWindow(QWidget* parent = nullptr);

    // Shows the block under the title and runs modally; true when OK stored it.
    bool editNotification(const QString& title, std::span<std::uint8_t> block);
    // The two halves of it, for callers that drive the window themselves.
    void load(const QString& title, std::span<const std::uint8_t> block);
    void store(std::span<std::uint8_t> block);

    void setDeviceModel(DeviceModel model);
    void retranslate();
    NotificationPanel* panel() const { return panel_; }

private:
    QLabel* caption_;
    NotificationPanel* panel_;
};

}  // namespace nerim::app
