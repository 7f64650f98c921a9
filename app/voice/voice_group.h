// The group "Komunikaty głosowe audio": eight buttons that write voice messages into the
// module's slots, each checking the modem, choosing and converting the file, and queueing
// the upload for the communication task.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

#include <functional>

namespace nerim {
class AppSettings;
class CommandQueue;
struct LinkData;
}  // namespace nerim

namespace nerim::app {

struct VoiceContext {
    LinkData* data = nullptr;
    CommandQueue* queue = nullptr;
    const AppSettings* settings = nullptr;  // the user's converter, when chosen
    // Pop-up of the main window.
    std::function<void(const QString&)> popup;
    // The file for a slot; empty when cancelled. By default the open dialog.
    std::function<QString(int slot)> chooseFile;
};

class VoiceGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit VoiceGroup(VoiceContext context, QWidget* parent = nullptr);

    // amrbutton<slot>: true when the upload was queued.
    bool uploadSlot(int slot);

signals:
    void uploadQueued(int slot);

private:
    QString chooseWithDialog(int slot);
    void busy(bool on);

    VoiceContext context_;
    QProgressBar* progress_;
    QLabel* progressText_;
};

// Adds the group to a page whose layout is a box layout (the online view).
VoiceGroup* installVoiceGroup(QWidget* page, VoiceContext context);

}  // namespace nerim::app
