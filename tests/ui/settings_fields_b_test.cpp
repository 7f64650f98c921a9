// Every field of the GPRS, e-mail, communication, system-event, screen, analog-input,
// temperature and door-phone sections edited through the control a user would use (the
// notification, analog and screen windows included), read back through the field
// descriptions after the pages are collected; no other field of the settings may change with
// it. A coverage check names each field of these sections that no edit and no "not edited
// here" entry accounts for.
#include <QAbstractItemDelegate>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "configuration/new_configuration.h"
#include "configuration/section_layouts.h"
#include "main_window.h"
#include "pages/comm_page.h"
#include "pages/doorphone_page.h"
#include "pages/inputs_page.h"
#include "pages/notification_panel.h"
#include "pages/sim_page.h"
#include "pages/temperature_page.h"
#include "screens/screen.h"
#include "sensors/door_phone.h"
#include "settings/device_model.h"
#include "settings/fields.h"
#include "settings_pages.h"
#include "ui_fixture.h"
#include "windows/analog_input_window.h"
#include "windows/notification_window.h"
#include "windows/screen_editor.h"

namespace nerim::test {
namespace {

using app::CommPage;
using app::NotificationPanel;
using app::ParameterGrid;

// Each row names one of these two models. Rows that pick a model-specific default, such as the
// tile rows, must name the model whose new configuration they reason about, because run() starts
// from that model's fresh settings.
constexpr auto kNerim = DeviceModel::Nerim;
constexpr auto kQuadrim = DeviceModel::Quadrim;

// A field's value as one comparable text: integers in decimal, texts quoted, floats with
// their single precision, other raw bytes in hex.
std::string valueText(const Field& f, std::span<const std::uint8_t> element) {
    // The kinds are tried in order: integer, real, text, and whatever is left becomes hex. The
    // first characters differ between the forms (a digit or minus, a tilde, a quote, 0x), so a
    // field read back in one form cannot match an expectation built for another.
    if (f.isInteger()) {
        return std::to_string(readInteger(f, element));
    }
    if (f.isReal()) {
        char text[32];
        // Nine significant digits are enough to tell any two different single-precision values
        // apart, so equal texts mean equal stored numbers and no tolerance is needed when the
        // texts are compared.
        std::snprintf(text, sizeof text, "~%.9g", static_cast<double>(readReal(f, element)));
        return text;
    }
    const auto* p = reinterpret_cast<const char*>(element.data() + f.offset);
    if (f.kind == FieldKind::Text) {
        // The whole width of the field is handed to readFieldText together with the field's
        // encoding, so the quotes enclose decoded text rather than raw bytes. An empty text shows
        // as two quotes and stays visible in a failure message.
        return "'" + readFieldText(std::span<const char>(p, f.width), f.encoding) + "'";
    }
    std::string hex = "0x";
    for (std::size_t i = 0; i < f.width; ++i) {
        char two[3];
        // The cast to unsigned char keeps a byte above 0x7f from being sign-extended into eight
        // digits. Two digits and the terminator fill the three-character buffer exactly.
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(p[i]));
        hex += two;
    }
    return hex;
}

// The expected counterpart of the real branch of valueText. The double is narrowed to float first,
// because that is what the field can hold: 0.1 becomes ~0.100000001 on both sides, whereas
// formatting the double directly would give ~0.1 and never match. The format must stay the same as
// in valueText.
std::string realText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "~%.9g", static_cast<double>(static_cast<float>(v)));
    return text;
}

// Every described field of every section, by path ("EVNT.acLost.callTo").
std::map<std::string, std::string> fieldValues(const SettingsStore& s) {
    // The sections are walked by their numeric ids, and one without a layout is skipped, so its
    // bytes take no part in the comparison made by run(). Sections outside kSections are included
    // here, which is how an edit that leaks into another section is noticed.
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        const auto id = static_cast<SectionId>(i);
        if (const Layout* layout = sectionLayout(id)) {
            forEachField(
                *layout, s.bytes(id), std::string(sectionName(id)),
                [&](const std::string& path, const Field& f,
                    std::span<const std::uint8_t> element) { out[path] = valueText(f, element); });
        }
    }
    return out;
}

// "ANINP.channels[2].notifyA.text" → "ANINP.channels[].notifyA.text".
std::string withoutIndices(const std::string& path) {
    // The brackets are kept and only the number goes, so every element of an array falls together
    // under one name while the name still shows that it is an array. fieldOf() removes the
    // brackets as well, because findField is given plain member names.
    static const std::regex index(R"(\[[0-9]+\])");
    return std::regex_replace(path, index, "[]");
}

// The description of a field by its path.
const Field& fieldOf(const std::string& path) {
    // The part before the first dot is the section and the rest, stripped of its indices, is the
    // member path: ANINP.channels[2].unit is looked up as channels.unit in ANINP. Element numbers
    // are not checked here, so a wrong index shows up only when run() finds no such path.
    const std::size_t dot = path.find('.');
    const auto section = sectionByName(path.substr(0, dot));
    static const std::regex index(R"(\[[0-9]+\])");
    const Field* f = section
                         ? findField(*section, std::regex_replace(path.substr(dot + 1), index, ""))
                         : nullptr;
    if (!f) {
        // Many rows call this while they are being built, through longest(), storedPart() or a
        // range lookup. A mistyped path there stops the building of the table itself, before any
        // row has run.
        throw std::invalid_argument("no field " + path);
    }
    return *f;
}

// What a field must hold after an edit. `changes`: it held something else before.
struct Expect {
    std::string path;
    std::string value;
    // When set, run() also demands that the value before the edit was different, so a control that
    // does nothing cannot pass. It has to be false where the new configuration may already hold
    // the expected value, for example a flag that the row leaves at 0.
    bool changes = true;
};

// num, txt, real and rawHex write the value in the form valueText gives for that kind of field, so
// the helper must be chosen by how the field is described and not by what the user types. A GPRS
// port, for instance, is compared as text while the SMTP port is compared as a number.
Expect num(std::string path, std::int64_t v, bool changes = true) {
    return {std::move(path), std::to_string(v), changes};
}
Expect txt(std::string path, const std::string& v, bool changes = true) {
    return {std::move(path), "'" + v + "'", changes};
}
Expect real(std::string path, double v, bool changes = true) {
    return {std::move(path), realText(v), changes};
}
// The digits are given in storage order, lower case and without the prefix, one pair for each byte
// of the field. The value always counts as a change.
Expect rawHex(std::string path, std::string hex) {
    return {std::move(path), "0x" + hex, true};
}

// The longest text the field's editor takes, and what of it the field stores.
std::string longest(const std::string& path, std::string_view alphabet) {
    // The length comes from the editor's own limit and the alphabet is repeated to fill it: with
    // "Ab3dE6" and a limit of 8 the result is "Ab3dE6Ab". Since neighbouring characters differ, a
    // shifted or dropped character alters the text. The alphabet must not be empty, because its
    // size is the divisor.
    std::string s;
    const int n = editorLimits(fieldOf(path)).chars;
    for (int i = 0; i < n; ++i) {
        s += alphabet[static_cast<std::size_t>(i) % alphabet.size()];
    }
    return s;
}
// An editor may accept more than the field keeps, so the expected text is cut to maxChars, or to
// the full width when maxChars is 0. The cut counts bytes, which equals characters only for ASCII;
// callers therefore pass text that already has its Polish letters replaced.
std::string storedPart(const std::string& path, const std::string& typed) {
    const Field& f = fieldOf(path);
    return typed.substr(0, f.maxChars ? f.maxChars : f.width);
}

// Declared ahead because Row stores a callable taking the fixture by reference, while the
// fixture's run() in turn takes a Row.
class FieldsB;

// One independent case: the edit is applied to a new configuration of the model, and expect must
// list every field it changes, side effects included, since run() reports any other difference as
// a failure. The same list feeds the coverage test, so a path named here counts as edited.
struct Row {
    std::string what;
    DeviceModel model;
    std::function<void(FieldsB&)> edit;
    std::vector<Expect> expect;
};

// A notification as a user fills it in, and what its fields hold then.
struct Note {
    // Each number is a zero-based column, and noteFields turns it into a single bit of the
    // recipient mask, so column 3 becomes the value 8.
    int sms, call, email;  // the recipient column ticked in each row
    QString text, tcp, voice;
    bool flash, status;
    int pushClass;  // -1: no PUSH message
    // What the block keeps of text and voice, which differs from what is typed: the text loses its
    // Polish letters and its tail, the voice list loses its commas.
    std::string storedText, storedVoice;
};

// Builds the expectations for a notification block at the given path. The two flags count as
// changes only when they are ticked, because an unticked one holds 0 before and after. With PUSH
// in use, push and pushClass are appended last, in that order, and doorPhoneRows depends on this.
std::vector<Expect> noteFields(const std::string& at, const Note& n) {
    std::vector<Expect> out = {
        num(at + ".smsTo", 1 << n.sms),
        num(at + ".callTo", 1 << n.call),
        num(at + ".emailTo", 1 << n.email),
        txt(at + ".text", n.storedText),
        txt(at + ".tcpCode", n.tcp.toStdString()),
        txt(at + ".voiceMessages", n.storedVoice),
        num(at + ".flashSms", n.flash ? 1 : 0, n.flash),
        num(at + ".addStatus", n.status ? 1 : 0, n.status),
    };
    // Without a PUSH message nothing is expected of the two fields, so run() then treats them like
    // any other field and requires them to stay as they were. Class 0 is checked for its value but
    // not for having changed.
    if (n.pushClass >= 0) {
        out.push_back(num(at + ".push", 1));
        out.push_back(num(at + ".pushClass", n.pushClass, n.pushClass != 0));
    }
    return out;
}

// A different notification for each k, so that two blocks mixed up show.
Note noteNumber(int k) {
    const QString digit = QString::number(k % 10);
    return {k % 8,
            (k + 3) % 8,
            (k + 5) % 8,
            QString("Zdarzenie żółte nr %1 w hali magazynowej").arg(k),
            QString("E%1").arg(digit),
            QString("%1,m,<,b,2").arg(digit),
            k % 2 == 0,
            k % 2 == 1,
            k % 5,
            ("Zdarzenie zolte nr " + std::to_string(k) + " w hali magazynowej").substr(0, 30),
            digit.toStdString() + "m<b2"};
}

// The fixture drives the real window through its controls and holds the one procedure, run(), that
// every row goes through. Its members are public because the rows are lambdas made in free
// functions: they reach the pages through ui_, find controls with need() and use the helpers below
// to imitate actions that plain setters do not fully reproduce.
class FieldsB : public PagesWindowTest {
public:
    template <class W>
    W* need(QObject* owner, const QString& name) {
        // Controls are found by object name, so renaming one in the interface breaks its row here.
        // Throwing on a missing name gives a message with that name instead of a null dereference,
        // and an exception that reaches run() fails the one row and lets the next go on.
        W* w = owner->findChild<W*>(name);
        if (!w) {
            throw std::invalid_argument("no control " + name.toStdString());
        }
        return w;
    }

    // Opens the row's cell editor as a double click would, types or picks the value and
    // commits it; the editor's own limits (length, spin range) apply.
    static void typeInto(ParameterGrid* grid, int row, const QVariant& value) {
        const QModelIndex index = grid->model()->index(row, 0);
        QAbstractItemDelegate* delegate = grid->itemDelegate();
        // The editor comes from the grid's own delegate, so its kind and limits are the ones a
        // user meets. It is filled from the model first, as in a normal edit, and owned here
        // because no view is managing it; it is destroyed when the function returns.
        std::unique_ptr<QWidget> editor(
            delegate->createEditor(grid->viewport(), QStyleOptionViewItem(), index));
        ASSERT_NE(editor, nullptr) << grid->objectName().toStdString() << " row " << row;
        delegate->setEditorData(editor.get(), index);
        if (auto* line = qobject_cast<QLineEdit*>(editor.get())) {
            // QLineEdit::setText cuts the text at the editor's maximum length but does not run a
            // validator, so a text that is too long is shortened quietly and only the read-back
            // value shows it.
            line->setText(value.toString());
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor.get())) {
            spin->setValue(value.toInt());
            // A spin box clamps a value outside its range without complaint. Checking it here
            // separates a range that is too narrow from a value lost later on its way to the
            // field.
            EXPECT_EQ(spin->value(), value.toInt()) << grid->objectName().toStdString();
        } else if (auto* combo = qobject_cast<QComboBox*>(editor.get())) {
            // For a choice cell the value is the position in the list, not the text shown.
            combo->setCurrentIndex(value.toInt());
        } else {
            FAIL() << "unexpected editor in " << grid->objectName().toStdString();
        }
        // This is the commit: until the delegate writes the editor's content into the model, the
        // grid still holds the old value and collecting the pages would not see the edit.
        delegate->setModelData(editor.get(), grid->model(), index);
    }

    // Presses `button`, which opens `dialog` modally, and runs `inside` while it is open;
    // `inside` ends it with its OK button.
    void whileOpen(QDialog* dialog, QAbstractButton* button, const std::function<void()>& inside) {
        bool ran = false;
        // The timer has to be armed before the click, because a button that opens a modal dialog
        // does not return from click() until the dialog is closed. The zero timeout then fires
        // inside the dialog's own event loop. This also nests: the analog window uses it while its
        // notification window is opened the same way.
        QTimer::singleShot(0, dialog, [&] {
            ran = true;
            EXPECT_TRUE(dialog->isVisible() && dialog->isModal());
            inside();
            // A dialog whose confirmation was refused would keep click() from returning and hang
            // the test, so it is reported and then rejected.
            if (dialog->isVisible()) {
                ADD_FAILURE() << dialog->objectName().toStdString() << " left open";
                dialog->reject();
            }
        });
        button->click();
        // Catches a button that is disabled or not connected: click() then returns at once and the
        // edit would otherwise be skipped silently.
        EXPECT_TRUE(ran) << dialog->objectName().toStdString() << " did not open";
    }

    // The notification window opened by `button`, filled in and confirmed.
    void notify(QAbstractButton* button, const Note& n) {
        // The same window object serves every notification button, so which block is written
        // depends only on the button that opened it. Rows with differing notes reveal a button
        // wired to another block's field.
        app::NotificationWindow* w = ui_->notificationWindow();
        whileOpen(w, button, [&] {
            NotificationPanel* p = w->panel();
            // Recipients are only ticked, never cleared. noteFields expects a mask with exactly
            // one bit, so the block must start with no recipients, as it does in a fresh
            // configuration for the rows here.
            p->recipients()->setChecked(0, n.sms, true);
            p->recipients()->setChecked(1, n.call, true);
            p->recipients()->setChecked(2, n.email, true);
            typeInto(p->texts(), NotificationPanel::Content, n.text);
            typeInto(p->texts(), NotificationPanel::TcpCode, n.tcp);
            typeInto(p->texts(), NotificationPanel::VoiceMessages, n.voice);
            p->texts()->setChecked(NotificationPanel::FlashSms, n.flash);
            p->texts()->setChecked(NotificationPanel::AddStatus, n.status);
            if (n.pushClass >= 0) {
                // The PUSH group is switched on before the class is picked, following the order a
                // user is held to, since an unchecked group box disables the controls inside it.
                p->pushBox()->setChecked(true);
                p->pushClass()->setCurrentIndex(n.pushClass);
            }
            need<QPushButton>(w, "sendwinok")->click();
        });
    }

    static void clickGroup(QGroupBox* box, bool on) {
        // QGroupBox::setChecked emits toggled but not clicked, which Qt reserves for the user's
        // own action. Code connected to clicked would not run without the explicit signal that
        // follows.
        box->setChecked(on);
        emit box->clicked(on);
    }
    static void check(QListWidget* list, int item, bool on) {
        list->item(item)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    CommPage* comm() { return ui_->commPage(); }

    // Input 7 or 8 (channel 0 or 1) as an analog input of `type`, its analog window open.
    void analogWindow(int channel, int type,
                      const std::function<void(app::AnalogInputWindow*)>& edit) {
        auto* page = ui_->inputsPage();
        auto* tree = need<QTreeWidget>(page, "inputs_tree");
        // Top-level items count from 0, so input 7 is item 6 and input 8 is item 7. The input is
        // made current before its type button is clicked, as the button names carry only the type
        // and not the input.
        tree->setCurrentItem(tree->topLevelItem(6 + channel));
        need<QAbstractButton>(page, QString("input_hardtype_%1").arg(type))->click();
        app::AnalogInputWindow* w = ui_->analogWindow();
        whileOpen(w, need<QPushButton>(page, "analogsettingsedit"), [&] {
            // Confirms that the window opened for the chosen input; otherwise the edits would land
            // in the other channel and surface only as a long list of mismatches.
            EXPECT_EQ(w->channel(), channel);
            edit(w);
            need<QPushButton>(w, "saveanalogsettings")->click();
        });
    }

    // The screen editor from the SIM page, edited and confirmed.
    void screenEditor(const std::function<void(app::ScreenEditor*)>& edit) {
        app::ScreenEditor* w = ui_->screenEditor();
        whileOpen(w, need<QPushButton>(ui_->simPage(), "apk_screen"), [&] {
            edit(w);
            need<QPushButton>(w, "sendscreens")->click();
        });
    }
    void tile(app::ScreenEditor* w, int k, int type) {
        // The tile is selected before its type is set, because the editor has one type list for
        // whichever tile is current. The type is used as the position in that list and is also the
        // number expected in the tile's type field.
        need<QListWidget>(w, "ekrany")->setCurrentRow(k);
        auto* combo = need<QComboBox>(w, "widget_type");
        combo->setCurrentIndex(type);
        // QComboBox emits activated only for a user's choice and not for setCurrentIndex, so it is
        // sent by hand for the code that listens to it.
        emit combo->activated(type);
    }

    void useModel(DeviceModel model) {
        // Triggering the action replaces the configuration in the window, so it is done only when
        // the model really changes. The switch may finish after trigger() returns, hence the wait
        // of up to three seconds.
        if (window_->store().model == model) {
            return;
        }
        need<QAction>(window_.get(), model == kQuadrim ? "new_quadrim" : "new_nerim")->trigger();
        ASSERT_TRUE(waitFor([&] { return window_->store().model == model; }, 3000));
    }

    // Takes two collected snapshots around the edit and compares them field by field. Every row
    // begins by loading a new configuration into the pages, so rows do not depend on one another
    // and may be reordered.
    void run(const Row& row) {
        SCOPED_TRACE(row.what);
        useModel(row.model);
        SettingsStore start;
        newConfiguration(start, row.model);
        ui_->refreshPages(start);
        SettingsStore before = start;
        // The baseline is what the pages give back untouched, not the configuration itself.
        // Collecting may write fields on its own, and measuring from the raw start would blame
        // those writes on the edit.
        ui_->collectSettings(before);
        const auto a = fieldValues(before);
        try {
            row.edit(*this);
        } catch (const std::exception& x) {
            ADD_FAILURE() << x.what();
            return;
        }
        // Collected into a fresh copy of the same start, so the second snapshot differs from the
        // first only through what the controls now hold.
        SettingsStore after = start;
        ui_->collectSettings(after);
        const auto b = fieldValues(after);
        std::set<std::string> expected;
        for (const Expect& e : row.expect) {
            // The path is recorded even if the value turns out wrong, so one mistake yields one
            // failure here and is not repeated as an unexpected change below.
            expected.insert(e.path);
            const auto got = b.find(e.path);
            if (got == b.end()) {
                ADD_FAILURE() << "no field " << e.path;
                continue;
            }
            EXPECT_EQ(got->second, e.value) << e.path;
            if (e.changes) {
                // Guards against an empty test: if the new configuration ever adopts the value a
                // row sets, the row would pass with a dead control, and this makes it fail until
                // another value is chosen.
                EXPECT_NE(a.at(e.path), e.value) << e.path << " held the value before the edit";
            }
        }
        for (const auto& [path, value] : b) {
            // Covers every described field of every section, including elements of the same array
            // that the row did not touch, so an edit written to the wrong element is caught even
            // when the right one is correct as well.
            if (!expected.contains(path) && a.at(path) != value) {
                ADD_FAILURE() << path << " changed from " << a.at(path) << " to " << value;
            }
        }
    }
};

using F = FieldsB;

// The edits run long after this function has returned, so the lambdas hold copies of the texts and
// of the grid accessor rather than references; the same holds for the other row builders.
std::vector<Row> gprsRows() {
    // The alphabets are plain ASCII so that storedPart may cut by bytes.
    const std::string key = longest("GPRSCFG.stationKey", "A1b2C3d4E5f6G7h8");
    const std::string apn = longest("GPRSCFG.apnName", "internet.plus.pl-");
    auto grid = [](F& t) { return t.comm()->gprsGrid(); };
    return {
        {"GPRS monitoring on",
         kNerim,
         [](F& t) { F::clickGroup(t.need<QGroupBox>(t.comm(), "gprsenabled"), true); },
         {num("GPRSCFG.monitoring", 1)}},
        {"APN, its user and password at their longest",
         kNerim,
         [apn](F& t) {
             F::typeInto(t.comm()->apnGrid(), 0, QString::fromStdString(apn));
             F::typeInto(t.comm()->apnGrid(), 1, "orange");
             F::typeInto(t.comm()->apnGrid(), 2, "hasło");
         },
         {txt("GPRSCFG.apnName", storedPart("GPRSCFG.apnName", apn)),
          txt("GPRSCFG.apnUser", "orange"), txt("GPRSCFG.apnPassword", "hasło")}},
        {"Kronos NET object code",
         kNerim,
         [grid](F& t) {
             // The object code shares four bytes between two forms, and the protocol is chosen
             // before typing so that the right one applies. Here 65535 is kept as a binary number
             // with the low byte first, ff ff 00 00; under the default protocol the next row
             // expects the characters Z9x1 as they are, 5a 39 78 31.
             t.need<QComboBox>(t.comm(), "protocol")->setCurrentIndex(1);
             F::typeInto(grid(t), CommPage::ObjectCode, "65535");
         },
         {num("GPRSCFG.protocol", 1), rawHex("GPRSCFG.objectCode", "ffff0000")}},
        {"Orvane RMS object code of four characters",
         kNerim,
         [grid](F& t) { F::typeInto(grid(t), CommPage::ObjectCode, "Z9x1"); },
         {rawHex("GPRSCFG.objectCode", "5a397831")}},
        {"station key, addresses and ports",
         kNerim,
         [grid, key](F& t) {
             F::typeInto(grid(t), CommPage::StationKey, QString::fromStdString(key));
             F::typeInto(grid(t), CommPage::StationIp, "192.168.100.200");
             F::typeInto(grid(t), CommPage::StationPort, "65535");
             F::typeInto(grid(t), CommPage::BackupIp, "10.0.0.1");
             F::typeInto(grid(t), CommPage::BackupPort, "8085");
         },
         {txt("GPRSCFG.stationKey", storedPart("GPRSCFG.stationKey", key)),
          txt("GPRSCFG.stationIp", "192.168.100.200"), txt("GPRSCFG.stationPort", "65535"),
          txt("GPRSCFG.backupIp", "10.0.0.1"), txt("GPRSCFG.backupPort", "8085")}},
        {"test period at its longest, test code and packet encryption",
         kNerim,
         [grid](F& t) {
             // The typed value comes from the editor's limits and the expected one from the
             // field's described range, so the row passes only if both have the same upper end.
             // The description must have a range, as it is dereferenced without a check.
             F::typeInto(grid(t), CommPage::TestPeriod,
                         static_cast<int>(editorLimits(fieldOf("GPRSCFG.testPeriod")).maximum));
             F::typeInto(grid(t), CommPage::TestCode, "T7");
             grid(t)->setChecked(CommPage::PacketEncryption, true);
         },
         {num("GPRSCFG.testPeriod", fieldOf("GPRSCFG.testPeriod").valueRange->second),
          txt("GPRSCFG.testCode", "T7"), num("GPRSCFG.packetEncryption", 1)}},
        {"SMS if GPRS fails, with monitoring on",
         kQuadrim,
         [](F& t) {
             F::clickGroup(t.need<QGroupBox>(t.comm(), "gprsenabled"), true);
             // The position given to button() is the id within the button group, and it equals the
             // mode number expected in the field.
             t.need<QButtonGroup>(t.comm(), "gprsmode")->button(2)->click();
         },
         {num("GPRSCFG.monitoring", 1), num("GPRSCFG.workingMode", 2)}},
    };
}

std::vector<Row> smtpRows() {
    const std::string server = longest("SMTP.server", "smtp.poczta.example.pl.");
    auto grid = [](F& t) { return t.comm()->smtpGrid(); };
    return {
        {"e-mail account",
         kNerim,
         [grid, server](F& t) {
             F::typeInto(grid(t), CommPage::SmtpServer, QString::fromStdString(server));
             // Passed as a number because this port is an integer field; the GPRS grid takes its
             // ports as texts and stores them so.
             F::typeInto(grid(t), CommPage::SmtpPort, 65535);
             F::typeInto(grid(t), CommPage::SmtpUser, "nerim@example.pl");
             F::typeInto(grid(t), CommPage::SmtpPassword, "tajne123");
             F::typeInto(grid(t), CommPage::SmtpSender, "alarm@example.pl");
             grid(t)->setChecked(CommPage::SmsOnFailure, true);
         },
         {txt("SMTP.server", storedPart("SMTP.server", server)), num("SMTP.port", 65535),
          txt("SMTP.user", "nerim@example.pl"), txt("SMTP.password", "tajne123"),
          txt("SMTP.sender", "alarm@example.pl"), num("SMTP.smsOnFailure", 1)}},
        {"object name without Polish letters",
         kQuadrim,
         [](F& t) { t.need<QLineEdit>(t.comm(), "site_name")->setText("Sklep Żabka Łęczyca"); },
         {txt("SMTP.objectName", storedPart("SMTP.objectName", "Sklep Zabka Leczyca"))}},
        {"e-mail on with STARTTLS",
         kQuadrim,
         [](F& t) {
             // The security field takes the id of the clicked button, so id 2 is expected as 2.
             // Switching e-mail on is a change in its own right and must be listed with it.
             t.need<QGroupBox>(t.comm(), "email_active")->setChecked(true);
             t.need<QButtonGroup>(t.comm(), "email_crypto")->button(2)->click();
         },
         {num("SMTP.active", 1), num("SMTP.security", 2)}},
        {"e-mail through the bridge account, with mobile access",
         kNerim,
         [](F& t) {
             t.ui_->simPage();
             // The bridge check box is usable here once mobile access and e-mail are on, so both
             // come first. They are real changes in two sections and appear in the expectations,
             // or run() would report them as stray.
             t.need<QGroupBox>(t.ui_->simPage(), "mobile_connection_enabled")->setChecked(true);
             t.need<QGroupBox>(t.comm(), "email_active")->setChecked(true);
             auto* bridge = t.need<QCheckBox>(t.comm(), "sendemailviabridge");
             // click() does nothing on a disabled button. Testing this first shows that the
             // precondition failed, rather than leaving only a viaBridge value that did not
             // change.
             EXPECT_TRUE(bridge->isEnabled());
             bridge->click();
         },
         {num("SMTP.viaBridge", 1), num("SMTP.active", 1), num("COMM.mobileAccess", 1)}},
    };
}

std::vector<Row> commRows() {
    const std::string comm = longest("COMM.commPassword", "Ab3dE6");
    const std::string user = longest("COMM.userPassword", "98765432");
    const std::string keyText = longest("COMM.transmissionKey", "f0e1d2c3b4a59687");
    return {
        {"configuration by SMS and remote programming off",
         kNerim,
         [](F& t) {
             auto* list = t.need<QListWidget>(t.comm(), "commoptions");
             // Both options are cleared rather than ticked, and the expected 0 counts as a change,
             // so the new configuration has to start with them on.
             F::check(list, 0, false);
             F::check(list, 1, false);
         },
         {num("COMM.configBySms", 0), num("COMM.remoteProgramming", 0)}},
        {"passwords and transmission key at their longest",
         kNerim,
         [=](F& t) {
             t.need<QLineEdit>(t.comm(), "commpassword")->setText(QString::fromStdString(comm));
             t.need<QLineEdit>(t.comm(), "userpassword")->setText(QString::fromStdString(user));
             t.need<QLineEdit>(t.comm(), "tcpippassword")->setText(QString::fromStdString(keyText));
         },
         {txt("COMM.commPassword", storedPart("COMM.commPassword", comm)),
          txt("COMM.userPassword", storedPart("COMM.userPassword", user)),
          txt("COMM.transmissionKey", storedPart("COMM.transmissionKey", keyText))}},
        {"mobile access on App demand",
         kQuadrim,
         [](F& t) {
             auto* sim = t.ui_->simPage();
             t.need<QGroupBox>(sim, "mobile_connection_enabled")->setChecked(true);
             // Ticking the group by itself gives 1, as the bridge account row expects; choosing
             // this second kind of connection makes the field 2.
             t.need<QRadioButton>(sim, "mobile_connection_type_1")->click();
         },
         {num("COMM.mobileAccess", 2)}},
        {"measurement log by e-mail",
         kQuadrim,
         [](F& t) {
             auto* c = t.comm();
             F::clickGroup(t.need<QGroupBox>(c, "sendlogenabled"), true);
             t.need<QCheckBox>(c, "templogsend")->setChecked(true);
             t.need<QCheckBox>(c, "ai1send")->setChecked(true);
             t.need<QCheckBox>(c, "ai2send")->setChecked(true);
             auto* entries = t.need<QSpinBox>(c, "logmax");
             // The control's own maximum is set and the described range is expected, so a spin box
             // whose range has drifted from the field's is found.
             entries->setValue(entries->maximum());
             auto* interval = t.need<QSpinBox>(c, "loginterwal");
             interval->setValue(interval->maximum());
             // One time control feeds two fields, hour and minute. 23:59 uses the top of both, and
             // as the two numbers differ, swapping them would show.
             t.need<QTimeEdit>(c, "sendlogtime")->setTime(QTime(23, 59));
         },
         {num("COMM.logByEmail", 1), num("COMM.logTemperature", 1), num("COMM.logAi1", 1),
          num("COMM.logAi2", 1),
          num("COMM.logEntries", fieldOf("COMM.logEntries").valueRange->second),
          num("COMM.logInterval", fieldOf("COMM.logInterval").valueRange->second),
          num("COMM.sendHour", 23), num("COMM.sendMinute", 59)}},
        {"smallest log count",
         kNerim,
         [](F& t) {
             auto* entries = t.need<QSpinBox>(t.comm(), "logmax");
             entries->setValue(entries->minimum());
         },
         {num("COMM.logEntries", fieldOf("COMM.logEntries").valueRange->first)}},
    };
}

// Each system event's button and the notification it edits.
struct SystemEventButton {
    const char* button;
    const char* field;
};
// The button texts are object names that need() looks up, so they must match the interface
// exactly, prefixes included; evt_dclost_button, for instance, edits acLost. A row is generated
// for each entry, which makes a new system event a matter of adding one line.
constexpr SystemEventButton kSystemEvents[] = {
    {"alarmstart", "alarmStart"},
    {"alarmend", "alarmEnd"},
    {"evt_lowdcstart_button", "lowDcStart"},
    {"evt_lowdcend_button", "lowDcEnd"},
    {"evt_dclost_button", "acLost"},
    {"env_dcrestore_button", "acRestored"},
    {"env_akufailstart_button", "batteryFailStart"},
    {"env_akufailend_button", "batteryFailEnd"},
};

std::vector<Row> eventRows() {
    std::vector<Row> rows;
    int k = 0;
    for (const SystemEventButton& e : kSystemEvents) {
        // The eight events get notes 0 to 7, whose texts, codes and recipients all differ, so a
        // button that writes into its neighbour's block cannot pass.
        const Note n = noteNumber(k++);
        rows.push_back({std::string("notification of ") + e.field, kNerim,
                        [e, n](F& t) { t.notify(t.need<QPushButton>(t.comm(), e.button), n); },
                        noteFields(std::string("EVNT.") + e.field, n)});
    }
    // Note 13 lies outside the numbers used above and ticks columns 5, 0 and 2, so for this model
    // the masks 32, 1 and 4 are expected.
    const Note q = noteNumber(13);
    rows.push_back({"Quadrim group recipients of the AC loss", kQuadrim,
                    [q](F& t) { t.notify(t.need<QPushButton>(t.comm(), "evt_dclost_button"), q); },
                    noteFields("EVNT.acLost", q)});
    rows.push_back(
        {"alarm adds the line",
         kNerim,
         [](F& t) { t.need<QCheckBox>(t.comm(), "env_alarm_add_line")->setChecked(true); },
         {num("EVNT.alarmAddLine", 1)}});
    return rows;
}

// Confirming the screen puts every tile in its place.
void placed(std::vector<Expect>& expect) {
    for (int k = 0; k < kTileCount; ++k) {
        const TilePosition p = tilePosition(k);
        const std::string tile = "SCREEN.tiles[" + std::to_string(k + 1) + "]";
        expect.push_back(num(tile + ".left", p.left));
        expect.push_back(num(tile + ".top", p.top));
    }
}

std::vector<Row> screenRows() {
    std::vector<Row> rows;
    // Every tile gets another type of those without properties, and a description.
    {
        constexpr int kPlain[] = {3, 7, 8, 9, 10, 25, 26, 27, 28, 29};
        const ScreenRecord defaults = defaultScreen(kNerim);
        std::array<int, kTileCount> types{};
        Row r{"every tile's type and description", kNerim, {}, {}};
        for (int k = 0; k < kTileCount; ++k) {
            // Steps of three through ten entries visit each entry once before repeating: k = 0, 1,
            // 2, 3 start at positions 1, 4, 7, 0, that is types 7, 10, 27 and 3. If the default
            // tile already has that type, the next entry is taken, so that the type really
            // changes. The entries are distinct, so one step is enough.
            int i = (k * 3 + 1) % 10;
            while (kPlain[i] == defaults.tiles[k].type) {
                i = (i + 1) % 10;
            }
            types[k] = kPlain[i];
            const std::string tile = "SCREEN.tiles[" + std::to_string(k + 1) + "]";
            r.expect.push_back(num(tile + ".type", types[k]));
            r.expect.push_back(txt(tile + ".description", "Kafel " + std::to_string(k + 1) + " ż"));
        }
        r.edit = [types](F& t) {
            t.screenEditor([&](app::ScreenEditor* w) {
                for (int k = 0; k < kTileCount; ++k) {
                    t.tile(w, k, types[k]);
                    auto* text = t.need<QLineEdit>(w, "widget_text");
                    const QString typed = QString("Kafel %1 ż").arg(k + 1);
                    text->setText(typed);
                    // QLineEdit emits textEdited only for typing, not for setText, so the signal
                    // is sent by hand with the same text.
                    emit text->textEdited(typed);
                }
            });
        };
        placed(r.expect);
        rows.push_back(std::move(r));
    }
    // The property pages, on tiles of the Quadrim screen whose property bytes are all zero.
    auto props = [](std::string what, int k, int type,
                    std::function<void(F&, app::ScreenEditor*)> f, std::vector<Expect> expect) {
        const std::string tile = "SCREEN.tiles[" + std::to_string(k + 1) + "]";
        for (Expect& e : expect) {
            e.path = tile + e.path;
        }
        expect.push_back(num(tile + ".type", type));
        Row r{std::move(what), kQuadrim,
              [k, type, f](F& t) {
                  t.screenEditor([&](app::ScreenEditor* w) {
                      // The type is set before the properties, because it decides which property
                      // controls apply to the tile.
                      t.tile(w, k, type);
                      f(t, w);
                  });
              },
              std::move(expect)};
        placed(r.expect);
        return r;
    };
    rows.push_back(props(
        "alarm tile asks for the code", 2, 1,
        [](F& t, app::ScreenEditor* w) { t.need<QCheckBox>(w, "prop_code")->setChecked(true); },
        {num(".a", 1)}));
    // Outputs are kept as a mask with output 1 in the lowest bit: outputs 2 and 4 give 2 + 8 =
    // 0x0A.
    rows.push_back(props("output list tile of outputs 2 and 4", 5, 4,
                         [](F& t, app::ScreenEditor* w) {
                             t.need<QCheckBox>(w, "prop_output_2")->setChecked(true);
                             t.need<QCheckBox>(w, "prop_output_4")->setChecked(true);
                         },
                         {num(".a", 0x0A)}));
    // A single input is stored by its number, 8, unlike the list tile in the next row, where each
    // input is one bit and all eight make 0xFF.
    rows.push_back(props("zone tile of input 8, lockable", 7, 5,
                         [](F& t, app::ScreenEditor* w) {
                             t.need<QSpinBox>(w, "prop_zone_input")->setValue(8);
                             t.need<QCheckBox>(w, "prop_zone_lock")->setChecked(true);
                         },
                         {num(".a", 8), num(".b", 1)}));
    rows.push_back(
        props("zone list tile of every input", 8, 6,
              [](F& t, app::ScreenEditor* w) {
                  for (int i = 1; i <= 8; ++i) {
                      t.need<QCheckBox>(w, QString("prop_zone_%1").arg(i))->setChecked(true);
                  }
              },
              {num(".a", 0xFF)}));
    rows.push_back(
        props("analog tile of AI2", 10, 11,
              [](F& t, app::ScreenEditor* w) { t.need<QRadioButton>(w, "prop_analog_1")->click(); },
              {num(".a", 1)}));
    // The four properties occupy four separate bytes: output number, code, showing the input, and
    // input number. Setting all of them in one row shows that none overwrites another.
    rows.push_back(props("output tile of output 4 with the code and input 8", 11, 15,
                         [](F& t, app::ScreenEditor* w) {
                             t.need<QSpinBox>(w, "prop_output")->setValue(4);
                             t.need<QCheckBox>(w, "prop_output_code")->setChecked(true);
                             t.need<QCheckBox>(w, "prop_output_showinput")->setChecked(true);
                             t.need<QSpinBox>(w, "prop_output_input")->setValue(8);
                         },
                         {num(".a", 4), num(".b", 1), num(".c", 1), num(".d", 8)}));
    // Here the code flag comes first and the mask second; outputs 1 and 3 give 1 + 4 = 0x05.
    rows.push_back(props("output group tile of outputs 1 and 3 with the code", 4, 23,
                         [](F& t, app::ScreenEditor* w) {
                             t.need<QCheckBox>(w, "prop_group_code")->setChecked(true);
                             t.need<QCheckBox>(w, "prop_group_output_1")->setChecked(true);
                             t.need<QCheckBox>(w, "prop_group_output_3")->setChecked(true);
                         },
                         {num(".a", 1), num(".b", 0x05)}));
    return rows;
}

// The analog window of a channel with every control set; values differ by channel.
Row analogRow(int channel, DeviceModel model) {
    const std::string at = "ANINP.channels[" + std::to_string(channel + 1) + "]";
    const int type = 2 + channel;  // 0-10 V for input 7, 4-20 mA for input 8
    auto limit = [at](const char* field, bool top) {
        const EditorLimits l = editorLimits(fieldOf(at + "." + field));
        return top ? l.maximum : l.minimum;
    };
    // The threshold limits are divided by 1000 before use, the others are taken as they are. With
    // a limit of 10000, for example, channel 0 would get 9.5 and channel 1 would get 8.5. The
    // halves check that a fraction survives.
    const double thresholdA = limit("thresholdA", true) / 1000 - 0.5 - channel;
    const double thresholdB = limit("thresholdB", false) / 1000 + 0.5 + channel;
    const double gradient = limit("gradient", false) + channel;
    const double hysteresis = 2.5 + channel;
    const double ya = limit("ya", false) + channel;
    const double yb = limit("yb", true) - channel;
    const int xa = static_cast<int>(limit("xa", false)) + 10 + channel;
    const int xb = static_cast<int>(limit("xb", true)) - 1 - channel;
    const int interval = static_cast<int>(limit("interval", true)) - channel;
    const int delay = static_cast<int>(limit("delay", true)) - channel;
    const QString unit = channel == 0 ? "bar" : "m3/h";
    // Channel 0 uses notes 20, 22 and 24 and channel 1 uses 21, 23 and 25, so no block of one
    // input looks like a block of the other.
    std::vector<Note> notes = {noteNumber(20 + channel), noteNumber(22 + channel),
                               noteNumber(24 + channel)};
    // The hardware type is expected twice, in the analog channel and in the general input list,
    // where channel 0 is inputs[7]. The INPUT section is not among those this table must cover,
    // but run() compares it too and would report the change if it were left out.
    Row r{"analog input " + std::to_string(7 + channel) + " of " + std::string(modelName(model)),
          model,
          [=](F& t) {
              t.analogWindow(channel, type, [&](app::AnalogInputWindow* w) {
                  F::check(t.need<QListWidget>(w, "opcje_U"), 0, true);
                  // The two alarm kinds are set crosswise, 0 and 1 for one channel and 1 and 0 for
                  // the other, so that fields A and B exchanged would be noticed.
                  t.need<QComboBox>(w, "analog1_type")->setCurrentIndex(channel);
                  t.need<QComboBox>(w, "analog2_type")->setCurrentIndex(1 - channel);
                  t.need<QDoubleSpinBox>(w, "analog1_val")->setValue(thresholdA);
                  t.need<QDoubleSpinBox>(w, "analog2_val")->setValue(thresholdB);
                  t.need<QDoubleSpinBox>(w, "analoggrad_val")->setValue(gradient);
                  t.need<QDoubleSpinBox>(w, "hist_U")->setValue(hysteresis);
                  t.need<QLineEdit>(w, "jedn_U")->setText(unit);
                  t.need<QSpinBox>(w, "xa")->setValue(xa);
                  t.need<QSpinBox>(w, "xb")->setValue(xb);
                  t.need<QDoubleSpinBox>(w, "ya")->setValue(ya);
                  t.need<QDoubleSpinBox>(w, "yb")->setValue(yb);
                  t.need<QSpinBox>(w, "analoginterval")->setValue(interval);
                  t.need<QSpinBox>(w, "delay_U")->setValue(delay);
                  // The notification windows open on top of the analog window, which is still
                  // modal and not yet confirmed. Its OK button is clicked by analogWindow() only
                  // after all three have been filled in.
                  t.notify(t.need<QPushButton>(w, "analogwysokibutton"), notes[0]);
                  t.notify(t.need<QPushButton>(w, "analogniskibutton"), notes[1]);
                  t.notify(t.need<QPushButton>(w, "analoggradientbutton"), notes[2]);
              });
          },
          {num(at + ".addValueToMessage", 1), num(at + ".hardwareType", type),
           num("INPUT.inputs[" + std::to_string(7 + channel) + "].hardwareType", type),
           num(at + ".alarmA", channel), num(at + ".alarmB", 1 - channel),
           real(at + ".thresholdA", thresholdA), real(at + ".thresholdB", thresholdB),
           real(at + ".gradient", gradient), real(at + ".hysteresis", hysteresis),
           txt(at + ".unit", unit.toStdString()), num(at + ".xa", xa), num(at + ".xb", xb),
           real(at + ".ya", ya), real(at + ".yb", yb), num(at + ".interval", interval),
           num(at + ".delay", delay)}};
    const char* blocks[] = {".notifyA", ".notifyB", ".notifyGradient"};
    // The blocks follow the order of the three notify calls above: high, low, gradient. Both lists
    // must keep that order.
    for (int i = 0; i < 3; ++i) {
        for (Expect& e : noteFields(at + blocks[i], notes[static_cast<std::size_t>(i)])) {
            r.expect.push_back(std::move(e));
        }
    }
    return r;
}

std::vector<Row> analogRows() {
    return {analogRow(0, kNerim), analogRow(1, kNerim), analogRow(1, kQuadrim)};
}

std::vector<Row> wireRows() {
    // Returns the limits in the editor's units, which need not be those of the stored field. For
    // the offset they differ, so its expectation is taken from the described range instead.
    auto limit = [](const char* field, bool top) {
        const EditorLimits l = editorLimits(fieldOf(std::string("WIRE.") + field));
        return top ? l.maximum : l.minimum;
    };
    const std::string name = longest("WIRE.name", "Kotlownia-");
    Row all{"temperature sensor",
            kNerim,
            [=](F& t) {
                auto* p = t.ui_->temperaturePage();
                t.need<QLineEdit>(p, "temp_name")->setText(QString::fromStdString(name));
                t.need<QComboBox>(p, "temp1_type")->setCurrentIndex(1);
                t.need<QComboBox>(p, "temp2_type")->setCurrentIndex(0);
                t.need<QDoubleSpinBox>(p, "temp1_val")->setValue(limit("thresholdA", true));
                t.need<QDoubleSpinBox>(p, "temp2_val")->setValue(limit("thresholdB", false));
                // A negative value with a fraction, to show that the sign and the half both reach
                // the field.
                t.need<QDoubleSpinBox>(p, "grad_val")->setValue(-12.5);
                t.need<QDoubleSpinBox>(p, "hister_val")->setValue(limit("hysteresis", true));
                auto* options = t.need<QListWidget>(p, "temp_options");
                // The three options go to separate fields: adding the temperature, saving every 30
                // minutes and mapping the humidity.
                for (int i = 0; i < 3; ++i) {
                    F::check(options, i, true);
                }
                auto* interval = t.need<QSpinBox>(p, "temp_interval");
                interval->setValue(interval->maximum());
                t.need<QDoubleSpinBox>(p, "t_offset")->setValue(limit("offset", false));
            },
            {txt("WIRE.name", storedPart("WIRE.name", name)), num("WIRE.alarmA", 1),
             num("WIRE.alarmB", 0), real("WIRE.thresholdA", limit("thresholdA", true)),
             real("WIRE.thresholdB", limit("thresholdB", false)), real("WIRE.gradient", -12.5),
             real("WIRE.hysteresis", limit("hysteresis", true)), num("WIRE.addTemperature", 1),
             num("WIRE.saveEvery30Minutes", 1), num("WIRE.mapHumidity", 1),
             num("WIRE.interval", static_cast<std::int64_t>(limit("interval", true))),
             num("WIRE.offset", fieldOf("WIRE.offset").valueRange->first)}};
    std::vector<Row> rows = {std::move(all)};
    rows.push_back(
        {"temperature offset up by half degrees",
         kQuadrim,
         [](F& t) { t.need<QDoubleSpinBox>(t.ui_->temperaturePage(), "t_offset")->setValue(4.5); },
         {num("WIRE.offset", 9)}});
    struct Button {
        const char* name;
        const char* field;
    };
    // Notes 30 to 33 go to the four buttons. Number 30 has PUSH class 0, so that row checks the
    // class without requiring it to have changed.
    int k = 30;
    for (const Button b :
         {Button{"temp1_send", "notifyA"}, Button{"temp2_send", "notifyB"},
          Button{"tempgrad_send", "notifyGradient"}, Button{"tempfail_send", "notifyFailure"}}) {
        const Note n = noteNumber(k++);
        rows.push_back(
            {std::string("temperature ") + b.field, kNerim,
             [b, n](F& t) { t.notify(t.need<QPushButton>(t.ui_->temperaturePage(), b.name), n); },
             noteFields(std::string("WIRE.") + b.field, n)});
    }
    return rows;
}

std::vector<Row> doorPhoneRows() {
    std::vector<Row> rows = {
        {"forwarding, delay and bolt code",
         kQuadrim,
         [](F& t) {
             auto* p = t.ui_->doorPhonePage();
             // The button's id within its group is the value expected in the forwarding field.
             t.need<QButtonGroup>(p, "enableradio")->button(2)->click();
             auto* delay = t.need<QSpinBox>(p, "audiodelay");
             delay->setValue(delay->maximum());
             t.need<QLineEdit>(p, "vardtmf")->setText("12#*90");
         },
         {num("PTQ1.forwarding", 2), num("PTQ1.delay", fieldOf("PTQ1.delay").valueRange->second),
          txt("PTQ1.dtmf", storedPart("PTQ1.dtmf", "12#*90"))}},
        {"own audio settings",
         kQuadrim,
         [](F& t) {
             auto* p = t.ui_->doorPhonePage();
             auto* speaker = t.need<QSlider>(p, "ear_gain");
             speaker->setValue(speaker->maximum());
             auto* mic = t.need<QSlider>(p, "mic_gain");
             mic->setValue(mic->maximum());
             auto* echo = t.need<QSpinBox>(p, "door_potvalue");
             echo->setValue(echo->maximum());
             // Id 0 is expected as resistance 0 and counts as a change, so the default door phone
             // must use the other setting.
             t.need<QButtonGroup>(p, "doorphone_impedance")->button(0)->click();
         },
         {num("PTQ1.speakerGain", fieldOf("PTQ1.speakerGain").valueRange->second),
          num("PTQ1.micGain", fieldOf("PTQ1.micGain").valueRange->second),
          num("PTQ1.echo", fieldMaximum(fieldOf("PTQ1.echo"))), num("PTQ1.resistance", 0)}},
    };
    // Every maker but the first (the default) with its presets.
    for (std::size_t m = 1; m < kDoorPhoneMakers.size(); ++m) {
        const DoorPhoneMaker& d = kDoorPhoneMakers[m];
        const DoorPhoneMaker& first = kDoorPhoneMakers[0];
        rows.push_back({"door phone of " + std::string(d.name),
                        kQuadrim,
                        [m](F& t) {
                            t.need<QButtonGroup>(t.ui_->doorPhonePage(), "doorphone_type")
                                ->button(static_cast<int>(m))
                                ->click();
                        },
                        {num("PTQ1.maker", static_cast<std::int64_t>(m)),
                         num("PTQ1.resistance", d.resistance, d.resistance != first.resistance),
                         num("PTQ1.echo", d.echo, d.echo != first.echo),
                         num("PTQ1.speakerGain", d.speakerGain, d.speakerGain != first.speakerGain),
                         num("PTQ1.micGain", d.micGain, d.micGain != first.micGain)}});
    }
    // Editing the door call notification puts the module's two marks into bytes 61 and 62,
    // which are the middle bytes of the block's PUSH class.
    const Note n = noteNumber(41);
    std::vector<Expect> call = noteFields("PTQ1.callNotification", n);
    // The class lies in the lowest byte and the marks in the next two, hence the shifts by 8 and
    // 16. Note 41 has class 1, so the expected number is 1 plus the two shifted marks.
    call.push_back(num("PTQ1.callNotification.pushClass",
                       n.pushClass + (ptq1::kMarkAValue << 8) + (ptq1::kMarkBValue << 16)));
    // noteFields ends with its own pushClass entry, and the combined one has just been added after
    // it. Removing the last but one therefore drops the plain class, which could not match now
    // that the marks are in the same field.
    call.erase(call.end() - 2);
    rows.push_back({"door call notification", kQuadrim,
                    [n](F& t) {
                        t.notify(t.need<QPushButton>(t.ui_->doorPhonePage(), "varpowiadomienie"),
                                 n);
                    },
                    call});
    return rows;
}

std::vector<Row> allRows() {
    std::vector<Row> rows;
    // The builders share one signature, which is what lets them stand in a single list. A new
    // builder must be added here, or its rows are neither run nor counted as coverage.
    for (auto part : {gprsRows, smtpRows, commRows, eventRows, screenRows, analogRows, wireRows,
                      doorPhoneRows}) {
        // The vector returned by part() lives until the loop ends, so its rows can be moved out
        // instead of copied.
        for (Row& r : part()) {
            rows.push_back(std::move(r));
        }
    }
    return rows;
}

// The sections this table covers.
const std::set<std::string> kSections = {"GPRSCFG", "SMTP", "COMM", "EVNT",   "SCREEN",
                                         "ANINP",   "WIRE", "PTQ1", "LOGTXT", "LOGBIN"};

// Fields (or whole sections) of these that no row edits, and why.
const std::map<std::string, std::string> kNotEdited = {
    {"LOGTXT",
     "the logic page's script; LogicPageTest.PrepareAndShowCarryTheWizardThroughTheStore"},
    {"LOGBIN",
     "the logic page's wizard; LogicPageTest.PrepareAndShowCarryTheWizardThroughTheStore"},
};

TEST_F(FieldsB, EditsInTheWidgetsLandInTheirFields) {
    // All rows share one window inside a single test. A failed expectation does not stop the loop,
    // and the trace set by run() tells which row it belongs to.
    for (const Row& row : allRows()) {
        run(row);
    }
}

// Works on the table alone and performs no edits: a field counts as edited if some row lists it in
// its expectations, and whether the edit works is left to the other test.
TEST_F(FieldsB, EveryFieldIsEditedOrListedAsNotEdited) {
    std::set<std::string> edited;
    for (const Row& row : allRows()) {
        for (const Expect& e : row.expect) {
            // Indices are dropped on both sides, so one edited element stands for the whole array.
            edited.insert(withoutIndices(e.path));
        }
    }
    std::set<std::string> seen;
    // An empty store is enough, because only the paths are used here and not the values.
    for (const auto& [path, value] : fieldValues(SettingsStore{})) {
        const std::string section = path.substr(0, path.find('.'));
        const std::string field = withoutIndices(path);
        // The section is tested first, so seen collects only fields of the covered sections. The
        // insertion then lets each array field through once instead of once per element.
        if (!kSections.contains(section) || !seen.insert(field).second) {
            continue;
        }
        const bool listed = kNotEdited.contains(field) || kNotEdited.contains(section);
        EXPECT_TRUE(edited.contains(field) || listed)
            << field << " is neither edited by a row nor listed as not edited";
        // An entry that names a whole section clashes with any edited field in it, so exemptions
        // have to be removed once rows begin to cover them.
        EXPECT_FALSE(edited.contains(field) && listed)
            << field << " is edited by a row but listed as not edited";
    }
    for (const auto& [field, reason] : kNotEdited) {
        // Finds exemptions left behind after a field was renamed or removed. A whole section is
        // accepted by its name, which never appears among the field paths.
        EXPECT_TRUE(seen.contains(field) || kSections.contains(field))
            << field << " is listed but is no field";
    }
}

}  // namespace
}  // namespace nerim::test
