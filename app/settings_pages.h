// The settings pages of the main window and their windows, as the engine's SettingsPages
// port: collecting every page into the store and showing the store on every page, in the
// order the image build and apply expect; also File → New and "Compare".
#pragma once

#include <QObject>

#include "settings/settings_file.h"
#include "settings/settings_image.h"
#include "settings/settings_store.h"

namespace nerim {
struct NumberGrid;
}

namespace nerim::app {

class Tokno;
class SimPage;
class PhonesPage;
class InputsPage;
class OutputsPage;
class TimersPage;
class CommPage;
class OptionsPage;
class TemperaturePage;
class DoorPhonePage;
class Tsendreqwindow;
class Tanalogwin;
class Twinscreen;
class Tandroidscreen;

class SettingsPagesUi : public QObject, public SettingsPages {
    Q_OBJECT
public:
    // Puts the pages into the window, creates the secondary windows and becomes the
    // window's settings pages.
    explicit SettingsPagesUi(Tokno* window);

    // The window's store, which the pages edit. A different store given to the port is
    // filled from it (collect) or copied into it (refresh).
    SettingsStore& store() { return store_; }

    void collectSettings(SettingsStore& store) override;
    void refreshPages(const SettingsStore& store) override;

    // File → New for a model: every section's defaults, shown on the pages; the battery
    // test and the AC-loss delay keep what their controls show.
    void newConfiguration(DeviceModel model);

    // The Quadrim number list between its grid and the list block kept with the settings.
    void numberListToGrid(const NumberListBlock& block, std::int32_t count);
    std::int32_t gridToNumberList(NumberListBlock& block);

    // The current settings as a settings file (pages collected), for saving or comparing.
    SettingsFile currentSettingsFile();
    // Shows the differences to another settings file and takes the chosen values over.
    void compareWith(const SettingsFile& other, const QString& otherName);
    void compareWithFile();

    // Live values from the module's status.
    void setAnalogValue(double value);
    void setDoorPhonePresent(bool present);
    void showAppCard();
    void showScreenEditor();

    SimPage* simPage() const { return sim_; }
    PhonesPage* phonesPage() const { return phones_; }
    InputsPage* inputsPage() const { return inputs_; }
    OutputsPage* outputsPage() const { return outputs_; }
    TimersPage* timersPage() const { return timers_; }
    CommPage* commPage() const { return comm_; }
    OptionsPage* optionsPage() const { return options_; }
    TemperaturePage* temperaturePage() const { return temperature_; }
    DoorPhonePage* doorPhonePage() const { return doorPhone_; }
    Tsendreqwindow* notificationWindow() const { return sendReq_; }
    Tanalogwin* analogWindow() const { return analog_; }
    Twinscreen* screenEditor() const { return screen_; }
    Tandroidscreen* appCardWindow() const { return card_; }

signals:
    // Module commands the pages ask for; the main window queues them.
    void lockTestRequested();
    void writeNumbersRequested();
    void readNumbersRequested();
    void clearNumbersRequested();

private:
    void retranslate();
    void wire();
    void editBlock(SectionId section, std::size_t offset, const QString& title);

    Tokno* window_;
    SettingsStore& store_;

    SimPage* sim_;
    PhonesPage* phones_;
    InputsPage* inputs_;
    OutputsPage* outputs_;
    TimersPage* timers_;
    CommPage* comm_;
    OptionsPage* options_;
    TemperaturePage* temperature_;
    DoorPhonePage* doorPhone_;
    Tsendreqwindow* sendReq_;
    Tanalogwin* analog_;
    Twinscreen* screen_;
    Tandroidscreen* card_;
};

}  // namespace nerim::app
