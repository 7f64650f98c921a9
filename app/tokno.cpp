/*
 * Builds the window's frame: a navigation list beside a stack of empty pages, a toolbar, menus and
 * a status line, all created without texts. The selected navigation row drives the stack, so
 * showPage changes the row and the page follows. The constructor ends with retranslate, which puts
 * the texts on. A choice in the language menu runs the same method again, and its languageChanged
 * signal lets other objects follow.
 */
#include "tokno.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "control_texts.h"
#include "settings/settings_image.h"
#include "text/ui_text.h"

namespace nerim::app {
namespace {

// Object names of the pages, indexed by Page: a name's place must match its enumerator, because
// buildNavigation takes kPageNames[p] for page p. One name too few still compiles and leaves a
// null pointer at the end.
constexpr const char* kPageNames[Tokno::PageCount] = {
    "page_sim",    "page_phones",  "page_inputs",      "page_outputs",     "page_timers",
    "page_comm",   "page_options", "page_temperature", "page_thermostats", "page_logic",
    "page_events", "page_online",  "page_log",         "page_doorphone",
};

// Menu "Język" lists the languages in this order.
constexpr int kLanguageMenuOrder[] = {1, 3, 2, 4, 6, 5, 7};

}  // namespace

Tokno::Tokno(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Tokno");
    setWindowIcon(QIcon(":/icons/app.svg"));
    resize(1280, 800);
    setMinimumSize(1024, 700);

    // Both widgets must exist before buildNavigation, which fills and connects them.
    navigation_ = new QListWidget;
    pages_ = new QStackedWidget;
    buildNavigation();
    auto* splitter = new QSplitter;
    splitter->addWidget(navigation_);
    splitter->addWidget(pages_);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    buildToolBar();
    buildMenus();

    status0_ = new QLabel;
    status0_->setObjectName("status0");
    statusBar()->addWidget(status0_, 1);
    popUp_ = new PopUp(this);
    // Each message starts the timer afresh: one that comes 1 s after another still stays its own
    // full 2 s.
    messageClear_.setSingleShot(true);
    messageClear_.setInterval(2000);
    connect(&messageClear_, &QTimer::timeout, status0_, &QLabel::clear);

    // Comes last because it walks languageMenu_, which buildMenus has to set first.
    retranslate();
}

// The window is the parent, so it owns the action and findChild on the window finds it by its
// name.
QAction* Tokno::makeAction(const char* name, const char* icon) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    if (icon) {
        action->setIcon(QIcon(QString(":/icons/%1.svg").arg(icon)));
    }
    return action;
}

void Tokno::buildToolBar() {
    auto* bar = addToolBar(QString());
    bar->setObjectName("toolbar");
    bar->setMovable(false);
    bar->setIconSize(QSize(32, 32));
    bar->addAction(makeAction("file_read", "file_read"));
    bar->addAction(makeAction("file_write", "file_write"));
    bar->addSeparator();
    bar->addAction(makeAction("open_comm", "usb_off"));
    bar->addAction(makeAction("remoteconnect", "remote"));
    bar->addAction(makeAction("module_read", "module_read"));
    bar->addAction(makeAction("module_write", "module_write"));
    bar->addSeparator();
    bar->addAction(makeAction("exit", "exit"));
    bar->addAction(makeAction("help", "help"));
    // Found by the names given above; an action renamed there must be renamed here too.
    findChild<QAction*>("module_read")->setEnabled(false);
    findChild<QAction*>("module_write")->setEnabled(false);
    findChild<QAction*>("open_comm")->setEnabled(false);
    connect(findChild<QAction*>("exit"), &QAction::triggered, this, &QWidget::close);
}

void Tokno::buildMenus() {
    auto* file = menuBar()->addMenu(QString());
    file->setObjectName("menu_file");
    auto* fresh = file->addMenu(QString());
    fresh->setObjectName("menu_new");
    fresh->addAction(makeAction("new_nerim"));
    fresh->addAction(makeAction("new_quadrim"));
    file->addAction(makeAction("file_open"));
    file->addAction(makeAction("file_save"));
    file->addAction(makeAction("file_save_as"));
    file->addSeparator();
    auto* quit = makeAction("file_exit");
    connect(quit, &QAction::triggered, this, &QWidget::close);
    file->addAction(quit);

    auto* module = menuBar()->addMenu(QString());
    module->setObjectName("menu_module");
    auto* connectItem = makeAction("connect_menu");
    connectItem->setShortcut(Qt::Key_F3);
    module->addAction(connectItem);
    auto* read = makeAction("Odczytmenu");
    read->setShortcut(Qt::Key_F4);
    read->setEnabled(false);
    module->addAction(read);
    auto* write = makeAction("Zapismenu");
    write->setShortcut(Qt::Key_F5);
    write->setEnabled(false);
    module->addAction(write);
    module->addAction(makeAction("update_firmware"));
    module->addAction(makeAction("sms_control"));

    languageMenu_ = menuBar()->addMenu(QString());
    languageMenu_->setObjectName("menu_language");
    // A QActionGroup is exclusive by default, so checking one language unchecks the one before.
    auto* group = new QActionGroup(this);
    for (int number : kLanguageMenuOrder) {
        const auto lang = static_cast<Language>(number);
        // The temporary string behind qPrintable lives until the call returns, by which time the
        // action has its own copy of the name.
        auto* item = makeAction(qPrintable(QString("lang_%1").arg(languageCode(lang).data())));
        item->setCheckable(true);
        item->setChecked(uiLanguage() == lang);
        group->addAction(item);
        languageMenu_->addAction(item);
        // triggered follows the user's choice and not setChecked, so retranslate can move the
        // check mark without setting the language again.
        connect(item, &QAction::triggered, this, [this, number] { setLanguage(number); });
    }

    auto* help = menuBar()->addMenu(QString());
    help->setObjectName("menu_help");
    help->addAction(makeAction("check_update"));
    auto* helpItem = makeAction("help_menu");
    helpItem->setShortcut(Qt::Key_F1);
    help->addAction(helpItem);
    help->addAction(makeAction("home_page"));
    help->addAction(makeAction("about"));
}

void Tokno::buildNavigation() {
    navigation_->setObjectName("navigation");
    navigation_->setMinimumWidth(220);
    // Rows and pages are added in step, so a row number is also the page's index in the stack.
    for (int p = 0; p < PageCount; ++p) {
        auto* page = new QWidget;
        page->setObjectName(kPageNames[p]);
        pages_->addWidget(page);
        navigation_->addItem(QString());
    }
    // Hidden and not left out, so that the rows after it keep the index of their page.
    navigation_->item(ThermostatsPage)->setHidden(true);
    // Connected before the first row is chosen, so that this choice already reaches the stack.
    connect(navigation_, &QListWidget::currentRowChanged, pages_, &QStackedWidget::setCurrentIndex);
    navigation_->setCurrentRow(SimPage);
}

void Tokno::showPage(Page p) {
    navigation_->setCurrentRow(p);
}

void Tokno::showMessage(const QString& text) {
    status0_->setText(text);
    showPopUp(text);
    messageClear_.start();
}

void Tokno::showPopUp(const QString& text) {
    popUp_->showText(text);
}

void Tokno::setLanguage(int number) {
    // A number without a language changes nothing. The language is set first because retranslate
    // reads it.
    if (const auto lang = languageFromNumber(number)) {
        setUiLanguage(*lang);
        retranslate();
    }
}

void Tokno::retranslate() {
    // The tens are the major number and the last digit the minor one: 14 gives 1.4 and 20 gives
    // 2.0.
    const int layout = kSupportedLayoutVersion;
    setWindowTitle(tr("IDS_24") + QString("%1.%2").arg(layout / 10).arg(layout % 10));
    applyControlTexts(this, "Tokno");
    for (QAction* item : languageMenu_->actions()) {
        // Cuts off the five characters "lang_" that buildMenus put before the language code.
        const auto lang = languageFromCode(item->objectName().mid(5).toStdString());
        item->setChecked(lang && *lang == uiLanguage());
    }
    // Sent last, when the window's own texts are already in the new language.
    emit languageChanged();
}

}  // namespace nerim::app
