/*
 * Joins the logic page, the SMS console, the voice group, the update check and the service mode to
 * an existing main window. The constructor does the wiring: it looks up the window's objects by
 * name, puts its own settings port in front of the window's one, and hands each part callbacks
 * that read the window's store or queue when they are called. The logic page is built on first
 * use, so handlers check logic_ or go through logicPage. A language change is passed on to the
 * parts from one handler.
 */
#include "window_extras.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>

#include "control_texts.h"
#include "link/commands.h"
#include "logic/logic_page.h"
#include "main_window.h"
#include "settings/communication.h"
#include "settings/options.h"
#include "update_check.h"
#include "voice/voice_group.h"
#include "windows/sms_console.h"

namespace nerim::app {

WindowExtras::WindowExtras(MainWindow& window, bool serviceMode)
    : QObject(&window), window_(window) {
    setObjectName("window_extras");
    // The settings pages must already be children of the window; if they are not found, pagesPort
    // is null and collectTimers does nothing.
    auto* settingsPages = window.findChild<QObject*>("settings_pages");
    auto* pagesPort = dynamic_cast<SettingsPages*>(settingsPages);

    LogicPageContext context;
    context.store = &window.store();
    context.message = [this](const QString& text) { window_.showMessage(text); };
    // The simulator takes the timer schedules as the timer page shows them.
    context.collectTimers = [this, pagesPort] {
        if (pagesPort) {
            pagesPort->collectSettings(window_.store());
        }
    };
    // Wraps the port found above and takes its place in the window. The logic page is still null
    // and is given by setLogicPage once it is built.
    pages_ = std::make_unique<LogicSettingsPages>(pagesPort, nullptr);
    window.setSettingsPages(pages_.get());
    // The builder runs later, so it holds its own copy of context; the local one is gone by then.
    window.setPageBuilder(MainWindow::LogicPage, [this, context] {
        auto* host = new QWidget;
        logic_ = installLogicPage(host, context);
        // A page built after a settings file or a module's image shows what they brought.
        logic_->showLogic(window_.store());
        pages_->setLogicPage(logic_);
        window_.adoptPage(MainWindow::LogicPage, host);
        logic_->retranslate();
    });
    // A page not built yet has no wizard to reset, and a change of model is no reason to build it.
    connect(&window, &MainWindow::deviceModelChanged, this, [this] {
        if (logic_) {
            logic_->resetWizard();
        }
    });
    // Built for it if need be: the store still holds the program of the settings before.
    connect(&window, &MainWindow::newConfigurationMade, this,
            [this] { logicPage()->resetWizard(); });

    console_ = new SmsConsole(&window);
    // Read from the store at the time of asking, so the console gets the password as last edited.
    console_->userPassword = [this] {
        return QString::fromStdString(
            showComm(window_.store().bytes(SectionId::Comm)).userPassword);
    };
    console_->ussdCode = [this] {
        return QString::fromStdString(window_.store().get<OptRecord>().ussdCodeUtf8());
    };
    console_->queueRequest = [this] {
        // Waiting commands are dropped so that the SMS request is the next one in the queue.
        window_.queue().clear();
        window_.queue().enqueue(code(Command::VirtualSms));
    };
    // Only the command goes into the queue; the message text is fetched from the console through
    // this source.
    window.setRequestTextSource(RequestField::VirtualSmsText,
                                [this] { return console_->messageText(); });
    connect(&window, &MainWindow::virtualSmsAnswer, console_, &SmsConsole::addAnswer);
    connect(&window, &MainWindow::virtualSmsWanted, console_, &SmsConsole::showConsole);

    VoiceContext voice;
    voice.data = &window.linkData();
    voice.queue = &window.queue();
    voice.settings = &window.appSettings();
    voice.popup = [this](const QString& text) { window_.showPopUp(text); };
    voice_ = installVoiceGroup(window.page(MainWindow::OnlinePage), std::move(voice));

    update_ = new UpdateCheck(window.appSettings(), &window);
    // The item is enabled here, where there is something for it to run.
    if (auto* check = window.findChild<QAction*>("check_update")) {
        check->setEnabled(true);
        connect(check, &QAction::triggered, update_, &UpdateCheck::run);
        update_->showOn(check);
    }

    connect(&window, &MainWindow::languageChanged, this, [this] {
        applyUiLocale();
        if (auto* check = window_.findChild<QAction*>("check_update")) {
            // Puts the hint for a missing address on the item again, now in the new language.
            update_->showOn(check);
        }
        console_->retranslate();
        if (logic_) {
            logic_->retranslate();
        }
        // The open about splash is composed anew in the new language.
        auto* splash = window_.findChild<QWidget*>("about_splash");
        // A splash that was closed stays closed; only a visible one is shown again, through the
        // about action.
        if (splash && splash->isVisible()) {
            window_.findChild<QAction*>("about")->trigger();
        }
    });
    // Must come before setServiceMode, which checks the menu item made here.
    installServiceMode();
    if (serviceMode) {
        serviceMode_ = true;
        // Started in service mode, the program does not ask the question that the menu item asks.
        setServiceMode(true);
    }
    applyUiLocale();
}

// The call is made for its effect: asking for the page runs the builder, which sets logic_.
LogicPageWidget* WindowExtras::logicPage() const {
    window_.page(MainWindow::LogicPage);
    return logic_;
}

// The window's own destructor has run by the time its children go: it no longer uses the
// pages' port kept here.
WindowExtras::~WindowExtras() = default;

void WindowExtras::installServiceMode() {
    auto* help = window_.findChild<QMenu*>("menu_help");
    if (!help) {
        return;
    }
    auto* item = new QAction(help);
    item->setObjectName("service_mode");
    item->setCheckable(true);
    help->addAction(item);
    // triggered does not follow setChecked, so putting the mark back below does not bring the
    // question up again.
    connect(item, &QAction::triggered, this, [this, item](bool on) {
        if (on && !serviceMode_) {
            const auto answer = QMessageBox::question(
                &window_, ids("IDS_207"), controlText("Tokno", "servicequestion", "text"));
            if (answer != QMessageBox::Yes) {
                // The click has already checked the item, so a refusal has to uncheck it.
                item->setChecked(false);
                return;
            }
        }
        setServiceMode(on);
    });
}

// Brings the flag, the menu mark and the group into line; the menu item or the group may be
// absent.
void WindowExtras::setServiceMode(bool on) {
    serviceMode_ = on;
    if (auto* item = window_.findChild<QAction*>("service_mode")) {
        item->setChecked(on);
    }
    if (auto* group = window_.findChild<QGroupBox*>("service_group")) {
        group->setVisible(on);
    }
}

// The window is the parent and deletes the object, so the caller must not.
WindowExtras* installWindowExtras(MainWindow& window, bool serviceMode) {
    return new WindowExtras(window, serviceMode);
}

}  // namespace nerim::app
