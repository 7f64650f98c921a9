// Every editor bound to a field description offers exactly the description's limits, so a
// limit changed in one place and not the other shows up here: the spins, sliders and edit
// fields of the pages and windows, and the cell editors of their grids.
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include <memory>
#include <set>

#include "main_window.h"
#include "pages/field_editors.h"
#include "pages/grids.h"
#include "settings_pages.h"
#include "ui_fixture.h"

namespace nerim::test {
namespace {

using app::MainWindow;
using app::SettingsPagesUi;

class EditorLimitsTest : public PagesWindowTest {
public:
    void SetUp() override {
        PagesWindowTest::SetUp();
        buildEveryPage();
        ui_->analogWindow();
        ui_->screenEditor();
        ui_->appCardWindow();
    }

    // The description of a bound editor; a key naming no field fails the test.
    static const Field* described(const QString& key) {
        const Field* f = app::fieldOfKey(key);
        EXPECT_NE(f, nullptr) << key.toStdString();
        return f;
    }

    // Compares one editor with its description; returns the field key it is bound to.
    static void expectLimits(QWidget* w, const QString& key, const std::string& where) {
        const Field* f = described(key);
        if (!f) {
            return;
        }
        SCOPED_TRACE(where + " -> " + key.toStdString());
        const EditorLimits l = editorLimits(*f);
        if (auto* s = qobject_cast<QSpinBox*>(w)) {
            EXPECT_EQ(s->minimum(), static_cast<int>(l.minimum));
            EXPECT_EQ(s->maximum(), static_cast<int>(l.maximum));
            EXPECT_EQ(s->singleStep(), static_cast<int>(l.step));
        } else if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
            EXPECT_DOUBLE_EQ(d->minimum(), l.minimum);
            EXPECT_DOUBLE_EQ(d->maximum(), l.maximum);
            EXPECT_DOUBLE_EQ(d->singleStep(), l.step);
            EXPECT_EQ(d->decimals(), l.decimals);
        } else if (auto* sl = qobject_cast<QSlider*>(w)) {
            EXPECT_EQ(sl->minimum(), static_cast<int>(l.minimum));
            EXPECT_EQ(sl->maximum(), static_cast<int>(l.maximum));
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(e->maxLength(), l.chars);
        } else {
            ADD_FAILURE() << "a bound widget of no known kind";
        }
    }
};

TEST_F(EditorLimitsTest, EveryBoundEditorHasTheLimitsOfItsField) {
    std::set<std::string> seen;  // widget names and grid cells that were compared
    for (QWidget* w : window_->findChildren<QWidget*>()) {
        const QVariant key = w->property(app::kFieldProperty);
        if (key.isValid()) {
            expectLimits(w, key.toString(), w->objectName().toStdString());
            seen.insert(w->objectName().toStdString());
        }
    }
    // Grid cells: the editor the delegate opens, made from the row's or column's editor.
    QWidget parent;
    auto check = [&](const app::RowEditor& e, const std::string& where) {
        if (e.field.isEmpty()) {
            return;
        }
        std::unique_ptr<QWidget> editor(app::createCellEditor(e, &parent));
        ASSERT_NE(editor, nullptr) << where;
        expectLimits(editor.get(), e.field, where);
        seen.insert(where);
    };
    for (auto* grid : window_->findChildren<app::ParameterGrid*>()) {
        for (int r = 0; r < grid->rows(); ++r) {
            check(grid->rowEditor(r), grid->objectName().toStdString() + "/" + std::to_string(r));
        }
    }
    for (auto* grid : window_->findChildren<app::TableGrid*>()) {
        for (int c = 0; c < grid->table()->columnCount(); ++c) {
            check(grid->columnEditor(c),
                  grid->objectName().toStdString() + "/" + std::to_string(c));
        }
    }
    // The editors whose limits once lived only in their widgets are among those bound.
    for (const char* name : {"nrmodemu",       "smscentre",
                             "ussdcode",       "pin",
                             "callanswertime", "aclossdelay",
                             "mincredit",      "logmax",
                             "testminutes",    "delay_U",
                             "analoginterval", "analog1_val",
                             "hist_U",         "ya",
                             "temp1_val",      "hister_val",
                             "t_offset",       "temp_interval",
                             "audiodelay",     "ear_gain",
                             "door_potvalue",  "gprssettings/6",
                             "smtpgrid/1",     "smtpgrid/0",
                             "apngrid/0",      "timesgrid/2",
                             "countgrid/3",    "timergrid1/2",
                             "timergrid4/3",   "timergrid2/4",
                             "newwyjscia/3",   "wejscianew/5",
                             "telefony/2",     "inputs_sendtext_viol/0"}) {
        EXPECT_TRUE(seen.count(name)) << name << " is not bound to a field";
    }
}

// The limits reach the user: a spin refuses what its field refuses, in shown units.
TEST_F(EditorLimitsTest, ScaledEditorsShowTheirFieldsInTheirOwnUnits) {
    auto* offset = window_->findChild<QDoubleSpinBox*>("t_offset");
    ASSERT_NE(offset, nullptr);
    offset->setValue(7.0);
    EXPECT_DOUBLE_EQ(offset->value(), 5.0);
    offset->setValue(-2.5);
    EXPECT_DOUBLE_EQ(offset->value(), -2.5);
    auto* period = window_->findChild<app::ParameterGrid*>("gprssettings");
    ASSERT_NE(period, nullptr);
    EXPECT_FALSE(period->setNumber(6, 14));
    EXPECT_FALSE(period->setNumber(6, 610));
    EXPECT_TRUE(period->setNumber(6, 600));
    auto* timers = window_->findChild<app::TableGrid*>("timergrid1");
    ASSERT_NE(timers, nullptr);
    std::unique_ptr<QWidget> year(app::createCellEditor(timers->columnEditor(2), nullptr));
    auto* spin = qobject_cast<QSpinBox*>(year.get());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 2013);
    EXPECT_EQ(spin->maximum(), 2040);
    auto* sim = window_->findChild<QLineEdit*>("nrmodemu");
    ASSERT_NE(sim, nullptr);
    sim->setText("+48 600 100 200 300 400");
    EXPECT_EQ(sim->text().size(), 19);
}

}  // namespace
}  // namespace nerim::test
