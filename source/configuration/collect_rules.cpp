/*
 * Normalises one store in place through helpers of the settings subsystems; the timers are edited
 * in a copied record, so their changes count only once it is set back.
 */
#include "collect_rules.h"

#include "sensors/analog_inputs.h"
#include "settings/communication.h"
#include "settings/editor_rules.h"
#include "settings/outputs.h"
#include "timers/timers.h"

namespace nerim {

void applyCollectRules(SettingsStore& store) {
    clearReservedOutputWords(store);
    storeUserRowCount(store);
    clearViaBridgeUnlessSupported(store.model, store.bytes(SectionId::Smtp));
    TimrRecord timers = store.get<TimrRecord>();
    for (TimerBlock& t : timers.timers) {
        clearUnstoredEntries(t);
    }
    store.set(timers);
    syncAnalogHardwareTypes(store);
}

}  // namespace nerim
