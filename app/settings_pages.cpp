#include "settings_pages.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>

#include "control_texts.h"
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
#include "settings/new_configuration.h"
#include "text/app_settings.h"
#include "tokno.h"
#include "windows/compare_dialog.h"
#include "windows/tanalogwin.h"
#include "windows/tandroidscreen.h"
#include "windows/tsendreqwindow.h"
#include "windows/twinscreen.h"

namespace nerim::app {
namespace {

FileSecrets fileSecrets() {
    std::string error;
    return fileSecretsFrom(loadAppSettings().settings, &error).value_or(defaultFileSecrets());
}

}  // namespace

SettingsPagesUi::SettingsPagesUi(Tokno* window)
    : QObject(window), window_(window), store_(window->store()) {
    setObjectName("settings_pages");
    sim_ = new SimPage;
    phones_ = new PhonesPage;
    inputs_ = new InputsPage(store_);
    outputs_ = new OutputsPage(store_);
    timers_ = new TimersPage(store_);
    comm_ = new CommPage;
    options_ = new OptionsPage;
    temperature_ = new TemperaturePage;
    doorPhone_ = new DoorPhonePage;
    window->setPage(Tokno::SimPage, sim_);
    window->setPage(Tokno::PhonesPage, phones_);
    window->setPage(Tokno::InputsPage, inputs_);
    window->setPage(Tokno::OutputsPage, outputs_);
    window->setPage(Tokno::TimersPage, timers_);
    window->setPage(Tokno::CommunicationPage, comm_);
    window->setPage(Tokno::OptionsPage, options_);
    window->setPage(Tokno::TemperaturePage, temperature_);
    window->setPage(Tokno::DoorPhonePage, doorPhone_);
    comm_->attachMobileAccess(sim_->mobileGroup());

    sendReq_ = new Tsendreqwindow(window);
    analog_ = new Tanalogwin(store_, *sendReq_, window);
    screen_ = new Twinscreen(store_, window);
    card_ = new Tandroidscreen(window);
    wire();

    // The page shows the AC-loss delay of a fresh start until a configuration says otherwise.
    OptRecord opt = store_.get<OptRecord>();
    opt.acLossDelay = kInitialAcLossDelay;
    store_.set(opt);
    for (SettingsPage* page :
         std::initializer_list<SettingsPage*>{sim_, phones_, inputs_, outputs_, timers_, comm_,
                                              options_, temperature_, doorPhone_}) {
        page->setDeviceModel(store_.model);
    }
    sendReq_->setDeviceModel(store_.model);
    refreshPages(store_);
    window->setSettingsPages(this);
}

void SettingsPagesUi::wire() {
    connect(window_, &Tokno::languageChanged, this, &SettingsPagesUi::retranslate);
    connect(window_, &Tokno::deviceModelChanged, sendReq_, &Tsendreqwindow::setDeviceModel);
    connect(window_, &Tokno::numberListCollect, this,
            [this] { window_->numberCount() = gridToNumberList(window_->numberList()); });
    connect(window_, &Tokno::numberListShow, this,
            [this] { numberListToGrid(window_->numberList(), window_->numberCount()); });
    if (auto* item = window_->findChild<QAction*>("file_compare")) {
        connect(item, &QAction::triggered, this, &SettingsPagesUi::compareWithFile);
    }
    connect(inputs_, &InputsPage::analogSettingsRequested, this, [this](int channel) {
        inputs_->closeEditors();
        analog_->showChannel(channel, inputs_->shownName());
        if (analog_->exec() == QDialog::Accepted) {
            inputs_->setShownName(analog_->name());
        }
    });
    connect(comm_, &CommPage::systemEventRequested, this,
            [this](SystemEvent event, const QString& caption) {
                const auto block = eventNotification(store_.bytes(SectionId::Evnt), event);
                sendReq_->editNotification(qs(notificationTitle(ss(caption))), block);
            });
    connect(temperature_, &TemperaturePage::notificationRequested, this,
            [this](int offset, const QString& title) {
                editBlock(SectionId::Wire, static_cast<std::size_t>(offset), title);
            });
    connect(doorPhone_, &DoorPhonePage::notificationRequested, this, [this] {
        editBlock(SectionId::Ptq1, ptq1::kNotification, app::tr("IDS_349"));
        markDoorCallNotificationEdited(store_.bytes(SectionId::Ptq1));
    });
    connect(doorPhone_, &DoorPhonePage::lockTestRequested, this, [this] {
        window_->showMessage(app::tr("IDS_772"));
        emit lockTestRequested();
    });
    connect(phones_, &PhonesPage::writeNumbersRequested, this,
            &SettingsPagesUi::writeNumbersRequested);
    connect(phones_, &PhonesPage::readNumbersRequested, this,
            &SettingsPagesUi::readNumbersRequested);
    connect(phones_, &PhonesPage::clearNumbersRequested, this,
            &SettingsPagesUi::clearNumbersRequested);
    connect(phones_, &PhonesPage::message, window_, &Tokno::showPopUp);
    // The online view lists the inputs and outputs by name as they are typed.
    connect(inputs_, &InputsPage::inputNameChanged, this, [this](int k, const QString& name) {
        InputSection sec = store_.get<InputSection>();
        sec.inputs[static_cast<std::size_t>(k)].setName(ss(name));
        store_.set(sec);
        window_->onlinePage()->refreshNames();
    });
    connect(outputs_, &OutputsPage::outputNameChanged, this, [this](int k, const QString& name) {
        OutSection sec = store_.get<OutSection>();
        sec.outputs[static_cast<std::size_t>(k)].setName(ss(name));
        store_.set(sec);
        window_->onlinePage()->refreshNames();
    });
    connect(sim_, &SimPage::screenEditorRequested, this, &SettingsPagesUi::showScreenEditor);
    connect(sim_, &SimPage::appCardRequested, this, &SettingsPagesUi::showAppCard);
}

void SettingsPagesUi::editBlock(SectionId section, std::size_t offset, const QString& title) {
    sendReq_->editNotification(title, store_.bytes(section).subspan(offset, kNotificationSize));
}

void SettingsPagesUi::collectSettings(SettingsStore& target) {
    SettingsStore& s = store_;
    inputs_->closeEditors();
    outputs_->closeEditors();
    OptRecord opt = s.get<OptRecord>();
    sim_->collectPin(opt);
    s.set(opt);
    inputs_->pageToInputs(inputs_->current());
    outputs_->pageToOutputs(outputs_->current());
    collectGprsCfg(comm_->gprs(), s.bytes(SectionId::GprsCfg));
    phones_->gridToUsers(s);
    if (s.model == DeviceModel::Quadrim) {
        phones_->collectServiceNumber(s);
    }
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
    commEditor.mobileAccess = sim_->mobileAccess();
    commEditor.mobileAccessType = sim_->mobileAccessType();
    collectComm(commEditor, s.bytes(SectionId::Comm));
    opt = s.get<OptRecord>();
    sim_->collectOptions(opt);
    comm_->collectOptions(opt);
    options_->collectOptions(opt);
    opt.setFlag(OptRecord::kPulseZone, inputs_->pulseZone());
    s.set(opt);
    timers_->collect(s);
    collectWire(temperature_->wire(), s.bytes(SectionId::Wire));
    opt = s.get<OptRecord>();
    comm_->collectSystemEventOptions(opt, s.bytes(SectionId::Evnt));
    s.set(opt);
    syncAnalogHardwareTypes(s);
    if (s.model == DeviceModel::Quadrim) {
        collectDoorPhone(doorPhone_->doorPhone(), s.bytes(SectionId::Ptq1));
    }
    if (&target != &store_) {
        target = store_;
    }
}

void SettingsPagesUi::refreshPages(const SettingsStore& source) {
    if (&source != &store_) {
        store_ = source;
    }
    SettingsStore& s = store_;
    const OptRecord opt = s.get<OptRecord>();
    sim_->showPin(opt);
    clipUsersOnRefresh(s);
    outputs_->outputsToPage(outputs_->current());
    inputs_->inputsToPage(inputs_->current());
    phones_->usersToGrid(s);
    if (s.model == DeviceModel::Quadrim) {
        phones_->showServiceNumber(s);
    }
    comm_->showGprs(showGprsCfg(s.bytes(SectionId::GprsCfg)));
    sim_->showOptions(opt);
    comm_->showOptions(opt);
    options_->showOptions(opt);
    inputs_->showPulseZone(opt.flag(OptRecord::kPulseZone));
    const CommEditor commEditor = showComm(s.bytes(SectionId::Comm));
    comm_->showCommSection(commEditor);
    sim_->setMobileAccess(commEditor.mobileAccess, commEditor.mobileAccessType);
    comm_->showSmtpSection(showSmtp(s.bytes(SectionId::Smtp)));
    comm_->showTimesCount(s.get<TimesRecord>(), s.get<CountRecord>());
    comm_->showTest(s.get<TestRecord>());
    timers_->show(s);
    temperature_->showWireSection(showWire(s.bytes(SectionId::Wire)));
    analog_->showChannel(
        analog_->channel(),
        qs(s.get<InputSection>()
               .inputs[aninp::kFirstAnalogInput + static_cast<std::size_t>(analog_->channel())]
               .nameUtf8()));
    inputs_->refreshTree();
    outputs_->refreshTree();
    if (s.model == DeviceModel::Quadrim) {
        doorPhone_->showDoorPhoneSection(showDoorPhone(s.bytes(SectionId::Ptq1)));
    }
    comm_->showSystemEventOptions(opt, s.bytes(SectionId::Evnt));
}

void SettingsPagesUi::newConfiguration(DeviceModel model) {
    // The battery test and the AC-loss delay keep what their controls show.
    OptRecord shown = store_.get<OptRecord>();
    comm_->collectSystemEventOptions(shown, store_.bytes(SectionId::Evnt));
    nerim::newConfiguration(store_, model);
    OptRecord opt = store_.get<OptRecord>();
    opt.setFlag(OptRecord::kBatteryTest, shown.flag(OptRecord::kBatteryTest));
    opt.acLossDelay = shown.acLossDelay;
    store_.set(opt);
    inputs_->inputsToPage(0);
    outputs_->outputsToPage(0);
    refreshPages(store_);
    screen_->loadFromStore();
}

void SettingsPagesUi::numberListToGrid(const NumberListBlock& block, std::int32_t count) {
    phones_->numberListToGrid(block, count, store_);
}

std::int32_t SettingsPagesUi::gridToNumberList(NumberListBlock& block) {
    return phones_->gridToNumberList(block, store_);
}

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

void SettingsPagesUi::compareWith(const SettingsFile& other, const QString& otherName) {
    CompareDialog dialog(currentSettingsFile(), other, otherName, window_);
    if (dialog.exec() == QDialog::Accepted && dialog.takeOver(store_) > 0) {
        refreshPages(store_);
    }
}

void SettingsPagesUi::compareWithFile() {
    const QString path = QFileDialog::getOpenFileName(window_, toknoText("file_compare"));
    if (path.isEmpty()) {
        return;
    }
    std::string error;
    const auto bytes = readSettingsFileBytes(path.toStdString(), &error);
    if (!bytes) {
        QMessageBox::warning(window_, app::tr("IDS_4"), app::tr("IDS_229") + "\n" + path);
        return;
    }
    DecodedFile decoded = decodeSettingsFile(bytes->bytes, bytes->size, fileSecrets());
    if (decoded.result == FileResult::Ok) {
        decoded.result = checkImage(decoded.file.image);
    }
    if (decoded.result != FileResult::Ok) {
        QMessageBox::warning(
            window_, app::tr("IDS_4"),
            app::tr(std::string(messageKey(decoded.result)).c_str()) + "\n" + path);
        return;
    }
    compareWith(decoded.file, path);
}

void SettingsPagesUi::setAnalogValue(double value) {
    analog_->setMeasuredValue(value);
}

void SettingsPagesUi::setDoorPhonePresent(bool present) {
    doorPhone_->setPresent(present);
}

void SettingsPagesUi::showAppCard() {
    const CommEditor comm = comm_->comm();
    AppCardSources sources;
    if (auto* id = window_->findChild<QLineEdit*>("boardid")) {
        sources.moduleId = ss(id->text());
    }
    sources.transmissionKey = comm.transmissionKey;
    sources.userCode = comm.userPassword;
    sources.telephone = store_.model == DeviceModel::Quadrim
                            ? ss(phones_->serviceNumber())
                            : ss(phones_->users()->cell(0, PhonesPage::UserPhone));
    sources.simPhone = ss(sim_->simNumber());
    card_->showCard(sources);
    card_->exec();
}

void SettingsPagesUi::showScreenEditor() {
    screen_->exec();
}

void SettingsPagesUi::retranslate() {
    // The window retranslates its pages; the secondary windows are ours.
    sendReq_->retranslate();
    analog_->retranslate();
    screen_->retranslate();
    card_->retranslate();
}

}  // namespace nerim::app
