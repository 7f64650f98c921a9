/*
 * Fills a store with the starting values of a new configuration. Inputs, outputs and options are
 * built as zeroed records, given their few non-zero values and stored whole, so nothing the store
 * held in them before survives. Other sections are handed as raw bytes to helpers of their own
 * subsystem. The timers are the exception: their record is read, changed and written back.
 */
#include "new_configuration.h"

#include <string>

#include "screens/screen.h"
#include "sensors/analog_inputs.h"
#include "sensors/door_phone.h"
#include "sensors/temperature_sensor.h"
#include "settings/communication.h"
#include "settings/inputs.h"
#include "settings/options.h"
#include "settings/outputs.h"
#include "text/app_settings.h"
#include "text/ui_text.h"
#include "timers/timers.h"

namespace nerim {

void inputDefaults(SettingsStore& store) {
    InputSection sec{};
    for (std::size_t k = 0; k < kInputCount; ++k) {
        InputRecord& in = sec.inputs[k];
        // Names count from 1 and the array from 0, so inputs[0] gets the IDS_481 text followed by
        // "1".
        in.setName(uiText("IDS_481") + std::to_string(k + 1));
        in.delayTime = 250;
    }
    store.set(sec);
}

void outputDefaults(SettingsStore& store) {
    OutSection sec{};
    for (std::size_t k = 0; k < kOutputCount; ++k) {
        OutputRecord& out = sec.outputs[k];
        out.setName(uiText("IDS_482") + std::to_string(k + 1));
        out.onTime = 300;
        out.smsNeedsCode = 1;
    }
    store.set(sec);
}

void optionDefaults(SettingsStore& store) {
    UsersSection users{};
    for (UserRecord& u : users.users) {
        u.setGroup('a');
    }
    store.set(users);

    TestRecord test{};
    test.testHour = 24;
    test.testTo = 1;
    test.setTestText("System ok");
    test.reserved26 = 5;
    store.set(test);

    TimesRecord times{};
    times.ringTime = 20;
    times.smsWaitTime = 15;
    store.set(times);

    CountRecord count{};
    count.dailySms = 40;
    count.reserved1 = 10;
    count.dailyCalls = 40;
    count.dailyEmails = 100;
    count.callQueue = 1;
    count.reserved7 = 3;
    store.set(count);

    OptRecord opt{};
    // Flags not named here stay clear, because opt starts zeroed.
    opt.flagsA = OptRecord::kSmsConfirm | OptRecord::kSmsControl;
    opt.flagsB = OptRecord::kSmsSending | OptRecord::kCalling;
    opt.reserved58 = 90;
    store.set(opt);
}

void newConfiguration(SettingsStore& store, DeviceModel model) {
    store.model = model;
    optionDefaults(store);
    inputDefaults(store);
    outputDefaults(store);
    store.set(defaultScreen(model));
    gprsCfgDefaults(store.bytes(SectionId::GprsCfg));
    commDefaults(store.bytes(SectionId::Comm), defaultCodes(loadAppSettings().settings));
    analogDefaults(store.bytes(SectionId::Aninp));
    wireDefaults(store.bytes(SectionId::Wire));
    doorPhoneDefaults(store.bytes(SectionId::Ptq1));
    // timerDefaults changes a record, not section bytes; without the set below, the store would
    // keep its old timers.
    TimrRecord timers = store.get<TimrRecord>();
    timerDefaults(timers);
    store.set(timers);
}

}  // namespace nerim
