// The logic page: the wizard grids' row and block rules, generating and previewing a program,
// the size label, the simulator running a generated program and stopping it, and script
// errors shown with their line.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <chrono>

#include "configuration/new_configuration.h"
#include "logic/logic_page.h"
#include "logic/logic_sections.h"
#include "logic/script_editor.h"
#include "logic/simulator.h"
#include "logic/simulator_tab.h"
#include "logic/wizard_grid.h"
#include "main_window.h"
#include "text/ui_text.h"
#include "ui_fixture.h"

namespace nerim::test {
namespace {

using app::LogicPageWidget;
using app::WizardGrid;

// Fixture for the logic page: each test gets a fresh page bound to its own store. The helpers
// reach grids, labels and buttons by name, so a test enters data the way a user would and then
// reads back what the page shows.
class LogicPageTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        page = std::make_unique<LogicPageWidget>(app::LogicPageContext{&store, {}, {}});
        page->resize(1200, 700);
    }
    void TearDown() override {
        // The page goes first because it was given the address of the store. Boxes still open are
        // closed afterwards, so that openBox() in the next test cannot find one left by this test.
        page.reset();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w)) {
                w->close();
            }
        }
    }

    WizardGrid* grid(const char* name) const { return page->grid(name); }
    // Types text into a content cell (column 1 is the first content column).
    bool type(const char* gridName, int row, int column, const QString& text) {
        // Returns what the model's setData reports, so a test can assert a refusal as well as an
        // accepted entry.
        auto* m = grid(gridName)->gridModel();
        return m->setData(m->index(row, column), text, Qt::EditRole);
    }
    QString cell(const char* gridName, int row, int column) const {
        // data() without a role reads the display text, which is what the user sees in the cell.
        auto* m = grid(gridName)->gridModel();
        return m->index(row, column).data().toString();
    }
    QString label(const char* name) const { return page->findChild<QLabel*>(name)->text(); }
    void click(const char* name) {
        QTest::mouseClick(page->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    // Returns the first visible message box, or null if there is none. A box that exists but is
    // hidden does not count.
    QMessageBox* openBox() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }
    // The rising edge of I1 switching O1 on: the example program of the generator.
    void enterEdgeProgram() {
        ASSERT_TRUE(type("Stringwarunek", 0, 1, "I1"));
        ASSERT_TRUE(type("Stringwarunek", 0, 2, "__|"));
        ASSERT_TRUE(type("StringFunkcja", 0, 1, "O1"));
        ASSERT_TRUE(type("StringFunkcja", 0, 2, "="));
        ASSERT_TRUE(type("StringFunkcja", 0, 3, "1"));
    }

    // Declared before the page, so it is also destroyed after it; the page works on this object
    // through a pointer.
    SettingsStore store;
    std::unique_ptr<LogicPageWidget> page;
};

TEST_F(LogicPageTest, PlusAndMinusFollowEachGridsRowLimit) {
    // One entry per grid: the row count at which "+" must stop adding, and how many content
    // columns follow the number column.
    const struct {
        const char* grid;
        int maxRows;
        int contentColumns;
    } grids[] = {{"Stringwarunek", 4, 4},
                 {"StringFunkcja", 8, 10},
                 {"logicelse", 4, 10},
                 {"initgrid", 4, 10},
                 {"ltimersgrid", 10, 5}};
    for (const auto& g : grids) {
        SCOPED_TRACE(g.grid);
        WizardGrid* view = grid(g.grid);
        auto* m = view->gridModel();
        // Presses "+" more often than the limit allows. From one row with a limit of 4, three of
        // the six presses add rows and the other three must change nothing.
        for (int i = 0; i < g.maxRows + 2; ++i) {
            view->pressPlus(0);
        }
        EXPECT_EQ(m->rowCount(), g.maxRows);
        // Rows are inserted behind row 0, not at the end, so the last row shows the row count only
        // if column 0 is numbered anew after an insertion.
        EXPECT_EQ(m->index(g.maxRows - 1, 0).data().toInt(), g.maxRows);  // renumbered
        // Removes from the bottom until one row is left, the case in which "-" behaves
        // differently.
        while (m->rowCount() > 1) {
            view->pressMinus(m->rowCount() - 1);
        }
        // The only row stays and is emptied.
        ASSERT_TRUE(type(g.grid, 0, 1, QString::fromStdString(m->column(1).words->at(1))));
        view->pressMinus(0);
        EXPECT_EQ(m->rowCount(), 1);
        for (int c = 1; c <= g.contentColumns; ++c) {
            // An emptied cell shows "----", except column 5 of the timers grid, which falls back
            // to "0". The string_view makes this a comparison of the text rather than of two
            // pointers.
            const QString expected =
                std::string_view(g.grid) == "ltimersgrid" && c == 5 ? "0" : "----";
            EXPECT_EQ(cell(g.grid, 0, c), expected) << c;
        }
    }
}

TEST_F(LogicPageTest, ListCellsTakeOnlyListWordsAndTextCellsTheirLength) {
    // A word that is not in the list must be refused and leave the cell as it was, hence the
    // second check on its content.
    EXPECT_FALSE(type("Stringwarunek", 0, 1, "nonsense"));
    EXPECT_EQ(cell("Stringwarunek", 0, 1), "----");
    EXPECT_TRUE(type("StringFunkcja", 0, 3, "-5"));  // an edit cell takes numbers
    // Overlong text is accepted and cut, not refused: setData returns true and the first 20
    // characters remain. The label above the rules shows the stored, shortened comment behind the
    // block number.
    EXPECT_TRUE(type("logiclist", 0, 1, "a comment longer than twenty"));
    EXPECT_EQ(cell("logiclist", 0, 1), "a comment longer tha");
    EXPECT_EQ(label("Labellogic"), "1.a comment longer tha");
}

// A drop-down opens wide enough to read its longest entry, however narrow its column.
TEST_F(LogicPageTest, EveryListOpensAsWideAsItsLongestEntry) {
    // The popup and the viewport widths measured below need a page that is really on screen.
    page->show();
    const struct {
        const char* grid;
        int firstColumn, lastColumn;
    } lists[] = {{"Stringwarunek", 1, 4}, {"StringFunkcja", 1, 8}};
    for (const auto& l : lists) {
        WizardGrid* view = grid(l.grid);
        for (int c = l.firstColumn; c <= l.lastColumn; ++c) {
            SCOPED_TRACE(std::string(l.grid) + " column " + std::to_string(c));
            const QModelIndex at = view->gridModel()->index(0, c);
            view->setCurrentIndex(at);
            view->edit(at);
            auto* combo = qobject_cast<QComboBox*>(view->indexWidget(at));
            // If the view knows no editor for this index, any combo box below the view is taken.
            // That finds the right one only while no editor of an earlier column is left, which is
            // why each round closes its own.
            if (!combo) {
                combo = view->findChild<QComboBox*>();
            }
            ASSERT_NE(combo, nullptr);
            // Measured with the font of the popup's list, since that is where the entries are
            // drawn; the combo box itself may use another font.
            int longest = 0;
            for (int i = 0; i < combo->count(); ++i) {
                longest = std::max(
                    longest, combo->view()->fontMetrics().horizontalAdvance(combo->itemText(i)));
            }
            combo->showPopup();
            ASSERT_TRUE(waitFor([&] { return combo->view()->isVisible(); }, 2000));
            // The viewport excludes the frame and a scroll bar, so an entry hidden partly behind a
            // scroll bar would fail here too.
            EXPECT_GE(combo->view()->viewport()->width(), longest) << combo->count();
            combo->hidePopup();
            view->commitEditor();
            view->closePersistentEditor(at);
            // Lets the events from closing the editor run before the next column opens its own.
            QApplication::processEvents();
        }
    }
}

TEST_F(LogicPageTest, InsertingABlockMovesTheFollowingBlocksWithTheirRows) {
    WizardGrid* blocks = grid("logiclist");
    blocks->pressPlus(0);
    blocks->pressPlus(1);
    ASSERT_EQ(blocks->gridModel()->rowCount(), 3);
    // Block 2 gets a comment and a condition.
    QTest::mouseClick(blocks->viewport(), Qt::LeftButton, {},
                      blocks->visualRect(blocks->gridModel()->index(1, 1)).center());
    // The click on a row of the block list selects that block. The condition and action grids show
    // the selected block, so the entries typed next belong to block 2.
    EXPECT_EQ(label("Labellogic"), "2.----");
    ASSERT_TRUE(type("logiclist", 1, 1, "second"));
    ASSERT_TRUE(type("Stringwarunek", 0, 1, "I1"));
    EXPECT_EQ(label("Labellogic"), "2.second");

    // "+" behind block 1: the former block 2 becomes block 3 with its rows.
    blocks->pressPlus(0);
    // The order is now block 1, the new empty block, "second".
    ASSERT_EQ(blocks->gridModel()->rowCount(), 4);
    EXPECT_EQ(cell("logiclist", 1, 1), "----");
    EXPECT_EQ(cell("logiclist", 2, 1), "second");
    QTest::mouseClick(blocks->viewport(), Qt::LeftButton, {},
                      blocks->visualRect(blocks->gridModel()->index(2, 1)).center());
    // The clicks select block 3 and then block 2, to show that the condition I1 travelled with its
    // block and that the inserted block starts empty.
    EXPECT_EQ(label("Labellogic"), "3.second");
    EXPECT_EQ(cell("Stringwarunek", 0, 1), "I1");
    QTest::mouseClick(blocks->viewport(), Qt::LeftButton, {},
                      blocks->visualRect(blocks->gridModel()->index(1, 1)).center());
    EXPECT_EQ(cell("Stringwarunek", 0, 1), "----");

    // "-" of block 2 (the new one) brings "second" back to place 2.
    blocks->pressMinus(1);
    EXPECT_EQ(blocks->gridModel()->rowCount(), 3);
    EXPECT_EQ(cell("logiclist", 1, 1), "second");
    // Nothing is clicked after the removal: the selected place 2 now holds "second", so the
    // condition grid must have been refilled by the removal itself.
    EXPECT_EQ(cell("Stringwarunek", 0, 1), "I1");
}

TEST_F(LogicPageTest, GeneratedProgramIsPreviewedWithItsSize) {
    setUiLanguage(Language::English);
    // The page was built in SetUp, before the language was switched, so its texts have to be set
    // again before labels are compared.
    page->retranslate();
    enterEdgeProgram();
    click("AdvGlassButton7");
    // I1p keeps the input of the previous pass. When I1 goes from 0 to 1, a pass sees I1p=0 and
    // I1=1 and sets O1, then copies I1, so the next pass sees 1 and 1 and the condition is false.
    // Reading I1p once before the loop keeps an input that is already on at the start from
    // counting as an edge.
    const std::vector<std::string> expected = {"int I1;",     "int I1p;",    "int O1;",
                                               "main(){",     "gbenv();",    "I1p=geti(1);",
                                               "O1=geto(1);", "while(1){",   "gbenv();",
                                               "I1=geti(1);", "O1=geto(1);", "if((I1p==0&&I1==1)){",
                                               "O1=1;",       "};",          "I1p=I1;",
                                               "seto(1,O1);", "};",          "};"};
    EXPECT_EQ(page->editor()->lines(), expected);
    std::size_t size = 0;
    for (const auto& l : expected) {
        // One byte is added per line for its end. These 18 lines give 166 bytes, so the label must
        // show 1882 left of 2048.
        size += l.size() + 1;
    }
    EXPECT_EQ(label("codesizelabel"), QString("Script size:%1 bytes, left %2 bytes")
                                          .arg(size)
                                          .arg(2048 - static_cast<int>(size)));
    EXPECT_EQ(page->editor()->check().errorCount(), 0);
    EXPECT_TRUE(label("scriptcheck").size() > 0);
}

TEST_F(LogicPageTest, SizeLabelOfA1234CharacterScript) {
    setUiLanguage(Language::English);
    page->retranslate();
    // Generates the program anew on every call, so the result matches what the grids hold at that
    // moment.
    auto generatedSize = [&] {
        click("AdvGlassButton7");
        std::size_t n = 0;
        for (const auto& l : page->editor()->lines()) {
            n += l.size() + 1;
        }
        return n;
    };
    WizardGrid* blocks = grid("logiclist");
    WizardGrid* actions = grid("StringFunkcja");
    auto selectBlock = [&](int b) {
        QTest::mouseClick(blocks->viewport(), Qt::LeftButton, {},
                          blocks->visualRect(blocks->gridModel()->index(b, 1)).center());
    };
    // Blocks of "M10 += 12345" rows fill the script to within one SMS row of 1234; the
    // SMS row's text then sets the size to the character.
    int block = 0;
    // Declared outside the loops because the row at which filling stopped is where the SMS row
    // goes afterwards.
    int row = 0;
    bool full = false;
    for (block = 0; block < 10 && !full; ++block) {
        if (block > 0) {
            blocks->pressPlus(block - 1);
            selectBlock(block);
        }
        ASSERT_TRUE(type("Stringwarunek", 0, 1, "M10"));
        ASSERT_TRUE(type("Stringwarunek", 0, 2, "=="));
        ASSERT_TRUE(type("Stringwarunek", 0, 3, "12345"));
        // At most seven filler rows per block, one below the action grid's limit of eight.
        for (row = 0; row < 7; ++row) {
            // Checked before a row is added. From 1195 on, at most 39 bytes are missing to 1234,
            // to be filled by the SMS row.
            if (generatedSize() >= 1195) {
                full = true;
                break;
            }
            if (row > 0) {
                actions->pressPlus(row - 1);
            }
            ASSERT_TRUE(type("StringFunkcja", row, 1, "M10"));
            ASSERT_TRUE(type("StringFunkcja", row, 2, "+"));
            ASSERT_TRUE(type("StringFunkcja", row, 3, "12345"));
        }
    }
    ASSERT_TRUE(full);
    actions->pressPlus(row - 1);
    ASSERT_TRUE(type("StringFunkcja", row, 2, "SMS"));
    ASSERT_TRUE(type("StringFunkcja", row, 3, "x"));
    // The row already holds one "x", hence the 1. If the size is 1220 now, the text must be 15
    // characters long: 14 more bytes give 1234.
    const int text = 1 + 1234 - static_cast<int>(generatedSize());
    ASSERT_GE(text, 1);
    // Guards the filling above: a text outside 1 to 30 characters means the filler stopped too
    // early or too late, and the exact size could not be set this way.
    ASSERT_LE(text, 30);
    ASSERT_TRUE(type("StringFunkcja", row, 3, QString(text, 'x')));
    ASSERT_EQ(generatedSize(), 1234u);
    // 2048 - 1234 = 814.
    EXPECT_EQ(label("codesizelabel"), "Script size:1234 bytes, left 814 bytes");
}

TEST_F(LogicPageTest, SimulatorRunsAGeneratedProgramAgainstToggledInputs) {
    // If I1 == 1 then O1 = 1 and M1 = 1, else O1 = 0.
    ASSERT_TRUE(type("Stringwarunek", 0, 1, "I1"));
    ASSERT_TRUE(type("Stringwarunek", 0, 2, "=="));
    ASSERT_TRUE(type("Stringwarunek", 0, 3, "1"));
    ASSERT_TRUE(type("StringFunkcja", 0, 1, "O1"));
    ASSERT_TRUE(type("StringFunkcja", 0, 2, "="));
    ASSERT_TRUE(type("StringFunkcja", 0, 3, "1"));
    // Adds the second action row, so one condition drives both O1 and M1. Only O1 has an else row.
    grid("StringFunkcja")->pressPlus(0);
    ASSERT_TRUE(type("StringFunkcja", 1, 1, "M1"));
    ASSERT_TRUE(type("StringFunkcja", 1, 2, "="));
    ASSERT_TRUE(type("StringFunkcja", 1, 3, "1"));
    ASSERT_TRUE(type("logicelse", 0, 1, "O1"));
    ASSERT_TRUE(type("logicelse", 0, 2, "="));
    ASSERT_TRUE(type("logicelse", 0, 3, "0"));

    app::SimulatorTab* sim = page->simulator();
    click("Uruchom");
    ASSERT_TRUE(sim->running());
    // Start is locked during a run, and the check after the stop expects it to be enabled again.
    EXPECT_FALSE(page->findChild<QPushButton*>("Uruchom")->isEnabled());
    // Gives the program time for some passes with I1 off; checked at once, the two expectations
    // would hold even if nothing had run.
    app::runUiFor(300);
    EXPECT_FALSE(sim->outputShown(1));
    EXPECT_FALSE(sim->markerShown(1));

    sim->setInput(1, true);
    // Polled, because the program sees the new input only when a later pass reads it.
    EXPECT_TRUE(waitFor([&] { return sim->outputShown(1) && sim->markerShown(1); }, 5000));
    sim->setInput(1, false);
    EXPECT_TRUE(waitFor([&] { return !sim->outputShown(1); }, 5000));
    EXPECT_TRUE(sim->markerShown(1));  // nothing clears the marker
    EXPECT_TRUE(label("timelabel").startsWith(QString::fromStdString(uiText("IDS_65"))));

    // Stop ends the program within one pass (a pass here is a few 30 ms statements).
    const auto t0 = std::chrono::steady_clock::now();
    click("endsimulation");
    EXPECT_TRUE(waitFor([&] { return !sim->running(); }, 2500));
    // The wait above may take up to 2500 ms so that a slow stop is still observed; this line holds
    // the real limit of one second.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_TRUE(page->findChild<QPushButton*>("Uruchom")->isEnabled());
    EXPECT_EQ(openBox(), nullptr);  // a stopped run is no error
}

TEST_F(LogicPageTest, TypedScriptShowsItsFirstErrorWithTheLine) {
    setUiLanguage(Language::English);
    page->retranslate();
    page->setMethod(ScriptMethod::TextEditor);
    // With the text editor as the method, the wizard part is disabled and the typed script is the
    // one in use.
    EXPECT_FALSE(page->findChild<QWidget*>("logicpage")->isEnabled());
    page->editor()->setPlainText("int a\nmain(){\n}");
    // Checks at once instead of waiting for the delayed check that follows typing.
    page->editor()->checkNow();
    ASSERT_GT(page->editor()->check().errorCount(), 0);
    EXPECT_EQ(label("scriptcheck"), "Line 2: semicolon expected");
    page->editor()->setPlainText("int a;\nmain(){\n}");
    page->editor()->checkNow();
    EXPECT_EQ(page->editor()->check().errorCount(), 0);
    EXPECT_EQ(label("scriptcheck"), QString::fromStdString(uiText("Tokno.scriptok.text")));
}

TEST_F(LogicPageTest, TypedMistakeIsListedWithItsLineAndAClickMovesTheCursorThere) {
    setUiLanguage(Language::English);
    page->retranslate();
    page->setMethod(ScriptMethod::TextEditor);
    page->show();
    app::ScriptEditor* editor = page->editor();
    auto* tabs = page->findChild<QTabWidget*>();
    // Walks up from the editor until an ancestor is itself a page of the tab widget, and brings
    // that page to the front. indexOf gives -1 for widgets that are not pages.
    for (QWidget* w = editor; w; w = w->parentWidget()) {
        if (tabs->indexOf(w) >= 0) {
            tabs->setCurrentWidget(w);
        }
    }
    editor->setFocus();
    for (const char* line : {"int a;", "main(){", "  a = 1;", "  if(0){ xyz(; }"}) {
        // Typed key by key, so the check is triggered by editing, as it would be for a user.
        QTest::keyClicks(editor, line);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    QTest::keyClicks(editor, "}");
    auto* list = page->findChild<QListWidget*>("scriptfindings");
    // Checked a moment after the typing stopped, in a branch no run would take.
    ASSERT_TRUE(waitFor([&] { return list->count() > 0; }, 3000));
    ASSERT_EQ(list->count(), 1);
    // Lines and columns count from 1. In "  if(0){ xyz(; }" the x stands in column 10, behind two
    // spaces, "if(0){" and one more space.
    EXPECT_EQ(list->item(0)->text(), "Line 4, column 10: not a variable");
    EXPECT_EQ(label("scriptcheck"), "Line 4: not a variable");
    EXPECT_EQ(label("scriptposition"), "Line 5, column 2");

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(editor->textCursor().blockNumber(), 3);
    EXPECT_EQ(editor->textCursor().positionInBlock(), 9);
    EXPECT_EQ(label("scriptposition"), "Line 4, column 10");
    // The click went to the list, so the focus must be handed back for the user to type on at the
    // mistake.
    EXPECT_TRUE(editor->hasFocus());
    // The line numbers stand left of the text.
    const auto* numbers = editor->findChild<QWidget*>("linenumbers");
    ASSERT_NE(numbers, nullptr);
    EXPECT_TRUE(numbers->isVisible());
    EXPECT_GE(numbers->width(), editor->fontMetrics().horizontalAdvance("99"));
    EXPECT_GE(editor->viewport()->geometry().left(), numbers->geometry().right());

    // Mended, the list empties.
    editor->goTo(4, 10);
    // Five deletions from column 10 remove "xyz(;" and leave an empty block inside the if.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(editor, Qt::Key_Delete);
    }
    ASSERT_TRUE(waitFor([&] { return list->count() == 0; }, 3000));
    EXPECT_EQ(label("scriptcheck"), QString::fromStdString(uiText("Tokno.scriptok.text")));
}

TEST_F(LogicPageTest, ScriptRunEndsOnAnErrorWithTheBoxAndItsLine) {
    setUiLanguage(Language::English);
    page->retranslate();
    page->setMethod(ScriptMethod::TextEditor);
    page->editor()->setPlainText("main(){\nPUSH(\"x\");\n}");
    click("Button2");
    // The box is looked up once right after this, without waiting, so it must be open by the time
    // the simulator reports that it has ended.
    EXPECT_TRUE(waitFor([&] { return !page->simulator()->running(); }, 5000));
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "End of script execution !");
    // The box only says that the run is over; the line and the reason stand in the label of the
    // simulator.
    EXPECT_EQ(label("simerror"), "Line 2: not a variable");
}

// Loops in a nested block or a for loop never reach a pause; Stop ends them all the same.
TEST_F(LogicPageTest, StopEndsAScriptThatNeverPauses) {
    page->setMethod(ScriptMethod::TextEditor);
    app::SimulatorTab* sim = page->simulator();
    // Both scripts run on the same simulator, so the second round also shows that a new run can
    // start after a stop.
    for (const char* text : {"main(){ while(1){ if(1){ while(1){ } } } }",
                             "int l1;\nmain(){ for(l1=0; 1; l1=l1+1){ } }"}) {
        SCOPED_TRACE(text);
        page->editor()->setPlainText(text);
        click("Button2");
        ASSERT_TRUE(sim->running());
        app::runUiFor(200);
        // Still running after 200 ms, so it is Stop that ends the script and not the script
        // itself.
        ASSERT_TRUE(sim->running());
        click("endsimulation");
        EXPECT_TRUE(waitFor([&] { return !sim->running(); }, 2500));
        EXPECT_TRUE(page->findChild<QPushButton*>("Button2")->isEnabled());
        EXPECT_EQ(openBox(), nullptr);  // a stopped run is no error
    }
}

TEST_F(LogicPageTest, ScriptErrorLeavesTheGridWithTheCompletedStatement) {
    page->setMethod(ScriptMethod::TextEditor);
    page->editor()->setPlainText("int l1;\nmain(){\nl1 = 1\n}");
    click("Button2");
    ASSERT_TRUE(waitFor([&] { return !page->simulator()->running(); }, 5000));
    ASSERT_NE(openBox(), nullptr);
    // The assignment is carried out before the missing semicolon is noticed, so l1 must show 1
    // although the run ended with an error on that statement.
    EXPECT_EQ(page->simulator()->integerShown(1), "1");
}

TEST_F(LogicPageTest, AnalogEditorsTakeTheirRowsRanges) {
    auto* view = page->findChild<QTableView*>("analogvalues");
    // The smallest and largest value the editor of each row may accept; the third row has a
    // narrower range than the first two.
    const struct {
        int row;
        int min;
        int max;
    } rows[] = {{0, -10000, 10000}, {1, -10000, 10000}, {2, -55, 120}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const QModelIndex index = view->model()->index(r.row, 0);
        // The editor is asked for directly from the delegate, without opening it in the view. It
        // gets no parent, so the unique_ptr has to delete it.
        std::unique_ptr<QWidget> editor(
            view->itemDelegate()->createEditor(nullptr, QStyleOptionViewItem(), index));
        auto* spin = qobject_cast<QSpinBox*>(editor.get());
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), r.min);
        EXPECT_EQ(spin->maximum(), r.max);
    }
}

TEST_F(LogicPageTest, PausedSimulationStepsOneStatementAndMarksItsLine) {
    page->setMethod(ScriptMethod::TextEditor);
    page->editor()->setPlainText("int l1;\nmain(){\nl1=1;\nl1=2;\nl1=3;\nwhile(1){gbenv();}\n}");
    auto* pause = page->findChild<QPushButton*>("simpause");
    auto* step = page->findChild<QPushButton*>("simstep");
    auto* view = page->findChild<app::ScriptEditor*>("simscript");
    app::SimulatorTab* sim = page->simulator();
    pause->click();  // set before the run: it holds after the first statement
    click("Button2");
    ASSERT_TRUE(sim->running());
    EXPECT_TRUE(step->isEnabled());
    ASSERT_TRUE(waitFor([&] { return sim->integerShown(1) == "1"; }, 2000));
    EXPECT_TRUE(waitFor([&] { return view->runningLine() == 4; }, 2000));
    app::runUiFor(200);
    EXPECT_EQ(sim->integerShown(1), "1");  // held while the UI runs
    click("simstep");
    EXPECT_TRUE(waitFor([&] { return sim->integerShown(1) == "2"; }, 2000));
    EXPECT_TRUE(waitFor([&] { return view->runningLine() == 5; }, 2000));
    // The second click releases the pause. The rest runs without steps, l1 reaches 3, and the step
    // button is off again.
    pause->click();
    EXPECT_TRUE(waitFor([&] { return sim->integerShown(1) == "3"; }, 2000));
    EXPECT_FALSE(step->isEnabled());
    click("endsimulation");
    EXPECT_TRUE(waitFor([&] { return !sim->running(); }, 2500));
}

TEST_F(LogicPageTest, ScriptFilesRoundTripThroughTheEditor) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/logika.txt";
    page->setMethod(ScriptMethod::TextEditor);
    // The Polish letters show whether saving and loading agree on the encoding.
    page->editor()->setPlainText("main(){\nsms(\"zażółć\");\n}");
    ASSERT_TRUE(page->saveScriptTo(path));
    // Emptied first, so the text compared below can only come from the file.
    page->editor()->clear();
    ASSERT_TRUE(page->loadScriptFrom(path));
    EXPECT_EQ(page->editor()->toPlainText(), "main(){\nsms(\"zażółć\");\n}");
    // A failed load returns false and must leave the text in the editor untouched.
    EXPECT_FALSE(page->loadScriptFrom(dir.path() + "/missing.txt"));
    EXPECT_EQ(page->editor()->toPlainText(), "main(){\nsms(\"zażółć\");\n}");
}

TEST_F(LogicPageTest, PrepareAndShowCarryTheWizardThroughTheStore) {
    enterEdgeProgram();
    ASSERT_TRUE(type("logiclist", 0, 1, "edge"));
    page->prepareLogic(store);
    EXPECT_NE(decodeLogTxt(store.bytes(SectionId::LogTxt)).find("seto(1,O1);"), std::string::npos);
    // Built with an empty context, so all it shows comes from the showLogic call. The wizard cells
    // and the script lines must both come back from the store.
    LogicPageWidget other(app::LogicPageContext{});
    other.showLogic(store);
    EXPECT_EQ(other.grid("logiclist")->gridModel()->index(0, 1).data().toString(), "edge");
    EXPECT_EQ(other.grid("StringFunkcja")->gridModel()->index(0, 1).data().toString(), "O1");
    EXPECT_EQ(other.editor()->lines(), page->editor()->lines());
}

// File → New resets the wizard, also in a window whose logic page was never opened, so the
// program of the settings loaded before does not travel into the new configuration.
TEST_F(LogicPageTest, FileNewResetsTheWizardAlsoBeforeThePageIsOpened) {
    newConfiguration(store, DeviceModel::Nerim);
    enterEdgeProgram();
    ASSERT_TRUE(type("logiclist", 0, 1, "edge"));
    page->prepareLogic(store);
    const QString path = home() + "/edge.nmc";
    ASSERT_TRUE(writeStoreFile(store, path));
    // The same steps with and without the logic page created beforehand.
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "logic page opened" : "logic page never opened");
        app::MainWindow w;
        // Answers every question with yes, so no modal box stops the test.
        w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
        if (opened) {
            w.page(app::MainWindow::LogicPage);
        }
        ASSERT_TRUE(w.loadSettingsFile(path));
        // The check reads the store after the image is built. Finding the program here first gives
        // the later "not found" its meaning: it was loaded and then removed.
        w.linkUi().buildImage();
        EXPECT_NE(decodeLogTxt(w.store().bytes(SectionId::LogTxt)).find("seto(1,O1);"),
                  std::string::npos);
        w.newConfigurationFor(DeviceModel::Nerim);
        // Built again, because a page that still held the old wizard rows could write the program
        // back at this step.
        w.linkUi().buildImage();
        EXPECT_EQ(decodeLogTxt(w.store().bytes(SectionId::LogTxt)).find("seto(1,O1);"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace nerim::test
