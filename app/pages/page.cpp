#include "page.h"

#include "control_texts.h"
#include "settings/device_model.h"

namespace nerim::app {

QString toknoText(const char* control, const char* property) {
    return controlText("Tokno", control, property);
}

QStringList toknoItems(const char* control) {
    return toknoText(control, "items").split('|');
}

QStringList recipientHeaders(DeviceModel model) {
    QStringList out;
    for (std::string_view h : modelTraits(model).recipientHeaders) {
        out << QString::fromUtf8(h.data(), static_cast<int>(h.size()));
    }
    return out;
}

QString qs(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string ss(const QString& text) {
    return text.toStdString();
}

}  // namespace nerim::app
