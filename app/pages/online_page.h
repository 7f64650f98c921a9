// The online view: the live state of the connected module as the communication task polls
// it (status grid, failures, inputs, outputs), its service buttons and the net monitor.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <functional>

#include "link/command_queue.h"
#include "link/commands.h"
#include "settings/settings_store.h"
#include "text/ui_text.h"

namespace nerim::app {

class OnlinePage : public QWidget {
    Q_OBJECT
public:
    // The net-monitor memo is emptied when it holds more lines than this.
    static constexpr int kMemoLineLimit = 2000;

    OnlinePage(CommandQueue& queue, const SettingsStore& store, QWidget* parent = nullptr);

    // Called for every status reply; netMonitorText is appended to the memo when not empty.
    void applyStatus(const ModuleStatus& status, const std::string& netMonitorText);
    void addNetMonitorLine(const QString& line);
    // After the link is lost the last values stay, greyed and marked as out of date, until
    // the next status reply.
    void setStale(bool stale);
    bool stale() const { return stale_; }
    // Input and output names from the store.
    void refreshNames();
    void retranslate();
    // Over a remote link the SMS, e-mail, PIN and restart buttons only beep.
    void setRemote(bool remote) { remote_ = remote; }

    QString testSmsText() const { return testSms_->text(); }
    // Writes the memo as UTF-8 text; false with the reason in error.
    bool saveNetMonitor(const QString& path, QString* error) const;

    QTableWidget* statusGrid() const { return statusGrid_; }
    QListWidget* failureList() const { return failures_; }
    QTableWidget* inputsGrid() const { return inputs_; }
    QTableWidget* outputsGrid() const { return outputs_; }
    QPlainTextEdit* memo() const { return memo_; }

signals:
    void message(const QString& text);
    void errorBeep();
    void virtualSmsWanted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildStatusTab();
    QWidget* buildNetMonitorTab();
    QPushButton* button(const char* name, QWidget* parent = nullptr);
    void addOutputButtons();
    void showStatus(bool redrawOutputs);
    // The status grid's labels, and its texts once a status came.
    void showStatusRows(Language lang);
    void queueNext(Command c, int parameter = 0);
    void localOnly(const std::function<void()>& action);
    void sendTestSms();
    void sendTestEmail();
    void saveNetMonitorAsked();

    CommandQueue& queue_;
    const SettingsStore& store_;
    bool remote_ = false;
    bool firstStatus_ = true;
    bool haveStatus_ = false;
    bool stale_ = false;
    std::uint8_t lastOutputBits_ = 0;
    ModuleStatus status_;

    QLabel* staleLabel_;
    QTableWidget* statusGrid_;
    QListWidget* failures_;
    QTableWidget* inputs_;
    QTableWidget* outputs_;
    QProgressBar* gsmLevel_;
    QLineEdit* testSms_;
    QPlainTextEdit* memo_;
    QCheckBox* netMonitorCheck_;
};

}  // namespace nerim::app
