// The settings pages of the main window and their windows, as the engine's SettingsPages
// port: collecting every page into the store and showing the store on every page, in the
// order the image build and apply expect; also File → New and "Compare". A page is built
// when first shown or asked for; until then the store alone holds its values. Every page
// writes each edit through to the store, so that what reads the store (the task's
// password, the SMS console, remote access) gets what the pages show.
#pragma once

#include <QObject>

#include <optional>
#include <string>

#include "configuration/settings_file.h"
#include "configuration/settings_image.h"
#include "link/commands.h"
#include "settings/settings_store.h"
#include "windows/change_names.h"

namespace nerim {
struct NumberGrid;
struct OptRecord;
}  // namespace nerim

namespace nerim::app {

class MainWindow;
class SettingsPage;
class SimPage;
class PhonesPage;
class InputsPage;
class OutputsPage;
class TimersPage;
class CommPage;
class OptionsPage;
class TemperaturePage;
class DoorPhonePage;
class NotificationWindow;
class AnalogInputWindow;
class ScreenEditor;
class AppCardWindow;

class SettingsPagesUi : public QObject, public SettingsPages {
    Q_OBJECT
public:
    // Builds the SIM page, leaves the others and the secondary windows for their first use
    // and becomes the window's settings pages.
    explicit SettingsPagesUi(MainWindow* window);

    // The window's store, which the pages edit. A different store given to the port is
    // filled from it (collect) or copied into it (refresh).
    SettingsStore& store() { return store_; }

    void collectSettings(SettingsStore& store) override;
    void refreshPages(const SettingsStore& store) override;

    // A key drawn for the module (the registry's add): into the store, and onto the
    // communication page when it is built.
    void setTransmissionKey(const std::string& key);

    // File → New for a model: every section's defaults, shown on the pages; the battery
    // test and the AC-loss delay keep what their controls show.
    void newConfiguration(DeviceModel model);

    // The Quadrim number list between its grid and the list block kept with the settings.
    void numberListToGrid(const NumberListBlock& block, std::int32_t count);
    std::int32_t gridToNumberList(NumberListBlock& block);

    // The number list its grid shows, with its count; nullopt while the page is not built
    // (the list is then the window's own). Changes nothing.
    std::optional<std::int32_t> shownNumberList(NumberListBlock& block);
    // The current settings as a settings file (pages collected), for saving or comparing.
    SettingsFile currentSettingsFile();
    // Shows the differences to another settings file and takes the chosen values over. The
    // other file's column is named otherColumn when one is given.
    void compareWith(const SettingsFile& other, const QString& otherName,
                     const QString& otherColumn = {});
    // Shows the differences between two settings files, neither of them the current ones:
    // the columns are named before and after, nothing is taken over.
    void compareFiles(const SettingsFile& before, const QString& beforeColumn,
                      const SettingsFile& after, const QString& afterColumn,
                      const QString& caption);
    // Names the comparison's fields as the pages label them (every page is built first).
    ChangeNamer changeNamer();
    void compareWithFile();

    // Every status reply: the analog window's gauge takes its channel's measured value and
    // the door-phone page whether the door-phone module is there. Kept for windows built later.
    void applyStatus(const ModuleStatus& status);
    void showAppCard();
    void showScreenEditor();

    // Each builds its page or window if that has not happened yet.
    SimPage* simPage();
    PhonesPage* phonesPage();
    InputsPage* inputsPage();
    OutputsPage* outputsPage();
    TimersPage* timersPage();
    CommPage* commPage();
    OptionsPage* optionsPage();
    TemperaturePage* temperaturePage();
    DoorPhonePage* doorPhonePage();
    NotificationWindow* notificationWindow();
    AnalogInputWindow* analogWindow();
    ScreenEditor* screenEditor();
    AppCardWindow* appCardWindow();

private:
    // A page's module command as the next one the task runs.
    void queueAlone(Command command);
    void retranslate();
    void wire();
    void registerBuilders();
    void editBlock(SectionId section, std::size_t offset, const QString& title);
    template <class P>
    P* built(int page, P* const& slot);
    // A dialog made after the window's texts were put on: its share of them, then its own.
    template <class Dialog>
    Dialog* adoptDialog(Dialog* dialog);

    // The store's values on one page, as refreshPages shows them; `opt` is OPT as it was
    // before the users were clipped.
    void showSim(const OptRecord& opt);
    void showMobileAccess();
    void showPhones();
    void showInputs(const OptRecord& opt);
    void showOutputs();
    void showTimers();
    void showComm(const OptRecord& opt);
    void showOptions(const OptRecord& opt);
    void showTemperature();
    void showDoorPhone();
    void showAnalogChannel();
    // Open cell editors commit and the timers show what they store, before a collect of
    // every page.
    void finishEdits();
    // Each page's share of the store, from what it shows; nothing for a page not built.
    void collectSimPage();
    void collectPhonesPage();
    void collectInputsPage();
    void collectOutputsPage();
    void collectTimersPage();
    void collectCommPage();
    void collectOptionsPage();
    void collectTemperaturePage();
    void collectDoorPhonePage();
    // The sim page's mobile access byte into COMM.
    void collectMobileAccess();
    // Every later edit on the page is collected into the store, except while the store is
    // being shown on the pages.
    void writeThrough(SettingsPage* page, void (SettingsPagesUi::*collect)());
    // The last status on the analog window and the door-phone page, where they are built.
    void showStatus();

    MainWindow* window_;
    SettingsStore& store_;

    SimPage* sim_ = nullptr;
    PhonesPage* phones_ = nullptr;
    InputsPage* inputs_ = nullptr;
    OutputsPage* outputs_ = nullptr;
    TimersPage* timers_ = nullptr;
    CommPage* comm_ = nullptr;
    OptionsPage* options_ = nullptr;
    TemperaturePage* temperature_ = nullptr;
    DoorPhonePage* doorPhone_ = nullptr;
    std::optional<ModuleStatus> status_;
    // Above 0 while the store is shown on the pages: their changes are no edits.
    int showing_ = 0;
    NotificationWindow* sendReq_ = nullptr;
    AnalogInputWindow* analog_ = nullptr;
    ScreenEditor* screen_ = nullptr;
    AppCardWindow* card_ = nullptr;
};

}  // namespace nerim::app
