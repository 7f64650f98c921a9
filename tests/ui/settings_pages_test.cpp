// The settings pages and their windows: every page shows a store and collects it back
// unchanged, edits made in the widgets land in the right bytes, and the rules that live in
// the widgets (spin limits, eye buttons, the rules between controls, the model switch, timer
// rows, door-phone presets, the tile editor, the app card, taking values over on compare).
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "common/bytes.h"
#include "common/crc16.h"
#include "configuration/new_configuration.h"
#include "configuration/settings_diff.h"
#include "configuration/settings_file.h"
#include "configuration/settings_image.h"
#include "control_texts.h"
#include "demo_module.h"
#include "main_window.h"
#include "os/process.h"
#include "pages/comm_page.h"
#include "pages/doorphone_page.h"
#include "pages/events_page.h"
#include "pages/inputs_page.h"
#include "pages/log_page.h"
#include "pages/online_page.h"
#include "pages/options_page.h"
#include "pages/outputs_page.h"
#include "pages/phones_page.h"
#include "pages/sim_page.h"
#include "pages/temperature_page.h"
#include "pages/timers_page.h"
#include "screens/screen.h"
#include "sensors/analog_inputs.h"
#include "sensors/door_phone.h"
#include "sensors/temperature_sensor.h"
#include "settings/communication.h"
#include "settings/device_model.h"
#include "settings/options.h"
#include "settings/outputs.h"
#include "settings/system_events.h"
#include "settings_pages.h"
#include "text/ui_text.h"
#include "timers/timers.h"
#include "ui_fixture.h"
#include "window_extras.h"
#include "windows/analog_input_window.h"
#include "windows/app_card_window.h"
#include "windows/compare_dialog.h"
#include "windows/notification_window.h"
#include "windows/screen_editor.h"
#include "windows/sms_console.h"

namespace nerim::test {
namespace {

using app::CommPage;
using app::InputsPage;
using app::MainWindow;
using app::OutputsPage;
using app::PhonesPage;
using app::SettingsPagesUi;

// Drives the settings pages as a user would. A test makes a store, shows it with `refreshPages`,
// changes widgets, then calls `collectSettings` and compares raw section bytes. `window_` and
// `ui_` come from the base fixture. Because each page is built before the test body starts, a
// collect here involves the pages' own reading of their widgets; the tests of pages not yet built
// use a different fixture further down.
class SettingsPagesTest : public PagesWindowTest {
public:
    void SetUp() override {
        PagesWindowTest::SetUp();
        // These tests are about the pages themselves: every one is built, as if shown.
        buildEveryPage();
    }

    // Looks a control up by object name anywhere below the window. A miss is recorded as a failure
    // but the null pointer is still returned, since a fatal assertion cannot be used in a function
    // that returns a value; a caller that dereferences the result at once then crashes after the
    // message. A name that occurs on several pages has to be searched for from its own page or
    // panel instead.
    template <class W>
    W* find(const char* name) const {
        W* w = window_->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // A store of the model's defaults, as File → New makes it, in the form every collect
    // writes: the Nerim users grid's row count in OPT, no entries kept for timers that are
    // off or have a single row.
    static SettingsStore fresh(DeviceModel model) {
        // Records are handled by value throughout these tests: `get` fills a local copy, the copy
        // is edited, and `set` writes it back. A change without the following `set` never reaches
        // the store.
        SettingsStore s;
        newConfiguration(s, model);
        if (model == DeviceModel::Nerim) {
            auto opt = s.get<OptRecord>();
            opt.userRowsMinus2 = 7;
            s.set(opt);
        }
        auto timers = s.get<TimrRecord>();
        // Just the entries are zeroed; each timer keeps its mode and count from the new
        // configuration. Leftover entry bytes here would show up as false differences when a
        // collected store is compared with this one.
        for (TimerBlock& t : timers.timers) {
            t.entries = {};
        }
        s.set(timers);
        return s;
    }
    // Collects the pages into a copy of `start` and returns it.
    SettingsStore collected(const SettingsStore& start) {
        // What the pages do not write keeps the value it had in `start`, so the choice of `start`
        // decides what a test can detect. Starting from a fresh store exposes a field that is
        // shown but not collected; starting from the shown store exposes a field that a collect
        // alters.
        SettingsStore out = start;
        ui_->collectSettings(out);
        return out;
    }
    // Returns a view into the live store, not a copy. A later edit or collect changes what the
    // view shows, so a test that needs the earlier bytes must copy the store first.
    std::span<const std::uint8_t> bytes(SectionId id) { return ui_->store().bytes(id); }
};

// "offset: got/expected" for every byte that differs.
std::string differences(std::span<const std::uint8_t> got, std::span<const std::uint8_t> expected) {
    // An empty result means equal. For got {1, 2} and expected {1, 5} the text is "1: 2/5"
    // followed by two spaces. Comparison stops at the shorter span, so a difference in length
    // alone gives no output; the callers pass the same section of two stores.
    std::string out;
    for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
        if (got[i] != expected[i]) {
            out += std::to_string(i) + ": " + std::to_string(got[i]) + "/" +
                   std::to_string(expected[i]) + "  ";
        }
    }
    return out;
}

// Derives a recognisable notification from one number. The three recipient masks differ from each
// other for any seed, so mixed-up SMS, call and e-mail rows show up in a comparison. Seed 1 gives
// an SMS mask of 1, a call mask of 0x5B, an e-mail mask of 4 and the text "Alarm strefy 1".
void fillNotification(InputNotification& n, std::uint8_t seed) {
    n.smsTo = seed;
    n.callTo = static_cast<std::uint8_t>(seed ^ 0x5A);
    // The sum is computed as int and cut back to a byte, so a seed above 252 wraps round to a
    // small mask; the result still differs from the seed.
    n.emailTo = static_cast<std::uint8_t>(seed + 3);
    setText(n.text, "Alarm strefy " + std::to_string(seed), TextEncoding::Cp1250);
    setText(n.voiceMessages, "12m<a", TextEncoding::Cp1250);
    setText(n.tcpCode, "E1", TextEncoding::Cp1250);
    n.flags = InputNotification::kFlashSms | InputNotification::kPush;
    n.pushClass = 3;
}

// One case per page: the sections that page shows, edited to values a user could enter.
struct PageCase {
    // A label for failure messages, and the key by which the late-built pages test recognises the
    // door-phone case. It is not used to look up a page, so a spelling change affects no widget,
    // but it does affect that test.
    const char* page;
    // The model whose new configuration the edit starts from in the round-trip test. The
    // late-built pages test applies the edits to a Quadrim store whatever this says.
    DeviceModel model;
    // Changes the store in place. An edit must leave values the pages can show and collect without
    // correcting them, since a byte that a page normalises would fail the unchanged round trip.
    std::function<void(SettingsStore&)> edit;
};

// These cases are used in two ways: one at a time on a fresh store, and all stacked in this order
// on a single Quadrim store. An edit therefore has to work on top of what the earlier ones left.
// Both phones cases touch the users section, and the later one replaces user 1's phone number.
const PageCase kPageCases[] = {
    {"sim", DeviceModel::Nerim,
     [](SettingsStore& s) {
         auto opt = s.get<OptRecord>();
         setText(opt.pin, "4321", TextEncoding::Cp1250);
         opt.setSimNumber("+48600100200");
         opt.setSmsCentre("+48601000310");
         opt.flagsB = 0x5E;
         opt.pushEnabled = 1;
         s.set(opt);
         // `showComm` decodes the section into an editor structure and `collectComm` encodes it
         // back. Starting from the decoded section keeps the passwords and other fields that this
         // case does not mention.
         auto comm = showComm(s.bytes(SectionId::Comm));
         comm.mobileAccess = true;
         comm.mobileAccessType = 1;
         collectComm(comm, s.bytes(SectionId::Comm));
     }},
    {"phones", DeviceModel::Nerim,
     [](SettingsStore& s) {
         auto users = s.get<UsersSection>();
         // Fills eight users with values that reveal a shifted row. For u = 2 the name is
         // "Użytkownik 3", the phone number ends in 2 and the group is 'c'; the groups run from
         // 'a' to 'h'.
         for (int u = 0; u < 8; ++u) {
             auto& r = users.users[static_cast<std::size_t>(u)];
             r.setName("Użytkownik " + std::to_string(u + 1));
             r.setPhone("+4850000000" + std::to_string(u));
             r.setEmail("u" + std::to_string(u) + "@example.pl");
             r.setGroup(static_cast<char>('a' + u));
         }
         s.set(users);
         auto opt = s.get<OptRecord>();
         opt.userRowsMinus2 = 7;
         s.set(opt);
     }},
    {"phones", DeviceModel::Quadrim,
     [](SettingsStore& s) {
         auto users = s.get<UsersSection>();
         users.users[2].setName("Serwis");
         users.users[2].setEmail("serwis@example.pl");
         users.users[2].setGroup('c');
         s.set(users);
         // The service number lives in user 1's phone field.
         auto withService = s.get<UsersSection>();
         // This second copy is taken after the first `set`, so it already holds the name, e-mail
         // and group of user 3. Writing back a copy taken earlier would undo them.
         withService.users[0].setPhone("+48777888999");
         s.set(withService);
     }},
    {"inputs", DeviceModel::Nerim,
     [](SettingsStore& s) {
         auto sec = s.get<InputSection>();
         // Varies each field by its own remainder so that neighbouring inputs differ. Input index
         // 3 gets type 3, polarity 0, delay unit 1 with delay 10, lock time 30 and the user lock
         // flag set; index 2 gets type 2, polarity 2, delay unit 0 with delay 1200, and lock time
         // 20.
         for (std::size_t k = 0; k < kInputCount; ++k) {
             auto& in = sec.inputs[k];
             in.setName("Czujnik ruchu " + std::to_string(k));
             in.type = static_cast<std::uint16_t>(k % 5);
             in.polarity = static_cast<std::uint8_t>(k % 3);
             in.delayUnit = static_cast<std::uint8_t>(k % 2);
             // The delay depends on the unit chosen on the line above. Odd indexes use unit 1 and
             // get a small distinct number, such as 12 for index 5, while even ones use unit 0 and
             // share 1200.
             in.delayTime = in.delayUnit ? 7 + static_cast<std::uint32_t>(k) : 1200;
             in.lockMinutes = static_cast<std::uint16_t>(10 * k);
             in.userCannotLock = k % 2;
             fillNotification(in.onViolation, static_cast<std::uint8_t>(k));
             // Setting the top bit keeps the restore notification apart from the violation one of
             // the same input. Index 1 has seed 1 for the violation and seed 129 for the restore,
             // so an exchange of the two blocks cannot go unnoticed.
             fillNotification(in.onRestore, static_cast<std::uint8_t>(0x80 | k));
         }
         sec.inputs[7].hardwareType = 3;
         s.set(sec);
         // Must come after the inputs were put back with `set`: it is given nothing but the store,
         // so it sees the hardware type of input 8 only once that is stored there.
         syncAnalogHardwareTypes(s);
         auto opt = s.get<OptRecord>();
         opt.setFlag(OptRecord::kPulseZone, true);
         s.set(opt);
     }},
    {"outputs", DeviceModel::Nerim,
     [](SettingsStore& s) {
         auto sec = s.get<OutSection>();
         for (std::size_t k = 0; k < kOutputCount; ++k) {
             auto& o = sec.outputs[k];
             o.setName("Brama " + std::to_string(k));
             o.setSmsOn("otworz" + std::to_string(k));
             o.setSmsOff("zamknij" + std::to_string(k));
             o.setDtmfOn("12" + std::to_string(k));
             o.setDtmfOff("#9");
             o.polarity = 1;
             o.action = static_cast<std::uint8_t>(k % 2);
             // Shifts one bit pattern by the output's index, so each output gets a different
             // 16-bit mask: 0xA5C3 for the first, 0x52E1 for the second. Both bytes of the field
             // are in use, which also brings out a lost high byte.
             o.switchedBy = static_cast<std::uint16_t>(0xA5C3 >> k);
             // Bits 0, 2, 4, 6 and 8. The ninth bit lies in the second byte of the field and
             // belongs to the grid column for calls from any number, so a page that handled eight
             // users alone would lose it.
             o.clipUsers = 0x155;
             // Stays at the top end of the permitted on time while still giving each output its
             // own value: the maximum, then one less, and so on. An editor with too low a limit
             // would clamp these.
             o.onTime = kMaxOnTime - static_cast<std::int32_t>(k);
             o.smsNeedsCode = 0;
             o.clipConfirmSms = 1;
             o.clipByTimer1 = 1;
             o.confirmArmPulses = 1;
             // The two seeds of one output are 31 apart, for instance 9 and 40 for the first
             // output, so switch-on and switch-off notifications are never the same.
             fillNotification(o.onSwitchOn, static_cast<std::uint8_t>(k + 9));
             fillNotification(o.onSwitchOff, static_cast<std::uint8_t>(k + 40));
         }
         s.set(sec);
     }},
    {"timers", DeviceModel::Nerim,
     [](SettingsStore& s) {
         auto t = s.get<TimrRecord>();
         // A timer block holds its mode, the number of entries in use and the entries themselves.
         // Here three entries are used in weekly mode; the empty braces clear the remaining ones,
         // which a collect expects to be zero.
         t.timers[0] = {2, 3, {}};  // weekly
         // The fields run: state, year, month, day, hour, minute, second, day of the week. This
         // one is state 1 at 06:30:00 on day 1. Weekly mode leaves year, month and day at zero,
         // because the page has no use for them and collects zeros.
         t.timers[0].entries[0] = {1, 0, 0, 0, 6, 30, 0, 1};
         t.timers[0].entries[1] = {0, 0, 0, 0, 22, 15, 5, 5};
         t.timers[0].entries[2] = {1, 0, 0, 0, 7, 0, 0, 6};
         // Outside the weekly mode an entry keeps no day of the week (7).
         t.timers[1] = {4, 2, {}};  // complete date
         // In complete-date mode the year, month and day are filled in as well, here month 3, day
         // 14 at 12:00:00. The next entry uses 31 December and 23:59:59 to reach the upper ends of
         // the date and time ranges.
         t.timers[1].entries[0] = {1, 126, 3, 14, 12, 0, 0, 7};
         t.timers[1].entries[1] = {0, 127, 12, 31, 23, 59, 59, 7};
         t.timers[3] = {0, 2, {}};  // yearly
         // Yearly mode has month and day but no year, so the year byte stays zero: the two entries
         // stand for 1 June at 08:00:00 and 30 September at 18:00:00. Timer index 2 is skipped and
         // keeps its default.
         t.timers[3].entries[0] = {1, 0, 6, 1, 8, 0, 0, 7};
         t.timers[3].entries[1] = {0, 0, 9, 30, 18, 0, 0, 7};
         s.set(t);
     }},
    {"communication", DeviceModel::Nerim,
     [](SettingsStore& s) {
         // This editor and the mail editor below are filled from scratch and then written over
         // their sections, so fields not named here take the editor's own defaults instead of the
         // values the store had.
         GprsEditor g;
         g.monitoring = true;
         g.apnName = "internet";
         g.apnUser = "user";
         g.apnPassword = "pass";
         g.protocol = 1;
         g.objectCode = "1234";
         g.stationKey = "0123456789abcdef";
         g.stationIp = "192.168.10.1";
         g.backupIp = "10.0.0.2";
         g.stationPort = "9000";
         g.backupPort = "9001";
         g.workingMode = 2;
         g.packetEncryption = true;
         g.testPeriod = 120;
         g.testCode = "T1";
         collectGprsCfg(g, s.bytes(SectionId::GprsCfg));
         SmtpEditor m;
         m.server = "smtp.example.pl";
         m.user = "nerim";
         m.password = "tajne";
         m.sender = "nerim@example.pl";
         m.objectName = "Lodz magazyn";
         m.port = 587;
         m.active = true;
         m.smsOnFailure = true;
         m.security = 2;
         collectSmtp(m, s.model, s.bytes(SectionId::Smtp));
         // Unlike the two editors above, this one starts from the stored section. When the cases
         // are stacked, the mobile access that the sim case switched on is kept.
         auto c = showComm(s.bytes(SectionId::Comm));
         c.configBySms = false;
         c.commPassword = "AB12CD";
         c.transmissionKey = "00112233aabbccdd";
         c.userPassword = "9876";
         c.logByEmail = true;
         c.logAi2 = true;
         c.logEntries = 1500;
         c.logInterval = 15;
         c.sendHour = 21;
         c.sendMinute = 45;
         collectComm(c, s.bytes(SectionId::Comm));
         auto test = s.get<TestRecord>();
         test.testType = 3;
         test.testSchedule = 1;
         test.testHour = 7;
         test.testMinute = 30;
         // Sets the lowest and the highest of the eight bits, which catches a recipient row that
         // is one column short or shifted.
         test.testTo = 0x81;
         test.setTestText("Test OK");
         // Sets the seventeen lowest bits. The value does not fit into 16 bits, so a narrower
         // field or a missing last item changes it.
         test.statusItems = 0x1FFFF;
         s.set(test);
         auto times = s.get<TimesRecord>();
         // These three values sit exactly on the upper limits of their editors; the test of the
         // spin limits checks that 121, 11 and 35 are refused in the same three rows.
         times.ringTime = 120;
         times.clipTime = 10;
         times.smsWaitTime = 30;
         s.set(times);
         auto count = s.get<CountRecord>();
         count.dailySms = 100;
         count.dailyCalls = 0;
         count.dailyEmails = 77;
         count.callQueue = 5;
         s.set(count);
         auto opt = s.get<OptRecord>();
         opt.setFlag(OptRecord::kNtpSync, true);
         opt.summerTime = 1;
         opt.setFlag(OptRecord::kPrepaidControl, true);
         opt.setUssdCode("*100#");
         opt.minCredit = 12;
         opt.ussdReport = 1;
         opt.setFlag(OptRecord::kBatteryTest, true);
         // Replaces the value of 300 that the round-trip test stores before it runs the edit, so
         // this case checks a second delay as well.
         opt.acLossDelay = 600;
         opt.setFlag(OptRecord::kFacInactive, true);
         s.set(opt);
         setAlarmAddLine(s.bytes(SectionId::Evnt), true);
     }},
    {"options", DeviceModel::Nerim,
     [](SettingsStore& s) {
         auto opt = s.get<OptRecord>();
         opt.callAnswer = 3;
         opt.callAnswerTime = 45;
         opt.flagsA = 0x74;
         opt.setFlag(OptRecord::kDtmfHashEndsVoice, true);
         opt.buzzerAlarms = 0x0A;
         opt.redLedAlarms = 0x05;
         opt.lcdBacklight = 1;
         opt.lcdScreen = 3;
         // A negative correction checks that the sign survives the way through the widget and back
         // into the record.
         opt.clockCorrection = -90;
         opt.timeZone = 2;
         opt.gsmTimeUpdate = 1;
         s.set(opt);
     }},
    {"temperature", DeviceModel::Nerim,
     [](SettingsStore& s) {
         TemperatureEditor t = showWire(s.bytes(SectionId::Wire));
         t.name = "Chlodnia";
         // The numbers chosen here, 8.5, -20, 2.5 and 0.5, have exact binary representations. They
         // come back from the float fields bit for bit, so the byte comparison is not disturbed by
         // rounding.
         t.thresholdA = 8.5f;
         t.thresholdB = -20.0f;
         t.gradient = 2.5f;
         t.hysteresis = 0.5f;
         t.alarmA = 0;
         t.alarmB = 1;
         t.addTemperature = true;
         t.mapHumidity = true;
         t.interval = 60;
         t.offset = -2.5;
         collectWire(t, s.bytes(SectionId::Wire));
     }},
    {"door phone", DeviceModel::Quadrim,
     [](SettingsStore& s) {
         DoorPhoneEditor d;
         d.forwarding = 2;
         d.delay = 12;
         d.dtmf = "*#12";
         chooseDoorPhoneMaker(d, 6);
         // Assigned after the maker has been chosen, so this value is the one collected whatever
         // the choice put there. The other order would let the maker's settings decide it.
         d.echo = 81;
         collectDoorPhone(d, s.bytes(SectionId::Ptq1));
     }},
};

// The edited store is shown, but the collect goes into a new default store. A field that its page
// shows and forgets to write therefore keeps the default and appears as a difference. Comparing
// all sections, not just those the case edits, also catches a page that writes into a section it
// should leave alone.
TEST_F(SettingsPagesTest, EveryPageShowsAStoreAndCollectsItBackUnchanged) {
    for (const PageCase& c : kPageCases) {
        SCOPED_TRACE(c.page);
        SettingsStore s = fresh(c.model);
        // Stored ahead of the case's edit so that a case with a delay of its own, such as
        // communication, can replace it. The delay then has to travel through the pages, because
        // the store that receives the collect is made anew.
        auto opt = s.get<OptRecord>();
        opt.acLossDelay = 300;
        s.set(opt);
        c.edit(s);
        ui_->refreshPages(s);
        const SettingsStore out = collected(fresh(c.model));
        for (std::size_t i = 0; i < kSectionIdCount; ++i) {
            const auto id = static_cast<SectionId>(i);
            EXPECT_EQ(differences(out.bytes(id), s.bytes(id)), "") << sectionName(id);
        }
        EXPECT_EQ(out.model, s.model);
        // Checks in addition that what was collected holds no timer entry that would be reported
        // as faulty when the settings are next applied.
        EXPECT_TRUE(timerFaults(out.get<TimrRecord>()).empty());
    }
}

// A module's image is mostly zeros where File → New would store defaults: the emulator's
// image (a header, its directory, four users, the communication password). Showing it and
// collecting it back must leave every byte, or writing it back unchanged is a full write.
TEST_F(SettingsPagesTest, AModulesZeroFilledImageSurvivesTheRoundTrip) {
    SettingsImage image;
    image.reset(23, 10);
    auto& b = image.bytes();
    // Directory offsets count from the start of the section area, so the area's own offset has to
    // be added to index the image. Entry 0 is taken to be the users section, as the records
    // written below show.
    const std::size_t users = kSectionAreaOffset + image.directoryEntry(0).offset;
    const char* names[] = {"Jan", "Anna", "Piotr", "Ewa"};
    // User records are 73 bytes apart, with the name at the start and the phone number at byte 21.
    // For u = 2 the name goes to 146 bytes past the section start and the number to 167. Neither
    // copy writes a terminator; the zero bytes that follow in the image end the text.
    for (std::size_t u = 0; u < 4; ++u) {
        std::memcpy(&b[users + 73 * u], names[u], std::strlen(names[u]));
        const std::string phone = "+4860010020" + std::to_string(u);
        std::memcpy(&b[users + 73 * u + 21], phone.data(), phone.size());
    }
    // Zero stands for "not found". The check after the loop ends the test in that case; otherwise
    // the passwords would be written near the start of the image, over its header.
    std::size_t comm = 0;
    for (std::size_t i = 0; i < image.sectionCount(); ++i) {
        if (image.directoryEntry(i).name == "COMM") {
            comm = kSectionAreaOffset + image.directoryEntry(i).offset;
        }
    }
    ASSERT_NE(comm, 0u);
    std::memcpy(&b[comm + 2], "123456", 6);
    std::memcpy(&b[comm + 26], "1234", 4);

    SettingsStore s;
    ASSERT_TRUE(image.applyToSettings(s));
    ui_->refreshPages(s);
    // The collect starts from the same store that was shown, so any difference is a byte that the
    // pages changed on their own. Starting from a fresh store would instead mix in the new
    // configuration's defaults.
    const SettingsStore out = collected(s);
    // The one byte a collect always writes: the Nerim users grid's row count.
    SettingsStore expected = s;
    auto opt = expected.get<OptRecord>();
    opt.userRowsMinus2 = 7;
    expected.set(opt);
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        const auto id = static_cast<SectionId>(i);
        EXPECT_EQ(differences(out.bytes(id), expected.bytes(id)), "") << sectionName(id);
    }
}

// Edits made through the widgets, and the bytes they must give.
struct WidgetEdit {
    const char* what;
    // Receives the fixture so that a case can look controls up by name. The lambdas in the table
    // also capture the page pointers of the test, so they must not outlive it.
    std::function<void(SettingsPagesTest&)> edit;
    SectionId section;
    // Counted from the start of the section, not of the image. For the repeated input and output
    // records, the offsets used in the table fall into the first record, because showing a store
    // selects that one.
    std::size_t offset;
    // The comparison covers exactly this many bytes. Text cases include the closing zero, so
    // remains of a longer earlier text right behind the new one are noticed.
    std::vector<std::uint8_t> expected;
};

// Each case runs on a newly shown default store, makes one edit through a widget, collects, and
// compares a few bytes at a known place. This pins down the stored layout itself, which a round
// trip cannot do: a show and a collect that share the same wrong offset would still agree with
// each other.
TEST_F(SettingsPagesTest, EditsInTheWidgetsLandInTheirBytes) {
    auto* in = ui_->inputsPage();
    auto* out = ui_->outputsPage();
    auto* comm = ui_->commPage();
    const std::vector<WidgetEdit> cases = {
        {"input name",
         [&](auto&) { in->grid()->setText(InputsPage::Name, "Brama"); },
         SectionId::Input,
         0,
         {'B', 'r', 'a', 'm', 'a', 0}},
        {"input delay in s",
         [&](auto&) {
             // The unit is chosen before the number, as the limit test also does, so that the
             // delay is checked against the range for seconds. 9000 is 0x2328, stored with the low
             // byte first as 28 23 00 00.
             in->grid()->setListIndex(InputsPage::DelayUnit, 1);
             in->grid()->setNumber(InputsPage::DelayTime, 9000);
         },
         SectionId::Input,
         24,
         {0x28, 0x23, 0, 0}},
        {"violation SMS to user 3",
         [&](auto&) { in->violation()->recipients()->setChecked(0, 2, true); },
         SectionId::Input,
         44,
         {0x04}},
        {"violation text without Polish letters",
         [&](auto&) { in->violation()->texts()->setText(0, "Żółw ćma"); },
         SectionId::Input,
         47,
         {'Z', 'o', 'l', 'w', ' ', 'c', 'm', 'a', 0}},
        {"TCP code of one character",
         [&](auto&) { in->restore()->texts()->setText(1, "7"); },
         SectionId::Input,
         96 + 40,
         {0, 0}},
        {"voice messages",
         [&](auto&) { in->restore()->texts()->setText(2, "1,2,m,x,Z,9,3"); },
         SectionId::Input,
         96 + 34,
         {'1', '2', 'm', 0, 0}},
        {"output on time",
         [&](auto&) { out->grid()->setNumber(OutputsPage::OnTime, 16777215); },
         SectionId::Out,
         84,
         {0xFF, 0xFF, 0xFF, 0x00}},
        {"CLIP by any number",
         [&](auto&) { out->clipUsers()->setChecked(0, 8, true); },
         SectionId::Out,
         78,
         {0x00, 0x01}},
        {"confirmation by pulses",
         [&](auto&) { out->switchedBy()->item(16)->setCheckState(Qt::Checked); },
         SectionId::Out,
         95,
         {1}},
        {"SIM PIN",
         [&](auto& t) { t.template find<QLineEdit>("pin")->setText("1234"); },
         SectionId::Opt,
         0,
         {'1', '2', '3', '4', 0}},
        {"SIM PIN of three digits",
         [&](auto& t) { t.template find<QLineEdit>("pin")->setText("123"); },
         SectionId::Opt,
         0,
         {0, 0, 0, 0, 0}},
        {"Kronos NET object code",
         [&](auto& t) {
             // The protocol decides how the object code is encoded, so it is set first. With
             // protocol 1 the digits become a number: 1234 is 0x04D2, stored as D2 04 00 00. The
             // next case leaves the default protocol in place and its code is stored as four
             // characters.
             t.template find<QComboBox>("protocol")->setCurrentIndex(1);
             comm->gprsGrid()->setText(CommPage::ObjectCode, "1234");
         },
         SectionId::GprsCfg,
         100,
         {0xD2, 0x04, 0x00, 0x00}},
        {"Orvane RMS object code",
         [&](auto&) { comm->gprsGrid()->setText(CommPage::ObjectCode, "12AB"); },
         SectionId::GprsCfg,
         100,
         {'1', '2', 'A', 'B'}},
        {"object name",
         [&](auto& t) { t.template find<QLineEdit>("site_name")->setText("Łódź"); },
         SectionId::Smtp,
         128,
         {'L', 'o', 'd', 'z', 0}},
        {"user password",
         [&](auto& t) { t.template find<QLineEdit>("userpassword")->setText("4455"); },
         SectionId::Comm,
         26,
         {'4', '4', '5', '5', 0}},
        {"ring time",
         [&](auto&) { comm->timesGrid()->setNumber(0, 100); },
         SectionId::Times,
         0,
         {100, 0}},
        {"daily e-mails",
         [&](auto&) { comm->countGrid()->setNumber(2, 55); },
         SectionId::Count,
         4,
         {55, 0}},
        {"incoming calls answered",
         [&](auto& t) { t.template find<QButtonGroup>("callanswer")->button(3)->click(); },
         SectionId::Opt,
         13,
         {3}},
        {"temperature offset",
         [&](auto& t) { t.template find<QDoubleSpinBox>("t_offset")->setValue(-2.5); },
         SectionId::Wire,
         254,
         {0xFB}},
        {"battery test",
         [&](auto& t) { t.template find<QCheckBox>("batterytest")->setChecked(true); },
         SectionId::Opt,
         6,
         {0x86}},
        {"test by timer 1",
         [&](auto& t) { t.template find<QButtonGroup>("testschedule")->button(2)->click(); },
         SectionId::Test,
         1,
         {2}},
    };
    // The online view takes a new input name at once.
    in->grid()->setText(InputsPage::Name, "Garaż");
    // The online page keeps its own table of inputs. Its cell is compared before any collect has
    // run, so the name has to arrive through the edit itself.
    const QTableWidget* online = window_->onlinePage()->findChild<QTableWidget*>("inputsgrid");
    ASSERT_NE(online, nullptr);
    EXPECT_EQ(online->item(0, 1)->text(), "Garaż");
    for (const WidgetEdit& c : cases) {
        SCOPED_TRACE(c.what);
        // Showing a fresh store for each case undoes the previous edit. Without it, the protocol
        // chosen for one object code would still be active in the next and change its encoding.
        ui_->refreshPages(fresh(DeviceModel::Nerim));
        c.edit(*this);
        // Collects straight into the window's own store, because `bytes` reads from there.
        ui_->collectSettings(ui_->store());
        const auto got = bytes(c.section).subspan(c.offset, c.expected.size());
        EXPECT_TRUE(std::ranges::equal(got, c.expected));
    }
}

TEST_F(SettingsPagesTest, SpinEditorsRefuseValuesBeyondTheirLimits) {
    auto* in = ui_->inputsPage();
    in->grid()->setListIndex(InputsPage::DelayUnit, 1);
    // `setNumber` reports through its result whether the value was accepted. With the unit set to
    // 1, the upper limit is 10000, and the next line shows that the limit itself still counts as
    // valid.
    EXPECT_FALSE(in->grid()->setNumber(InputsPage::DelayTime, 50000));
    EXPECT_TRUE(in->grid()->setNumber(InputsPage::DelayTime, 10000));
    EXPECT_FALSE(ui_->outputsPage()->grid()->setNumber(OutputsPage::OnTime, 16777216));
    // The rows of this grid are ring time, CLIP time and SMS waiting time, in that order. 35 lies
    // above the limit of the third row, which accepts 30 further down.
    EXPECT_FALSE(ui_->commPage()->timesGrid()->setNumber(2, 35));
    EXPECT_FALSE(ui_->commPage()->timesGrid()->setNumber(0, 121));
    EXPECT_FALSE(ui_->commPage()->timesGrid()->setNumber(1, 11));
    EXPECT_TRUE(ui_->commPage()->timesGrid()->setNumber(2, 30));

    // The cell editor the delegate opens has the same limits.
    auto* grid = in->grid();
    // In this grid the fields are the rows and the value is in column 0, so the field's constant
    // serves as the row number.
    const QModelIndex cell = grid->model()->index(InputsPage::DelayTime, 0);
    QStyleOptionViewItem option;
    // The test owns this editor although the grid is passed as its parent. Deleting it through the
    // smart pointer is correct because a destroyed Qt object takes itself off its parent's list,
    // so the grid will not delete it again.
    std::unique_ptr<QWidget> editor(grid->itemDelegate()->createEditor(grid, option, cell));
    auto* spin = qobject_cast<QSpinBox*>(editor.get());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->maximum(), 10000);
    EXPECT_EQ(spin->minimum(), 1);
}

TEST_F(SettingsPagesTest, EyeButtonsShowAndMaskThePasswords) {
    for (const char* name : {"commpassword", "tcpippassword", "userpassword"}) {
        SCOPED_TRACE(name);
        auto* field = find<QLineEdit>(name);
        // Each eye button is named after its field with "_eye" appended. The temporary byte array
        // that holds the name lives until the end of the full expression, which covers the whole
        // call to `find`.
        auto* eye = find<QToolButton>(QString("%1_eye").arg(name).toUtf8().constData());
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        eye->click();
        EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
        eye->click();
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    }
    auto* key = find<QLineEdit>("tcpippassword");
    // The click fills the field with a new random key. The test can check its form only, sixteen
    // lowercase hexadecimal digits, not its value.
    find<QPushButton>("generate")->click();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(key->text()).hasMatch());
}

TEST_F(SettingsPagesTest, MobileAccessEmailAndBridgeMailFollowEachOther) {
    auto* mobile = find<QGroupBox>("mobile_connection_enabled");
    auto* gprs = find<QGroupBox>("gprsenabled");
    auto* email = find<QGroupBox>("email_active");
    auto* bridge = find<QCheckBox>("sendemailviabridge");
    auto* prepaid = find<QGroupBox>("prepaidgroup");

    // Changes made with `setChecked` emit the toggled signal but not the clicked one. The rules in
    // this first part therefore have to hold for changes made by the program too, such as showing
    // a loaded store.
    mobile->setChecked(true);
    EXPECT_TRUE(bridge->isEnabled());
    bridge->setChecked(true);
    // While mail goes through the bridge, the mail server grid and the encryption box have no
    // effect and are disabled; clearing the bridge option enables the grid again further down.
    EXPECT_FALSE(ui_->commPage()->smtpGrid()->isEnabled());
    EXPECT_FALSE(find<QGroupBox>("email_crypto_box")->isEnabled());
    email->setChecked(true);
    mobile->setChecked(false);  // with e-mail active: cleared and disabled
    EXPECT_FALSE(bridge->isChecked());
    EXPECT_FALSE(bridge->isEnabled());
    EXPECT_TRUE(ui_->commPage()->smtpGrid()->isEnabled());
    mobile->setChecked(true);
    EXPECT_TRUE(bridge->isEnabled());

    // Clicking the monitoring group clears the mobile access.
    gprs->setChecked(false);
    // Emits the signal of a user's click directly. The group was cleared just before and the
    // signal does not alter its state, so the check that it ends up checked shows that the rule
    // itself sets it.
    gprs->clicked(true);
    EXPECT_FALSE(mobile->isChecked());
    EXPECT_TRUE(gprs->isChecked());
    // PREPAID clears monitoring, and the bridge mail while mobile access is off.
    bridge->setEnabled(true);
    // Brings back a combination that the rules above normally prevent, bridge mail without mobile
    // access, so that there is something for the PREPAID rule to clear.
    bridge->setChecked(true);
    prepaid->clicked(true);
    EXPECT_FALSE(gprs->isChecked());
    EXPECT_FALSE(bridge->isChecked());
}

TEST_F(SettingsPagesTest, SwitchingNerimAndQuadrimChangesHeadersAndPages) {
    // The headers are read from the violation panel of the inputs page and, once, from the
    // separate notification window, because each has a recipients grid of its own that has to
    // follow the model.
    auto* recipients = ui_->inputsPage()->violation()->recipients();
    auto header = [&](int c) {
        return recipients->model()->headerData(c, Qt::Horizontal).toString();
    };
    auto* phones = ui_->phonesPage();
    auto* stack = phones->findChild<QStackedWidget*>();
    auto* nav = find<QListWidget>("navigation");
    EXPECT_EQ(header(0), "1");
    EXPECT_EQ(header(7), "8");
    EXPECT_EQ(stack->currentIndex(), 0);

    // Group "f" is entered while a Nerim is shown. After the new configuration for the Quadrim the
    // cell must read "a" again, so a value from the old model is not carried over.
    phones->emails()->setCell(2, PhonesPage::EmailGroup, "f");
    find<QAction>("new_quadrim")->trigger();
    // The switch need not be finished when `trigger` returns, so the test waits for the first
    // header to change. The checks below depend on it and would otherwise read the old model's
    // state.
    ASSERT_TRUE(waitFor([&] { return header(0) == "a"; }, 2000));
    EXPECT_EQ(header(7), "h");
    EXPECT_EQ(
        ui_->notificationWindow()->panel()->recipients()->model()->headerData(3, Qt::Horizontal),
        "d");
    EXPECT_EQ(stack->currentIndex(), 1);
    EXPECT_EQ(phones->emails()->cell(2, PhonesPage::EmailGroup), "a");
    // `isHidden` tells whether the item itself was hidden, which does not depend on the window
    // being on the screen.
    EXPECT_FALSE(nav->item(MainWindow::DoorPhonePage)->isHidden());
    EXPECT_TRUE(find<QCheckBox>("sendemailviabridge")->isHidden());

    find<QAction>("new_nerim")->trigger();
    ASSERT_TRUE(waitFor([&] { return header(0) == "1"; }, 2000));
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_TRUE(nav->item(MainWindow::DoorPhonePage)->isHidden());
}

TEST_F(SettingsPagesTest, TimerRowsAlternateAndStopAtTwenty) {
    auto* timers = ui_->timersPage();
    // Timers are counted from zero here, so this selects the third timer, the same one that is
    // read back as `timers[2]`.
    timers->setCurrentTimer(2);
    timers->modes(2)->button(static_cast<int>(TimerMode::Daily))->click();
    auto* grid = timers->grid(2);
    const TimerTexts texts = TimerTexts::current();
    ASSERT_EQ(grid->table()->rowCount(), 1);
    EXPECT_EQ(grid->cell(0, 1).toStdString(), texts.states[1]);
    EXPECT_EQ(ui_->store().get<TimrRecord>().timers[2].mode, 3);  // stored at once
    // Starting from one row, nineteen of the 25 clicks add a row and the last six must change
    // nothing.
    for (int i = 0; i < 25; ++i) {
        timers->plusClicked(grid->table()->rowCount());
    }
    ASSERT_EQ(grid->table()->rowCount(), kMaxTimerEntries);
    for (int r = 0; r < kMaxTimerEntries; ++r) {
        // The states alternate downwards, beginning with `states[1]`: row 0 has it, row 1 has
        // `states[0]`, row 2 has `states[1]` again.
        EXPECT_EQ(grid->cell(r, 1).toStdString(), texts.states[r % 2 == 0 ? 1 : 0]) << r;
        EXPECT_EQ(grid->cell(r, 0), QString::number(r + 1));
    }
    timers->minusClicked(5);
    EXPECT_EQ(grid->table()->rowCount(), kMaxTimerEntries - 1);
    // After one row was removed from the middle, the numbers close up: the row at index 4 shows 5
    // again.
    EXPECT_EQ(grid->cell(4, 0), "5");
    // Columns a mode does not use cannot be edited.
    EXPECT_FALSE(grid->editable(0, static_cast<int>(TimerColumn::Year)));
    EXPECT_TRUE(grid->editable(0, static_cast<int>(TimerColumn::Time)));
}

// Reported once when the file is applied, though the built timers page shows it too.
TEST_F(SettingsPagesTest, AStoredInvalidTimeIsReportedPerRow) {
    SettingsStore s = fresh(DeviceModel::Nerim);
    auto t = s.get<TimrRecord>();
    t.timers[1] = {2, 3, {}};
    // The third entry breaks two rules at once: hour 25 does not exist, and 7 is no day of the
    // week in weekly mode. The two entries before it are all zeros and cause no message, so
    // exactly two are expected.
    t.timers[1].entries[2] = {1, 0, 0, 0, 25, 0, 0, 7};
    s.set(t);
    const QString path = home() + "/invalid.nmc";
    ASSERT_TRUE(writeStoreFile(s, path));
    QStringList messages;
    // Replaces the message boxes with a recorder. No dialog opens that would wait for a click, and
    // returning true answers the question as accepted.
    window_->setDialog([&](QMessageBox::Icon, const QString&, const QString& text, bool) {
        messages << text;
        return true;
    });
    ASSERT_TRUE(window_->loadSettingsFile(path));
    // A fatal check, because the lines below index the list. It also shows that loading the file
    // caused no other message and that the built page did not repeat these two.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], "Błąd konfiguracji Timera 2 wiersz:3 Invalid time !");
    EXPECT_EQ(messages[1], "Błąd konfiguracji Timera 2 wiersz:3 Invalid day !");
    // Row index 2 and column 5, the time: an invalid time is shown as question marks and not as a
    // corrected value.
    EXPECT_EQ(ui_->timersPage()->grid(1)->cell(2, 5), "???");
}

TEST_F(SettingsPagesTest, ChoosingCommaxLoadsItsPresets) {
    find<QAction>("new_quadrim")->trigger();
    auto* door = ui_->doorPhonePage();
    // The click chooses maker 1, and the bytes collected next hold not only the maker but also the
    // resistance, echo and both gains that come with it. None of those four was entered by the
    // test.
    door->makers()->button(1)->click();
    ui_->collectSettings(ui_->store());
    const auto ptq1 = bytes(SectionId::Ptq1);
    EXPECT_EQ(ptq1[ptq1::kMaker], 1);
    EXPECT_EQ(ptq1[ptq1::kResistance], 1);
    EXPECT_EQ(ptq1[ptq1::kEcho], 35);
    EXPECT_EQ(ptq1[ptq1::kMicGain], 8);
    EXPECT_EQ(ptq1[ptq1::kSpeakerGain], 70);

    // The module's status says whether the door-phone module is there (byte 68, bit 5).
    EXPECT_EQ(find<QLabel>("varpresent")->text(), "Brak");  // IDS_186
    ModuleStatus status;
    // 0x20 is bit 5. The status is put in by hand and `applyStatus` called directly, so the
    // display can be tested without a module connected; storing the status alone would not update
    // the label.
    status.raw[68] = 0x20;
    window_->linkData().status.set(status);
    window_->linkUi().applyStatus();
    EXPECT_EQ(find<QLabel>("varpresent")->text(), "wykryty");  // IDS_347
    // An empty status must take the label back, so the display follows each status and does not
    // merely remember that the module was seen once.
    window_->linkData().status.set(ModuleStatus{});
    window_->linkUi().applyStatus();
    EXPECT_EQ(find<QLabel>("varpresent")->text(), "Brak");

    // "Test rygla" says so and makes the lock test the next command, alone.
    window_->queue().enqueue(code(Command::GetStatus));
    find<QPushButton>("locktest")->click();
    EXPECT_EQ(window_->statusText(), "Test rygla ...");  // IDS_772
    EXPECT_EQ(window_->queue().dequeue().code, code(Command::LockTest));
    EXPECT_EQ(window_->queue().dequeue().code, 0);
}

TEST_F(SettingsPagesTest, TileEditorRestoresDefaultsAndDeletesTiles) {
    auto* editor = ui_->screenEditor();
    editor->restoreDefaults(DeviceModel::Quadrim);
    EXPECT_EQ(editor->screen().tiles[9].type, 28);
    // The second call replaces all that the first one set, and the edits below start from these
    // Nerim defaults.
    editor->restoreDefaults(DeviceModel::Nerim);
    EXPECT_EQ(editor->screen().tiles[9].type, 12);

    editor->selectTile(3);
    editor->deleteCurrentTile();
    editor->selectTile(4);
    editor->chooseType(4);
    // Output 3 sets bit 2 and output 1 sets bit 0, which together give the 0x05 expected in the
    // tile's `a` byte.
    editor->findChild<QCheckBox*>("prop_output_3")->setChecked(true);
    editor->findChild<QCheckBox*>("prop_output_1")->setChecked(true);
    editor->findChild<QLineEdit*>("widget_text")->setText("Oświetlenie ogrodu i tarasu");
    // `setText` does not emit `textEdited`, which Qt reserves for changes made by the user.
    // Emitting it by hand makes the editor take the text as if it had been typed.
    emit editor->findChild<QLineEdit*>("widget_text")->textEdited("Oświetlenie ogrodu i tarasu");
    // The store is read after this call, which is what carries the edited tiles over into it.
    editor->confirm();
    const auto screen = ui_->store().get<ScreenRecord>();
    EXPECT_EQ(screen.tiles[3].type, 0);
    EXPECT_EQ(tileDescription(screen.tiles[3]), "");
    EXPECT_EQ(screen.tiles[4].type, 4);
    EXPECT_EQ(screen.tiles[4].a, 0x05);
    // "Oświetlenie ogrodu " has 19 characters but 20 bytes, since "ś" takes two in UTF-8. The
    // limit counts bytes, so the text ends one character earlier than a plain count would suggest.
    EXPECT_EQ(tileDescription(screen.tiles[4]), "Oświetlenie ogrodu ");  // 20 bytes of UTF-8
}

// A tile dragged onto another place, or moved with Ctrl+arrow, trades places with the tile
// there; each place's record is written with that place's position.
TEST_F(SettingsPagesTest, TilesMoveWithTheMouseAndTheKeyboard) {
    auto* editor = ui_->screenEditor();
    editor->restoreDefaults(DeviceModel::Nerim);
    // The item rectangles used for the drag, and the keyboard focus later on, need the window to
    // be shown.
    editor->show();
    auto* tiles = editor->findChild<QListWidget*>("ekrany");
    // Each tile says what it is: the type's name, then its description.
    EXPECT_EQ(tiles->item(2)->text(), QString::fromStdString(widgetTypeName(26)));
    editor->selectTile(0);
    auto* text = editor->findChild<QLineEdit*>("widget_text");
    text->setText("Brama");
    emit text->textEdited("Brama");
    EXPECT_EQ(tiles->item(0)->text(), QString::fromStdString(widgetTypeName(17)) + "\nBrama");

    // The mouse: tile 0 (output 1, "Brama") dragged onto place 4 (a thermostat).
    const QPoint from = tiles->visualItemRect(tiles->item(0)).center();
    const QPoint to = tiles->visualItemRect(tiles->item(4)).center();
    QTest::mousePress(tiles->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(tiles->viewport(), to);
    QTest::mouseRelease(tiles->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(editor->currentTile(), 4);
    EXPECT_EQ(text->text(), "Brama");
    // The keyboard: the current tile one place right, then one row down.
    tiles->setFocus();
    // The tiles are arranged three to a row: right from place 4 is 5, and one row down from there
    // is 8. Each step trades two tiles, so the tile from place 5 ends at 4 and the one from place
    // 8 ends at 5.
    QTest::keyClick(tiles, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(tiles, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(editor->currentTile(), 8);
    // Place 8 is the last one in its row, so a further step to the right must neither wrap to the
    // next row nor trade any tile.
    QTest::keyClick(tiles, Qt::Key_Right, Qt::ControlModifier);  // past the edge: stays
    EXPECT_EQ(editor->currentTile(), 8);
    editor->confirm();
    editor->hide();

    const auto screen = ui_->store().get<ScreenRecord>();
    // A separate copy of the defaults tells which tile ended up where. The editor's own tiles have
    // already been rearranged by now.
    const ScreenRecord defaults = defaultScreen(DeviceModel::Nerim);
    const struct {
        int place, type;
        std::string description;
    } expected[] = {
        {0, defaults.tiles[4].type, ""},  // the thermostat the drag put there
        {4, defaults.tiles[5].type, ""},  // the failure view the first key moved there
        {5, defaults.tiles[8].type, ""},  // the settings tile the second key moved there
        {8, 17, "Brama"},                 // the moved tile, with its properties
        {1, defaults.tiles[1].type, ""},  // untouched
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.place);
        const WidgetRecord& tile = screen.tiles[static_cast<std::size_t>(e.place)];
        EXPECT_EQ(tile.type, e.type);
        EXPECT_EQ(tileDescription(tile), e.description);
        // The position belongs to the place and not to the tile. If a record kept its old
        // coordinates when it moved, two tiles would claim the same spot.
        EXPECT_EQ(tile.left, tilePosition(e.place).left);
        EXPECT_EQ(tile.top, tilePosition(e.place).top);
    }
    // The properties travel with the tile: what was tile 0 still refers to the same output at
    // place 8.
    EXPECT_EQ(screen.tiles[8].a, defaults.tiles[0].a);
    EXPECT_EQ(screen.tiles[8].b, defaults.tiles[0].b);
}

TEST_F(SettingsPagesTest, NotificationEditorStoresOnOkOnly) {
    auto* w = ui_->notificationWindow();
    // The editor works on the raw 52-byte notification block. The masks for SMS, calls and e-mail
    // come first, one byte each, and the text starts at byte 3.
    std::array<std::uint8_t, 52> block{};
    // A marker in a byte that the editor does not manage. It must still be there after OK, so the
    // editor has to change the caller's block and not build a new one from zeros.
    block[39] = 0x77;  // not the editor's
    const auto before = block;
    auto edit = [w](bool ok) {
        // `editNotification` runs a dialog and does not return until it is closed. The zero timer
        // queues these steps beforehand, and they run once the dialog's event loop has started.
        // Started after the call, they would never get their turn.
        QTimer::singleShot(0, w, [w, ok] {
            w->panel()->recipients()->setChecked(1, 4, true);
            w->panel()->texts()->setText(0, "Pożar");
            ok ? w->accept() : w->reject();
        });
    };
    edit(false);
    // Cancelling returns false, and the whole block has to stay as it was, although the same edits
    // were made in the widgets as in the accepted run.
    EXPECT_FALSE(w->editNotification("Alarm", block));
    EXPECT_EQ(block, before);
    edit(true);
    EXPECT_TRUE(w->editNotification("Alarm", block));
    EXPECT_EQ(w->findChild<QLabel*>("req_caption")->text(), "Alarm");
    // Row 1 holds the calls and column 4 the fifth recipient, so bit 4, 0x10, appears in the
    // second byte.
    EXPECT_EQ(block[1], 0x10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[3])), "Pozar");
    EXPECT_EQ(block[39], 0x77);
}

TEST_F(SettingsPagesTest, SmsTextShowsTheCharactersLeft) {
    auto* panel = ui_->inputsPage()->violation();
    panel->texts()->setText(0, "Pożar w kuchni");
    // The text has 14 characters, so 16 left means a limit of 30. The test message on the
    // communication page allows 20: "Test" uses four and also leaves 16.
    EXPECT_EQ(panel->findChild<QLabel*>("sms_chars_left")->text(), "Pozostało znaków: 16");
    find<QLineEdit>("testtext")->setText("Test");
    // Several panels have a label of this name, so the search starts at the communication page,
    // and the count makes sure that the one found there is unambiguous.
    const auto labels = ui_->commPage()->findChildren<QLabel*>("sms_chars_left");
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "Pozostało znaków: 16");
}

TEST_F(SettingsPagesTest, NumberGridRowsAndCsvFiles) {
    find<QAction>("new_quadrim")->trigger();
    auto* phones = ui_->phonesPage();
    auto* grid = phones->numbers();
    grid->setCell(0, PhonesPage::NumberGroup, "d");
    // Adds a row below row 0. The new row takes over the group but gets its own running number.
    phones->numberPlus(0);
    ASSERT_EQ(grid->table()->rowCount(), 2);
    EXPECT_EQ(grid->cell(1, PhonesPage::NumberGroup), "d");  // the row above's group
    EXPECT_EQ(grid->cell(1, PhonesPage::NumberNr), "2");
    grid->setCell(1, PhonesPage::NumberPhone, "+48500100200");
    // Removes the first row. The second one moves up with its phone number and is numbered 1
    // again.
    phones->numberMinus(0);
    ASSERT_EQ(grid->table()->rowCount(), 1);
    EXPECT_EQ(grid->cell(0, PhonesPage::NumberPhone), "+48500100200");
    EXPECT_EQ(grid->cell(0, PhonesPage::NumberNr), "1");

    const QString csv = home() + "/telefony.csv";
    QString error;
    ASSERT_TRUE(phones->exportCsv(csv, &error)) << error.toStdString();
    // One empty row remains after clearing, which is why cell 0 can still be read. It also makes
    // sure that the number seen after the import really comes from the file.
    phones->clearAllNumbers();
    EXPECT_EQ(grid->cell(0, PhonesPage::NumberPhone), "");
    ASSERT_TRUE(phones->importCsv(csv, &error)) << error.toStdString();
    EXPECT_EQ(grid->cell(0, PhonesPage::NumberPhone), "+48500100200");

    const QString text = home() + "/telefony.txt";
    // The copy has exactly the content that was imported a moment ago, so the refusal can only be
    // due to the name's ending.
    QFile::copy(csv, text);
    QString refusal;
    EXPECT_FALSE(phones->importCsv(text, &refusal));
    EXPECT_EQ(refusal, "Błędny typ pliku ! (" + text + ": To nie jest plik .csv.)");  // IDS_112
    // Broken quoting is refused naming the line.
    QFile broken(home() + "/broken.csv");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("Nr,Nazwa,Numer tel.,Grupa\r\n1,\"open,1,a\r\n");
    broken.close();
    EXPECT_FALSE(phones->importCsv(broken.fileName(), &refusal));
    EXPECT_EQ(refusal, "Błędny typ pliku ! (" + broken.fileName() +
                           ": Wiersz 2: pole w cudzysłowie nie jest zamknięte.)");
    EXPECT_EQ(grid->cell(0, PhonesPage::NumberPhone), "+48500100200") << "nothing was lost";

    // The name's ".csv" in any case is read as the file it is.
    QFile upper(home() + "/LISTA.CSV");
    ASSERT_TRUE(upper.open(QIODevice::WriteOnly));
    upper.write("Nr,Nazwa,Numer tel.,Grupa\r\n1,Ala,+48600700800,c\r\n2,Ola,+48600700801,e\r\n");
    upper.close();
    ASSERT_TRUE(phones->importCsv(upper.fileName(), &error)) << error.toStdString();
    // The import replaces the rows that were there: the grid held one number before and now has
    // the two from the file.
    ASSERT_EQ(grid->table()->rowCount(), 2);
    EXPECT_EQ(grid->cell(1, PhonesPage::NumberName), "Ola");
    EXPECT_EQ(grid->cell(1, PhonesPage::NumberPhone), "+48600700801");
    EXPECT_EQ(grid->cell(1, PhonesPage::NumberGroup), "e");
    // One that cannot be read is refused naming it and why, and the grid stays.
    const QString gone = home() + "/gone.Csv";
    EXPECT_FALSE(phones->importCsv(gone, &refusal));
    // The system's reason stays as the system words it.
    EXPECT_EQ(refusal, "Błąd otwarcia pliku (" + gone +
                           ": Nie można odczytać pliku: No such file or directory)");
    ASSERT_EQ(grid->table()->rowCount(), 2);
    EXPECT_EQ(grid->cell(0, PhonesPage::NumberName), "Ala");
}

TEST_F(SettingsPagesTest, AnalogWindowShowsTheInputUnitAndFeedsTheGauge) {
    SettingsStore s = fresh(DeviceModel::Nerim);
    auto sec = s.get<InputSection>();
    // Input index 7, the eighth input, supplies analog channel 1, shown as AI2. Hardware type 3 is
    // what makes the unit label read mA.
    sec.inputs[7].hardwareType = 3;
    s.set(sec);
    // `channel` is a view into the section of `s`, so the two writes change the store directly,
    // and they have to be done before it is shown.
    auto channel = analogChannel(s.bytes(SectionId::Aninp), 1);
    writeLeF32(channel, aninp::kYa, 20.0f);
    writeLeF32(channel, aninp::kYb, -10.0f);
    ui_->refreshPages(s);
    auto* analog = ui_->analogWindow();
    analog->showChannel(1, "AI2");
    EXPECT_EQ(analog->findChild<QLabel*>("jednostka")->text(), "mA");
    // The first value is the larger one here. The gauge still gets -10 as its minimum and 20 as
    // its maximum, so it orders the two values itself.
    EXPECT_DOUBLE_EQ(analog->gauge()->minimum(), -10.0);
    EXPECT_DOUBLE_EQ(analog->gauge()->maximum(), 20.0);
    // Every status reply feeds the gauge with the shown channel's value (input 8: offset 24).
    ModuleStatus measured;
    // A different number is put at another offset of the status. The gauge must show 7.25 from
    // offset 24; reading the wrong channel would give 1.5.
    writeLeF32(measured.raw, 12, 1.5f);
    writeLeF32(measured.raw, 24, 7.25f);
    window_->linkData().status.set(measured);
    window_->linkUi().applyStatus();
    EXPECT_DOUBLE_EQ(analog->gauge()->value(), 7.25);
    analog->findChild<QLineEdit*>("jedn_U")->setText("kPa");
    EXPECT_EQ(analog->findChild<QLabel*>("l3")->text(), "[kPa]/min");
    // Writes the window's fields into the channel's bytes in the store, from where the unit is
    // then decoded again.
    analog->storeChannel();
    EXPECT_EQ(
        showAnalogChannel(analogChannel(std::span<const std::uint8_t>(bytes(SectionId::Aninp)), 1))
            .unit,
        "kPa");
}

TEST_F(SettingsPagesTest, AppCardShowsQuestionMarksForEmptyFields) {
    // Empties the two values that the card takes from the pages. The transmission key is handed
    // over separately in `sources`, so it is present.
    find<QLineEdit>("userpassword")->setText("");
    ui_->phonesPage()->users()->setCell(0, PhonesPage::UserPhone, "");
    auto* card = ui_->appCardWindow();
    AppCardSources sources;
    sources.transmissionKey = "00112233aabbccdd";
    card->showCard(sources);
    EXPECT_EQ(card->findChild<QLabel*>("user_code")->text(), "???");
    EXPECT_EQ(card->findChild<QLabel*>("tel_code")->text(), "???");
    // The text for the QR code separates its fields with semicolons. It begins with one because
    // the field before it is empty; the question marks appear in the labels but not here.
    EXPECT_TRUE(card->card().qrText.starts_with(";00112233aabbccdd;"));
    EXPECT_FALSE(card->qrImage()->pixmap().isNull());
}

// The file with the edits made to a copy of its settings.
SettingsFile editedCopy(const SettingsFile& file, const std::function<void(SettingsStore&)>& edit) {
    // Everything outside the image, such as notes and the number list, is copied unchanged, so a
    // comparison with the original reports just what `edit` did.
    SettingsFile other = file;
    SettingsStore changed;
    newConfiguration(changed, DeviceModel::Nerim);
    SettingsImage image;
    image.bytes() = other.image;
    // The image's settings are laid over a new Nerim configuration, and after the edit a complete
    // image is built again. These checks cannot be fatal because the function returns a value; a
    // failure is recorded and the copy is still returned.
    EXPECT_TRUE(image.applyToSettings(changed));
    edit(changed);
    EXPECT_EQ(image.buildFromSettings(changed), static_cast<int>(kImageSize));
    other.image = image.bytes();
    return other;
}

TEST_F(SettingsPagesTest, CompareTakesChosenFieldsOver) {
    const SettingsFile current = ui_->currentSettingsFile();
    const SettingsFile other = editedCopy(current, [](SettingsStore& changed) {
        auto sec = changed.get<InputSection>();
        sec.inputs[2].setName("Okno");
        sec.inputs[2].lockMinutes = 9;
        changed.set(sec);
        auto opt = changed.get<OptRecord>();
        opt.setFlag(OptRecord::kSmsEcho, true);
        changed.set(opt);
    });

    app::CompareDialog dialog(current, other, "other.nrm");
    // Three fields were edited, hence three rows. Without a namer the rows here correspond one to
    // one to the changes, and the loop below relies on that when it uses the row number as index.
    ASSERT_EQ(dialog.table()->rowCount(), 3) << dialog.changes().size();
    for (int r = 0; r < 3; ++r) {
        // Paths count elements from one, so `inputs[3]` is the record edited as index 2. Its lock
        // time is left unticked and must not be taken over.
        if (dialog.changes()[static_cast<std::size_t>(r)].path != "INPUT.inputs[3].lockMinutes") {
            dialog.table()->item(r, 0)->setCheckState(Qt::Checked);
        }
    }
    // A copy, so the window's own store keeps its values and can serve as the reference in the
    // last check.
    SettingsStore store = ui_->store();
    EXPECT_EQ(dialog.takeOver(store), 2);
    EXPECT_EQ(store.get<InputSection>().inputs[2].nameUtf8(), "Okno");
    EXPECT_EQ(store.get<InputSection>().inputs[2].lockMinutes, 0);
    EXPECT_TRUE(store.get<OptRecord>().flag(OptRecord::kSmsEcho));
    // Masks out the echo bit on both sides. Taking over one flag must not copy the whole byte and
    // change the other options stored in it.
    EXPECT_EQ(store.get<OptRecord>().flagsA & ~OptRecord::kSmsEcho,
              ui_->store().get<OptRecord>().flagsA & ~OptRecord::kSmsEcho);
}

// The comparison names each field as its page labels it, under the page's title, in the UI
// language, with values a user reads: never a field path or hex.
TEST_F(SettingsPagesTest, CompareSpeaksTheUsersLanguage) {
    window_->setLanguage(2);
    const SettingsFile current = ui_->currentSettingsFile();
    SettingsFile other = editedCopy(current, [](SettingsStore& changed) {
        auto opt = changed.get<OptRecord>();
        opt.setFlag(OptRecord::kSmsEcho, true);
        changed.set(opt);
        auto in = changed.get<InputSection>();
        in.inputs[2].setName("Okno");
        changed.set(in);
    });
    // The notes are part of the file but not of the image, so they are set directly and appear
    // under the file's own heading.
    other.notes = "Nowe";

    app::CompareDialog dialog(current, other, "other.nmc", window_.get(), ui_->changeNamer());
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < dialog.table()->rowCount(); ++r) {
        rows.push_back({dialog.table()->item(r, 0)->text().toStdString(),
                        dialog.table()->item(r, 1)->text().toStdString(),
                        dialog.table()->item(r, 2)->text().toStdString()});
    }
    const auto nav = window_->findChild<QListWidget*>("navigation");
    const auto title = [&](MainWindow::Page p) { return nav->item(p)->text().toStdString(); };
    // The list mixes heading rows, which have empty value cells, with the changed fields below
    // them. The page titles are read from the navigation, so the expected rows follow the wording
    // used there.
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {"Settings file", "", ""},
                        {"Notes", "", "Nowe"},
                        {title(MainWindow::InputsPage), "", ""},
                        {"Name (3)", "Wejście 3", "Okno"},
                        {title(MainWindow::OptionsPage), "", ""},
                        {"Send unrecognized SMS to 1'st number (Echo)", "No", "Yes"},
                    }));
    // The language is shared by the whole process. Leaving it switched would break the Polish
    // texts expected by tests that run later.
    setUiLanguage(Language::Polish);
}

// Values read as the page shows them, in the UI language: a check box as yes/no, the
// choice of a radio group or a drop-down list as its words, never the stored number or the
// description's own item name.
TEST_F(SettingsPagesTest, CompareShowsValuesInThePagesWords) {
    window_->setLanguage(static_cast<int>(Language::German));
    const auto options = [](bool echo, std::uint8_t answer) {
        // The returned lambda is run after `options` has returned, so it captures the two values
        // by copy; references to the parameters would dangle.
        return [=](SettingsStore& s) {
            auto opt = s.get<OptRecord>();
            opt.setFlag(OptRecord::kSmsEcho, echo);
            opt.callAnswer = answer;
            s.set(opt);
        };
    };
    const auto test = [](std::uint8_t type) {
        return [=](SettingsStore& s) {
            auto t = s.get<TestRecord>();
            t.testType = type;
            s.set(t);
        };
    };
    // The starting values are set explicitly, so the "before" column does not depend on the
    // defaults of a new configuration.
    SettingsFile current = editedCopy(ui_->currentSettingsFile(), options(false, 0));
    current = editedCopy(current, test(0));
    SettingsFile other = editedCopy(current, options(true, 3));
    other = editedCopy(other, test(3));

    app::CompareDialog dialog(current, other, "other.nmc", window_.get(), ui_->changeNamer());
    std::map<std::string, std::pair<std::string, std::string>> shown;
    for (int r = 0; r < dialog.table()->rowCount(); ++r) {
        // Heading rows have no change behind them and give a negative index. Storing the others by
        // path makes the comparison independent of their order in the table.
        if (dialog.changeAt(r) >= 0) {
            shown[dialog.changes()[static_cast<std::size_t>(dialog.changeAt(r))].path] = {
                dialog.table()->item(r, 1)->text().toStdString(),
                dialog.table()->item(r, 2)->text().toStdString()};
        }
    }
    using Shown = std::map<std::string, std::pair<std::string, std::string>>;
    EXPECT_EQ(shown, (Shown{
                         {"OPT.smsEcho", {"Nein", "Ja"}},                           // check box
                         {"OPT.callAnswer", {"Nicht reagieren", "Annehmen nach"}},  // radio group
                         {"TEST.testType", {"Kein Test", "Status-SMS"}},  // drop-down list
                     }));
    setUiLanguage(Language::Polish);
}

// Every change the comparison can list: each field of every section (all bits clear in one
// image, all set in the other), each section one image lacks and the file's own rows.
std::vector<FieldChange> everyChange(DeviceModel model) {
    // The two images hold opposite bits in each section, so any field that covers at least one bit
    // differs between them. The headers are given different numbers for the same reason.
    SettingsImage clear, set;
    clear.reset(0, 0);
    set.reset(1, 1);
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        const auto id = static_cast<SectionId>(i);
        EXPECT_TRUE(clear.packSection(sectionName(id), std::vector<std::uint8_t>(sectionSize(id))));
        EXPECT_TRUE(
            set.packSection(sectionName(id), std::vector<std::uint8_t>(sectionSize(id), 0xff)));
    }
    SettingsFile a, b, empty;
    a.model = model;
    a.image = clear.bytes();
    // The other model, the module id, the notes and the number list cover the rows of the file
    // itself, which no section contains.
    b.model = model == DeviceModel::Nerim ? DeviceModel::Quadrim : DeviceModel::Nerim;
    b.image = set.bytes();
    b.moduleId[0] = 'A';
    b.notes = "n";
    b.numberCount = 1;
    b.numberList[0] = 1;
    empty.model = model;
    std::vector<FieldChange> changes = diffSettingsFiles(a, b);
    // The third file has no sections at all, so comparing with it yields rows for whole missing
    // sections. Their path is just the section's name, without a dot; the other results of this
    // comparison are dropped, as the first one already supplied its own.
    for (FieldChange& c : diffSettingsFiles(a, empty)) {
        if (c.path.find('.') == std::string::npos && sectionByName(c.path)) {
            changes.push_back(std::move(c));
        }
    }
    return changes;
}

// Every field the comparison can list is named in the pages' words, for both models: never
// the generic row, a field path or hex. Only bytes without a known meaning (undescribed or
// reserved) keep a generic name.
TEST_F(SettingsPagesTest, CompareNamesEveryField) {
    window_->setLanguage(2);
    // A path, an element index, hex or a field's own name ("smsTo").
    static const QRegularExpression raw(
        R"(^[A-Za-z]\w*(\.\w+)+$|\[\d+\]|^[0-9a-fA-F]{4,}$|\b[a-z]+[A-Z0-9]\w*\b)");
    const QString other = app::ids("compare_dialog.row_other.text");
    const QString unused = app::ids("compare_dialog.row_unused.text");
    for (const DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        SCOPED_TRACE(std::string(modelName(model)));
        ui_->newConfiguration(model);
        ASSERT_TRUE(waitFor([&] { return window_->shownModel() == model; }, 3000));
        const app::ChangeNamer namer = ui_->changeNamer();
        const std::vector<FieldChange> changes = everyChange(model);
        // Guards against a test that passes without checking anything: with an empty or very short
        // list of changes the loop below would find nothing unnamed.
        ASSERT_GT(changes.size(), 1000u);
        std::set<QString> unnamed;
        for (const FieldChange& c : changes) {
            const app::ChangeName name = namer(c.path);
            std::vector<int> elements;
            const QString key = app::fieldKeyOfPath(c.path, &elements);
            // Removes the element number at the end of a label, so "Name (3)" becomes "Name"
            // before it is compared with the generic texts.
            const QString label =
                QString(name.label).remove(QRegularExpression(R"( \([\d, ]+\)$)"));
            const bool meaningless = c.path.find(".unusedBytes[") != std::string::npos ||
                                     key.section('.', -1).startsWith("reserved");
            // A name fails if the page title or the label is missing, if it is the generic row, or
            // if it looks like a raw field name. The generic text for unused bytes is checked both
            // ways: bytes without a meaning must have it and no other field may.
            if (name.pageTitle.isEmpty() || label.isEmpty() || label.startsWith(other) ||
                (label == unused) != meaningless || raw.match(label).hasMatch() ||
                label == key.section('.', -1)) {
                // Collected in a set and reported together at the end of each model. Repeated
                // elements of one field share a key, so the report names it once instead of once
                // for each element.
                unnamed.insert(key + " → " + label);
            }
        }
        EXPECT_TRUE(unnamed.empty())
            << QStringList(unnamed.begin(), unnamed.end()).join('\n').toStdString();
    }
    setUiLanguage(Language::Polish);
}

// ---- pages built on first use -----------------------------------------------------------

// What a page shows: texts, headers, values and states of its named controls, by path.
std::map<QString, QString> snapshot(QWidget* page) {
    std::map<QString, QString> out;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Controls without a name cannot be told apart by path, and names starting with "qt_"
        // belong to the inner parts of Qt's own widgets.
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) {
            continue;
        }
        QString path;
        // Walks from the control up to the page and puts each name in front, so the path reads
        // from the outside in. An ancestor without a name still contributes its slash, which keeps
        // the depth visible.
        for (QObject* o = w; o && o != page; o = o->parent()) {
            path.prepend('/' + o->objectName());
        }
        // The hidden flag of the control itself is recorded. Real visibility would be false for
        // all controls of a page that is not on the screen.
        QStringList v{w->isEnabled() ? "on" : "off", w->isHidden() ? "hidden" : "shown",
                      w->toolTip()};
        if (auto* l = qobject_cast<QLabel*>(w)) {
            v << l->text();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            v << b->text() << QString::number(b->isChecked());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            v << g->title() << QString::number(g->isChecked());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            v << e->text() << e->placeholderText();
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            v << QString::number(c->currentIndex());
            for (int i = 0; i < c->count(); ++i) {
                v << c->itemText(i);
            }
        } else if (auto* sp = qobject_cast<QAbstractSpinBox*>(w)) {
            v << sp->text();
        } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                v << t->tabText(i);
            }
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            // This branch has to come before the general one for item views, because a list widget
            // is an item view as well and its check states would otherwise be missing from the
            // snapshot.
            for (int i = 0; i < list->count(); ++i) {
                v << list->item(i)->text() << QString::number(list->item(i)->checkState());
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel* m = view->model();
            for (int c = 0; c < m->columnCount(); ++c) {
                v << m->headerData(c, Qt::Horizontal).toString();
            }
            for (int r = 0; r < m->rowCount(); ++r) {
                for (int c = 0; c < m->columnCount(); ++c) {
                    v << m->index(r, c).data().toString();
                }
            }
        }
        // Appends instead of assigning, since two controls can share a path; the contents of both
        // are then compared.
        out[path] += v.join('|') + ';';
    }
    return out;
}

void triggerLanguage(MainWindow& w, Language lang) {
    // Uses the menu action, so the whole window goes through the same switch as when the user
    // picks the language.
    w.findChild<QAction*>(QString("lang_%1").arg(languageCode(lang).data()))->trigger();
}

// For tests in which it matters which pages exist. They make their own windows and build pages
// selectively, where the fixture above builds all of them beforehand.
class LazyPagesTest : public UiTest {
protected:
    void TearDown() override {
        // Done here and not at the end of a test, so that a fatal assertion that leaves the test
        // early cannot pass its language on to the next one.
        setUiLanguage(Language::Polish);
        UiTest::TearDown();
    }
};

// A page built after a settings image was shown, the language and the model switched and
// the sim page's mobile access toggled looks as one built at start-up and taken through
// the same steps, and both collect the same settings.
TEST_F(LazyPagesTest, APageBuiltLateLooksAndCollectsAsOneBuiltAtOnce) {
    auto yes = [](QMessageBox::Icon, const QString&, const QString&, bool) { return true; };
    MainWindow early;
    MainWindow late;
    // Both windows now go through the same steps, one with all its pages present and the other
    // with those pages missing that nothing has asked for yet.
    buildAllPages(early);
    EXPECT_FALSE(late.pageBuilt(MainWindow::CommunicationPage));
    EXPECT_FALSE(late.pageBuilt(MainWindow::LogicPage));
    SettingsStore s;
    newConfiguration(s, DeviceModel::Quadrim);
    // The edits are applied one after another to a single store, so nearly all pages have
    // something other than defaults to show.
    for (const PageCase& c : kPageCases) {
        if (c.model == DeviceModel::Quadrim || std::string_view(c.page) != "door phone") {
            c.edit(s);
        }
    }
    s.model = DeviceModel::Quadrim;
    const QString path = home() + "/edited.nmc";
    ASSERT_TRUE(writeStoreFile(s, path));
    for (MainWindow* w : {&early, &late}) {
        w->setDialog(yes);
        w->newConfigurationFor(DeviceModel::Quadrim);
        ASSERT_TRUE(waitFor([&] { return w->shownModel() == DeviceModel::Quadrim; }, 3000));
        triggerLanguage(*w, Language::German);
        ASSERT_TRUE(w->loadSettingsFile(path));
        auto* mobile = w->findChild<QGroupBox*>("mobile_connection_enabled");
        // Toggled twice, which ends in the original state. The rules attached to the control run
        // both times nevertheless, and their effects on other pages must match in both windows.
        mobile->setChecked(!mobile->isChecked());
        mobile->setChecked(!mobile->isChecked());
    }
    for (int p = 0; p < MainWindow::PageCount; ++p) {
        const auto page = static_cast<MainWindow::Page>(p);
        // For the late window, pages not needed so far are asked for here, after all the steps.
        // What they show can come only from what the window kept, not from having taken part in
        // the changes.
        SCOPED_TRACE(late.page(page)->objectName().toStdString());
        const auto a = snapshot(early.page(page));
        const auto b = snapshot(late.page(page));
        // Equal sizes together with the look-up of each path below mean that both pages have the
        // same set of named controls. A missing path is shown as "(none)" instead of making `at`
        // throw.
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [path, shown] : a) {
            EXPECT_EQ(b.count(path) ? b.at(path).toStdString() : "(none)", shown.toStdString())
                << path.toStdString();
        }
    }
    const SettingsFile a = early.findChild<SettingsPagesUi*>()->currentSettingsFile();
    const SettingsFile b = late.findChild<SettingsPagesUi*>()->currentSettingsFile();
    EXPECT_EQ(a.image, b.image);
    EXPECT_EQ(a.numberCount, b.numberCount);
}

// Until a page is built, collecting leaves its sections as the store has them, even
// values a page would correct; building it shows them and a collect then takes the page's.
TEST_F(LazyPagesTest, PagesNotBuiltLeaveTheirSectionsAlone) {
    MainWindow w;
    auto* ui = w.findChild<SettingsPagesUi*>();
    SettingsStore s;
    newConfiguration(s, DeviceModel::Quadrim);
    for (SectionId id :
         {SectionId::Test, SectionId::Times, SectionId::Count, SectionId::Smtp, SectionId::GprsCfg,
          SectionId::Timr, SectionId::Wire, SectionId::Evnt, SectionId::Ptq1}) {
        auto bytes = s.bytes(id);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Gives the bytes 11, 48, 85 and so on, cut to eight bits. As 37 is odd, all 256
            // values occur before the pattern repeats, so it contains many values that a page
            // would correct.
            bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
    }
    ui->refreshPages(s);
    // A copy of the store as the window took it over. The comparison is made with this and not
    // with `s`, so it tests the collect alone.
    const SettingsStore shown = ui->store();
    // An empty store, so the sections compared below can get their bytes only from the collect,
    // even though no page stands behind them.
    SettingsStore out;
    ui->collectSettings(out);
    for (SectionId id :
         {SectionId::Test, SectionId::Times, SectionId::Count, SectionId::Smtp, SectionId::GprsCfg,
          SectionId::Timr, SectionId::Wire, SectionId::Evnt, SectionId::Ptq1, SectionId::Comm}) {
        EXPECT_EQ(differences(out.bytes(id), shown.bytes(id)), "") << sectionName(id);
    }
    // Built now, the temperature page shows the odd bytes and writes its reading of them.
    ui->temperaturePage();
    ui->collectSettings(out);
    // Here a difference is expected. It shows that the page now really takes part in the collect,
    // and that the bytes were odd enough for the earlier equality to mean something.
    EXPECT_NE(differences(out.bytes(SectionId::Wire), shown.bytes(SectionId::Wire)), "");
}

// A settings file as another program may have written it: the store's bytes packed as they
// are, without the rules every image build of ours applies.
bool writeFileAsIs(const SettingsStore& store, const QString& path) {
    // The image is built from a copy, which leaves the caller's store untouched even if building
    // adjusts the settings it is given.
    SettingsStore copy = store;
    SettingsImage image;
    image.reset(0, 0);
    if (image.buildFromSettings(copy) != static_cast<int>(kImageSize)) {
        return false;
    }
    // Building has already applied its rules to these five sections, so they are packed a second
    // time with the original bytes. Oddities in other sections do not get past the rules this way.
    for (SectionId id :
         {SectionId::Opt, SectionId::Out, SectionId::Smtp, SectionId::Timr, SectionId::Aninp}) {
        image.packSection(sectionName(id), store.bytes(id));
    }
    // Must be the last change to the image. The checksum leaves out the final four bytes, and one
    // computed before the sections were replaced would not match them.
    writeLe16(image.bytes(), kImageCrcOffset, crc16Xmodem(image.bytes().data(), kImageSize - 4));
    return writeImageFile(image.bytes(), store.model, path);
}

// The image `nerimctl file new` writes for a model.
std::optional<SettingsImage::Bytes> nerimctlNewImage(DeviceModel model, const QString& path) {
    const std::string name = model == DeviceModel::Quadrim ? "quadrim" : "nerim";
    // The language is fixed to Polish because a new configuration contains default texts, such as
    // input names, and these must match the ones the windows create. The call gives up after 20
    // seconds.
    const ProcessResult run = runProcess({NERIM_BIN_DIR "/nerimctl", "--lang", "pl", "file", "new",
                                          "--model", name, "-o", path.toStdString()},
                                         std::chrono::seconds(20), {.errors = ErrorsTo::Capture});
    EXPECT_TRUE(run.finished && run.exitStatus == 0) << run.errors;
    std::string error;
    const auto bytes = readSettingsFileBytes(path.toStdString(), &error);
    // Without the file there is nothing to decode, so the caller gets an empty result and ends the
    // test. A failed decode further down is recorded, but still returns the image.
    if (!bytes) {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    const DecodedFile decoded = decodeSettingsFile(bytes->bytes, bytes->size, defaultFileSecrets());
    EXPECT_EQ(decoded.result, FileResult::Ok);
    return decoded.file.image;
}

// The image the engine builds from a loaded file, as `nerimctl settings write` does.
SettingsImage::Bytes engineImageOf(const QString& path) {
    SettingsImage loaded;
    SettingsStore store;
    EXPECT_EQ(nerim::loadSettingsFile(path.toStdString(), defaultFileSecrets(), std::nullopt,
                                      loaded, store)
                  .result,
              FileResult::Ok);
    SettingsImage image;
    // The new image is built from the loaded store and not taken from the loaded image, so the
    // rules of the build apply to it just as they do in the windows.
    image.reset(0, 0);
    EXPECT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
    return image.bytes();
}

// "offset: a/b" of the first bytes where two images differ.
std::string imageDifferences(const SettingsImage::Bytes& a, const SettingsImage::Bytes& b) {
    std::string out;
    int shown = 0;
    // Stops after twelve differences to keep the message readable. The count does not affect the
    // verdict: a single difference already makes the text non-empty.
    for (std::size_t i = 0; i < a.size() && shown < 12; ++i) {
        if (a[i] != b[i]) {
            out +=
                std::to_string(i) + ": " + std::to_string(a[i]) + "/" + std::to_string(b[i]) + " ";
            ++shown;
        }
    }
    return out;
}

// A new configuration draws its own transmission key: that and the checksum over it are
// left out when two new configurations are compared.
SettingsImage::Bytes withoutDrawnKey(const SettingsImage::Bytes& bytes) {
    SettingsImage image;
    image.bytes() = bytes;
    for (std::size_t i = 0; i < image.sectionCount(); ++i) {
        const DirectoryEntry e = image.directoryEntry(i);
        if (e.name == sectionName(SectionId::Comm)) {
            // The position is put together from the start of the section area, the section's
            // offset from the directory and the key's place inside the section.
            const std::size_t key = kSectionAreaOffset + e.offset + comm::kTransmissionKey;
            std::fill_n(image.bytes().begin() + static_cast<std::ptrdiff_t>(key), comm::kKeyWidth,
                        0);
        }
    }
    // The checksum covers the key, so two images with different keys have different checksums even
    // if all else is equal. Both images are cleared in the same way before they are compared.
    writeLe16(image.bytes(), kImageCrcOffset, 0);
    return image.bytes();
}

// The bytes of an image do not depend on which pages the user opened: a window with no
// page built, one with every page built and the command line give the same image, for a
// new configuration of each model and for a loaded file whose fixed bytes are off.
TEST_F(LazyPagesTest, TheImageIsTheSameWhicheverPagesWereOpened) {
    auto yes = [](QMessageBox::Icon, const QString&, const QString&, bool) { return true; };
    for (const DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        SCOPED_TRACE(std::string(modelName(model)));
        MainWindow none;
        MainWindow every;
        buildAllPages(every);
        for (MainWindow* w : {&none, &every}) {
            w->setDialog(yes);
            w->newConfigurationFor(model);
            ASSERT_TRUE(waitFor([&] { return w->shownModel() == model; }, 3000));
        }
        // (The phones page is built for the number list a new configuration shows.)
        ASSERT_FALSE(none.pageBuilt(MainWindow::TimersPage));
        ASSERT_FALSE(none.pageBuilt(MainWindow::CommunicationPage));
        ASSERT_FALSE(none.pageBuilt(MainWindow::OutputsPage));
        auto image = [](MainWindow& w) {
            return w.findChild<SettingsPagesUi*>()->currentSettingsFile().image;
        };
        const auto cli = nerimctlNewImage(model, home() + "/new.nmc");
        ASSERT_TRUE(cli);
        const auto expected = withoutDrawnKey(*cli);
        // The command line's image serves as the common reference. Comparing each window with it,
        // and not just with the other, also reveals an error that both windows share.
        EXPECT_EQ(imageDifferences(withoutDrawnKey(image(none)), expected), "")
            << "no page built / nerimctl";
        EXPECT_EQ(imageDifferences(withoutDrawnKey(image(every)), expected), "")
            << "every page built / nerimctl";

        SettingsStore s;
        newConfiguration(s, model);
        auto opt = s.get<OptRecord>();
        opt.acLossDelay = kInitialAcLossDelay;
        s.set(opt);
        auto timers = s.get<TimrRecord>();
        timers.timers[0].mode = static_cast<std::uint8_t>(TimerMode::Weekly);
        // A timer that is off but still claims three entries and has data in the last of them. The
        // windows and the engine must treat such leftovers alike.
        timers.timers[1] = {static_cast<std::uint8_t>(TimerMode::Off), 3, {}};
        timers.timers[1].entries[2] = {1, 0, 0, 0, 7, 0, 0, 3};
        timers.timers[2] = {static_cast<std::uint8_t>(TimerMode::Daily), 2, {}};
        timers.timers[2].entries[0] = {1, 0, 0, 0, 6, 30, 0, 7};
        timers.timers[2].entries[1] = {0, 0, 0, 0, 22, 0, 0, 7};
        // Entry index 4 lies beyond the count of two, so it is not in use although it holds data.
        timers.timers[2].entries[4] = {1, 0, 0, 0, 5, 0, 0, 7};
        s.set(timers);
        auto out = s.get<OutSection>();
        out.outputs[1].reserved80 = 0x0102;
        s.set(out);
        s.bytes(SectionId::Smtp)[smtp::kViaBridge] = 1;
        // Computes the byte of the second analog input's hardware type from the record size,
        // because the section is addressed here as plain bytes. No matching call to synchronise
        // the analog section follows.
        s.bytes(SectionId::Input)[(aninp::kFirstAnalogInput + 1) * aninp::kInputRecordSize +
                                  aninp::kInputHardwareType] = 2;
        const QString path = home() + "/as-is.nmc";
        ASSERT_TRUE(writeFileAsIs(s, path));
        MainWindow loadedNone;
        MainWindow loadedEvery;
        buildAllPages(loadedEvery);
        for (MainWindow* w : {&loadedNone, &loadedEvery}) {
            w->setDialog(yes);
            ASSERT_TRUE(w->loadSettingsFile(path));
        }
        ASSERT_FALSE(loadedNone.pageBuilt(MainWindow::TimersPage));
        const auto engine = engineImageOf(path);
        // No key has to be left out this time: both sides start from the same file, so its key is
        // the same and whole images can be compared.
        EXPECT_EQ(imageDifferences(image(loadedNone), engine), "") << "loaded, no page built";
        EXPECT_EQ(imageDifferences(image(loadedEvery), engine), "") << "loaded, every page built";
    }
}

// A loaded file's timer entries that cannot be shown are reported as the file is applied,
// before the timers page exists, and not again when it is built.
TEST_F(LazyPagesTest, TimerFaultsOfALoadedFileAreReportedOnLoad) {
    MainWindow w;
    SettingsStore s;
    newConfiguration(s, DeviceModel::Nerim);
    auto timers = s.get<TimrRecord>();
    timers.timers[3] = {static_cast<std::uint8_t>(TimerMode::Weekly), 2, {}};
    // Minute 61 is no valid time, and 7 is no valid day in weekly mode. The messages count from
    // one: timer index 3 and entry index 1 appear as timer 4, row 2.
    timers.timers[3].entries[1] = {1, 0, 0, 0, 12, 61, 0, 7};
    s.set(timers);
    const QString path = home() + "/faults.nmc";
    ASSERT_TRUE(writeStoreFile(s, path));
    QStringList messages;
    w.setDialog([&](QMessageBox::Icon, const QString&, const QString& text, bool) {
        messages << text;
        return true;
    });
    ASSERT_TRUE(w.loadSettingsFile(path));
    EXPECT_FALSE(w.pageBuilt(MainWindow::TimersPage));
    const QStringList expected = {"Błąd konfiguracji Timera 4 wiersz:2 Invalid time !",
                                  "Błąd konfiguracji Timera 4 wiersz:2 Invalid day !"};
    // The complete list is compared while the timers page does not exist yet, so the check of the
    // entries cannot depend on its grid.
    EXPECT_EQ(messages, expected);
    w.findChild<SettingsPagesUi*>()->timersPage();
    // The page was built by the line above and shows the same faulty entry. The unchanged list
    // proves that this raised no second message.
    EXPECT_EQ(messages, expected);
}

// The SMS console sends the stored user password and USSD code; what is typed on the
// communication page is stored at once.
TEST_F(LazyPagesTest, TheConsoleTakesThePasswordsFromTheStore) {
    MainWindow w;
    auto* ui = w.findChild<SettingsPagesUi*>();
    SettingsStore s = ui->store();
    CommEditor comm = showComm(s.bytes(SectionId::Comm));
    comm.userPassword = "4455";
    collectComm(comm, s.bytes(SectionId::Comm));
    auto opt = s.get<OptRecord>();
    opt.setUssdCode("*101#");
    s.set(opt);
    // Puts the edited copy into the window; until then the console would still see the earlier
    // values.
    ui->refreshPages(s);
    auto* console = w.findChild<app::WindowExtras*>()->smsConsole();
    ASSERT_FALSE(w.pageBuilt(MainWindow::CommunicationPage));
    EXPECT_EQ(console->userPassword(), "4455");
    EXPECT_EQ(console->ussdCode(), "*101#");
    auto* user = ui->commPage()->findChild<QLineEdit*>("userpassword");
    EXPECT_EQ(user->text(), "4455");
    user->clear();
    // Real key strokes, unlike a text set by the program, produce the signals of a user's edit,
    // and these are what bring the password into the store without a collect.
    QTest::keyClicks(user, "9876");
    EXPECT_EQ(console->userPassword(), "9876");
    EXPECT_EQ(console->ussdCode(), "*101#");
}

// Typing into an editor of a page, or a cell of one of its grids, changes the store at
// once, with no collect; the cell's editor stays open, and an input or output reached by
// stepping through the records takes the edit as its own.
TEST_F(LazyPagesTest, EditsOnThePagesReachTheStoreAtOnce) {
    struct Case {
        const char* what;
        std::function<void(SettingsPagesUi&)> edit;
        // Reads the result from the store alone, as text, so the check does not depend on what the
        // widget displays.
        std::function<std::string(const SettingsStore&)> stored;
        std::string expected;
    };
    // The assertion inside a lambda leaves the lambda and not the test. If a field is missing, the
    // failure is recorded and the later comparison of the stored value fails as well.
    auto type = [](QWidget* page, const char* name, const char* text) {
        auto* field = page->findChild<QLineEdit*>(name);
        ASSERT_NE(field, nullptr) << name;
        field->clear();
        QTest::keyClicks(field, text);
    };
    // Types `text` over a cell's text in its editor, then `atStart` before it, and leaves
    // the editor open.
    auto typeInCell = [](QAbstractItemView* grid, int row, int column, const char* text,
                         const char* atStart = "") {
        const QModelIndex cell = grid->model()->index(row, column);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
        ASSERT_NE(editor, nullptr);
        // Selecting all lets the first key replace the old text. Going back to the start for the
        // second part, as in "net" and then "m2m." for "m2m.net", shows that storing after each
        // key neither resets the text nor moves the cursor.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClicks(editor, atStart);
        // The same editor object must still be open. Refreshing the grid after each stored key
        // could replace it, and the user would lose the cell while typing.
        EXPECT_EQ(grid->indexWidget(cell), editor) << "the editor was closed";
    };
    auto click = [](QWidget* page, const char* name) {
        auto* button = page->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    };
    const Case cases[] = {
        {"SIM number", [&](SettingsPagesUi& ui) { type(ui.simPage(), "nrmodemu", "600100200"); },
         [](const SettingsStore& s) { return s.get<OptRecord>().simNumberUtf8(); }, "600100200"},
        {"communication password",
         [&](SettingsPagesUi& ui) { type(ui.commPage(), "commpassword", "Zq81xY"); },
         [](const SettingsStore& s) { return showComm(s.bytes(SectionId::Comm)).commPassword; },
         "Zq81xY"},
        {"transmission key",
         [&](SettingsPagesUi& ui) { type(ui.commPage(), "tcpippassword", "0011223344556677"); },
         [](const SettingsStore& s) { return showComm(s.bytes(SectionId::Comm)).transmissionKey; },
         "0011223344556677"},
        {"USSD code, with the PREPAID control on",
         [&](SettingsPagesUi& ui) {
             // The group is switched on first because the code field belongs to it, and a field in
             // a group that is switched off cannot be typed into.
             ui.commPage()->findChild<QGroupBox*>("prepaidgroup")->setChecked(true);
             type(ui.commPage(), "ussdcode", "*124*#");
         },
         [](const SettingsStore& s) { return s.get<OptRecord>().ussdCodeUtf8(); }, "*124*#"},
        {"SMS echo",
         [](SettingsPagesUi& ui) { ui.optionsPage()->findChild<QCheckBox*>("smsecho")->click(); },
         [](const SettingsStore& s) {
             return std::string(s.get<OptRecord>().flag(OptRecord::kSmsEcho) ? "on" : "off");
         },
         "on"},
        {"APN name, typed into its cell with the monitoring on, its start last",
         [&](SettingsPagesUi& ui) {
             ui.commPage()->findChild<QGroupBox*>("gprsenabled")->setChecked(true);
             typeInCell(ui.commPage()->apnGrid(), 0, 0, "net", "m2m.");
         },
         [](const SettingsStore& s) { return showGprsCfg(s.bytes(SectionId::GprsCfg)).apnName; },
         "m2m.net"},
        {"temperature sensor name",
         [&](SettingsPagesUi& ui) { type(ui.temperaturePage(), "temp_name", "Chlodnia"); },
         [](const SettingsStore& s) { return showWire(s.bytes(SectionId::Wire)).name; },
         "Chlodnia"},
        {"door-phone bolt code, on a Quadrim",
         [&](SettingsPagesUi& ui) {
             // The new configuration comes first, because it replaces the store and would wipe a
             // code typed before it.
             ui.newConfiguration(DeviceModel::Quadrim);
             type(ui.doorPhonePage(), "vardtmf", "4711");
         },
         [](const SettingsStore& s) { return showDoorPhone(s.bytes(SectionId::Ptq1)).dtmf; },
         "4711"},
        {"user 2's name, typed into its cell, the first name last",
         [&](SettingsPagesUi& ui) {
             typeInCell(ui.phonesPage()->users(), 1, app::PhonesPage::UserName, "Nowak", "Ewa ");
         },
         [](const SettingsStore& s) { return showUsersGrid(s)[1].name; }, "Ewa Nowak"},
        {"input 3's name, typed into its cell after stepping from input 1",
         [&](SettingsPagesUi& ui) {
             // Two steps lead from input 1 to input 3. The stored text then shows that input 1
             // kept its name, that input 3 took the edit, and that the violation text followed as
             // "Brama (3)".
             click(ui.inputsPage(), "input_next");
             click(ui.inputsPage(), "input_next");
             typeInCell(ui.inputsPage()->grid(), app::InputsPage::Name, 0, "Brama");
         },
         [](const SettingsStore& s) {
             const InputSection sec = s.get<InputSection>();
             return sec.inputs[0].nameUtf8() + "|" + sec.inputs[2].nameUtf8() + "|" +
                    showNotification(sec.inputs[2].onViolation).text;
         },
         "Wejście 1|Brama|Brama (3)"},
        {"pulse zone", [&](SettingsPagesUi& ui) { click(ui.inputsPage(), "pulsezone"); },
         [](const SettingsStore& s) {
             return std::string(s.get<OptRecord>().flag(OptRecord::kPulseZone) ? "on" : "off");
         },
         "on"},
        {"output 2's switch-on SMS, typed into its cell after stepping from output 1",
         [&](SettingsPagesUi& ui) {
             click(ui.outputsPage(), "output_next");
             typeInCell(ui.outputsPage()->grid(), app::OutputsPage::SmsOn, 0, "BRAMA ON");
         },
         [](const SettingsStore& s) {
             // The part before the bar belongs to output 1 and must stay empty; an edit that
             // landed in the record shown before the step would appear there.
             const OutSection sec = s.get<OutSection>();
             return sec.outputs[0].smsOnUtf8() + "|" + sec.outputs[1].smsOnUtf8();
         },
         "|BRAMA ON"},
        {"timer 2 made daily, with an entry added",
         [](SettingsPagesUi& ui) {
             app::TimersPage* page = ui.timersPage();
             page->setCurrentTimer(1);
             page->modes(1)->button(static_cast<int>(TimerMode::Daily))->click();
             // Choosing the mode gives the timer its first entry, and this adds the second, which
             // makes the two entries expected below.
             page->plusClicked(1);
         },
         [](const SettingsStore& s) {
             const TimerBlock timer = s.get<TimrRecord>().timers[1];
             return "mode " + std::to_string(timer.mode) + ", " + std::to_string(timer.count) +
                    " entries";
         },
         "mode 3, 2 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so no earlier edit, model switch or open cell editor can
        // influence it.
        MainWindow w;
        auto* ui = w.findChild<SettingsPagesUi*>();
        // Makes sure the expected value is not stored already. Otherwise an edit that does nothing
        // would pass.
        ASSERT_NE(c.stored(ui->store()), c.expected);
        c.edit(*ui);
        EXPECT_EQ(c.stored(ui->store()), c.expected);
        // Nothing else of the store moved: a collect finds it as the edit left it.
        const SettingsStore edited = ui->store();
        // Collecting into an empty store and comparing with the copy taken after the edit shows
        // that the immediate storing and the full collect agree on these sections.
        SettingsStore collected;
        ui->collectSettings(collected);
        for (const SectionId id :
             {SectionId::Opt, SectionId::Comm, SectionId::GprsCfg, SectionId::Wire, SectionId::Ptq1,
              SectionId::Users, SectionId::Input, SectionId::Out, SectionId::Timr}) {
            EXPECT_EQ(differences(collected.bytes(id), edited.bytes(id)), "") << sectionName(id);
        }
    }
}

// Showing a store on built pages is no edit: the store keeps every byte it was given, even
// values the pages would show otherwise, until the user edits.
TEST_F(LazyPagesTest, ShowingTheStoreOnBuiltPagesLeavesItAsGiven) {
    MainWindow w;
    buildAllPages(w);
    auto* ui = w.findChild<SettingsPagesUi*>();
    SettingsStore s = ui->store();
    for (SectionId id : {SectionId::GprsCfg, SectionId::Smtp, SectionId::Test}) {
        auto bytes = s.bytes(id);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The same pattern as in the test of pages not yet built, but here the pages exist and
            // display it. Their corrected reading of the bytes must not flow back into the store.
            bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
    }
    ui->refreshPages(s);
    for (SectionId id : {SectionId::GprsCfg, SectionId::Smtp, SectionId::Test}) {
        // No collect takes place before this check, so a difference would mean that filling the
        // widgets was mistaken for an edit.
        EXPECT_EQ(differences(ui->store().bytes(id), s.bytes(id)), "") << sectionName(id);
    }
}

// Stepping to another input or output, switching the language or the model redraws the
// pages and is no edit either: the records only shown keep every byte they were given,
// also those the pages would show otherwise.
TEST_F(LazyPagesTest, RedrawingARecordPageLeavesTheStoreAsGiven) {
    MainWindow w;
    buildAllPages(w);
    auto* ui = w.findChild<SettingsPagesUi*>();
    SettingsStore s = ui->store();
    for (SectionId id : {SectionId::Input, SectionId::Out}) {
        auto bytes = s.bytes(id);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
    }
    // Bits and letters the timers and users grids do not show.
    auto timers = s.get<TimrRecord>();
    timers.timers[0] = {static_cast<std::uint8_t>(TimerMode::Weekly), 1, {}};
    // State 3 has a second bit set where the entries elsewhere in these tests use 0 or 1. The grid
    // does not show that bit, so writing the row back would lose it.
    timers.timers[0].entries[0] = {3, 0, 0, 0, 7, 30, 0, 2};
    s.set(timers);
    auto users = s.get<UsersSection>();
    users.users[0].setGroup('z');
    s.set(users);
    ui->refreshPages(s);
    // Has to be a copy: the steps below act on the live store, and a reference would compare it
    // with itself.
    const SettingsStore shown = ui->store();
    ui->inputsPage()->findChild<QPushButton*>("input_next")->click();
    ui->outputsPage()->findChild<QPushButton*>("output_next")->click();
    triggerLanguage(w, Language::English);
    // The model is switched on the phones page alone, which redraws its grids without starting a
    // new configuration that would replace the store.
    ui->phonesPage()->setDeviceModel(DeviceModel::Quadrim);
    // The record stepped away from is stored as the page shows it.
    const SettingsStore& now = ui->store();
    // Skips the first record, since the step to the next input stores that one in the page's own
    // form. The records behind it were at most shown and must still hold the pattern.
    EXPECT_EQ(differences(now.bytes(SectionId::Input).subspan(sizeof(InputRecord)),
                          shown.bytes(SectionId::Input).subspan(sizeof(InputRecord))),
              "");
    EXPECT_EQ(differences(now.bytes(SectionId::Out).subspan(sizeof(OutputRecord)),
                          shown.bytes(SectionId::Out).subspan(sizeof(OutputRecord))),
              "");
    for (SectionId id : {SectionId::Timr, SectionId::Users}) {
        EXPECT_EQ(differences(now.bytes(id), shown.bytes(id)), "") << sectionName(id);
    }
}

// Reading events and logs builds their pages; a language switch before reaches them.
TEST_F(LazyPagesTest, EventsAndLogPagesAreBuiltWhenAskedFor) {
    MainWindow w;
    // The language is switched while neither page exists, so the label checked below has to be set
    // when the page is built.
    triggerLanguage(w, Language::English);
    EXPECT_FALSE(w.pageBuilt(MainWindow::EventsPage));
    EXPECT_FALSE(w.pageBuilt(MainWindow::LogPage));
    // Selecting the row in the navigation is what a user does, and it must be enough to build the
    // page.
    w.findChild<QListWidget*>("navigation")->setCurrentRow(MainWindow::LogPage);
    EXPECT_TRUE(w.pageBuilt(MainWindow::LogPage));
    EXPECT_EQ(w.page(MainWindow::LogPage), static_cast<QWidget*>(w.logPage()));
    auto* read = w.logPage()->findChild<QPushButton*>("readlogbutton");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(), app::controlText("Tokno", "readlogbutton", "text"));
    // The second way of building a page: asking for it by its accessor. It must end up at the same
    // place in the window as the page reached through the navigation.
    EXPECT_EQ(static_cast<QWidget*>(w.eventsPage()), w.page(MainWindow::EventsPage));
    EXPECT_TRUE(w.pageBuilt(MainWindow::EventsPage));
}

}  // namespace
}  // namespace nerim::test

namespace nerim::test {
namespace {

// The limit for a single wait in the module test, in milliseconds. The waits end as soon as their
// condition holds, so a generous limit costs time only when something fails.
constexpr int kLinkMs = 20000;

// The sections of two settings files that differ, without the list and identity fields a
// settings read does not carry.
std::vector<std::string> sectionDifferences(const SettingsFile& a, const SettingsFile& b) {
    std::vector<std::string> out;
    for (const FieldChange& c : diffSettingsFiles(a, b)) {
        // Keeps paths such as "OPT.smsEcho", which have a dot and name a field in a section. Paths
        // without a dot and those starting with "image." are left out.
        if (c.path.find('.') != std::string::npos && !c.path.starts_with("image.")) {
            out.push_back(c.path + ": " + c.before + " / " + c.after);
        }
    }
    return out;
}

// Identified and answering status polls: ready for a settings transfer.
bool polling(MainWindow& w) {
    // Both signs are needed: the write action has to be enabled and the status table has to show a
    // first value. The item is tested for null before its text is read, because an empty table has
    // no item there.
    const QTableWidget* status = w.onlinePage()->statusGrid();
    return w.findChild<QAction*>("module_write")->isEnabled() && status->item(1, 0) &&
           !status->item(1, 0)->text().isEmpty();
}

class NewUserTest : public UiTest {};

// A Quadrim configured from File → New through the pages, written to the emulated module
// and read back into a fresh window: the comparison finds no difference.
TEST_F(NewUserTest, QuadrimConfiguredOnThePagesSurvivesTheModule) {
    // The emulator writes what it accepted to this folder, and the test uses that as proof of a
    // completed transfer. The folder lies in the test's home, so no file of an earlier run can be
    // mistaken for it.
    const QString dump = home() + "/dump";
    QDir().mkpath(dump);
    app::DemoModule module;
    std::string error;
    auto args = app::DemoModule::moduleArguments("quadrim");
    args.insert(args.end(), {"--dump-dir", dump.toStdString()});
    ASSERT_TRUE(module.start(NERIM_BIN_DIR "/nerim-emu", args, 5000, &error)) << error;
    auto yes = [](QMessageBox::Icon, const QString&, const QString&, bool) { return true; };

    // Declared outside the block because it has to outlive the first window and be compared with
    // what the second one reads.
    SettingsFile written;
    {
        // The block ends the first window's life before the second one opens the same port.
        // Closing is waited for, so the connection is finished when the block is left.
        MainWindow w;
        w.setDialog(yes);
        w.setBackupDirectory(home() + "/backups");
        w.findChild<QAction*>("new_quadrim")->trigger();
        auto* ui = w.findChild<SettingsPagesUi*>();
        ui->inputsPage()->grid()->setText(InputsPage::Name, "Drzwi wejściowe");
        ui->inputsPage()->violation()->recipients()->setChecked(1, 3, true);
        // The grid edits the input that is selected, so the selection has to come before the lock
        // time. Without it, 15 would go to the first input, which was named above.
        ui->inputsPage()->selectInput(4);
        ui->inputsPage()->grid()->setNumber(InputsPage::LockMinutes, 15);
        ui->outputsPage()->grid()->setNumber(OutputsPage::OnTime, 45);
        ui->outputsPage()->switchedBy()->item(3)->setCheckState(Qt::Checked);
        ui->phonesPage()->setServiceNumber("+48111222333");
        ui->phonesPage()->emails()->setCell(1, PhonesPage::EmailAddress, "ania@example.pl");
        ui->commPage()->apnGrid()->setText(0, "internet");
        ui->commPage()->timesGrid()->setNumber(0, 60);
        w.findChild<QLineEdit*>("nrmodemu")->setText("+48500600700");
        ui->timersPage()->setCurrentTimer(1);
        ui->timersPage()->modes(1)->button(static_cast<int>(TimerMode::Daily))->click();
        // Adds a second entry, and the time is then set in that new row, index 1. The mode has to
        // be chosen before, since the entries belong to it.
        ui->timersPage()->plusClicked(1);
        ui->timersPage()->grid(1)->setCell(1, 5, "22:30:00");
        ui->doorPhonePage()->makers()->button(1)->click();
        ui->temperaturePage()->findChild<QDoubleSpinBox*>("temp1_val")->setValue(30.5);

        // The override names the emulator's device, the search then takes it, and after that the
        // connection can be opened. The transfer is started only when status polls are being
        // answered.
        w.setPortOverride(module.devicePath());
        w.discoverModulePort();
        w.openComm();
        ASSERT_TRUE(waitFor([&] { return polling(w); }, kLinkMs));
        w.findChild<QAction*>("module_write")->trigger();
        // The module keeps what it accepted; the emulator shows it in its dump folder.
        ASSERT_TRUE(waitFor([&] { return QFile::exists(dump + "/settings.bin"); }, kLinkMs));
        // Taken after the module has accepted the settings, so it describes the state that was
        // sent, including what the window itself adjusted while writing.
        written = ui->currentSettingsFile();
        w.close();
        ASSERT_TRUE(waitFor([&] { return w.closed(); }, kLinkMs));
    }

    // Starts with default settings, so whatever it shows after the read must have come from the
    // module and not from the first window.
    MainWindow fresh;
    fresh.setDialog(yes);
    fresh.setBackupDirectory(home() + "/backups");
    fresh.setPortOverride(module.devicePath());
    fresh.discoverModulePort();
    fresh.openComm();
    ASSERT_TRUE(waitFor([&] { return polling(fresh); }, kLinkMs));
    fresh.findChild<QAction*>("module_read")->trigger();
    auto* ui = fresh.findChild<SettingsPagesUi*>();
    // The input's name serves as the sign that the read has arrived. It differs from the default,
    // so it cannot be there before; if the wait runs out, the names found are printed.
    ASSERT_TRUE(waitFor(
        [&] { return fresh.store().get<InputSection>().inputs[0].nameUtf8() == "Drzwi wejściowe"; },
        kLinkMs))
        << fresh.store().get<InputSection>().inputs[0].nameUtf8() << " / "
        << fresh.store().get<UsersSection>().users[0].nameUtf8();
    const SettingsFile read = ui->currentSettingsFile();
    // An empty list is expected: what the pages wrote, the module stored and the read returned
    // agree in each compared field. Comparing lists instead of a yes or no prints the fields that
    // differ.
    EXPECT_EQ(sectionDifferences(written, read), std::vector<std::string>{});
    EXPECT_EQ(ui->phonesPage()->serviceNumber(), "+48111222333");
    fresh.close();
}

}  // namespace
}  // namespace nerim::test
