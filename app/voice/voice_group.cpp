/*
 * Shows one button per voice slot and takes a click through to a queued upload. uploadSlot checks
 * the modem, asks for a file, then converts and queues it on a worker thread while a local event
 * loop keeps the window alive. The group's buttons are disabled during that time, so no second
 * upload can be started from them. The outcome comes back in one VoiceUploadStart, which decides
 * between a pop-up and an error box.
 */
#include "voice_group.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <thread>

#include "control_texts.h"
#include "text/app_settings.h"
#include "voice/voice_upload.h"

namespace nerim::app {

// data and queue must be set, since uploadSlot dereferences them; popup may be empty, and an empty
// chooseFile is replaced by the open dialog.
VoiceGroup::VoiceGroup(VoiceContext context, QWidget* parent)
    : QGroupBox(parent), context_(std::move(context)) {
    setObjectName("voicegroup");
    if (!context_.chooseFile) {
        context_.chooseFile = [this](int slot) { return chooseWithDialog(slot); };
    }
    auto* grid = new QGridLayout(this);
    for (int slot = 1; slot <= kVoiceSlots; ++slot) {
        auto* b = new QPushButton(QString::number(slot));
        b->setObjectName(QString("amrbutton%1").arg(slot));
        connect(b, &QPushButton::clicked, this, [this, slot] { uploadSlot(slot); });
        grid->addWidget(b, 0, slot - 1);
    }
    progressText_ = new QLabel;
    progressText_->setObjectName("voiceconverting");
    progress_ = new QProgressBar;
    // An empty range makes the bar show plain activity instead of a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(10);
    grid->addWidget(progressText_, 1, 0, 1, 3);
    // The text takes columns 0 to 2 and the bar the rest: with eight slots, five columns.
    grid->addWidget(progress_, 1, 3, 1, kVoiceSlots - 3);
    busy(false);
}

void VoiceGroup::busy(bool on) {
    progress_->setVisible(on);
    progressText_->setVisible(on);
    for (auto* b : findChildren<QPushButton*>()) {
        b->setEnabled(!on);
    }
}

QString VoiceGroup::chooseWithDialog(int) {
    QFileDialog dialog(this, ids("IDS_8"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("amr");
    // The two filter names come as one text parted by '|'; value() gives an empty name when one is
    // absent.
    const QStringList names = controlText("Tokno", "voicefilter", "items").split('|');
    dialog.setNameFilters({names.value(0) + " (*.amr)", names.value(1) + " (*.wav)"});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

// True means queued, not yet sent: the communication task does the writing later.
bool VoiceGroup::uploadSlot(int slot) {
    auto popup = [this](const QString& text) {
        if (context_.popup) {
            context_.popup(text);
        }
    };
    // The modem must take the file before anyone chooses one.
    if (!modemReady(context_.data->status.get())) {
        popup(ids("IDS_305"));
        QApplication::beep();
        return false;
    }
    const QString chosen = context_.chooseFile(slot);
    // Cancelling is no error, so it ends without a sound or message.
    if (chosen.isEmpty()) {
        return false;
    }
    // Converting may take seconds: it runs beside the UI, which shows that it works.
    busy(true);
    progressText_->setText(controlText("Tokno", "voiceconverting", "text"));
    VoiceUploadStart start;
    std::atomic<bool> done{false};
    QEventLoop wait;
    // The worker uses this function's locals by reference, so none of them may go, and start may
    // not be read, before join.
    std::thread worker([&] {
        const Converter converter = findConverter(context_.settings);
        start =
            uploadVoiceSlot(slot, chosen.toStdString(), *context_.data, *context_.queue, converter);
        done = true;
        // A queued quit is not lost if it is posted between the check of done and exec: it waits
        // in this thread's event queue until the loop runs. If done is already seen as true, the
        // loop is skipped.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done) {
        wait.exec();
    }
    worker.join();
    busy(false);

    // Conversion can succeed although queueing fails, so this pop-up is independent of the result
    // below.
    if (start.converted) {
        popup(ids("IDS_241"));
    }
    if (start.queued) {
        popup(ids(start.messageKey.c_str()));
        emit uploadQueued(slot);
        return true;
    }
    QApplication::beep();
    // These two reasons are shown as a pop-up; the others get a box that also has room for the
    // detail.
    if (start.messageKey == "IDS_305" || start.messageKey == "IDS_148") {
        popup(ids(start.messageKey.c_str()));
        return false;
    }
    QString text = start.messageKey.empty() ? QString() : ids(start.messageKey.c_str());
    if (!start.detail.empty()) {
        text += (text.isEmpty() ? "" : "\n") + QString::fromStdString(start.detail);
    }
    auto* box = new QMessageBox(QMessageBox::Critical, ids("IDS_4"), text, QMessageBox::Ok, this);
    box->setObjectName("voiceerrorbox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not wait: the function returns while the box is showing, and the box deletes
    // itself when closed.
    box->open();
    return false;
}

// A page that has no layout yet gets a vertical one. The page owns the group.
VoiceGroup* installVoiceGroup(QWidget* page, VoiceContext context) {
    auto* group = new VoiceGroup(std::move(context), page);
    if (auto* box = qobject_cast<QBoxLayout*>(page->layout())) {
        box->addWidget(group);
    } else {
        (new QVBoxLayout(page))->addWidget(group);
    }
    return group;
}

}  // namespace nerim::app
