// The "Moduły" page: the book's table filtered and sorted as the user expects, the history
// of a module's settings after a read, an edit, a write and a read in the window, and what
// the page does with an entry (compare, open, save, write back) against nerim-emu module.
#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <set>

#include "book/module_book.h"
#include "control_texts.h"
#include "demo_module.h"
#include "main_window.h"
#include "pages/book_page.h"
#include "settings/communication.h"
#include "settings/options.h"
#include "ui_fixture.h"
#include "windows/compare_dialog.h"

namespace nerim::test {
namespace {

using app::MainWindow;

// The limit in milliseconds handed to waitFor for dialogs, connections and module operations; it
// is meant to be generous, since a wait that runs out fails the test.
constexpr int kWaitMs = 20000;
// The ID the emulated module reports. The book files its entries under it, so history() and
// selectModule() find nothing if the two ever differ.
constexpr const char* kModuleId = "NRM0001A2B3C4D5E";

// This has to be the folder in which the window under test keeps its own book, because history()
// opens the file here to see what the window recorded.
std::filesystem::path bookFolder(const QString& home) {
    return home.toStdString() + "/data/NerimManager";
}

// Each call opens the book from disk again, so a test that reads through it sees what was really
// stored and not what the page or window holds in memory.
std::unique_ptr<ModuleBook> openBook(const QString& home) {
    const auto folder = bookFolder(home);
    return openLocalBook(folder / "book.sqlite", folder / "backups", defaultFileSecrets()).book;
}

// The column of the book's table, top to bottom, as shown.
QStringList column(QTableView* table, int c) {
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        // Read through the view's own model, so rows the filter hides are absent and the order is
        // that of the current sort.
        out << table->model()->index(r, c).data().toString();
    }
    return out;
}

// Searches only the rows now shown: a module hidden by the filter gives false and leaves the
// selection as it was. Callers assert the result, since what they check next depends on the
// selection.
bool selectModule(QTableView* table, const QString& id) {
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        const QModelIndex index = table->model()->index(r, app::BookTableModel::Id);
        if (index.data().toString() == id) {
            table->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

// Rows are positions in the history table, 0 being the oldest entry. The old selection is cleared
// first because the Select flag only adds: after {0}, asking for {3} would otherwise leave two
// entries selected and switch the page to comparing.
void selectEntries(QTableView* history, std::initializer_list<int> rows) {
    history->clearSelection();
    for (int r : rows) {
        history->selectionModel()->select(history->model()->index(r, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Once a modal dialog of the type is open, hands it to `handle`, which closes it.
template <class Dialog>
class OnDialog {
public:
    // Create it before the click that opens the dialog. A modal dialog can hold that click in its
    // own event loop until it closes, and the timer is what still runs inside that loop. A handler
    // that leaves the dialog open would therefore leave the test hanging in the click.
    explicit OnDialog(std::function<void(Dialog*)> handle) : handle_(std::move(handle)) {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            // The cast gives null for a modal widget of another type, and for none at all, so
            // polling simply goes on.
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible() && !seen_) {
                // Marked and stopped before the handler runs: the handler may spin the event loop
                // itself, and another tick would then hand over the same dialog twice.
                seen_ = true;
                poll_.stop();
                handle_(dialog);
            }
        });
        poll_.start();
    }
    // Tells a dialog that was handled from one that never came; in the latter case the handler has
    // not run and whatever it fills in is still empty.
    bool seen() const { return seen_; }

private:
    std::function<void(Dialog*)> handle_;
    QTimer poll_;
    bool seen_ = false;
};

// What the comparison window showed: the two value columns' names and the fields listed.
struct Compared {
    QString before;
    QString after;
    // A set, so that the tests do not depend on the order in which the window lists the fields.
    std::set<QString> fields;
};

// Clicks the button, copies what the comparison window shows and closes it. The copy is needed
// because the dialog may be gone once the click returns.
Compared compareFromPage(QPushButton* button) {
    Compared shown;
    OnDialog<app::CompareDialog> answer([&](app::CompareDialog* dialog) {
        const QStandardItemModel* table = dialog->table();
        // Column 0 holds the field's label and columns 1 and 2 the two values, so their headings
        // name the two sides being compared.
        shown.before = table->horizontalHeaderItem(1)->text();
        shown.after = table->horizontalHeaderItem(2)->text();
        for (int r = 0; r < table->rowCount(); ++r) {
            // A row with a negative changeAt is left out, so the set holds only the labels of rows
            // that mark a change.
            if (dialog->changeAt(r) >= 0) {
                shown.fields.insert(table->item(r, 0)->text());
            }
        }
        dialog->findChild<QPushButton*>("compare_close")->click();
    });
    button->click();
    // Not fatal: if no dialog came, an empty result goes back and the caller's own comparisons
    // fail as well.
    EXPECT_TRUE(waitFor([&] { return answer.seen(); }, kWaitMs));
    return shown;
}

// ---- the page on a book of its own ------------------------------------------------------

class BookPageTest : public UiTest {
protected:
    void SetUp() override {
        // The base comes first, since the book is opened under the home() it provides.
        UiTest::SetUp();
        book_ = openBook(home());
        struct Row {
            const char* id;
            DeviceModel model;
            int firmware;
            BookTransport transport;
            BookTime seen;
            const char* name;
            const char* site;
        };
        // Chosen so that a wrong sort or filter shows. Firmware is kept in tenths: 9, 30 and 105
        // appear as 0.9, 3.0 and 10.5, and sorted as text 10.5 would come before 3.0. "Beta" would
        // come before "alpha" if case counted. One site is empty, and the order of contact times
        // differs from that of the IDs.
        const Row rows[] = {
            {"NRM0003", DeviceModel::Nerim, 105, BookTransport::Usb, 1'790'000'000, "gamma",
             "Long St 5"},
            {"NRM0001", DeviceModel::Quadrim, 9, BookTransport::Relay, 1'790'500'000, "Beta",
             "Wide Rd 1"},
            {"QDR0002", DeviceModel::Quadrim, 30, BookTransport::Direct, 1'780'000'000, "alpha",
             ""},
        };
        for (const Row& r : rows) {
            // The contact brings the model, firmware, transport and time; the name and site are
            // the user's own and go in separately through describe().
            book_->recordContact({r.id, r.model, r.firmware, 10, r.transport, "", r.seen});
            ASSERT_TRUE(book_->describe(r.id, r.name, std::string(r.site)));
        }
        page_ = std::make_unique<app::BookPage>();
        page_->setBook(book_.get());
        page_->retranslate();
        table_ = page_->findChild<QTableView*>("book_table");
        filter_ = page_->findChild<QLineEdit*>("book_filter");
    }

    // Declared before the page and so destroyed after it: the page is given only a raw pointer to
    // the book.
    std::unique_ptr<ModuleBook> book_;
    std::unique_ptr<app::BookPage> page_;
    // Found by object name and owned by the page; valid only as long as page_ is.
    QTableView* table_ = nullptr;
    QLineEdit* filter_ = nullptr;
};

TEST_F(BookPageTest, TheFilterNarrowsAsTheUserTypesOnEveryShownValueInAnyCase) {
    struct Case {
        const char* typed;
        QStringList shown;  // the IDs, newest contact first
    };
    // No sort is set here, so the expected order is the table's initial one. The filter works on
    // the text shown, not on the stored value: "10.5" finds the firmware stored as 105, and "tcp"
    // finds the direct transport through its label.
    const Case cases[] = {
        {"", {"NRM0001", "NRM0003", "QDR0002"}},
        {"nrm", {"NRM0001", "NRM0003"}},      // ID
        {"BETA", {"NRM0001"}},                // name
        {"long st", {"NRM0003"}},             // site
        {"quadrim", {"NRM0001", "QDR0002"}},  // model
        {"10.5", {"NRM0003"}},                // firmware
        {"usb", {"NRM0003"}},                 // transport as shown
        {"przekaźnik", {"NRM0001"}},          // the relay, in the UI's words
        {"tcp", {"QDR0002"}},                 // direct
        {"  alpha ", {"QDR0002"}},            // spaces around
        {"warehouse", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from the full table; without this the texts would run together, "nrm"
        // followed by "BETA" becoming "nrmBETA".
        filter_->clear();
        // Key by key; a letter no key of the test's keyboard has goes in as a typed text.
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            // In "przekaźnik" only the ź takes the other branch. insert() puts it at the cursor,
            // which stands after the letters already typed, so the word comes out in order.
            if (ch.unicode() < 0x80) {
                QTest::keyClick(filter_, ch.toLatin1());
            } else {
                filter_->insert(ch);
            }
        }
        EXPECT_EQ(column(table_, app::BookTableModel::Id), c.shown);
    }
}

// However a row is chosen or let go, the description shown is that of the chosen module.
TEST_F(BookPageTest, TheModuleShownFollowsTheSelectionHoweverItIsMade) {
    // The rows need a laid-out, visible table: the clicks below are aimed at rectangles taken from
    // it. From the top the rows are Beta, gamma and alpha.
    page_->show();
    auto* name = page_->findChild<QLineEdit*>("book_name");
    const auto rowCenter = [this](int row) {
        return table_->visualRect(table_->model()->index(row, 0)).center();
    };
    // Mouse events go to the viewport, the widget that visualRect() gives its coordinates in; sent
    // to the table itself they would miss by the height of the header.
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, rowCenter(1));
    EXPECT_EQ(name->text(), "gamma");
    QTest::keyClick(table_, Qt::Key_Down);
    EXPECT_EQ(name->text(), "alpha");
    table_->selectRow(0);
    EXPECT_EQ(name->text(), "Beta");
    // Ctrl with a click on the selected row lets it go and leaves nothing selected. The row may
    // still be the current one, so a page that followed the current index instead of the selection
    // would go on showing "Beta".
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(0));
    EXPECT_EQ(name->text(), "");
    EXPECT_FALSE(name->isEnabled());
}

TEST_F(BookPageTest, EveryColumnSortsAsTheUserReadsIt) {
    struct Case {
        int column;
        QStringList ascending;  // the sorted column as shown
    };
    const Case cases[] = {
        {app::BookTableModel::Id, {"NRM0001", "NRM0003", "QDR0002"}},
        // Without regard to case.
        {app::BookTableModel::Name, {"alpha", "Beta", "gamma"}},
        {app::BookTableModel::Site, {"", "Long St 5", "Wide Rd 1"}},
        {app::BookTableModel::Model, {"Nerim", "Quadrim", "Quadrim"}},
        // As numbers, not as text.
        {app::BookTableModel::Firmware, {"0.9", "3.0", "10.5"}},
        {app::BookTableModel::Transport, {"Bezpośrednio (TCP)", "Przez przekaźnik", "USB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        table_->sortByColumn(c.column, Qt::AscendingOrder);
        EXPECT_EQ(column(table_, c.column), c.ascending);
        table_->sortByColumn(c.column, Qt::DescendingOrder);
        QStringList descending = c.ascending;
        // Reversing is enough even with equal values such as the two "Quadrim" rows, because only
        // the text of the sorted column is compared, not which row it came from.
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(column(table_, c.column), descending);
    }
    // Times as times, whatever their text.
    table_->sortByColumn(app::BookTableModel::LastSeen, Qt::AscendingOrder);
    // Checked by ID, since the shown text starts with the day and would sort by it. The contact
    // times are 1'780'000'000, 1'790'000'000 and 1'790'500'000 in this order.
    EXPECT_EQ(column(table_, app::BookTableModel::Id),
              (QStringList{"QDR0002", "NRM0003", "NRM0001"}));
}

TEST_F(BookPageTest, LastSeenAndHeadersAreInTheUiLanguage) {
    // Puts NRM0001 in the first row, so each front() below reads the module seen at 1'790'500'000
    // over the relay.
    table_->sortByColumn(app::BookTableModel::Id, Qt::AscendingOrder);
    // Converted to local time as the page does, so the expected text holds in whatever time zone
    // the test runs.
    const QDateTime seen = QDateTime::fromSecsSinceEpoch(1'790'500'000);
    EXPECT_EQ(column(table_, app::BookTableModel::LastSeen).front(),
              seen.toString("dd.MM.yyyy HH:mm:ss"));
    EXPECT_EQ(table_->model()->headerData(app::BookTableModel::Site, Qt::Horizontal), "Obiekt");
    // The language is switched before retranslate(), and the book is not set again: headers and
    // cells that are already shown have to change over, with the sort kept.
    setUiLanguage(Language::English);
    page_->retranslate();
    EXPECT_EQ(column(table_, app::BookTableModel::LastSeen).front(),
              seen.toString("dd/MM/yyyy HH:mm:ss"));
    EXPECT_EQ(table_->model()->headerData(app::BookTableModel::Site, Qt::Horizontal), "Site");
    EXPECT_EQ(column(table_, app::BookTableModel::Transport).front(), "Relay");
}

TEST_F(BookPageTest, NameSiteAndNotesAreKeptInTheBookFromThePage) {
    ASSERT_TRUE(selectModule(table_, "NRM0003"));
    auto* name = page_->findChild<QLineEdit*>("book_name");
    auto* site = page_->findChild<QLineEdit*>("book_site");
    EXPECT_EQ(name->text(), "gamma");
    EXPECT_EQ(site->text(), "Long St 5");
    // Typing alone stores nothing; the book gets these values only when the describe button is
    // clicked below.
    name->setText("Magazyn Północ");
    site->clear();
    page_->findChild<QPlainTextEdit*>("book_notes")->setPlainText("klucz u ochrony");
    // A session recorded meanwhile reads the book again: what is typed stays.
    page_->reload();
    EXPECT_EQ(name->text(), "Magazyn Północ");
    page_->findChild<QPushButton*>("book_describe")->click();

    // Read through a second opening of the book, so the values must have reached the file. An
    // emptied site is stored as empty, not kept at its old text.
    const auto m = openBook(home())->module("NRM0003");
    EXPECT_EQ(m->name, "Magazyn Północ");
    EXPECT_EQ(m->site, "");
    EXPECT_EQ(m->notes, "klucz u ochrony");
    // The table shows it, the module still selected; the others are as they were.
    EXPECT_EQ(page_->selectedModule(), "NRM0003");
    // Finds the row only if the table has taken over the new name, and again without regard to
    // case.
    filter_->setText("północ");
    EXPECT_EQ(column(table_, app::BookTableModel::Id), QStringList{"NRM0003"});
    EXPECT_EQ(book_->module("NRM0001")->name, "Beta");
}

TEST_F(BookPageTest, ASelectedModulesHistoryIsATimeLineInWords) {
    SettingsImage image;
    image.reset(30, 10);
    SettingsStore store;
    store.model = DeviceModel::Nerim;
    // A full image size as the result means that the whole image was built from the store.
    ASSERT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
    // A copy, because the same image object is built again below with the changed number and would
    // overwrite it.
    const SettingsImage::Bytes first = image.bytes();
    // get() hands out a copy of the record: the new number reaches the store, and so the second
    // image, only through set().
    OptRecord opt = store.get<OptRecord>();
    opt.setSimNumber("+48500100200");
    store.set(opt);
    ASSERT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
    book_->addHistory("NRM0003", HistoryKind::Read, DeviceModel::Nerim, first, "", 1'790'000'100);
    book_->addHistory("NRM0003", HistoryKind::Saved, DeviceModel::Nerim, image.bytes(),
                      "/tmp/site.nmc", 1'790'000'200);
    // Another module's entry, which must not appear among the two rows expected for NRM0003.
    book_->addHistory("NRM0001", HistoryKind::Read, DeviceModel::Nerim, first, "", 1'790'000'300);
    // The entries went straight into the book, behind the page's back, so the page has to read it
    // again.
    page_->reload();
    ASSERT_TRUE(selectModule(table_, "NRM0003"));

    const auto* history = page_->findChild<QTableView*>("book_history")->model();
    // Oldest first. Each entry is described against the one before it: the first has none, and the
    // second differs only by the SIM number set above.
    ASSERT_EQ(history->rowCount(), 2);
    const auto cell = [&](int r, int c) { return history->index(r, c).data().toString(); };
    EXPECT_EQ(cell(0, 0),
              QDateTime::fromSecsSinceEpoch(1'790'000'100).toString("dd.MM.yyyy HH:mm:ss"));
    EXPECT_EQ(cell(0, 1), "Odczyt z modułu");
    EXPECT_EQ(cell(0, 2), "pierwszy wpis");
    EXPECT_EQ(cell(1, 1), "Zapisano do pliku");
    EXPECT_EQ(cell(1, 2), "zmienione pola: 1 (OPT.simNumber)");
    EXPECT_EQ(cell(1, 3), "/tmp/site.nmc");

    // One entry: what is done with one; two: their comparison.
    auto* view = page_->findChild<QTableView*>("book_history");
    auto enabled = [&](const char* name) {
        return page_->findChild<QPushButton*>(name)->isEnabled();
    };
    selectEntries(view, {1});
    EXPECT_TRUE(enabled("book_open") && enabled("book_save") && enabled("book_write"));
    EXPECT_FALSE(enabled("book_compare_entries"));
    selectEntries(view, {0, 1});
    EXPECT_TRUE(enabled("book_compare_entries"));
    EXPECT_FALSE(enabled("book_open"));
}

// A book that cannot be had: the page says so and why; the window works on without it.
TEST(BookPageAloneTest, ABookThatCannotBeOpenedShowsWhyOnThePage) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The environment is set before the application and the window are created, so that they find
    // their folders under this temporary home.
    setenv("XDG_CONFIG_HOME", qPrintable(home.path() + "/config"), 1);
    // The data folder is a file: no book folder can be made in it.
    QFile blocker(home.path() + "/data");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    setenv("XDG_DATA_HOME", qPrintable(blocker.fileName()), 1);
    ensureApplication();
    setUiLanguage(Language::Polish);

    MainWindow w;
    QStringList told;
    answerYes(w, &told);
    // The window comes up with no book at all, yet its page exists and carries the message.
    EXPECT_EQ(w.book(), nullptr);
    app::BookPage* page = w.bookPage();
    ASSERT_NE(page, nullptr);
    const QString shown = page->findChild<QLabel*>("book_message")->text();
    EXPECT_TRUE(shown.startsWith("Nie można otworzyć książki modułów.")) << shown.toStdString();
    // The path in the message is the cause: the user can see which location is at fault.
    EXPECT_TRUE(shown.contains(home.path() + "/data")) << shown.toStdString();
    EXPECT_FALSE(page->findChild<QLineEdit*>("book_filter")->isEnabled());
    EXPECT_EQ(page->findChild<QTableView*>("book_table")->model()->rowCount(), 0);
    // Reading again without a book must do no harm and must not wipe the explanation.
    page->reload();
    EXPECT_EQ(page->findChild<QLabel*>("book_message")->text(), shown);
}

// ---- the page in the window, against the emulated module -------------------------------

class BookPageWindowTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dump_ = home() + "/dump";
        QDir().mkpath(dump_);
        std::string error;
        // The emulator has to run before the window looks for a port. It leaves its settings and
        // the commands it received in the dump folder, where moduleSite() and commandsReceived()
        // look for them.
        ASSERT_TRUE(module_.start(NERIM_BIN_DIR "/nerim-emu",
                                  {"module", "--model", "nerim", "--dump-dir", dump_.toStdString()},
                                  5000, &error))
            << error;
        w_ = std::make_unique<MainWindow>();
        answerYes(*w_, &told_);
        // Discard lets an entry be opened over unsaved edits without a message box; the count
        // shows whether the question was asked.
        w_->setSaveQuestion([this](const QString&) {
            ++saveQuestions_;
            return QMessageBox::Discard;
        });
        w_->setBackupDirectory(home() + "/backups");
        // Set before the discovery, which then settles on the emulator's device and not on
        // whatever is plugged into the machine.
        w_->setPortOverride(module_.devicePath());
        w_->discoverModulePort();
        w_->openComm();
        // The read action becoming enabled is the sign that the connection is up; triggering a
        // read earlier would do nothing.
        ASSERT_TRUE(waitFor([&] { return w_->action("module_read")->isEnabled(); }, kWaitMs));
        page_ = w_->bookPage();
        history_ = page_->findChild<QTableView*>("book_history");
    }

    std::vector<HistoryEntry> history() { return openBook(home())->history(kModuleId); }
    QLineEdit* field(const char* name) { return w_->findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) { return page_->findChild<QPushButton*>(name); }

    // A read or write has ended: the progress bar is gone.
    bool idle() { return w_->findChild<QProgressBar*>("progress")->isHidden(); }

    // Types over a field's text as a user would.
    void type(const char* name, const QString& text) {
        // Selecting everything first makes the first key replace the old text. The closing Tab
        // leaves the field, which ends the edit as it does for a user.
        QLineEdit* edit = field(name);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // Read, the site name and the test SMS text edited, written, read again: four entries.
    void readEditWriteRead() {
        w_->pagesUi()->commPage();
        w_->action("module_read")->trigger();
        // Both conditions are needed: the entry can be in the book while the operation is still
        // finishing, and the next step must not start before that.
        ASSERT_TRUE(waitFor([&] { return history().size() == 1 && idle(); }, kWaitMs));
        readSite_ = field("site_name")->text();
        type("site_name", "Magazyn 7");
        type("testtext", "test okresowy");
        w_->action("module_write")->trigger();
        // A write adds two entries, the module's state before it and what was written, so the
        // count goes from 1 to 3.
        ASSERT_TRUE(waitFor([&] { return history().size() == 3 && idle(); }, kWaitMs));
        w_->action("module_read")->trigger();
        ASSERT_TRUE(waitFor([&] { return history().size() == 4 && idle(); }, kWaitMs));
        w_->showPage(MainWindow::BookPage);
        ASSERT_TRUE(selectModule(page_->findChild<QTableView*>("book_table"), kModuleId));
        ASSERT_EQ(history_->model()->rowCount(), 4);
    }

    // The site name the module holds now.
    QString moduleSite() {
        QFile file(dump_ + "/settings.bin");
        // A missing file or one of the wrong size gives an empty name, which then fails the
        // caller's comparison instead of copying a partial image.
        if (!file.open(QIODevice::ReadOnly) || file.size() != static_cast<qint64>(kImageSize)) {
            return {};
        }
        const QByteArray bytes = file.readAll();
        SettingsImage image;
        std::copy(bytes.begin(), bytes.end(), image.bytes().begin());
        SettingsStore store;
        return image.applyToSettings(store)
                   ? QString::fromStdString(showSmtp(store.bytes(SectionId::Smtp)).objectName)
                   : QString();
    }

    QString dump_;
    // Declared before the window, so the window is destroyed first and never outlives the device
    // it is connected to.
    app::DemoModule module_;
    std::unique_ptr<MainWindow> w_;
    QStringList told_;
    int saveQuestions_ = 0;
    app::BookPage* page_ = nullptr;
    QTableView* history_ = nullptr;
    // The site name from before any edit; the tests compare against it to tell that the first read
    // is back.
    QString readSite_;
};

TEST_F(BookPageWindowTest, ReadEditWriteReadIsFourEntriesAndTheirComparisonListsTheEdits) {
    // A fatal failure in the helper ends only the helper; this wrapper ends the test too, before
    // it indexes entries that are not there.
    ASSERT_NO_FATAL_FAILURE(readEditWriteRead());
    const auto entries = history();
    const std::vector<HistoryKind> kinds = {HistoryKind::Read, HistoryKind::BeforeWrite,
                                            HistoryKind::Written, HistoryKind::Read};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(entries[i].kind, kinds[i]) << i;
    }
    // Summaries are kept in English in the book although the page shows them in the UI language.
    // Only the written entry differs from the one before it; the last read finds exactly what was
    // written.
    EXPECT_EQ(entries[0].summary, "first entry");
    EXPECT_EQ(entries[1].summary, "no changes");
    EXPECT_EQ(entries[2].summary, "2 fields: TEST.testText, SMTP.objectName");
    EXPECT_EQ(entries[3].summary, "no changes");
    const QStringList kindsShown = {"Odczyt z modułu", "Stan modułu przed zapisem",
                                    "Zapisano do modułu", "Odczyt z modułu"};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(history_->model()->index(r, 1).data().toString(), kindsShown[r]) << r;
    }

    // The two fields as the communication page labels them.
    const std::set<QString> edited = {"Nazwa obiektu", "Treść testu"};
    // The first and the last read, skipping the two entries between them: the net difference is
    // the same two edits, with the older entry on the left.
    selectEntries(history_, {0, 3});
    const Compared entriesCompared = compareFromPage(button("book_compare_entries"));
    EXPECT_EQ(entriesCompared.fields, edited);
    EXPECT_EQ(entriesCompared.before, app::shownBookTime(entries[0].when));
    EXPECT_EQ(entriesCompared.after, app::shownBookTime(entries[3].when));

    // Against the current settings, which are what the last read showed.
    selectEntries(history_, {0});
    // With a single entry the current settings take the left side and the entry the right, even
    // though the entry is the older of the two.
    const Compared withCurrent = compareFromPage(button("book_compare"));
    EXPECT_EQ(withCurrent.fields, edited);
    EXPECT_EQ(withCurrent.before, "Bieżące");
    EXPECT_EQ(withCurrent.after, app::shownBookTime(entries[0].when));

    // A settings file saved for the module is an entry of its history too.
    const QString path = home() + "/current.nmc";
    ASSERT_TRUE(w_->saveSettingsFile(path));
    const auto saved = history().back();
    EXPECT_EQ(saved.kind, HistoryKind::Saved);
    EXPECT_EQ(saved.source, path.toStdString());
    // The current settings equal the last read, the entry just before this one, so there is
    // nothing to list.
    EXPECT_EQ(saved.summary, "no changes");
}

TEST_F(BookPageWindowTest, AnEntryOpensSavesAsAFileAndGoesBackToTheModule) {
    ASSERT_NO_FATAL_FAILURE(readEditWriteRead());
    const auto entries = history();

    // Open the first read over an unsaved edit: asked, then shown.
    type("testtext", "inny tekst");
    selectEntries(history_, {0});
    button("book_open")->click();
    EXPECT_EQ(saveQuestions_, 1);
    EXPECT_EQ(field("site_name")->text(), readSite_);
    EXPECT_FALSE(w_->unsavedChanges());

    // The last read as a file, named in the file dialog.
    const QString path = home() + "/after.nmc";
    // Set up before the button is clicked, as the click may not return until the file dialog is
    // closed.
    OnDialog<QFileDialog> chooseFile([&](QFileDialog* dialog) {
        // This is the object name of the edit in Qt's own file dialog; a native dialog would have
        // no such child.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs and takes the typed path.
        static_cast<QDialog*>(dialog)->accept();
    });
    selectEntries(history_, {3});
    button("book_save")->click();
    ASSERT_TRUE(chooseFile.seen());
    std::string error;
    const auto bytes = readSettingsFileBytes(path.toStdString(), &error);
    ASSERT_TRUE(bytes) << error;
    const DecodedFile file = decodeSettingsFile(bytes->bytes, defaultFileSecrets());
    ASSERT_EQ(file.result, FileResult::Ok);
    EXPECT_EQ(moduleIdText(file.file.moduleId), kModuleId);
    // The file carries the entry's image, not the settings in the window, which by now are those
    // of the first read.
    EXPECT_EQ(file.file.image, *openBook(home())->entryImage(entries[3].id));
    const auto saved = history().back();
    EXPECT_EQ(saved.kind, HistoryKind::Saved);
    EXPECT_EQ(saved.source, path.toStdString());
    EXPECT_EQ(saved.summary, "no changes");
    // The window's own settings stay what was opened.
    EXPECT_EQ(field("site_name")->text(), readSite_);

    // The first read written back: confirmed, the module's settings kept first.
    page_->reload();
    selectEntries(history_, {0});
    // The list of commands runs from the emulator's start, so only those after this count belong
    // to the write back.
    const std::size_t commandsBefore = commandsReceived(dump_).size();
    // Emptied so that the first message below is the confirmation, which must name the time of the
    // entry being written.
    told_.clear();
    button("book_write")->click();
    // Four entries from the preparation, one for the saved file and two for this write make seven;
    // opening an entry added none.
    ASSERT_TRUE(waitFor([&] { return history().size() == 7; }, kWaitMs));
    ASSERT_FALSE(told_.isEmpty());
    EXPECT_TRUE(told_.front().contains(app::shownBookTime(entries[0].when)))
        << told_.front().toStdString();
    const auto all = commandsReceived(dump_);
    // Exactly these three in this order: the module is identified, its present settings are read
    // to be kept, and only then is it written to.
    EXPECT_EQ(
        std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(commandsBefore), all.end()),
        (std::vector<int>{code(Command::Identify), code(Command::ReadSettings),
                          code(Command::WriteChanges)}));
    EXPECT_EQ(moduleSite(), readSite_);
    const auto after = history();
    EXPECT_EQ(after[5].kind, HistoryKind::BeforeWrite);
    EXPECT_EQ(after[6].kind, HistoryKind::Written);
    // The same two fields as in the first write, this time going back to their old values.
    EXPECT_EQ(after[6].summary, "2 fields: TEST.testText, SMTP.objectName");
    // What the write left is what the first read held.
    EXPECT_EQ(historySummary(openBook(home())->entryImage(entries[0].id),
                             *openBook(home())->entryImage(after[6].id), DeviceModel::Nerim),
              "no changes");
}

// Without a module the write goes nowhere and the current settings stay.
TEST_F(BookPageWindowTest, WriteBackWithoutAModuleIsRefusedAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(readEditWriteRead());
    // The same call that connected in SetUp; on an open connection it closes it.
    w_->openComm();  // disconnects
    ASSERT_TRUE(waitFor([&] { return !w_->taskRunning(); }, kWaitMs));
    // Still the edited name, which differs from the one in entry 0, so settings taken over from
    // the entry despite the refusal would show.
    const QString shown = field("site_name")->text();
    selectEntries(history_, {0});
    told_.clear();
    button("book_write")->click();
    EXPECT_TRUE(told_.contains(app::ids("IDS_604")));
    EXPECT_EQ(field("site_name")->text(), shown);
    // Not even an entry for the state before a write is added, since no module was there to be
    // read.
    EXPECT_EQ(history().size(), 4u);
}

}  // namespace
}  // namespace nerim::test
