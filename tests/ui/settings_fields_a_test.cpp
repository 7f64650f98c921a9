// Every field of the inputs, users, outputs, test, times, counters, options and timer
// sections edited through the control a user would use, and read back through the field
// descriptions after the pages are collected; no other field of the settings may change
// with it. A coverage check names each field that neither an edit nor the list of fields no
// page edits accounts for.
#include <QAbstractItemDelegate>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "configuration/new_configuration.h"
#include "configuration/section_layouts.h"
#include "main_window.h"
#include "pages/comm_page.h"
#include "pages/inputs_page.h"
#include "pages/options_page.h"
#include "pages/outputs_page.h"
#include "pages/phones_page.h"
#include "pages/sim_page.h"
#include "pages/timers_page.h"
#include "settings/fields.h"
#include "settings/inputs.h"
#include "settings/number_list.h"
#include "settings_pages.h"
#include "timers/timers.h"
#include "ui_fixture.h"
#include "windows/screen_editor.h"

namespace nerim::test {
namespace {

using app::InputsPage;
using app::MainWindow;
using app::NotificationPanel;
using app::OutputsPage;
using app::PhonesPage;
using app::SettingsPagesUi;

// A field's value: integers as readInteger gives them, texts as UTF-8, raw bytes as hex.
using Value = std::variant<std::int64_t, std::string>;

// Integers print bare and texts in quotes, so 5 and "5" come out different. The checks below
// compare these printed forms, so a field of the wrong kind fails instead of matching by chance,
// and the failure message shows which kind was read.
std::string show(const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        return std::to_string(*n);
    }
    return "\"" + std::get<std::string>(v) + "\"";
}

// Reads one field out of the bytes of the record or array element that holds it; f.offset counts
// from the start of that element, not of the section. Kinds that are neither integer nor text
// become two hex digits per byte, so a single changed byte in a reserved area still makes two
// snapshots differ.
Value valueOf(const Field& f, std::span<const std::uint8_t> element) {
    if (f.isInteger()) {
        return readInteger(f, element);
    }
    const auto* p = reinterpret_cast<const char*>(element.data() + f.offset);
    if (f.kind == FieldKind::Text) {
        return readFieldText(std::span<const char>(p, f.width), f.encoding);
    }
    std::string hex;
    for (std::size_t i = 0; i < f.width; ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // Plain char may be signed. Without the cast a byte such as 0xC5 could be negative, and
        // the shift below would index before the start of kDigits.
        const auto b = static_cast<std::uint8_t>(p[i]);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// Every described field of every section by its path, e.g. "INPUT.inputs[3].name".
using Snapshot = std::map<std::string, Value>;

// Walks every section that has a layout, not just those the tables below cover. That is how an
// edit that also reaches another section, such as COMM or ANINP, is noticed. Sections without a
// layout are skipped, so changes in them go unseen here.
Snapshot snapshot(const SettingsStore& s) {
    Snapshot out;
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        const auto id = static_cast<SectionId>(i);
        if (const Layout* layout = sectionLayout(id)) {
            forEachField(
                *layout, s.bytes(id), std::string(sectionName(id)),
                [&](const std::string& path, const Field& f,
                    std::span<const std::uint8_t> element) { out[path] = valueOf(f, element); });
        }
    }
    return out;
}

// The description of the field at a concrete path.
const Field* fieldAt(const std::string& path) {
    // The section name is everything before the first dot: "TIMR.timers[3].mode" gives "TIMR". An
    // unknown section ends in a null result, as does a path that matches no field.
    const auto section = sectionByName(path.substr(0, path.find('.')));
    const Layout* layout = section ? sectionLayout(*section) : nullptr;
    if (!layout) {
        return nullptr;
    }
    // The walk needs bytes of the section's full size, but only the descriptions are compared, so
    // their content does not matter.
    const std::vector<std::uint8_t> zeros(sectionSize(*section));
    const Field* found = nullptr;
    forEachField(*layout, zeros, std::string(sectionName(*section)),
                 [&](const std::string& p, const Field& f, std::span<const std::uint8_t>) {
                     if (p == path) {
                         // The address is used after the walk has ended, so it must belong to the
                         // layout's own description and not to a temporary of the walk.
                         found = &f;
                     }
                 });
    return found;
}

// The limits an editor of the field must reach.
std::int64_t hi(const std::string& path) {
    const Field* f = fieldAt(path);
    // A range given in the description wins over what the field's storage could hold. An unknown
    // path gives -1; an expectation built on such a path still fails, because run() finds no field
    // of that name.
    return !f ? -1 : f->valueRange ? f->valueRange->second : fieldMaximum(*f);
}
// The counterpart of hi(): the low end of the described range, or else the smallest value the
// field can store, and -1 for a path that names no field.
std::int64_t lo(const std::string& path) {
    const Field* f = fieldAt(path);
    return !f ? -1 : f->valueRange ? f->valueRange->first : fieldMinimum(*f);
}

// "inputs[3].name" → "inputs[].name".
std::string generalised(const std::string& path) {
    // Each bracketed number is replaced, nested ones too: "TIMR.timers[3].entries[20].year"
    // becomes "TIMR.timers[].entries[].year". The coverage check therefore treats all elements of
    // an array as one field.
    static const std::regex index(R"(\[[0-9]+\])");
    return std::regex_replace(path, index, "[]");
}

// What a field must hold after an edit. `changes`: it held something else before, so the
// edit and nothing else put the value there.
struct Expect {
    // Array indices in paths count from 1, while the helpers input(), output() and timer() and the
    // grid rows count from 0. So t.input(4) goes with INPUT.inputs[5].
    std::string path;
    Value value;
    // False is for a value that was already there. run() then skips the comparison with the state
    // before the edit, and the coverage check does not count the field as edited.
    bool changes = true;

    // Takes every integer type and widens it to the one Value holds. A literal 0 matches this
    // template exactly, so it does not end up as a null pointer in the const char* constructor
    // below.
    template <std::integral T>
    Expect(std::string p, T v, bool c = true)
        : path(std::move(p)), value(static_cast<std::int64_t>(v)), changes(c) {}
    Expect(std::string p, const char* v, bool c = true)
        : path(std::move(p)), value(std::string(v)), changes(c) {}
    Expect(std::string p, std::string v, bool c = true)
        : path(std::move(p)), value(std::move(v)), changes(c) {}
};

// FieldEdit needs only a reference to the fixture in its function types, while the fixture's run()
// takes a FieldEdit; the forward declaration breaks that circle.
class SettingsFieldsTest;

// One row of a table: a step to perform on a new configuration of the model and the fields it must
// set. The functions take the fixture as an argument, so rows can be built before any window
// exists.
struct FieldEdit {
    std::string what;
    DeviceModel model;
    std::function<void(SettingsFieldsTest&)> edit;
    // The complete list of changes. run() fails on any other described field that differs
    // afterwards, so side effects belong here too, such as the notification text that follows an
    // input's name.
    std::vector<Expect> expected;
    // Run on the shown new configuration before the values the edit starts from are taken.
    std::function<void(SettingsFieldsTest&)> prepare = {};
};

// A control the test could not find; the edit is reported and the next one runs.
struct MissingControl : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fixture whose helpers work the real controls of the pages, and whose run() compares the settings
// before and after an edit. The helpers are public because the edits are lambdas outside the class
// that call them through a reference.
class SettingsFieldsTest : public PagesWindowTest {
public:
    void SetUp() override {
        // The base class must come first: the next line already uses ui_.
        PagesWindowTest::SetUp();
        ui_->timersPage();
    }

    // Finds a control by object name at any depth below the owner. It throws because an ASSERT
    // cannot be used in a function that returns a value. run() catches the exception only around
    // the edit itself; thrown from a prepare step, it ends the whole test instead of one row.
    template <class W>
    static W* need(QObject* owner, const char* name) {
        W* w = owner ? owner->findChild<W*>(name) : nullptr;
        if (!w) {
            throw MissingControl(std::string("no control ") + name);
        }
        return w;
    }

    // Opens the cell's editor as a click would, puts the value in as typed or chosen and
    // commits it: line edits take a text (their length limit applies), lists an index, spins
    // a number (which must lie within the spin), time editors a time.
    static void editCell(QAbstractItemView* view, int row, int column, const QVariant& value) {
        const QModelIndex index = view->model()->index(row, column);
        QAbstractItemDelegate* delegate = view->itemDelegate();
        // The editor is created as a child of the viewport but owned here. That does not delete it
        // twice, since a widget that is destroyed removes itself from its parent.
        std::unique_ptr<QWidget> editor(
            delegate->createEditor(view->viewport(), QStyleOptionViewItem(), index));
        if (!editor) {
            ADD_FAILURE() << view->objectName().toStdString() << " cell " << row << "," << column
                          << " cannot be edited";
            return;
        }
        // Loads the cell's present value first, as opening the editor on screen does, so the new
        // value replaces the old one inside the editor.
        delegate->setEditorData(editor.get(), index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor.get())) {
            edit->setText(value.toString());
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor.get())) {
            const int v = value.toInt();
            // Checked before the value is set because a spin box silently clamps: a number above
            // the maximum would be stored as the maximum, and the reason would be lost.
            EXPECT_TRUE(v >= spin->minimum() && v <= spin->maximum())
                << view->objectName().toStdString() << " row " << row << ": " << v
                << " outside the spin's " << spin->minimum() << ".." << spin->maximum();
            spin->setValue(v);
        } else if (auto* combo = qobject_cast<QComboBox*>(editor.get())) {
            // An index past the end would leave the list with no selection, so it is reported here
            // and not left to show up as a puzzling stored value.
            EXPECT_LT(value.toInt(), combo->count());
            combo->setCurrentIndex(value.toInt());
        } else if (auto* time = qobject_cast<QTimeEdit*>(editor.get())) {
            time->setTime(value.toTime());
        } else {
            ADD_FAILURE() << "unexpected cell editor";
        }
        // Nothing reaches the model before this call; it is the commit that a view makes when an
        // editor closes.
        delegate->setModelData(editor.get(), view->model(), index);
    }

    // File → New of the model, once the pages show it.
    void useModel(DeviceModel model) {
        // Both the store and the phones page must already be at the model. Rows of the same model
        // in succession then skip the menu action.
        if (window_->store().model == model && ui_->phonesPage()->deviceModel() == model) {
            return;
        }
        need<QAction>(window_.get(), model == DeviceModel::Quadrim ? "new_quadrim" : "new_nerim")
            ->trigger();
        // Waits for the page and not just the store, since the edits work on the controls the page
        // shows; gives up after 3 seconds.
        ASSERT_TRUE(waitFor([&] { return ui_->phonesPage()->deviceModel() == model; }, 3000));
    }

    // Shows a new configuration of the model, applies the edit and checks every field.
    void run(const FieldEdit& e) {
        // Order matters here: put a fresh configuration on the pages, run the preparation, collect
        // the baseline, edit, collect again, compare. Every row starts from its own new
        // configuration, so rows do not build on each other.
        SCOPED_TRACE(e.what);
        useModel(e.model);
        SettingsStore start;
        newConfiguration(start, e.model);
        ui_->refreshPages(start);
        if (e.prepare) {
            e.prepare(*this);
        }
        SettingsStore before = start;
        // The baseline is itself collected from the pages and not taken from the fresh
        // configuration. Whatever a collect writes by itself, such as the users grid's row count,
        // is then in both snapshots and does not pass for an effect of the edit.
        ui_->collectSettings(before);
        const Snapshot a = snapshot(before);
        try {
            e.edit(*this);
        } catch (const MissingControl& x) {
            // Reported without an ASSERT or a rethrow, so this row fails and the loop over the
            // table goes on with the next one.
            ADD_FAILURE() << x.what();
            return;
        }
        // Starts again from the same configuration as the baseline, not from the baseline. Both
        // collects therefore write over identical bytes, and a field that no page writes compares
        // equal.
        SettingsStore after = start;
        ui_->collectSettings(after);
        // What an edit stores shows again without a fault.
        EXPECT_TRUE(timerFaults(after.get<TimrRecord>()).empty());
        const Snapshot b = snapshot(after);
        std::set<std::string> listed;
        for (const Expect& x : e.expected) {
            listed.insert(x.path);
            const auto got = b.find(x.path);
            if (got == b.end()) {
                // A misspelt path ends here and is named; continuing avoids reading through the
                // end iterator.
                ADD_FAILURE() << "no field " << x.path;
                continue;
            }
            EXPECT_EQ(show(got->second), show(x.value)) << x.path;
            if (x.changes) {
                // Proves that the edit did the work. A row that sets a value the new configuration
                // already has would pass the check above even if the control were not connected to
                // anything.
                EXPECT_NE(show(a.at(x.path)), show(x.value))
                    << x.path << " held the value before the edit";
            }
        }
        for (const auto& [path, value] : b) {
            // The other half of the test: every described field not listed must be as it was. Both
            // snapshots come from the same layouts and so have the same paths, which is why at()
            // finds each one.
            if (!listed.contains(path) && a.at(path) != value) {
                ADD_FAILURE() << path << " changed from " << show(a.at(path)) << " to "
                              << show(value);
            }
        }
        EXPECT_EQ(after.model, e.model);
    }

    // Shows input k (0-based) as a click in the tree list does.
    NotificationPanel* input(int k, bool restore = false) {
        auto* page = ui_->inputsPage();
        auto* tree = need<QTreeWidget>(page, "inputs_tree");
        // The panel getters below take no index: they give the panel for whichever input is
        // current. So the item is selected first, and the page is checked to have followed. Use
        // the returned panel before selecting another input.
        tree->setCurrentItem(tree->topLevelItem(k));
        EXPECT_EQ(page->current(), k);
        return restore ? page->restore() : page->violation();
    }
    NotificationPanel* output(int k, bool off = false) {
        auto* page = ui_->outputsPage();
        auto* tree = need<QTreeWidget>(page, "outputs_tree");
        // Works like input(): the selection decides which output the panels and the grid edit, so
        // it has to come before either is used.
        tree->setCurrentItem(tree->topLevelItem(k));
        EXPECT_EQ(page->current(), k);
        return off ? page->switchOff() : page->switchOn();
    }
    // Timer t (0-based) in mode m, as a click on its tab and its mode radio.
    app::TableGrid* timer(int t, int mode) {
        auto* page = ui_->timersPage();
        need<QTabWidget>(page, "timerspage")->setCurrentIndex(t);
        // The button's id is the mode number that is stored: timer(1, 2) leads to mode 2 in
        // TIMR.timers[2]. The mode is chosen before the grid is handed out, so the caller's edits
        // are made in that mode.
        page->modes(t)->button(mode)->click();
        return page->grid(t);
    }
    static void clickCell(app::TableGrid* grid, int row, TimerColumn column) {
        // Sends the view's signal directly, without a mouse event. The "+" and "-" cells react to
        // it, and the test needs no positions on screen.
        emit grid->clicked(grid->model()->index(row, static_cast<int>(column)));
    }
};

using T = SettingsFieldsTest;

// The rows of one notification panel, for the record at `prefix` that `open` shows.
std::vector<FieldEdit> notificationEdits(const std::string& label, DeviceModel model,
                                         const std::string& prefix,
                                         std::function<NotificationPanel*(T&)> open) {
    using Row = NotificationPanel::TextRow;
    // Turns a step on a panel into a step on the fixture. The panel is opened when the edit runs,
    // not when the table is built, because no window need exist then. Both functions are captured
    // by value since they outlive this call.
    auto edit = [open](std::function<void(NotificationPanel*)> f) {
        return [open, f](T& t) { f(open(t)); };
    };
    // In the recipients grid row 0 is SMS, row 1 calls and row 2 e-mail, and the column is the bit
    // number in the stored mask. The 8th recipient is column 7, so 1 << 7 = 0x80; the 5th is
    // column 4, so 1 << 4 = 0x10.
    return {
        {label + ": SMS to the 8th recipient",
         model,
         edit([](NotificationPanel* p) { p->recipients()->setChecked(0, 7, true); }),
         {{prefix + ".smsTo", 0x80}}},
        {label + ": call the 1st recipient",
         model,
         edit([](NotificationPanel* p) { p->recipients()->setChecked(1, 0, true); }),
         {{prefix + ".callTo", 0x01}}},
        {label + ": e-mail to the 5th recipient",
         model,
         edit([](NotificationPanel* p) { p->recipients()->setChecked(2, 4, true); }),
         {{prefix + ".emailTo", 0x10}}},
        {label + ": text without Polish letters",
         model,
         edit([](NotificationPanel* p) {
             // The cell accepts Polish letters, but the stored text must have them replaced by
             // plain ones: "ż" becomes "z" and "ł" becomes "l".
             T::editCell(p->texts(), Row::Content, 0, "Pożar kotłowni");
         }),
         {{prefix + ".text", "Pozar kotlowni"}}},
        {label + ": text of 34 characters",
         model,
         edit([](NotificationPanel* p) {
             // 34 characters are typed and the first 30 are kept, which ends the text in the
             // middle of the last word.
             T::editCell(p->texts(), Row::Content, 0, "Otwarcie drzwi w hali produkcyjnej");
         }),
         {{prefix + ".text", "Otwarcie drzwi w hali produkcy"}}},
        {label + ": voice messages",
         model,
         edit([](NotificationPanel* p) {
             // Commas are dropped and the capital is lowered: "a,<,0,F,m" is stored as the five
             // characters "a<0fm". The TCP code below, in contrast, keeps its capital.
             T::editCell(p->texts(), Row::VoiceMessages, 0, "a,<,0,F,m");
         }),
         {{prefix + ".voiceMessages", "a<0fm"}}},
        {label + ": TCP code",
         model,
         edit([](NotificationPanel* p) { T::editCell(p->texts(), Row::TcpCode, 0, "9F"); }),
         {{prefix + ".tcpCode", "9F"}}},
        {label + ": FLASH SMS",
         model,
         edit([](NotificationPanel* p) { p->texts()->setChecked(Row::FlashSms, true); }),
         {{prefix + ".flashSms", 1}}},
        {label + ": add the status",
         model,
         edit([](NotificationPanel* p) { p->texts()->setChecked(Row::AddStatus, true); }),
         {{prefix + ".addStatus", 1}}},
        {label + ": PUSH message of the last class",
         model,
         edit([](NotificationPanel* p) {
             p->pushBox()->setChecked(true);
             // The last entry of the list is stored as 4, so the check also fails if a class is
             // added to or removed from the list.
             p->pushClass()->setCurrentIndex(p->pushClass()->count() - 1);
         }),
         {{prefix + ".push", 1}, {prefix + ".pushClass", 4}}},
    };
}

// Takes the rows by value and moves them over one by one, so their texts and functions are not
// copied again.
void append(std::vector<FieldEdit>& to, std::vector<FieldEdit> more) {
    for (FieldEdit& e : more) {
        to.push_back(std::move(e));
    }
}

std::vector<FieldEdit> inputEdits() {
    constexpr auto N = DeviceModel::Nerim;
    std::vector<FieldEdit> edits = {
        {"every input named in turn with next",
         N,
         [](T& t) {
             // Begins at the first input and relies on the page's own button to move on. If the
             // button skipped an input or stayed where it was, a name would be missing or in the
             // wrong place. The page's grid shows one input at a time: rows are its properties,
             // and column 0 holds the values.
             t.input(0);
             auto* page = t.ui_->inputsPage();
             for (int k = 0; k < 8; ++k) {
                 T::editCell(page->grid(), InputsPage::Name, 0, QString("Łąka %1").arg(k + 1));
                 T::need<QPushButton>(page, "input_next")->click();
             }
         },
         {}},
        {"input name cut to 20 bytes of UTF-8",
         N,
         [](T& t) {
             // The two limits differ. Typing keeps 20 characters, "Oświetlenie zewnętrz", from
             // which the notification text is made without Polish letters and with the input's
             // number. The stored name holds 20 bytes: "ś" and "ę" take two each, so it ends at
             // "zewnęt", 18 characters.
             t.input(4);
             T::editCell(t.ui_->inputsPage()->grid(), InputsPage::Name, 0,
                         "Oświetlenie zewnętrzne");
         },
         {{"INPUT.inputs[5].name", "Oświetlenie zewnęt"},
          {"INPUT.inputs[5].onViolation.text", "Oswietlenie zewnetrz (5)"}}},
        {"input type",
         N,
         [](T& t) {
             t.input(1);
             T::editCell(t.ui_->inputsPage()->grid(), InputsPage::Type, 0, 4);
         },
         {{"INPUT.inputs[2].type", 4}}},
        {"input polarity off",
         N,
         [](T& t) {
             t.input(3);
             T::editCell(t.ui_->inputsPage()->grid(), InputsPage::Polarity, 0, 2);
         },
         {{"INPUT.inputs[4].polarity", 2}}},
        {"delay unit s keeps the delay",
         N,
         [](T& t) {
             // Only the unit is listed as changed, so this row fails if choosing another unit
             // converts or clears the delay's number.
             t.input(5);
             T::editCell(t.ui_->inputsPage()->grid(), InputsPage::DelayUnit, 0, 1);
         },
         {{"INPUT.inputs[6].delayUnit", 1}}},
        {"delay time in ms up to its limit",
         N,
         [](T& t) {
             t.input(0);
             T::editCell(t.ui_->inputsPage()->grid(), InputsPage::DelayTime, 0, 1000000);
         },
         {{"INPUT.inputs[1].delayTime", 1000000}}},
        {"delay time in s up to its limit",
         N,
         [](T& t) {
             t.input(6);
             auto* grid = t.ui_->inputsPage()->grid();
             // The unit goes first so that the number is entered as seconds. The limit depends on
             // the unit: 10000 here, against 1000000 for milliseconds in the row above.
             T::editCell(grid, InputsPage::DelayUnit, 0, 1);
             T::editCell(grid, InputsPage::DelayTime, 0, 10000);
         },
         {{"INPUT.inputs[7].delayUnit", 1}, {"INPUT.inputs[7].delayTime", 10000}}},
        {"lock minutes up to the field's limit",
         N,
         [](T& t) {
             t.input(7);
             T::editCell(t.ui_->inputsPage()->grid(), InputsPage::LockMinutes, 0,
                         static_cast<int>(hi("INPUT.inputs[8].lockMinutes")));
         },
         {{"INPUT.inputs[8].lockMinutes", hi("INPUT.inputs[8].lockMinutes")}}},
        {"user cannot lock",
         N,
         [](T& t) {
             t.input(2);
             t.ui_->inputsPage()->grid()->setChecked(InputsPage::UserCannotLock, true);
         },
         {{"INPUT.inputs[3].userCannotLock", 1}}},
        {"hardware type of inputs 7 and 8",
         N,
         [](T& t) {
             auto* page = t.ui_->inputsPage();
             t.input(6);
             // The number that ends the button's name is the value stored. Inputs 7 and 8
             // correspond to channels 1 and 2 of the analog section, so two clicks must change
             // four fields.
             T::need<QAbstractButton>(page, "input_hardtype_1")->click();
             t.input(7);
             T::need<QAbstractButton>(page, "input_hardtype_3")->click();
         },
         // The analog section keeps a copy of the type.
         {{"INPUT.inputs[7].hardwareType", 1},
          {"INPUT.inputs[8].hardwareType", 3},
          {"ANINP.channels[1].hardwareType", 1},
          {"ANINP.channels[2].hardwareType", 3}}},
    };
    // Fills in the expectations of the first row, which was left empty above, so that row must
    // stay at index 0. For k = 1 they are the name "Łąka 1" and the text "Laka 1 (1)": plain
    // letters and the input's number in brackets.
    for (int k = 1; k <= 8; ++k) {
        const std::string name = "Łąka " + std::to_string(k);
        const std::string input = "INPUT.inputs[" + std::to_string(k) + "]";
        edits[0].expected.emplace_back(input + ".name", name);
        edits[0].expected.emplace_back(
            input + ".onViolation.text",
            "Laka " + std::to_string(k) + " (" + std::to_string(k) + ")");
    }
    // The prefix and the opener must mean the same record: the path counts from 1 and input() from
    // 0, so inputs[2] goes with t.input(1). In the next call the second argument, true, selects
    // the restore panel in place of the violation panel.
    append(edits, notificationEdits("violation of input 2", N, "INPUT.inputs[2].onViolation",
                                    [](T& t) { return t.input(1); }));
    append(edits, notificationEdits("restore of input 6", N, "INPUT.inputs[6].onRestore",
                                    [](T& t) { return t.input(5, true); }));
    // The same grid and the same bit serve the other model, where the columns stand for groups: h
    // is the eighth letter, so column 7 and 0x80.
    edits.push_back({"Quadrim violation SMS to group h",
                     DeviceModel::Quadrim,
                     [](T& t) { t.input(2)->recipients()->setChecked(0, 7, true); },
                     {{"INPUT.inputs[3].onViolation.smsTo", 0x80}}});
    return edits;
}

std::vector<FieldEdit> outputEdits() {
    constexpr auto N = DeviceModel::Nerim;
    // Asks for the grid anew on each call, because the output page belongs to the fixture that
    // runs the edit. The lambdas below capture this helper by value and stay valid after the table
    // is returned.
    auto grid = [](T& t) { return t.ui_->outputsPage()->grid(); };
    std::vector<FieldEdit> edits = {
        {"every output named in turn with next",
         N,
         [](T& t) {
             t.output(0);
             auto* page = t.ui_->outputsPage();
             for (int k = 0; k < 4; ++k) {
                 T::editCell(page->grid(), OutputsPage::Name, 0, QString("Pompa %1").arg(k + 1));
                 T::need<QPushButton>(page, "output_next")->click();
             }
         },
         {{"OUT.outputs[1].name", "Pompa 1"},
          {"OUT.outputs[2].name", "Pompa 2"},
          {"OUT.outputs[3].name", "Pompa 3"},
          {"OUT.outputs[4].name", "Pompa 4"}}},
        {"output name cut to 20 bytes of UTF-8",
         N,
         [grid](T& t) {
             t.output(2);
             // 20 characters but 21 bytes, since "ś" takes two, so the last letter is lost. A
             // limit counted in characters would keep the whole name.
             T::editCell(grid(t), OutputsPage::Name, 0, "Oświetlenie ogrodowe");
         },
         {{"OUT.outputs[3].name", "Oświetlenie ogrodow"}}},
        {"SMS texts switching on and off",
         N,
         [grid](T& t) {
             // Unlike the notification texts, these keep their Polish letters; both sides of the
             // expectation are the same as what is typed.
             t.output(1);
             T::editCell(grid(t), OutputsPage::SmsOn, 0, "Załącz pompę");
             T::editCell(grid(t), OutputsPage::SmsOff, 0, "Wyłącz pompę");
         },
         {{"OUT.outputs[2].smsOn", "Załącz pompę"}, {"OUT.outputs[2].smsOff", "Wyłącz pompę"}}},
        {"DTMF codes",
         N,
         [grid](T& t) {
             t.output(3);
             T::editCell(grid(t), OutputsPage::DtmfOn, 0, "12#*");
             T::editCell(grid(t), OutputsPage::DtmfOff, 0, "9876");
         },
         {{"OUT.outputs[4].dtmfOn", "12#*"}, {"OUT.outputs[4].dtmfOff", "9876"}}},
        {"polarity and action",
         N,
         [grid](T& t) {
             t.output(2);
             T::editCell(grid(t), OutputsPage::Polarity, 0, 1);
             T::editCell(grid(t), OutputsPage::Action, 0, 1);
         },
         {{"OUT.outputs[3].polarity", 1}, {"OUT.outputs[3].action", 1}}},
        {"on time up to its limit",
         N,
         [grid](T& t) {
             t.output(0);
             T::editCell(grid(t), OutputsPage::OnTime, 0,
                         static_cast<int>(hi("OUT.outputs[1].onTime")));
         },
         {{"OUT.outputs[1].onTime", hi("OUT.outputs[1].onTime")}}},
        {"SMS without the code, CLIP confirmed by SMS",
         N,
         [grid](T& t) {
             t.output(3);
             // One box is cleared and the other set, because each must end up different from the
             // new configuration for the row to prove anything.
             grid(t)->setChecked(OutputsPage::SmsNeedsCode, false);
             grid(t)->setChecked(OutputsPage::ClipConfirmSms, true);
         },
         {{"OUT.outputs[4].smsNeedsCode", 0}, {"OUT.outputs[4].clipConfirmSms", 1}}},
        {"switched by the first and the last source",
         N,
         [](T& t) {
             t.output(1);
             auto* list = t.ui_->outputsPage()->switchedBy();
             list->item(0)->setCheckState(Qt::Checked);
             // The row comes from the number of sources, not from the end of the list, because the
             // list has further rows after the sources. The first and last source give bits 0 and
             // 15: 0x0001 + 0x8000 = 0x8001.
             list->item(static_cast<int>(kSwitchedBySources.size()) - 1)
                 ->setCheckState(Qt::Checked);
         },
         {{"OUT.outputs[2].switchedBy", 0x8001}}},
        {"confirmation by pulses",
         N,
         [](T& t) {
             t.output(2);
             auto* list = t.ui_->outputsPage()->switchedBy();
             // The last row of the same list is not a source: it is stored in a field of its own,
             // and switchedBy must stay as it was.
             list->item(list->count() - 1)->setCheckState(Qt::Checked);
         },
         {{"OUT.outputs[3].confirmArmPulses", 1}}},
        {"CLIP by user 3 and by any number",
         N,
         [](T& t) {
             t.output(3);
             // Columns are bit numbers again. User 3 is column 2 (0x004) and "any number" is
             // column 8 (0x100), together 0x104.
             t.ui_->outputsPage()->clipUsers()->setChecked(0, 2, true);
             t.ui_->outputsPage()->clipUsers()->setChecked(0, 8, true);
         },
         {{"OUT.outputs[4].clipUsers", 0x104}}},
        {"CLIP by timer 1",
         N,
         [](T& t) {
             t.output(0);
             T::need<QCheckBox>(t.ui_->outputsPage(), "cliptimer1")->setChecked(true);
         },
         {{"OUT.outputs[1].clipByTimer1", 1}}},
    };
    append(edits, notificationEdits("switching on output 3", N, "OUT.outputs[3].onSwitchOn",
                                    [](T& t) { return t.output(2); }));
    append(edits, notificationEdits("switching off output 4", N, "OUT.outputs[4].onSwitchOff",
                                    [](T& t) { return t.output(3, true); }));
    return edits;
}

std::vector<FieldEdit> userEdits() {
    using P = PhonesPage;
    constexpr auto N = DeviceModel::Nerim;
    constexpr auto Q = DeviceModel::Quadrim;
    std::vector<FieldEdit> edits = {
        {"Nerim: every user's name",
         N,
         [](T& t) {
             for (int r = 0; r < 8; ++r) {
                 T::editCell(t.ui_->phonesPage()->users(), r, P::UserName,
                             QString("Użytkownik %1").arg(r + 1));
             }
         },
         {}},
        {"Nerim: name of 25 characters",
         N,
         [](T& t) {
             // Cut after 20 characters, with the trailing space kept. The limit does not count
             // UTF-8 bytes as the names of inputs and outputs do: this result would be 21 bytes,
             // because "ś" takes two.
             T::editCell(t.ui_->phonesPage()->users(), 2, P::UserName, "Kowalska-Wiśniewska Maria");
         },
         {{"USERS.users[3].name", "Kowalska-Wiśniewska "}}},
        {"Nerim: phone of 16 characters",
         N,
         [](T& t) {
             // The plus sign and 15 digits make 16 characters, and all of them must be kept.
             T::editCell(t.ui_->phonesPage()->users(), 5, P::UserPhone, "+486012345678901");
         },
         {{"USERS.users[6].phone", "+486012345678901"}}},
        {"Nerim: e-mail",
         N,
         [](T& t) {
             // 31 characters are typed and 30 kept, so the address loses its last letter.
             T::editCell(t.ui_->phonesPage()->users(), 7, P::UserEmail,
                         "serwis.alarmy@przyklad-firmy.pl");
         },
         {{"USERS.users[8].email", "serwis.alarmy@przyklad-firmy.p"}}},
        {"Nerim: group",
         N,
         [](T& t) { T::editCell(t.ui_->phonesPage()->users(), 3, P::UserGroup, 7); },
         {{"USERS.users[4].group", "h"}}},
        {"Quadrim: name of 25 characters kept to 20",
         Q,
         [](T& t) {
             // The Quadrim edits its users in another grid than the Nerim, but the names go to the
             // same section and are cut in the same way. Row 1 is users[2].
             T::editCell(t.ui_->phonesPage()->emails(), 1, P::EmailName,
                         "Kowalska-Wiśniewska Maria");
         },
         {{"USERS.users[2].name", "Kowalska-Wiśniewska "}}},
        {"Quadrim: e-mail and group",
         Q,
         [](T& t) {
             T::editCell(t.ui_->phonesPage()->emails(), 6, P::EmailAddress, "ochrona@example.pl");
             // The group is chosen by its index in the list and stored as a letter: 4 gives "e",
             // just as 7 gives "h" in the Nerim row above.
             T::editCell(t.ui_->phonesPage()->emails(), 6, P::EmailGroup, 4);
         },
         {{"USERS.users[7].email", "ochrona@example.pl"}, {"USERS.users[7].group", "e"}}},
        {"Quadrim: an e-mail leaves the user's phone bytes",
         Q,
         [](T& t) {
             T::editCell(t.ui_->phonesPage()->emails(), 3, P::EmailAddress, "nowy@example.pl");
         },
         {{"USERS.users[4].email", "nowy@example.pl"}},
         [](T& t) {
             // Puts a phone number beside the e-mail address before the edit. The store is a copy,
             // so it has to be changed, written back with set() and shown again with
             // refreshPages(). Index 3 in the record is users[4] in the paths.
             SettingsStore s = t.ui_->store();
             auto users = s.get<UsersSection>();
             users.users[3].setPhone("+48111222333");
             s.set(users);
             t.ui_->refreshPages(s);
         }},
        {"Quadrim: the service number is user 1's phone",
         Q,
         [](T& t) {
             T::need<QLineEdit>(t.ui_->phonesPage(), "servicenumber")->setText("+48500600700");
         },
         {{"USERS.users[1].phone", "+48500600700"}}},
    };
    // Completes the first row, where the eight names are typed. The row number in the loop there
    // and the index here are one apart: grid row 0 is users[1].
    for (int u = 1; u <= 8; ++u) {
        edits[0].expected.emplace_back("USERS.users[" + std::to_string(u) + "].name",
                                       "Użytkownik " + std::to_string(u));
    }
    return edits;
}

std::vector<FieldEdit> testTimesCountEdits() {
    constexpr auto N = DeviceModel::Nerim;
    auto comm = [](T& t) { return t.ui_->commPage(); };
    return {
        {"test type",
         N,
         [comm](T& t) { T::need<QComboBox>(comm(t), "testtype")->setCurrentIndex(4); },
         {{"TEST.testType", 4}}},
        {"test every hours and minutes up to their limits",
         N,
         [comm](T& t) {
             // hi() supplies both the value to set and the value expected. A spin whose maximum is
             // below the field's limit would clamp the number, and the comparison would fail.
             T::need<QSpinBox>(comm(t), "testhours")
                 ->setValue(static_cast<int>(hi("TEST.testHour")));
             T::need<QSpinBox>(comm(t), "testminutes")
                 ->setValue(static_cast<int>(hi("TEST.testMinute")));
         },
         {{"TEST.testHour", hi("TEST.testHour")}, {"TEST.testMinute", hi("TEST.testMinute")}}},
        {"test daily at a time",
         N,
         [comm](T& t) {
             // The schedule is switched before the time is set. The time of day goes into the same
             // two fields as the hours and minutes of the interval above: 13:07 is stored as
             // testHour 13 and testMinute 7.
             T::need<QButtonGroup>(comm(t), "testschedule")->button(1)->click();
             T::need<QTimeEdit>(comm(t), "testtime")->setTime(QTime(13, 7));
         },
         {{"TEST.testSchedule", 1}, {"TEST.testHour", 13}, {"TEST.testMinute", 7}}},
        {"test by timer 1",
         N,
         [comm](T& t) { T::need<QButtonGroup>(comm(t), "testschedule")->button(2)->click(); },
         {{"TEST.testSchedule", 2}}},
        {"test to user 8 too",
         N,
         [comm](T& t) { T::need<app::CheckGrid>(comm(t), "testto")->setChecked(0, 7, true); },
         {{"TEST.testTo", 0x81}}},
        {"test text",
         N,
         [comm](T& t) { T::need<QLineEdit>(comm(t), "testtext")->setText("Próba łączności OK"); },
         {{"TEST.testText", "Próba łączności OK"}}},
        {"status items: system and the last",
         N,
         [comm](T& t) {
             auto* list = T::need<QListWidget>(comm(t), "statusitems");
             list->item(0)->setCheckState(Qt::Checked);
             // The last row is stored in bit 16, so with bit 0 for the first the mask is 0x10001.
             // It no longer fits in 16 bits, which makes this a check of the field's width too.
             list->item(list->count() - 1)->setCheckState(Qt::Checked);
         },
         {{"TEST.statusItems", 0x10001}}},
        {"times up to their limits",
         N,
         [comm](T& t) {
             auto* g = comm(t)->timesGrid();
             T::editCell(g, 0, 0, static_cast<int>(hi("TIMES.ringTime")));
             T::editCell(g, 1, 0, static_cast<int>(hi("TIMES.clipTime")));
             T::editCell(g, 2, 0, static_cast<int>(hi("TIMES.smsWaitTime")));
         },
         {{"TIMES.ringTime", hi("TIMES.ringTime")},
          {"TIMES.clipTime", hi("TIMES.clipTime")},
          {"TIMES.smsWaitTime", hi("TIMES.smsWaitTime")}}},
        {"counters",
         N,
         [comm](T& t) {
             auto* g = comm(t)->countGrid();
             T::editCell(g, 0, 0, static_cast<int>(hi("COUNT.dailySms")));
             // The low limit is used here and the high one for the first and last counter, so the
             // grid is tried at both ends of its ranges. The 7 below is an ordinary value in
             // between.
             T::editCell(g, 1, 0, static_cast<int>(lo("COUNT.dailyCalls")));
             T::editCell(g, 2, 0, 7);
             T::editCell(g, 3, 0, static_cast<int>(hi("COUNT.callQueue")));
         },
         {{"COUNT.dailySms", hi("COUNT.dailySms")},
          {"COUNT.dailyCalls", lo("COUNT.dailyCalls")},
          {"COUNT.dailyEmails", 7},
          {"COUNT.callQueue", hi("COUNT.callQueue")}}},
    };
}

// A check box, found by name on a page, set against its default.
FieldEdit checkBox(const std::string& path, std::function<QWidget*(T&)> page, const char* name,
                   bool on) {
    // `on` must be the opposite of what a new configuration holds; otherwise run() reports that
    // the value was there before the edit. The name is captured as a bare pointer, so pass a
    // string literal, which outlives the row.
    return {path + " by " + name,
            DeviceModel::Nerim,
            [page, name, on](T& t) { T::need<QCheckBox>(page(t), name)->setChecked(on); },
            {{path, on ? 1 : 0}}};
}

std::vector<FieldEdit> optionEdits() {
    constexpr auto N = DeviceModel::Nerim;
    auto sim = [](T& t) -> QWidget* { return t.ui_->simPage(); };
    auto comm = [](T& t) -> QWidget* { return t.ui_->commPage(); };
    auto options = [](T& t) -> QWidget* { return t.ui_->optionsPage(); };
    auto inputs = [](T& t) -> QWidget* { return t.ui_->inputsPage(); };
    std::vector<FieldEdit> edits = {
        {"SIM PIN",
         N,
         [sim](T& t) { T::need<QLineEdit>(sim(t), "pin")->setText("4321"); },
         {{"OPT.pin", "4321"}}},
        {"SIM number of 19 characters keeps 16",
         N,
         [sim](T& t) { T::need<QLineEdit>(sim(t), "nrmodemu")->setText("+48 601 234 567 890"); },
         {{"OPT.simNumber", "+48 601 234 567 "}}},
        {"SMS centre",
         N,
         [sim](T& t) { T::need<QLineEdit>(sim(t), "smscentre")->setText("+48790998250"); },
         {{"OPT.smsCentre", "+48790998250"}}},
        {"PUSH notifications with the mobile access",
         N,
         [sim](T& t) {
             // One row, two sections: the group box sets a field of COMM and the check box one of
             // OPT. COMM is not among the sections these tables cover, but its changes are still
             // seen and so have to be listed.
             T::need<QGroupBox>(sim(t), "mobile_connection_enabled")->setChecked(true);
             T::need<QCheckBox>(sim(t), "puschcheck")->setChecked(true);
         },
         {{"OPT.pushEnabled", 1}, {"COMM.mobileAccess", 1}}},
        {"incoming calls answered after the longest time",
         N,
         [options](T& t) {
             T::need<QButtonGroup>(options(t), "callanswer")->button(3)->click();
             T::need<QSpinBox>(options(t), "callanswertime")
                 ->setValue(static_cast<int>(hi("OPT.callAnswerTime")));
         },
         {{"OPT.callAnswer", 3}, {"OPT.callAnswerTime", hi("OPT.callAnswerTime")}}},
        {"#DTMF ends the voice call",
         N,
         [options](T& t) {
             T::need<QListWidget>(options(t), "otheroptions")->item(0)->setCheckState(Qt::Checked);
         },
         {{"OPT.dtmfHashEndsVoice", 1}}},
        {"buzzer on module failures, red LED on temperature",
         N,
         [options](T& t) {
             // The number in the control's name is the bit it sets: buzzer_3 gives 1 << 3 = 0x08
             // and redled_0 gives 1 << 0 = 0x01.
             T::need<QCheckBox>(options(t), "buzzer_3")->setChecked(true);
             T::need<QCheckBox>(options(t), "redled_0")->setChecked(true);
         },
         {{"OPT.buzzerAlarms", 0x08}, {"OPT.redLedAlarms", 0x01}}},
        {"LCD backlight off after 5 min, binary screen",
         N,
         [options](T& t) {
             T::need<QButtonGroup>(options(t), "lcdbacklight")->button(1)->click();
             T::need<QButtonGroup>(options(t), "lcdscreen")->button(3)->click();
         },
         {{"OPT.lcdBacklight", 1}, {"OPT.lcdScreen", 3}}},
        {"clock correction and time zone at their limits",
         N,
         [options](T& t) {
             T::need<QSpinBox>(options(t), "clockcorrection")
                 ->setValue(static_cast<int>(lo("OPT.clockCorrection")));
             T::need<QSpinBox>(options(t), "timezone")
                 ->setValue(static_cast<int>(hi("OPT.timeZone")));
         },
         {{"OPT.clockCorrection", lo("OPT.clockCorrection")},
          {"OPT.timeZone", hi("OPT.timeZone")}}},
        {"PREPAID control",
         N,
         [comm](T& t) {
             auto* box = T::need<QGroupBox>(comm(t), "prepaidgroup");
             box->setChecked(true);
             // setChecked() emits only toggled. A group box emits clicked when a user clicks it,
             // so the signal is sent by hand to run what is connected to it.
             emit box->clicked(true);
             T::need<QLineEdit>(comm(t), "ussdcode")->setText("*124*#");
             T::need<QSpinBox>(comm(t), "mincredit")
                 ->setValue(static_cast<int>(hi("OPT.minCredit")));
             T::need<QCheckBox>(comm(t), "ussdreport")->setChecked(true);
         },
         {{"OPT.prepaidControl", 1},
          {"OPT.ussdCode", "*124*#"},
          {"OPT.minCredit", hi("OPT.minCredit")},
          {"OPT.ussdReport", 1}}},
        {"USSD code from the examples",
         N,
         [comm](T& t) {
             auto* examples = T::need<QComboBox>(comm(t), "ussdexamples");
             examples->setCurrentIndex(4);
             // Choosing an index in code does not emit activated, which belongs to a user's
             // choice. It is emitted here because picking an example has to copy its code into the
             // settings.
             emit examples->activated(4);
         },
         {{"OPT.ussdCode", "*127*1#"}}},
        {"AC loss delay up to its limit",
         N,
         [comm](T& t) {
             T::need<QSpinBox>(comm(t), "aclossdelay")
                 ->setValue(static_cast<int>(hi("OPT.acLossDelay")));
         },
         {{"OPT.acLossDelay", hi("OPT.acLossDelay")}}},
        {"the app may edit its screen",
         N,
         [](T& t) {
             auto* editor = t.ui_->screenEditor();
             // The editor is loaded first and confirmed last: the box is changed in the editor,
             // and confirm() is what hands the change over for the collect to find.
             editor->loadFromStore();
             T::need<QCheckBox>(editor, "apk_can_editcheck")->setChecked(true);
             editor->confirm();
         },
         {{"OPT.appCanEditScreen", 1}},
         // Confirming lays the tiles out; that is not the flag's doing.
         [](T& t) {
             t.ui_->screenEditor()->loadFromStore();
             t.ui_->screenEditor()->confirm();
         }},
    };
    // The last argument is the value to set, and it has to differ from the new configuration's:
    // true where the option starts off, false where it starts on, as for smsConfirm, smsControl,
    // smsSending and calling.
    edits.push_back(checkBox("OPT.pulseZone", inputs, "pulsezone", true));
    edits.push_back(checkBox("OPT.smsConfirm", options, "smsconfirm", false));
    edits.push_back(checkBox("OPT.smsControl", options, "smscontrol", false));
    edits.push_back(checkBox("OPT.smsListOnly", options, "smslistonly", true));
    edits.push_back(checkBox("OPT.noOutputSmsConfirm", options, "nooutputsmsconfirm", true));
    edits.push_back(checkBox("OPT.smsEcho", options, "smsecho", true));
    edits.push_back(checkBox("OPT.gsmTimeUpdate", options, "gsmtimeupdate", true));
    edits.push_back(checkBox("OPT.ntpSync", comm, "ntpsync", true));
    edits.push_back(checkBox("OPT.summerTime", comm, "summertime", true));
    edits.push_back(checkBox("OPT.batteryTest", comm, "batterytest", true));
    edits.push_back(checkBox("OPT.facInactive", comm, "facinactive", true));
    edits.push_back(checkBox("OPT.smsSending", sim, "smssending", false));
    edits.push_back(checkBox("OPT.calling", sim, "callactive", false));
    edits.push_back(checkBox("OPT.noLowSignalFailure", sim, "nolowsignal", true));
    edits.push_back(checkBox("OPT.noJammingMonitor", sim, "nojamming", true));
    edits.push_back(checkBox("OPT.modemRestart24h", sim, "modemrestart24h", true));
    return edits;
}

std::vector<FieldEdit> timerEdits() {
    constexpr auto N = DeviceModel::Nerim;
    using C = TimerColumn;
    auto col = [](C c) { return static_cast<int>(c); };
    std::vector<FieldEdit> edits = {
        {"timer 1 yearly, two moments",
         N,
         [col](T& t) {
             auto* g = t.timer(0, 0);
             T::editCell(g, 0, col(C::Month), 12);
             T::editCell(g, 0, col(C::Day), 31);
             T::editCell(g, 0, col(C::Time), QTime(23, 59, 58));
             // Adds a row below row 0. The first entry is expected to be ON and the added one OFF
             // without either being set by hand; OFF is 0, which the entry held already, hence the
             // `false` in its expectation.
             T::clickCell(g, 0, C::Plus);
             T::editCell(g, 1, col(C::Month), 3);
             T::editCell(g, 1, col(C::Day), 1);
             // Only the second is listed for this entry. Its hour and minute are 0, as they were
             // before, and the check on unlisted fields covers them.
             T::editCell(g, 1, col(C::Time), QTime(0, 0, 1));
         },
         {{"TIMR.timers[1].mode", 0},
          {"TIMR.timers[1].count", 2},
          {"TIMR.timers[1].entries[1].state", 1},
          {"TIMR.timers[1].entries[1].month", 12},
          {"TIMR.timers[1].entries[1].day", 31},
          {"TIMR.timers[1].entries[1].hour", 23},
          {"TIMR.timers[1].entries[1].minute", 59},
          {"TIMR.timers[1].entries[1].second", 58},
          {"TIMR.timers[1].entries[1].weekday", 7},
          {"TIMR.timers[1].entries[2].state", 0, false},
          {"TIMR.timers[1].entries[2].month", 3},
          {"TIMR.timers[1].entries[2].day", 1},
          {"TIMR.timers[1].entries[2].second", 1},
          {"TIMR.timers[1].entries[2].weekday", 7}}},
        {"timer 2 weekly, Saturday on and Monday off",
         N,
         [col](T& t) {
             // In weekly mode the weekday is stored as the number chosen: 6 for Saturday and 1 for
             // Monday. The other modes used here store 7 in its place.
             auto* g = t.timer(1, 2);
             T::editCell(g, 0, col(C::Weekday), 6);
             T::editCell(g, 0, col(C::Time), QTime(8, 0));
             T::clickCell(g, 0, C::Plus);
             T::editCell(g, 1, col(C::Weekday), 1);
             T::editCell(g, 1, col(C::Time), QTime(17, 30));
         },
         {{"TIMR.timers[2].mode", 2},
          {"TIMR.timers[2].count", 2},
          {"TIMR.timers[2].entries[1].state", 1},
          {"TIMR.timers[2].entries[1].weekday", 6},
          {"TIMR.timers[2].entries[1].hour", 8},
          {"TIMR.timers[2].entries[2].weekday", 1},
          {"TIMR.timers[2].entries[2].hour", 17},
          {"TIMR.timers[2].entries[2].minute", 30}}},
        {"timer 3 complete dates, twenty entries at most",
         N,
         [col](T& t) {
             auto* g = t.timer(2, 4);
             // Years are stored counted from 1900: 2040 becomes 140, and 2013 further down becomes
             // 113. 2040 is a leap year, and the year and month are set before the day, so 29
             // February is a real date when it is entered.
             T::editCell(g, 0, col(C::Year), 2040);
             T::editCell(g, 0, col(C::Month), 2);
             T::editCell(g, 0, col(C::Day), 29);
             T::editCell(g, 0, col(C::Time), QTime(12, 0));
             // The grid starts with one row, so 20 clicks would give 21 rows. The last click must
             // be ignored, as the next check confirms.
             for (int r = 0; r < 20; ++r) {
                 T::clickCell(g, g->model()->rowCount() - 1, C::Plus);
             }
             EXPECT_EQ(g->model()->rowCount(), 20);
             T::editCell(g, 19, col(C::Year), 2013);
             // Row 19 is the 20th entry, which the alternation would leave OFF. Setting it ON
             // shows that the state of the last possible row can be edited too.
             T::editCell(g, 19, col(C::State), 1);
         },
         {{"TIMR.timers[3].mode", 4},
          {"TIMR.timers[3].count", 20},
          {"TIMR.timers[3].entries[1].state", 1},
          {"TIMR.timers[3].entries[1].year", 140},
          {"TIMR.timers[3].entries[1].month", 2},
          {"TIMR.timers[3].entries[1].day", 29},
          {"TIMR.timers[3].entries[1].hour", 12},
          {"TIMR.timers[3].entries[1].weekday", 7},
          {"TIMR.timers[3].entries[20].year", 113}}},
        {"timer 4 daily, a third row added and removed again",
         N,
         [col](T& t) {
             auto* g = t.timer(3, 3);
             T::editCell(g, 0, col(C::Time), QTime(6, 30));
             T::clickCell(g, 0, C::Plus);
             T::editCell(g, 1, col(C::Time), QTime(22, 15));
             T::editCell(g, 1, col(C::State), 0);
             T::clickCell(g, 1, C::Plus);
             // The third row is added and taken away again, and no field of entries[3] is listed.
             // Anything the removed row left behind in the stored entries would be reported as an
             // unexpected change.
             T::clickCell(g, 2, C::Minus);
         },
         {{"TIMR.timers[4].mode", 3},
          {"TIMR.timers[4].count", 2},
          {"TIMR.timers[4].entries[1].state", 1},
          {"TIMR.timers[4].entries[1].hour", 6},
          {"TIMR.timers[4].entries[1].minute", 30},
          {"TIMR.timers[4].entries[1].weekday", 7},
          {"TIMR.timers[4].entries[2].hour", 22},
          {"TIMR.timers[4].entries[2].minute", 15},
          {"TIMR.timers[4].entries[2].weekday", 7}}},
    };
    // Needs a prepare step because a new configuration has no weekly entries to lose: without it
    // the values would be zero both before and after. Mode 5 must clear both entries and leave a
    // count of 1.
    edits.push_back({"timer 2 switched off drops its entries",
                     N,
                     [](T& t) { t.timer(1, 5); },
                     {{"TIMR.timers[2].mode", 5},
                      {"TIMR.timers[2].count", 1},
                      {"TIMR.timers[2].entries[1].hour", 0},
                      {"TIMR.timers[2].entries[1].weekday", 0},
                      {"TIMR.timers[2].entries[1].state", 0},
                      {"TIMR.timers[2].entries[2].hour", 0},
                      {"TIMR.timers[2].entries[2].weekday", 0}},
                     [](T& t) {
                         SettingsStore s = t.ui_->store();
                         auto timers = s.get<TimrRecord>();
                         TimerBlock& b = timers.timers[1];
                         b.mode = static_cast<std::uint8_t>(TimerMode::Weekly);
                         b.count = 2;
                         // State 1, hour 7 and weekday 3; the entry below has state 0 and hour 19.
                         // Since that state is already 0, the expectations do not list it for the
                         // second entry.
                         b.entries[0] = {1, 0, 0, 0, 7, 0, 0, 3};
                         b.entries[1] = {0, 0, 0, 0, 19, 0, 0, 3};
                         s.set(timers);
                         t.ui_->refreshPages(s);
                     }});
    // Added rows alternate OFF and ON from the second on; the last one was set ON by hand.
    // A complete date without a day of week stores 7 (none).
    FieldEdit& dates = edits[2];
    // Completes the row of timer 3 with entries 2 to 20. Entry 3 is expected ON and entry 4 OFF,
    // while entry 20 is ON by hand. An OFF state equals the zero that was there before, so `state
    // != 0` also serves as the `changes` flag.
    for (int n = 2; n <= 20; ++n) {
        const std::string entry = "TIMR.timers[3].entries[" + std::to_string(n) + "]";
        const int state = n == 20 || n % 2 == 1 ? 1 : 0;
        dates.expected.emplace_back(entry + ".state", state, state != 0);
        dates.expected.emplace_back(entry + ".weekday", 7);
    }
    return edits;
}

// The tables, one per page or group of pages.
struct Table {
    // Also becomes the end of the test's name, so it must be unique and made of letters and digits
    // only.
    const char* name;
    // A function and not a finished list: the rows are built when a test asks for them, so the
    // layouts that hi() and lo() read are not needed while the program's static objects are still
    // being set up.
    std::vector<FieldEdit> (*edits)();
};
const Table kTables[] = {
    {"Inputs", inputEdits},   {"Outputs", outputEdits},
    {"Users", userEdits},     {"TestTimesCounters", testTimesCountEdits},
    {"Options", optionEdits}, {"Timers", timerEdits},
};

// The sections these edits cover, and their fields that no page edits, each with why.
constexpr SectionId kCovered[] = {SectionId::Input, SectionId::Users, SectionId::Out,
                                  SectionId::Test,  SectionId::Times, SectionId::Count,
                                  SectionId::Opt,   SectionId::Timr};

// Keys have empty brackets, the form generalised() gives, so one key covers all elements of an
// array. The coverage test checks this list both ways: a key must name a real field, and no edit
// may change that field. The text is printed when either fails.
const std::map<std::string, std::string> kNotEdited = {
    {"OUT.outputs[].reserved80", "reserved; every collect writes it zero"},
    {"TEST.reserved26", "not edited: its default 5 travels unchanged"},
    {"COUNT.reserved1", "not edited: its default 10 travels unchanged"},
    {"COUNT.reserved7", "not edited: its default 3 travels unchanged"},
    {"OPT.reserved58", "not edited: its default 90 travels unchanged"},
    {"OPT.userRowsMinus2", "written by every Nerim collect from the users grid's fixed rows"},
    {"OPT.scriptMethod", "written by the logic page when the image is built, not by a collect"},
};

class FieldTableTest : public SettingsFieldsTest, public ::testing::WithParamInterface<Table> {};

// All rows of a table run one after another in the same window. A failed row does not stop the
// rest, because run() reports most failures without leaving the loop.
TEST_P(FieldTableTest, EditsLandInTheirFieldsAndNoOther) {
    for (const FieldEdit& e : GetParam().edits()) {
        run(e);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, FieldTableTest, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<Table>& info) {
                             return std::string(info.param.name);
                         });

// No control edits the users grid's row count: a Nerim collect writes it from the grid's
// eight rows, a Quadrim collect leaves it.
TEST_F(SettingsFieldsTest, UserRowCountIsWrittenForNerimOnly) {
    const Field* rows = fieldAt("OPT.userRowsMinus2");
    ASSERT_NE(rows, nullptr);
    for (const auto& [model, expected] :
         {std::pair{DeviceModel::Nerim, 7}, std::pair{DeviceModel::Quadrim, 0}}) {
        SCOPED_TRACE(static_cast<int>(model));
        useModel(model);
        SettingsStore s;
        newConfiguration(s, model);
        // Makes the result below meaningful: the field is 0 at the start, so 7 can only come from
        // the collect, and 0 for the Quadrim means that the collect left it alone.
        ASSERT_EQ(readInteger(*rows, s.bytes(SectionId::Opt)), 0);
        ui_->refreshPages(s);
        ui_->collectSettings(s);
        EXPECT_EQ(readInteger(*rows, s.bytes(SectionId::Opt)), expected);
    }
}

// The Quadrim number list kept beside the sections: its grid's cells, "+" and "-" land in
// the entries of the list block, and nothing else of the block changes.
TEST_F(SettingsFieldsTest, NumberListEditsLandInTheirEntries) {
    useModel(DeviceModel::Quadrim);
    auto block = std::make_unique<NumberListBlock>();
    block->fill(0);
    ui_->numberListToGrid(*block, 0);
    auto* phones = ui_->phonesPage();
    app::TableGrid* grid = phones->numbers();
    // The list block lies outside the settings sections, so snapshot() does not reach it. This
    // reads it in the same way through its own layout, with paths such as "entries[1].name".
    auto entries = [&] {
        Snapshot out;
        forEachField(
            numberListLayout(), *block, "",
            [&](const std::string& path, const Field& f, std::span<const std::uint8_t> element) {
                out[path] = valueOf(f, element);
            });
        return out;
    };
    ASSERT_EQ(ui_->gridToNumberList(*block), 1);
    // Taken after the grid has been written to the block once, so whatever that writing does by
    // itself is in the baseline. The grid with no number typed already counts as one entry.
    const Snapshot before = entries();

    // A name the entry cannot hold whole (21 bytes of UTF-8, or a comma the module's list
    // text would split at) is refused; 20 bytes are taken.
    editCell(grid, 0, PhonesPage::NumberName, "Żak-Wiśniewska Łuc");
    // A refused name leaves the cell empty. It is not shortened, as the names on the other pages
    // are.
    EXPECT_EQ(grid->cell(0, PhonesPage::NumberName), "");
    editCell(grid, 0, PhonesPage::NumberName, "Żak, Anna");
    EXPECT_EQ(grid->cell(0, PhonesPage::NumberName), "");
    editCell(grid, 0, PhonesPage::NumberName, "Żak-Wiśniewska Łu");
    // Typing stops where the entry is full.
    {
        const QModelIndex name = grid->model()->index(0, PhonesPage::NumberName);
        // The editor is made by hand because editCell() puts in the whole text at once, and here
        // each character must pass the check alone. It is never committed, so the cell keeps the
        // name entered above.
        std::unique_ptr<QWidget> editor(
            grid->itemDelegate()->createEditor(grid->viewport(), QStyleOptionViewItem(), name));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_NE(edit, nullptr);
        // One character at a time, through the editor's checks as a key press goes.
        const auto type = [edit](const QString& text) {
            for (const QChar c : text) {
                edit->insert(QString(c));
            }
        };
        type("Łucja Ż, Anna");
        // Only the comma is refused, and typing goes on after it.
        EXPECT_EQ(edit->text(), "Łucja Ż Anna");
        edit->clear();
        type("Żak-Wiśniewska Łucja");
        // "Żak-Wiśniewska Łu" is 17 characters but 20 bytes, as "Ż", "ś" and "Ł" take two each.
        // The "c" would be byte 21, so it and the letters after it are refused.
        EXPECT_EQ(edit->text(), "Żak-Wiśniewska Łu");
    }
    editCell(grid, 0, PhonesPage::NumberPhone, "+48601000001");
    editCell(grid, 0, PhonesPage::NumberGroup, 2);
    emit grid->clicked(grid->model()->index(0, PhonesPage::NumberPlus));
    editCell(grid, 1, PhonesPage::NumberPhone, "600700800");
    emit grid->clicked(grid->model()->index(1, PhonesPage::NumberPlus));
    editCell(grid, 2, PhonesPage::NumberPhone, "111");
    // The third row has a phone number when it is removed. The count must go back to 2, and "111"
    // must not remain in entries[3], which the comparison at the end would report.
    emit grid->clicked(grid->model()->index(2, PhonesPage::NumberMinus));
    EXPECT_EQ(ui_->gridToNumberList(*block), 2);

    const Snapshot after = entries();
    // An added row takes the group of the row it was added below.
    const std::map<std::string, Value> expected = {
        {"entries[1].name", std::string("Żak-Wiśniewska Łu")},
        {"entries[1].phone", std::string("+48601000001")},
        {"entries[1].group", std::string("c")},
        {"entries[2].phone", std::string("600700800")},
        {"entries[2].group", std::string("c")},
    };
    // Checks that the listed entries have their values; the loop below checks that no other field
    // of the block has moved. Group index 2 is stored as "c", and the second row has it without
    // being edited.
    for (const auto& [path, value] : expected) {
        EXPECT_EQ(show(after.at(path)), show(value)) << path;
    }
    for (const auto& [path, value] : after) {
        if (!expected.contains(path) && before.at(path) != value) {
            ADD_FAILURE() << path << " changed from " << show(before.at(path)) << " to "
                          << show(value);
        }
    }
}

// Coverage of fields, not of tests: each field of the sections is changed by some edit above
// or named, with its reason, as one that no page edits.
TEST(SettingsFieldsCoverage, EveryFieldIsEditedOrListedAsNotEdited) {
    // Builds the tables but runs none of the edits, so it needs no window. It relies on the tests
    // above to show that the expectations listed there really come true.
    std::set<std::string> edited;
    for (const Table& table : kTables) {
        for (const FieldEdit& e : table.edits()) {
            for (const Expect& x : e.expected) {
                // An expectation that allows the value to have been there before proves no edit,
                // so it does not count as coverage.
                if (x.changes) {
                    edited.insert(generalised(x.path));
                }
            }
        }
    }
    std::set<std::string> missing;
    std::set<std::string> described;
    for (const SectionId id : kCovered) {
        const Layout* layout = sectionLayout(id);
        ASSERT_NE(layout, nullptr) << sectionName(id);
        const std::vector<std::uint8_t> zeros(sectionSize(id));
        forEachField(*layout, zeros, std::string(sectionName(id)),
                     [&](const std::string& path, const Field&, std::span<const std::uint8_t>) {
                         const std::string g = generalised(path);
                         // Every path met is remembered, whether covered or not, so that the last
                         // loop can tell when an entry of kNotEdited no longer names a field.
                         described.insert(g);
                         if (!edited.contains(g) && !kNotEdited.contains(g)) {
                             missing.insert(g);
                         }
                     });
    }
    std::string list;
    for (const std::string& m : missing) {
        list += "\n  " + m;
    }
    EXPECT_TRUE(missing.empty()) << "fields no edit changes:" << list;
    // Keeps the list of exceptions honest: an entry fails once its field is gone or renamed, and
    // also once an edit starts to cover it.
    for (const auto& [path, why] : kNotEdited) {
        EXPECT_TRUE(described.contains(path)) << path << " is no field (" << why << ")";
        EXPECT_FALSE(edited.contains(path)) << path << " is edited after all (" << why << ")";
    }
}

}  // namespace
}  // namespace nerim::test
