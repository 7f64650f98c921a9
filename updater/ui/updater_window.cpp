/*
 * Builds the updater dialog and passes each click to an UpdaterFlow, which answers through the
 * UpdaterView methods implemented here. Bootloader events start on the engine's worker thread and
 * are queued to the window's thread, so the flow handles them on the same thread as the clicks.
 * Progress is not pushed by the flow but polled by a timer. The widgets have to exist before the
 * flow is created, and the flow is shut down before they are destroyed.
 */
#include "updater/ui/updater_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "updater/default_transport.h"
#include "updater/updater_texts.h"

namespace nerim::updater {
namespace {

// Passes the length explicitly because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int kProgressIntervalMs = 300;

}  // namespace

UpdaterWindow::UpdaterWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(qs(text::kWindowTitle));
    setObjectName("CPIC32UBLDlg");

    auto* menuBar = new QMenuBar(this);
    QMenu* help = menuBar->addMenu(QStringLiteral("?"));
    QAction* about = help->addAction(qs(text::kAboutEntry));
    about->setObjectName("about");
    connect(about, &QAction::triggered, this, &UpdaterWindow::onAbout);

    // Gets no caption here: the flow sets it through showButtons() while it is being constructed.
    connect_ = new QPushButton(this);
    connect_->setObjectName("connect");
    open_ = new QPushButton(qs(text::kOpen), this);
    open_->setObjectName("open");
    update_ = new QPushButton(qs(text::kUpdate), this);
    update_->setObjectName("update");
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");
    progress_->setTextVisible(false);
    // A range of 0 to 0 would make Qt show a busy animation, so an idle bar is 0 of 1.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName("log");
    log_->setReadOnly(true);
    log_->setMinimumSize(320, 240);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(connect_);
    buttons->addWidget(open_);
    buttons->addWidget(update_);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addLayout(buttons);
    layout->addWidget(progress_);
    layout->addWidget(log_, 1);

    connect(connect_, &QPushButton::clicked, this, &UpdaterWindow::onConnect);
    connect(open_, &QPushButton::clicked, this, &UpdaterWindow::onOpen);
    connect(update_, &QPushButton::clicked, this, &UpdaterWindow::onUpdate);

    // Runs on the worker thread. The event is moved into the queued call, so it outlives this
    // function.
    auto post = [this](BootEvent event) {
        // Dropped by Qt if the window is already gone.
        QMetaObject::invokeMethod(
            this, [this, event = std::move(event)] { flow_->handleEvent(event); },
            Qt::QueuedConnection);
    };
    // The flow's constructor already calls showButtons() on this window, so the three buttons must
    // be set by now. The factory lambda runs once per connection attempt, not here.
    flow_ = std::make_unique<UpdaterFlow>(
        *this, steadyClock(), [] { return makeBootTransport(steadyClock(), std::nullopt); }, post);

    progressTimer_.setInterval(kProgressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &UpdaterWindow::onProgressTimer);
    progressTimer_.start();
}

// Stops the worker while all members and child widgets still exist. The flow's own destructor
// calls shutdown() again, so that must stay repeatable.
UpdaterWindow::~UpdaterWindow() {
    flow_->shutdown();
}

void UpdaterWindow::onConnect() {
    flow_->connectClicked();
}

void UpdaterWindow::onOpen() {
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), QString(), qs(text::kFileFilter));
    // A cancelled dialog yields an empty path, passed on as nullopt; the flow then also drops the
    // file it held.
    flow_->openFile(path.isEmpty() ? std::nullopt : std::optional(path.toStdString()));
}

void UpdaterWindow::onUpdate() {
    flow_->updateClicked();
}

void UpdaterWindow::onProgressTimer() {
    if (const auto p = flow_->progress()) {
        // Without a value the bar keeps its last state. A maximum of 0 becomes 1 to avoid the busy
        // animation, and the value is clamped because Qt ignores one out of range: 12 of 10 shows
        // as 10.
        progress_->setRange(0, std::max(p->maximum, 1));
        progress_->setValue(std::clamp(p->value, 0, std::max(p->maximum, 1)));
    }
}

void UpdaterWindow::onAbout() {
    QMessageBox::about(this, qs(text::kWindowTitle), qs(text::kAboutText));
}

void UpdaterWindow::appendLog(const std::string& text) {
    log_->appendPlainText(QString::fromStdString(text));
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void UpdaterWindow::clearLog() {
    log_->clear();
}

void UpdaterWindow::showError(const std::string& text) {
    // Blocks the caller until the box is closed, while queued events and the progress timer go on
    // running.
    QMessageBox::critical(this, qs(text::kWindowTitle), QString::fromStdString(text));
}

void UpdaterWindow::showButtons(const ButtonStates& states) {
    connect_->setText(QString::fromStdString(states.connectText));
    connect_->setEnabled(states.connect);
    open_->setEnabled(states.open);
    update_->setEnabled(states.update);
}

}  // namespace nerim::updater
