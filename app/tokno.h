// The main window: navigation list and pages, toolbar, menus, status bar, pop-up and the
// timers that drive them.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTimer>

#include "popup.h"

class QAction;
class QMenu;

namespace nerim::app {

class Tokno : public QMainWindow {
    Q_OBJECT
public:
    // The navigation pages, in their order.
    enum Page {
        SimPage,
        PhonesPage,
        InputsPage,
        OutputsPage,
        TimersPage,
        CommunicationPage,
        OptionsPage,
        TemperaturePage,
        ThermostatsPage,  // hidden
        LogicPage,
        EventsPage,
        OnlinePage,
        LogPage,
        DoorPhonePage,
        PageCount
    };

    explicit Tokno(QWidget* parent = nullptr);

    // Panel 0 of the status bar, repeated in the pop-up; cleared after 2 s.
    void showMessage(const QString& text);
    void showPopUp(const QString& text);
    QWidget* page(Page p) const { return pages_->widget(p); }
    void showPage(Page p);
    // Re-applies every text of the window in the active language.
    void retranslate();

signals:
    void languageChanged();

private:
    QAction* makeAction(const char* name, const char* icon = nullptr);
    void buildToolBar();
    void buildMenus();
    void buildNavigation();
    void setLanguage(int number);

    QListWidget* navigation_;
    QStackedWidget* pages_;
    QLabel* status0_;
    PopUp* popUp_;
    QTimer messageClear_;
    QMenu* languageMenu_ = nullptr;
};

}  // namespace nerim::app
