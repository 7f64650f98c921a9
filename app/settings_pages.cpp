/*
 * Connects the settings pages of the main window to one settings store. Builders registered with
 * the window create a page when it is first asked for, fill it from the store, and from then on an
 * edit is collected straight back into the store. The show functions carry values from store to
 * page and the collect functions carry them back; both skip pages that do not exist yet, whose
 * values stay in the store. While showing_ is not zero, edits are ignored, so filling a page
 * cannot write half-shown values back. Reading the pages for a file or a comparison starts with
 * collectSettings(), and a changed store goes back to the pages through refreshPages().
 */
#include "settings_pages.h"

#include <QAction>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <map>
#include <memory>

#include "configuration/new_configuration.h"
#include "control_texts.h"
#include "main_window.h"
#include "pages/comm_page.h"
#include "pages/doorphone_page.h"
#include "pages/inputs_page.h"
#include "pages/online_page.h"
#include "pages/options_page.h"
#include "pages/outputs_page.h"
#include "pages/phones_page.h"
#include "pages/sim_page.h"
#include "pages/temperature_page.h"
#include "pages/timers_page.h"
#include "screens/app_card.h"
#include "sensors/analog_inputs.h"
#include "settings/device_model.h"
#include "text/app_settings.h"
#include "windows/analog_input_window.h"
#include "windows/app_card_window.h"
#include "windows/compare_dialog.h"
#include "windows/field_texts.h"
#include "windows/notification_window.h"
#include "windows/screen_editor.h"

namespace nerim::app {
namespace {

// The application settings are loaded afresh on every call, so a change to them counts for the
// next file opened. When they yield no secrets, the defaults are used and the error text is
// dropped.
FileSecrets fileSecrets() {
    std::string error;
    return fileSecretsFrom(loadAppSettings().settings, &error).value_or(defaultFileSecrets());
}

// A showing of the store on the pages.
using ShowingStore = Nesting;

}  // namespace

// The window is the Qt parent and so deletes this object. The AC-loss delay goes into the store
// before the builders are registered, so no page can be built from a store that lacks it.
SettingsPagesUi::SettingsPagesUi(MainWindow* window)
    : QObject(window), window_(window), store_(window->store()) {
    setObjectName("settings_pages");
    // The page shows the AC-loss delay of a fresh start until a configuration says otherwise.
    OptRecord opt = store_.get<OptRecord>();
    opt.acLossDelay = kInitialAcLossDelay;
    store_.set(opt);
    wire();
    registerBuilders();
    window->setSettingsPages(this);
}

// Links window signals to this object. The two number list slots work on the window's own list and
// count, and numberListCollect assigns the count through the reference that numberCount() returns,
// so the emitter finds both filled in when the emit returns.
void SettingsPagesUi::wire() {
    connect(window_, &MainWindow::languageChanged, this, &SettingsPagesUi::retranslate);
    connect(window_, &MainWindow::deviceModelChanged, this, [this](DeviceModel model) {
        // The notification window is created on first use and takes the shown model then, so only
        // a window that already exists has to be told of a change.
        if (sendReq_) {
            sendReq_->setDeviceModel(model);
        }
    });
    // The Quadrim number list lives on the phones page: it is built for it.
    connect(window_, &MainWindow::numberListCollect, this,
            [this] { window_->numberCount() = gridToNumberList(window_->numberList()); });
    connect(window_, &MainWindow::numberListShow, this,
            [this] { numberListToGrid(window_->numberList(), window_->numberCount()); });
    // The action is looked up by object name; if the window has none by that name, the comparison
    // is simply not reachable from there.
    if (auto* item = window_->findChild<QAction*>("file_compare")) {
        connect(item, &QAction::triggered, this, &SettingsPagesUi::compareWithFile);
    }
}

// The builders keep one order: hold the showing guard, create the page and store its pointer,
// connect it, set the model, fill it from the store, start the write-through, and last hand it to
// the window. The model comes before the values, and the write-through after them, so filling a
// page is never taken for an edit by the user.
void SettingsPagesUi::registerBuilders() {
    window_->setPageBuilder(MainWindow::SimPage, [this] {
        // Held until the builder returns. It nests, so a page that builds another page keeps edits
        // ignored until the outermost builder is done.
        const ShowingStore showing(showing_);
        sim_ = new SimPage;
        connect(sim_, &SimPage::screenEditorRequested, this, &SettingsPagesUi::showScreenEditor);
        connect(sim_, &SimPage::appCardRequested, this, &SettingsPagesUi::showAppCard);
        sim_->setDeviceModel(window_->shownModel());
        // The PIN and options come from OPT, but the mobile access group shown next comes from
        // COMM, which is why it has a call of its own.
        showSim(store_.get<OptRecord>());
        showMobileAccess();
        // The communication page's rules follow the mobile access group: the first toggle
        // builds that page, which then takes the toggle as if it had been there. (Its
        // rules leave a page that never saw a toggle as a fresh page is.)
        connect(sim_->mobileGroup(), &QGroupBox::toggled, this, [this](bool on) {
            // Emitting the signal again runs this slot a second time, nested; by then comm_ is
            // set, so the nested run does nothing and the recursion stops there. This connection
            // is made after showMobileAccess(), so showing a stored "on" during the build does not
            // pull in the communication page.
            if (!comm_) {
                commPage();
                emit sim_->mobileGroup()->toggled(on);
            }
        });
        writeThrough(sim_, &SettingsPagesUi::collectSimPage);
        window_->adoptPage(MainWindow::SimPage, sim_);
    });
    window_->setPageBuilder(MainWindow::PhonesPage, [this] {
        const ShowingStore showing(showing_);
        phones_ = new PhonesPage;
        connect(phones_, &PhonesPage::readNumbersRequested, this,
                [this] { queueAlone(Command::ReadNumberList); });
        connect(phones_, &PhonesPage::writeNumbersRequested, this, [this] {
            if (window_->ask(app::tr("IDS_207"), app::tr("IDS_337"))) {
                queueAlone(Command::WriteNumberList);
            }
        });
        // Only added: it may follow a read or write of the list that is still waiting.
        connect(phones_, &PhonesPage::clearNumbersRequested, this, [this] {
            // The grid is emptied as soon as the user agrees, before the queued command has been
            // carried out.
            if (window_->ask(app::tr("IDS_207"), app::tr("IDS_113"))) {
                phones_->clearAllNumbers();
                window_->queue().enqueue(code(Command::ClearNumberList));
            }
        });
        connect(phones_, &PhonesPage::message, window_, &MainWindow::showPopUp);
        phones_->setDeviceModel(window_->shownModel());
        showPhones();
        writeThrough(phones_, &SettingsPagesUi::collectPhonesPage);
        window_->adoptPage(MainWindow::PhonesPage, phones_);
    });
    window_->setPageBuilder(MainWindow::InputsPage, [this] {
        const ShowingStore showing(showing_);
        inputs_ = new InputsPage(store_);
        connect(inputs_, &InputsPage::analogSettingsRequested, this, [this](int channel) {
            // Editors are closed before the shown name is read for the window's title data. The
            // name comes back to the page only if the window is accepted; cancelling leaves the
            // page's name as it was.
            inputs_->closeEditors();
            analogWindow()->showChannel(channel, inputs_->shownName());
            // The window has just been switched to another channel, so the last known status is
            // applied again to show that channel's measured value.
            showStatus();
            if (analog_->exec() == QDialog::Accepted) {
                inputs_->setShownName(analog_->name());
            }
        });
        // The online view lists the inputs and outputs by name as they are typed.
        connect(inputs_, &InputsPage::inputNameChanged, this, [this](int k, const QString& name) {
            // The name goes into the store before the online page refreshes its names. The section
            // is read, changed in one input and written back whole, so the other inputs keep their
            // values.
            InputSection sec = store_.get<InputSection>();
            sec.inputs[static_cast<std::size_t>(k)].setName(ss(name));
            store_.set(sec);
            window_->onlinePage()->refreshNames();
        });
        inputs_->setDeviceModel(window_->shownModel());
        showInputs(store_.get<OptRecord>());
        writeThrough(inputs_, &SettingsPagesUi::collectInputsPage);
        window_->adoptPage(MainWindow::InputsPage, inputs_);
    });
    window_->setPageBuilder(MainWindow::OutputsPage, [this] {
        const ShowingStore showing(showing_);
        outputs_ = new OutputsPage(store_);
        connect(outputs_, &OutputsPage::outputNameChanged, this,
                [this](int k, const QString& name) {
                    OutSection sec = store_.get<OutSection>();
                    sec.outputs[static_cast<std::size_t>(k)].setName(ss(name));
                    store_.set(sec);
                    window_->onlinePage()->refreshNames();
                });
        outputs_->setDeviceModel(window_->shownModel());
        showOutputs();
        writeThrough(outputs_, &SettingsPagesUi::collectOutputsPage);
        window_->adoptPage(MainWindow::OutputsPage, outputs_);
    });
    window_->setPageBuilder(MainWindow::TimersPage, [this] {
        const ShowingStore showing(showing_);
        timers_ = new TimersPage(store_);
        timers_->setDeviceModel(window_->shownModel());
        showTimers();
        writeThrough(timers_, &SettingsPagesUi::collectTimersPage);
        window_->adoptPage(MainWindow::TimersPage, timers_);
    });
    window_->setPageBuilder(MainWindow::CommunicationPage, [this] {
        const ShowingStore showing(showing_);
        comm_ = new CommPage;
        // The mobile access group belongs to the SIM page, so building this page builds that one
        // too. collectCommPage() relies on this: whenever comm_ is set, sim_ is set as well.
        comm_->attachMobileAccess(simPage()->mobileGroup());
        connect(comm_, &CommPage::systemEventRequested, this,
                [this](SystemEvent event, const QString& caption) {
                    // The block is the part of EVNT that belongs to the chosen event; the caption
                    // only serves to make the window's title.
                    const auto block = eventNotification(store_.bytes(SectionId::Evnt), event);
                    notificationWindow()->editNotification(qs(notificationTitle(ss(caption))),
                                                           block);
                });
        comm_->setDeviceModel(window_->shownModel());
        showComm(store_.get<OptRecord>());
        writeThrough(comm_, &SettingsPagesUi::collectCommPage);
        window_->adoptPage(MainWindow::CommunicationPage, comm_);
    });
    window_->setPageBuilder(MainWindow::OptionsPage, [this] {
        const ShowingStore showing(showing_);
        options_ = new OptionsPage;
        options_->setDeviceModel(window_->shownModel());
        showOptions(store_.get<OptRecord>());
        writeThrough(options_, &SettingsPagesUi::collectOptionsPage);
        window_->adoptPage(MainWindow::OptionsPage, options_);
    });
    window_->setPageBuilder(MainWindow::TemperaturePage, [this] {
        const ShowingStore showing(showing_);
        temperature_ = new TemperaturePage;
        connect(temperature_, &TemperaturePage::notificationRequested, this,
                [this](int offset, const QString& title) {
                    // The offset counts bytes from the start of the WIRE section.
                    editBlock(SectionId::Wire, static_cast<std::size_t>(offset), title);
                });
        temperature_->setDeviceModel(window_->shownModel());
        showTemperature();
        writeThrough(temperature_, &SettingsPagesUi::collectTemperaturePage);
        window_->adoptPage(MainWindow::TemperaturePage, temperature_);
    });
    window_->setPageBuilder(MainWindow::DoorPhonePage, [this] {
        const ShowingStore showing(showing_);
        doorPhone_ = new DoorPhonePage;
        connect(doorPhone_, &DoorPhonePage::notificationRequested, this, [this] {
            editBlock(SectionId::Ptq1, ptq1::kNotification, app::tr("IDS_349"));
            markDoorCallNotificationEdited(store_.bytes(SectionId::Ptq1));
        });
        connect(doorPhone_, &DoorPhonePage::lockTestRequested, this, [this] {
            window_->showMessage(app::tr("IDS_772"));
            queueAlone(Command::LockTest);
        });
        doorPhone_->setDeviceModel(window_->shownModel());
        showDoorPhone();
        // A status may have arrived before this page existed; this applies the kept one, so the
        // page does not have to wait for the next.
        showStatus();
        writeThrough(doorPhone_, &SettingsPagesUi::collectDoorPhonePage);
        window_->adoptPage(MainWindow::DoorPhonePage, doorPhone_);
    });
}

// Drops whatever is still waiting in the queue and leaves this command as the only one. Use
// enqueue() directly when earlier commands must still run, as clearing the number list does.
void SettingsPagesUi::queueAlone(Command command) {
    window_->queue().clear();
    window_->queue().enqueue(code(command));
}

// Makes each reported edit run the page's collect function, so the store follows the controls
// without a save step. The collect function writes the whole page, not just the edited field.
// Without the check of showing_, the first control filled during a refresh would therefore write
// the old values of the controls not yet filled over the new ones in the store.
void SettingsPagesUi::writeThrough(SettingsPage* page, void (SettingsPagesUi::*collect)()) {
    page->reportEdits();
    connect(page, &SettingsPage::edited, this, [this, collect] {
        if (showing_ == 0) {
            (this->*collect)();
        }
    });
}

// A page is built by asking the window for it.
template <class P>
P* SettingsPagesUi::built(int page, P* const& slot) {
    // The window runs the builder if the page does not exist yet, and the builder sets the member
    // that slot refers to. The slot is taken by reference for that reason: a pointer passed by
    // value would still be null here after a first build.
    window_->page(static_cast<MainWindow::Page>(page));
    return slot;
}

// This and the accessors below may build their page. Code that must leave an unbuilt page alone
// tests the member pointer instead, as the collect functions do.
SimPage* SettingsPagesUi::simPage() {
    return built(MainWindow::SimPage, sim_);
}

PhonesPage* SettingsPagesUi::phonesPage() {
    return built(MainWindow::PhonesPage, phones_);
}

InputsPage* SettingsPagesUi::inputsPage() {
    return built(MainWindow::InputsPage, inputs_);
}

OutputsPage* SettingsPagesUi::outputsPage() {
    return built(MainWindow::OutputsPage, outputs_);
}

TimersPage* SettingsPagesUi::timersPage() {
    return built(MainWindow::TimersPage, timers_);
}

CommPage* SettingsPagesUi::commPage() {
    return built(MainWindow::CommunicationPage, comm_);
}

OptionsPage* SettingsPagesUi::optionsPage() {
    return built(MainWindow::OptionsPage, options_);
}

TemperaturePage* SettingsPagesUi::temperaturePage() {
    return built(MainWindow::TemperaturePage, temperature_);
}

DoorPhonePage* SettingsPagesUi::doorPhonePage() {
    return built(MainWindow::DoorPhonePage, doorPhone_);
}

// Applies the control texts first and the dialog's own retranslate() second, so where both set a
// text, the dialog's stays. Returns the same dialog, so creation and adoption fit in one
// expression.
template <class Dialog>
Dialog* SettingsPagesUi::adoptDialog(Dialog* dialog) {
    applyControlTextsTo(dialog, "Tokno");
    dialog->retranslate();
    return dialog;
}

// One window serves all notifications: it is created on the first request, kept, and given a new
// title and block for each edit. It takes the shown model here because a model change before its
// creation had no window to reach.
NotificationWindow* SettingsPagesUi::notificationWindow() {
    if (!sendReq_) {
        sendReq_ = new NotificationWindow(window_);
        sendReq_->setDeviceModel(window_->shownModel());
        adoptDialog(sendReq_);
    }
    return sendReq_;
}

// Creates the notification window first if needed, because the analog window is given a reference
// to it. The member must be set before showAnalogChannel() runs, which works through analog_.
AnalogInputWindow* SettingsPagesUi::analogWindow() {
    if (!analog_) {
        analog_ = new AnalogInputWindow(store_, *notificationWindow(), window_);
        showAnalogChannel();
        adoptDialog(analog_);
    }
    return analog_;
}

ScreenEditor* SettingsPagesUi::screenEditor() {
    if (!screen_) {
        screen_ = adoptDialog(new ScreenEditor(store_, window_));
    }
    return screen_;
}

// The card window gets no store; showAppCard() hands it the values each time it is opened.
AppCardWindow* SettingsPagesUi::appCardWindow() {
    if (!card_) {
        card_ = adoptDialog(new AppCardWindow(window_));
    }
    return card_;
}

// The window is given a view of the block inside the store's section, not a copy of it. The offset
// plus kNotificationSize must lie within the section.
void SettingsPagesUi::editBlock(SectionId section, std::size_t offset, const QString& title) {
    notificationWindow()->editNotification(
        title, store_.bytes(section).subspan(offset, kNotificationSize));
}

// Brings the store up to date with all built pages, then copies it to target if that is another
// store. Several pages own parts of the same OPT record; this works because each collector reads
// OPT afresh, changes its own fields and writes it back before the next one starts.
void SettingsPagesUi::collectSettings(SettingsStore& target) {
    // A page not built yet shows nothing but the store: its values stay as they are.
    finishEdits();
    collectSimPage();
    collectOutputsPage();
    collectPhonesPage();
    collectCommPage();
    collectOptionsPage();
    collectInputsPage();
    collectTimersPage();
    collectTemperaturePage();
    // Works on the store, so it comes after the inputs and temperature pages have put their values
    // there.
    syncAnalogHardwareTypes(store_);
    collectDoorPhonePage();
    if (&target != &store_) {
        target = store_;
    }
}

// Closes editors still open on the built pages and tidies the timers page. It has to come before
// the collectors, so that they read pages with no edit in progress.
void SettingsPagesUi::finishEdits() {
    if (inputs_) {
        inputs_->closeEditors();
    }
    if (outputs_) {
        outputs_->closeEditors();
    }
    if (phones_) {
        phones_->closeEditors();
    }
    if (comm_) {
        comm_->closeEditors();
    }
    if (timers_) {
        timers_->tidy();
    }
}

// OPT is shared with the inputs, options and communication pages, so it is read from the store
// here and not built from this page alone; otherwise their fields would be lost.
void SettingsPagesUi::collectSimPage() {
    if (!sim_) {
        return;
    }
    OptRecord opt = store_.get<OptRecord>();
    sim_->collectPin(opt);
    sim_->collectOptions(opt);
    store_.set(opt);
    collectMobileAccess();
}

// The service number exists in the store's terms only for a Quadrim; for other models it is
// neither collected here nor shown by showPhones().
void SettingsPagesUi::collectPhonesPage() {
    if (!phones_) {
        return;
    }
    phones_->gridToUsers(store_);
    if (store_.model == DeviceModel::Quadrim) {
        phones_->collectServiceNumber(store_);
    }
}

void SettingsPagesUi::collectInputsPage() {
    if (!inputs_) {
        return;
    }
    // Only the input now on the page is collected. OPT is read after this call, so the write below
    // cannot put back a copy older than it.
    inputs_->pageToInputs(inputs_->current());
    OptRecord opt = store_.get<OptRecord>();
    opt.setFlag(OptRecord::kPulseZone, inputs_->pulseZone());
    store_.set(opt);
}

void SettingsPagesUi::collectOutputsPage() {
    if (outputs_) {
        outputs_->pageToOutputs(outputs_->current());
    }
}

void SettingsPagesUi::collectTimersPage() {
    if (timers_) {
        timers_->collect(store_);
    }
}

// Collects into seven sections and OPT. GPRSCFG, SMTP, COMM and EVNT are edited in place through
// their bytes, while TEST, TIMES, COUNT and OPT are read as records, changed and set again.
void SettingsPagesUi::collectCommPage() {
    if (!comm_) {
        return;
    }
    SettingsStore& s = store_;
    collectGprsCfg(comm_->gprs(), s.bytes(SectionId::GprsCfg));
    TestRecord test = s.get<TestRecord>();
    comm_->collectTest(test);
    s.set(test);
    TimesRecord times = s.get<TimesRecord>();
    CountRecord count = s.get<CountRecord>();
    comm_->collectTimesCount(times, count);
    s.set(count);
    s.set(times);
    collectSmtp(comm_->smtp(), s.model, s.bytes(SectionId::Smtp));
    CommEditor commEditor = comm_->comm();
    // The page's own editor does not carry the mobile access values, since those controls sit on
    // the SIM page. They are filled in before collectComm() writes the section; sim_ needs no
    // check because building this page built that one.
    commEditor.mobileAccess = sim_->mobileAccess();
    commEditor.mobileAccessType = sim_->mobileAccessType();
    collectComm(commEditor, s.bytes(SectionId::Comm));
    OptRecord opt = s.get<OptRecord>();
    comm_->collectOptions(opt);
    // System events are split over two places: this fills fields of the OPT copy and writes EVNT
    // directly, so the record must be set after it.
    comm_->collectSystemEventOptions(opt, s.bytes(SectionId::Evnt));
    s.set(opt);
}

void SettingsPagesUi::collectOptionsPage() {
    if (!options_) {
        return;
    }
    OptRecord opt = store_.get<OptRecord>();
    options_->collectOptions(opt);
    store_.set(opt);
}

void SettingsPagesUi::collectTemperaturePage() {
    if (temperature_) {
        collectWire(temperature_->wire(), store_.bytes(SectionId::Wire));
    }
}

// For other models the PTQ1 bytes are left as they are, even if the page has been built.
void SettingsPagesUi::collectDoorPhonePage() {
    if (store_.model == DeviceModel::Quadrim && doorPhone_) {
        collectDoorPhone(doorPhone_->doorPhone(), store_.bytes(SectionId::Ptq1));
    }
}

// Stores the mobile access choice from the SIM page alone. It is needed because the SIM page can
// be built and edited while the communication page does not exist, and collectCommPage() then does
// nothing.
void SettingsPagesUi::collectMobileAccess() {
    if (!sim_) {
        return;
    }
    const auto section = store_.bytes(SectionId::Comm);
    // The namespace is spelled out because the member function showComm() would otherwise hide the
    // free function that decodes the section.
    CommEditor e = nerim::showComm(section);
    const bool on = sim_->mobileAccess();
    // The type counts only while access is on. With access off in both the store and the page, a
    // different type on the page is no change and the byte stays as it was; with access on in
    // both, a different type is stored.
    if (e.mobileAccess == on && (!on || e.mobileAccessType == sim_->mobileAccessType())) {
        return;
    }
    e.mobileAccess = on;
    e.mobileAccessType = sim_->mobileAccessType();
    // Only the mobile access byte: the rest of the section is the communication page's.
    std::vector<std::uint8_t> edited(section.begin(), section.end());
    // collectComm() writes the whole section, so it works on a copy and one byte is taken over.
    // The section is a view of the store, so that assignment needs no set() afterwards.
    collectComm(e, edited);
    section[comm::kMobileAccess] = edited[comm::kMobileAccess];
}

// Shows the given settings on all built pages, after copying them into the store if they come from
// elsewhere. The guard lasts for the whole function, so no page writes back while others still
// show old values.
void SettingsPagesUi::refreshPages(const SettingsStore& source) {
    const ShowingStore showing(showing_);
    if (&source != &store_) {
        store_ = source;
    }
    // OPT as it was before the users were clipped; a page built later reads the store.
    const OptRecord opt = store_.get<OptRecord>();
    clipUsersOnRefresh(store_);
    if (sim_) {
        showSim(opt);
    }
    if (outputs_) {
        showOutputs();
    }
    if (inputs_) {
        showInputs(opt);
    }
    if (phones_) {
        showPhones();
    }
    if (comm_) {
        showComm(opt);
    }
    if (options_) {
        showOptions(opt);
    }
    if (timers_) {
        showTimers();
    }
    if (temperature_) {
        showTemperature();
    }
    if (analog_) {
        showAnalogChannel();
    }
    if (doorPhone_) {
        showDoorPhone();
    }
    // After the communication page: its rules follow the toggle this may cause.
    if (sim_) {
        showMobileAccess();
    }
}

void SettingsPagesUi::showSim(const OptRecord& opt) {
    sim_->showPin(opt);
    sim_->showOptions(opt);
}

// Needs a built SIM page; both callers see to that.
void SettingsPagesUi::showMobileAccess() {
    const CommEditor commEditor = nerim::showComm(store_.bytes(SectionId::Comm));
    sim_->setMobileAccess(commEditor.mobileAccess, commEditor.mobileAccessType);
}

void SettingsPagesUi::showPhones() {
    phones_->usersToGrid(store_);
    if (store_.model == DeviceModel::Quadrim) {
        phones_->showServiceNumber(store_);
    }
}

// Shows the input that is already selected, so a refresh keeps the user's place. The pulse zone
// flag comes from the OPT passed in, which during a refresh is the record from before the users
// were clipped.
void SettingsPagesUi::showInputs(const OptRecord& opt) {
    inputs_->inputsToPage(inputs_->current());
    inputs_->showPulseZone(opt.flag(OptRecord::kPulseZone));
    inputs_->refreshTree();
}

void SettingsPagesUi::showOutputs() {
    outputs_->outputsToPage(outputs_->current());
    outputs_->refreshTree();
}

void SettingsPagesUi::showTimers() {
    timers_->show(store_);
}

// The counterpart of collectCommPage(). The mobile access group is not set here, because it is on
// the SIM page and showMobileAccess() fills it.
void SettingsPagesUi::showComm(const OptRecord& opt) {
    comm_->showGprs(showGprsCfg(store_.bytes(SectionId::GprsCfg)));
    comm_->showOptions(opt);
    comm_->showCommSection(nerim::showComm(store_.bytes(SectionId::Comm)));
    comm_->showSmtpSection(showSmtp(store_.bytes(SectionId::Smtp)));
    comm_->showTimesCount(store_.get<TimesRecord>(), store_.get<CountRecord>());
    comm_->showTest(store_.get<TestRecord>());
    comm_->showSystemEventOptions(opt, store_.bytes(SectionId::Evnt));
}

void SettingsPagesUi::showOptions(const OptRecord& opt) {
    options_->showOptions(opt);
}

void SettingsPagesUi::showTemperature() {
    temperature_->showWireSection(showWire(store_.bytes(SectionId::Wire)));
}

void SettingsPagesUi::showDoorPhone() {
    if (store_.model == DeviceModel::Quadrim) {
        doorPhone_->showDoorPhoneSection(nerim::showDoorPhone(store_.bytes(SectionId::Ptq1)));
    }
}

// Channels count from 0 within the analog inputs, while names are kept in the list of all inputs.
// Channel 0 therefore takes its name from input kFirstAnalogInput, and channel 2 from the second
// one after it.
void SettingsPagesUi::showAnalogChannel() {
    analog_->showChannel(
        analog_->channel(),
        qs(store_.get<InputSection>()
               .inputs[aninp::kFirstAnalogInput + static_cast<std::size_t>(analog_->channel())]
               .nameUtf8()));
}

// Resets the store to a new configuration for the model and shows it, carrying two OPT fields over
// the reset. The values are taken before the reset, from the controls if the communication page
// exists and otherwise from the store, where a fresh start has kInitialAcLossDelay.
void SettingsPagesUi::newConfiguration(DeviceModel model) {
    const ShowingStore showing(showing_);
    // The battery test and the AC-loss delay keep what their controls show.
    OptRecord shown = store_.get<OptRecord>();
    if (comm_) {
        comm_->collectSystemEventOptions(shown, store_.bytes(SectionId::Evnt));
    }
    nerim::newConfiguration(store_, model);
    // OPT is read again after the reset so that only the two kept fields come from the old record
    // and the rest from the new configuration.
    OptRecord opt = store_.get<OptRecord>();
    opt.setFlag(OptRecord::kBatteryTest, shown.flag(OptRecord::kBatteryTest));
    opt.acLossDelay = shown.acLossDelay;
    store_.set(opt);
    if (inputs_) {
        // Goes to the first input, and below to the first output, before refreshPages() shows each
        // page's current one.
        inputs_->inputsToPage(0);
    }
    if (outputs_) {
        outputs_->outputsToPage(0);
    }
    refreshPages(store_);
    if (screen_) {
        // refreshPages() does not reach the screen editor, so an editor that exists is loaded
        // again here.
        screen_->loadFromStore();
    }
}

// The store gets the key whether or not the page exists; a page built later reads it from there.
// The guard keeps the change of the field from setting off a collection of the whole communication
// page.
void SettingsPagesUi::setTransmissionKey(const std::string& key) {
    storeTransmissionKey(store_.bytes(SectionId::Comm), key);
    if (comm_) {
        const ShowingStore showing(showing_);
        comm_->showTransmissionKey(qs(key));
    }
}

// Builds the phones page if needed, since the grid is where the list is kept while the program
// runs.
void SettingsPagesUi::numberListToGrid(const NumberListBlock& block, std::int32_t count) {
    phonesPage()->numberListToGrid(block, count, store_);
}

std::int32_t SettingsPagesUi::gridToNumberList(NumberListBlock& block) {
    return phonesPage()->gridToNumberList(block, store_);
}

// Reads the list without building the phones page. No value means there is no page, which differs
// from a count of 0 for an empty list. The conversion takes a store it may change, so it gets a
// scratch copy and the real one stays untouched.
std::optional<std::int32_t> SettingsPagesUi::shownNumberList(NumberListBlock& block) {
    if (!phones_) {
        return std::nullopt;
    }
    SettingsStore scratch = store_;
    return phones_->gridToNumberList(block, scratch);
}

// Collects the pages first, so the result holds what the user sees. The image is built from a
// copy, so nothing done while building it reaches the live store. The number list is read from its
// grid, which builds the phones page if it did not exist.
SettingsFile SettingsPagesUi::currentSettingsFile() {
    collectSettings(store_);
    SettingsImage image;
    image.reset(0, 0);
    SettingsStore copy = store_;
    SettingsFile file;
    image.buildFromSettings(copy);
    file.image = image.bytes();
    file.model = store_.model;
    file.numberCount = gridToNumberList(file.numberList);
    return file;
}

namespace {

// The page that shows each section, in the sections' order.
constexpr MainWindow::Page kSectionPages[kSectionIdCount] = {
    MainWindow::PhonesPage,         // USERS
    MainWindow::InputsPage,         // INPUT
    MainWindow::OutputsPage,        // OUT
    MainWindow::CommunicationPage,  // TEST
    MainWindow::CommunicationPage,  // TIMES
    MainWindow::CommunicationPage,  // COUNT
    MainWindow::CommunicationPage,  // SMTP
    MainWindow::CommunicationPage,  // COMM
    MainWindow::OptionsPage,        // OPT
    MainWindow::CommunicationPage,  // GPRSCFG
    MainWindow::TimersPage,         // TIMR
    MainWindow::InputsPage,         // ANINP
    MainWindow::TemperaturePage,    // WIRE
    MainWindow::CommunicationPage,  // EVNT
    MainWindow::LogicPage,          // LOGTXT
    MainWindow::OptionsPage,        // SCREEN
    MainWindow::LogicPage,          // LOGBIN
    MainWindow::DoorPhonePage,      // PTQ1
};

// Adds the element numbers to a label: "Delay" with 2 and 5 gives "Delay (2, 5)", and with none it
// stays "Delay".
QString withElements(const QString& label, const std::vector<int>& elements) {
    QStringList numbers;
    for (int n : elements) {
        numbers << QString::number(n);
    }
    return numbers.isEmpty() ? label : label + " (" + numbers.join(", ") + ")";
}

}  // namespace

// Returns a function that turns a field path into the page, label and choices a comparison shows.
// It keeps pointers to this object and to the navigation list, so it must not outlive them. The
// list has to have one row per page, in the order of MainWindow::Page. The label cache is shared,
// so copies of the function do not collect the same labels again.
ChangeNamer SettingsPagesUi::changeNamer() {
    auto* navigation = window_->findChild<QListWidget*>("navigation");
    // A page is built for its labels only when one of its fields differs: building a page is
    // no business of a comparison that finds nothing there.
    auto labels = std::make_shared<std::map<MainWindow::Page, FieldLabels>>();
    const auto labelsOf = [this, labels](MainWindow::Page page) -> const FieldLabels& {
        // The reference handed out stays valid while more pages are added, because a std::map does
        // not move its entries.
        auto it = labels->find(page);
        if (it == labels->end()) {
            std::vector<QWidget*> roots{window_->page(page)};
            // The windows a page opens hold some of its fields.
            if (page == MainWindow::InputsPage) {
                roots.push_back(notificationWindow());
                roots.push_back(analogWindow());
            }
            it = labels->emplace(page, FieldLabels(roots)).first;
        }
        return it->second;
    };
    return [labelsOf, navigation](const std::string& path) {
        // Page groups are numbered from 1, so page 0 becomes group 1; group 0 is kept for rows
        // about the file itself.
        const auto pageNamed = [navigation](MainWindow::Page p, const QString& label) {
            return ChangeName{static_cast<int>(p) + 1, navigation->item(p)->text(), label, {}};
        };
        const ChangeName file{0, ids("compare_dialog.group_file.text"), {}, {}};
        const auto inFile = [&file](const char* key) {
            ChangeName n = file;
            n.label = ids(key);
            return n;
        };
        // The paths outside the sections are settled first. "image.header", for one, would
        // otherwise be cut to "image" below, match no section and land in the row for other
        // differences.
        if (path == "model") {
            return inFile("compare_dialog.row_model.text");
        }
        if (path == "moduleId") {
            return inFile("compare_dialog.row_module_id.text");
        }
        if (path == "notes") {
            return inFile("compare_dialog.row_notes.text");
        }
        if (path == "image.header") {
            return inFile("compare_dialog.row_header.text");
        }
        if (path == "numberCount" || path == "numberList") {
            return pageNamed(MainWindow::PhonesPage,
                             ids(path == "numberList" ? "compare_dialog.row_number_list.text"
                                                      : "compare_dialog.row_number_count.text"));
        }
        // Takes the part before the first dot. With no dot, find() gives npos and substr() returns
        // the whole path, so a section equal to its path means the section differs as a whole.
        const std::string section = path.substr(0, path.find('.'));
        const auto id = sectionByName(section);
        if (!id) {
            return inFile("compare_dialog.row_other.text");
        }
        const MainWindow::Page page = kSectionPages[static_cast<std::size_t>(*id)];
        if (section == path) {
            return pageNamed(page, ids("compare_dialog.row_section.text"));
        }
        std::vector<int> elements;
        const QString key = fieldKeyOfPath(path, &elements);
        // Reserved fields are bytes the module keeps without a meaning we know.
        if (path.find(".unusedBytes[") != std::string::npos ||
            key.section('.', -1).startsWith("reserved")) {
            return pageNamed(page, ids("compare_dialog.row_unused.text"));
        }
        static const QRegularExpression condition(R"(\.condition(\d))");
        // The condition's digit joins the element numbers: a key with ".condition2" found in
        // element 3 gets "(3, 2)" after its label.
        if (const auto m = condition.match(key); m.hasMatch()) {
            elements.push_back(m.captured(1).toInt());
        }
        // The table of labels is asked first because it needs no page; only an empty answer makes
        // labelsOf() build one. The choices below follow the same order, so a field named by the
        // table can still cause a build there.
        QString label = tableLabel(key);
        if (label.isEmpty()) {
            label = labelsOf(page).of(key);
        }
        ChangeName name = pageNamed(
            page,
            withElements(label.isEmpty() ? ids("compare_dialog.row_other.text") : label, elements));
        name.choices = fieldChoices(key);
        if (name.choices.isEmpty()) {
            name.choices = labelsOf(page).choices(key);
        }
        return name;
    };
}

// Compares the current settings with another file and lets the user take values over. The pages
// are shown again only if the dialog was accepted and at least one value went into the store.
void SettingsPagesUi::compareWith(const SettingsFile& other, const QString& otherName,
                                  const QString& otherColumn) {
    CompareDialog dialog(currentSettingsFile(), other, otherName, window_, changeNamer());
    if (!otherColumn.isEmpty()) {
        // The column for the current settings keeps its usual title, the second part of the
        // "|"-separated header text: "A|B|C" gives "B". Only the other column gets a new one.
        dialog.nameColumns(
            controlText("compare_dialog", "compare_table", "items").section('|', 1, 1),
            otherColumn);
    }
    if (dialog.exec() == QDialog::Accepted && dialog.takeOver(store_) > 0) {
        refreshPages(store_);
    }
}

// Compares two given files with each other. Neither the pages nor the store take part, so the
// dialog's result is not looked at.
void SettingsPagesUi::compareFiles(const SettingsFile& before, const QString& beforeColumn,
                                   const SettingsFile& after, const QString& afterColumn,
                                   const QString& caption) {
    CompareDialog dialog(before, after, QString(), window_, changeNamer());
    dialog.nameColumns(beforeColumn, afterColumn);
    dialog.showOnly(caption);
    dialog.exec();
}

void SettingsPagesUi::compareWithFile() {
    const QString path = QFileDialog::getOpenFileName(window_, mainWindowText("file_compare"));
    if (path.isEmpty()) {
        return;
    }
    std::string error;
    TextFault fault;
    // Two stages can fail, each with its own message: reading the bytes here, then decoding and
    // checking them below. Either way the comparison is not opened.
    const auto bytes = readSettingsFileBytes(path.toStdString(), &error, &fault);
    if (!bytes) {
        QMessageBox::warning(window_, app::tr("IDS_4"),
                             app::tr("IDS_229") + "\n" + path + "\n" + faultText(fault));
        return;
    }
    const DecodedFile decoded = decodeSettingsFile(bytes->bytes, bytes->size, fileSecrets());
    // What loading would refuse is not compared either: its fields would be guesses.
    if (const LoadOutcome checked = checkLoadable(decoded); checked.result != FileResult::Ok) {
        QMessageBox::warning(window_, app::tr("IDS_4"),
                             app::tr(std::string(checked.messageKey()).c_str()) + "\n" + path +
                                 "\n" + faultText(checked.faults));
        return;
    }
    compareWith(decoded.file, path);
}

// Keeps the status as well as showing it, so that a window or page created later can still be
// given the latest one.
void SettingsPagesUi::applyStatus(const ModuleStatus& status) {
    status_ = status;
    showStatus();
}

// Before the first status arrives there is nothing to show, and the fields stay as they are. The
// analog value is the one for the channel the window has open now.
void SettingsPagesUi::showStatus() {
    if (!status_) {
        return;
    }
    if (analog_) {
        analog_->setMeasuredValue(status_->analog(analog_->channel()));
    }
    if (doorPhone_) {
        doorPhone_->setPresent(status_->doorPhoneDetected());
    }
}

void SettingsPagesUi::showAppCard() {
    const CommEditor comm = nerim::showComm(store_.bytes(SectionId::Comm));
    AppCardSources sources;
    // Without a field of that name the module ID on the card stays empty.
    if (auto* id = window_->findChild<QLineEdit*>("boardid")) {
        sources.moduleId = ss(id->text());
    }
    sources.transmissionKey = comm.transmissionKey;
    sources.userCode = comm.userPassword;
    // A Quadrim has a service number of its own; for other models the phone of the first user,
    // grid row 0, is used. Either way the phones page is built if needed.
    sources.telephone = store_.model == DeviceModel::Quadrim
                            ? ss(phonesPage()->serviceNumber())
                            : ss(phonesPage()->users()->cell(0, PhonesPage::UserPhone));
    sources.simPhone = store_.get<OptRecord>().simNumberUtf8();
    // appCardWindow() creates the window if needed and sets card_, so the line after it can use
    // the member directly.
    appCardWindow()->showCard(sources);
    card_->exec();
}

void SettingsPagesUi::showScreenEditor() {
    screenEditor()->exec();
}

// A window not created yet needs nothing here, as adoptDialog() gives it its texts when it is
// created.
void SettingsPagesUi::retranslate() {
    // The window retranslates its pages; the secondary windows are ours.
    if (sendReq_) {
        sendReq_->retranslate();
    }
    if (analog_) {
        analog_->retranslate();
    }
    if (screen_) {
        screen_->retranslate();
    }
    if (card_) {
        card_->retranslate();
    }
}

}  // namespace nerim::app
