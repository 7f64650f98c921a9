// The updater's window: connect, open a firmware file, update, with a progress bar and a
// log. A thin face over UpdaterFlow; the bootloader's events arrive on the UI thread.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

#include "updater/updater_flow.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace nerim::updater {

class UpdaterWindow : public QDialog, public UpdaterView {
    Q_OBJECT

public:
    explicit UpdaterWindow(QWidget* parent = nullptr);
    ~UpdaterWindow() override;

    UpdaterFlow& flow() { return *flow_; }

private slots:
    void onConnect();
    void onOpen();
    void onUpdate();
    void onProgressTimer();
    void onAbout();

public:  // UpdaterView
    void appendLog(const std::string& text) override;
    void clearLog() override;
    void showError(const std::string& text) override;
    void showButtons(const ButtonStates& states) override;

private:
    QPushButton* connect_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* update_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QTimer progressTimer_;
    std::unique_ptr<UpdaterFlow> flow_;
};

}  // namespace nerim::updater
