// What every image build writes whether or not a page collected the section: the image a
// store gives without any page carries the rules the pages used to apply on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/new_configuration.h"
#include "configuration/settings_image.h"
#include "sensors/analog_inputs.h"
#include "settings/communication.h"
#include "settings/device_model.h"
#include "settings/options.h"
#include "settings/outputs.h"
#include "timers/timers.h"

namespace nerim {
namespace {

// The store as the module gets it: packed into an image without pages and read back.
SettingsStore imaged(SettingsStore store) {
    // The store is taken by value, so callers keep their own. The model is copied to the fresh
    // store by hand before the image is applied, so this round trip does not show whether the
    // image itself carries it.
    SettingsImage image;
    EXPECT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
    SettingsStore back;
    back.model = store.model;
    EXPECT_TRUE(image.applyToSettings(back));
    return back;
}

// The rows value depends on the model, so both models go through the image. No page is opened in
// between, which means that whatever differs from the new configuration was written by the image
// build.
TEST(CollectRules, ANewConfigurationIsStoredWithoutItsPages) {
    for (const auto& [model, rowsMinus2] :
         {std::pair{DeviceModel::Nerim, 7}, std::pair{DeviceModel::Quadrim, 0}}) {
        SCOPED_TRACE(std::string(modelName(model)));
        SettingsStore s;
        newConfiguration(s, model);
        const SettingsStore out = imaged(s);
        EXPECT_EQ(static_cast<int>(out.get<OptRecord>().userRowsMinus2), rowsMinus2);
        // Off with the default single entry ON 03:50 Monday: no entry is stored.
        for (const TimerBlock& t : out.get<TimrRecord>().timers) {
            EXPECT_EQ(t.mode, static_cast<std::uint8_t>(TimerMode::Off));
            // The count survives although the entry it refers to is blanked, so a count above zero
            // does not mean that there are entries to run.
            EXPECT_EQ(t.count, 1);
            EXPECT_EQ(t.entries[0].hour, 0);
            EXPECT_EQ(t.entries[0].minute, 0);
            EXPECT_EQ(t.entries[0].weekday, 0);
        }
    }
}

// Entries are kept only when the timer is not off and its count is at least two; the count itself
// is kept but limited to twenty. Off with a count of 3 therefore stores 3 and twenty blank
// entries, while a count of 25 stores 20 and keeps them all.
TEST(CollectRules, TimersKeepOnlyTheEntriesAStoreKeeps) {
    // The two entries differ in every field and are placed alternately, so an entry shifted by one
    // place would be noticed.
    const TimerEntry on{1, 120, 5, 17, 6, 30, 0, 2};
    const TimerEntry off{0, 121, 6, 18, 22, 15, 45, 4};
    struct Case {
        const char* what;
        TimerMode mode;
        std::uint8_t count, expectedCount;
        int keptEntries;
    };
    const Case cases[] = {
        {"off with entries", TimerMode::Off, 3, 3, 0},
        {"weekly with a single entry", TimerMode::Weekly, 1, 1, 0},
        {"weekly with two entries", TimerMode::Weekly, 2, 2, 2},
        {"daily with five entries", TimerMode::Daily, 5, 5, 5},
        {"a count beyond the twenty entries", TimerMode::CompleteDate, 25, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsStore s;
        newConfiguration(s, DeviceModel::Nerim);
        // This is a copy; the changes reach the store only through the set call below.
        TimrRecord timers = s.get<TimrRecord>();
        TimerBlock& t = timers.timers[2];
        t.mode = static_cast<std::uint8_t>(c.mode);
        t.count = c.count;
        // All twenty places are filled whatever the count is, so that entries beyond it are seen
        // to be blanked and not just left empty.
        for (std::size_t j = 0; j < t.entries.size(); ++j) {
            t.entries[j] = j % 2 == 0 ? on : off;
        }
        s.set(timers);
        const TimerBlock got = imaged(s).get<TimrRecord>().timers[2];
        EXPECT_EQ(got.mode, static_cast<std::uint8_t>(c.mode));
        EXPECT_EQ(got.count, c.expectedCount);
        for (int j = 0; j < kMaxTimerEntries; ++j) {
            const TimerEntry& e = got.entries[static_cast<std::size_t>(j)];
            // With two kept entries, places 0 and 1 expect on and off, and places 2 to 19 expect a
            // blank entry.
            const TimerEntry expected = j >= c.keptEntries ? TimerEntry{} : j % 2 == 0 ? on : off;
            EXPECT_EQ(e.hour, expected.hour) << "entry " << j;
            EXPECT_EQ(e.year, expected.year) << "entry " << j;
            EXPECT_EQ(e.weekday, expected.weekday) << "entry " << j;
        }
    }
}

// Bytes no editor holds: the reserved word of the outputs, the relay mail box of a model
// that has none, the analog channels' copy of their inputs' hardware type.
TEST(CollectRules, BytesNoEditorHoldsFollowTheModelAndTheInputs) {
    for (const DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        SCOPED_TRACE(std::string(modelName(model)));
        SettingsStore s;
        newConfiguration(s, model);
        OutSection out = s.get<OutSection>();
        // The first and last outputs are given values so that a loop stopping short at either end
        // would fail.
        out.outputs[0].reserved80 = 0x1234;
        out.outputs[kOutputCount - 1].reserved80 = 1;
        s.set(out);
        // The flag is set for both models: Nerim has to keep it and Quadrim has to lose it.
        s.bytes(SectionId::Smtp)[smtp::kViaBridge] = 1;
        using namespace aninp;
        // The second analog input gets type 3 while its channel is set to 0 below. The two
        // disagree on purpose, and the image has to settle it in favour of the input.
        s.bytes(SectionId::Input)[(kFirstAnalogInput + 1) * kInputRecordSize + kInputHardwareType] =
            3;
        s.bytes(SectionId::Aninp)[kChannelSize + kHardwareType] = 0;

        const SettingsStore got = imaged(s);
        const OutSection outputs = got.get<OutSection>();
        for (const OutputRecord& o : outputs.outputs) {
            EXPECT_EQ(static_cast<int>(o.reserved80), 0);
        }
        EXPECT_EQ(got.bytes(SectionId::Smtp)[smtp::kViaBridge],
                  model == DeviceModel::Quadrim ? 0 : 1);
        EXPECT_EQ(got.bytes(SectionId::Aninp)[kChannelSize + kHardwareType], 3);
    }
}

// Calls timerFaults on the record directly, without an image. Messages count timers and rows from
// one, so block 2 is Timer 3 and its entry 2 is row 3. What is checked depends on the mode: the
// day of week matters for a weekly timer but not for a yearly one, and a timer that is off reports
// nothing.
TEST(CollectRules, StoredTimerFaultsAreFoundAsShowingFindsThem) {
    struct Case {
        const char* what;
        TimerBlock block;
        std::vector<std::string> messages;
    };
    // A block is written as mode, count and entries. In the first case entry 2 has hour 25 and
    // weekday 7, so one row gives two messages, the time before the day. In the last, the count of
    // 1 hides the second entry, whose hour of 30 would otherwise be reported.
    const std::vector<Case> cases = {
        {"weekly, invalid time and day",
         {2, 3, {TimerEntry{}, TimerEntry{}, TimerEntry{1, 0, 0, 0, 25, 0, 0, 7}}},
         {"Błąd konfiguracji Timera 3 wiersz:3 Invalid time !",
          "Błąd konfiguracji Timera 3 wiersz:3 Invalid day !"}},
        {"daily, a minute of 60",
         {3, 2, {TimerEntry{1, 0, 0, 0, 6, 60, 0, 0}}},
         {"Błąd konfiguracji Timera 3 wiersz:1 Invalid time !"}},
        {"yearly ignores the day of week", {0, 2, {TimerEntry{1, 0, 1, 1, 6, 0, 0, 7}}}, {}},
        {"off shows no entry", {5, 2, {TimerEntry{1, 0, 0, 0, 30, 0, 0, 7}}}, {}},
        {"beyond the count is not shown",
         {3, 1, {TimerEntry{}, TimerEntry{1, 0, 0, 0, 30, 0, 0, 0}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimrRecord record{};
        // The defaults give the other timers valid contents, so every message found comes from the
        // block under test.
        timerDefaults(record);
        record.timers[2] = c.block;
        std::vector<std::string> got;
        for (const TimerFault& f : timerFaults(record)) {
            got.push_back(f.message());
        }
        // Whole lists are compared, so an extra message or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(got, c.messages);
    }
}

}  // namespace
}  // namespace nerim
