/*
 * Brings a whole settings store in line with rules that reach beyond a single editor, working on
 * it in place.
 */
#include "collect_rules.h"

#include "communication.h"
#include "editor_rules.h"
#include "outputs.h"
#include "sensors/analog_inputs.h"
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
    // The timers above are a copy, so the cleared entries take effect only through this write.
    store.set(timers);
    syncAnalogHardwareTypes(store);
}

}  // namespace nerim
