// Walks every window, page and tab of NerimManager in each of the seven languages, switched
// the way the "Język" menu does it, and fails on a control text that is empty where Polish
// has one, still Polish where the language has its own text, a raw key, or a clipped text.
// Also: the switch reaches every open window at once and survives a restart in config.ini.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "book/module_book.h"
#include "common/bytes.h"
#include "common/crc16.h"
#include "configuration/new_configuration.h"
#include "configuration/settings_file.h"
#include "demo_module.h"
#include "logic/logic_page.h"
#include "main_window.h"
#include "pages/book_page.h"
#include "pages/log_page.h"
#include "popup.h"
#include "screens/app_card.h"
#include "settings/device_model.h"
#include "settings_pages.h"
#include "text/app_settings.h"
#include "timers/timers.h"
#include "ui_fixture.h"
#include "window_extras.h"
#include "windows/analog_gauge.h"
#include "windows/analog_input_window.h"
#include "windows/app_card_window.h"
#include "windows/compare_dialog.h"
#include "windows/notification_window.h"
#include "windows/screen_editor.h"
#include "windows/sms_console.h"

namespace nerim::test {
namespace {

using app::MainWindow;

// Menu "Język" order: Polish first, so that every other language is compared with it.
constexpr Language kWalkOrder[] = {Language::Polish, Language::English, Language::Italian,
                                   Language::German, Language::Czech,   Language::Swedish,
                                   Language::Slovak};

// Letters that only Polish has among the seven languages.
const QRegularExpression kPolishLetters("[ąęłńśźżćĄĘŁŃŚŹŻĆ]");

// Controls whose texts are not the program's own words in a language: what the user or the
// module wrote, names of operators from the data files, the module's SMS command words and
// the script language's variable names.
const std::set<QString> kNotTranslated = {
    "inputs_title",        // "Zone 3. <zone name>"
    "outputs_title",       // "Output 2. <output name>"
    "smscenterlist",       // operator names from data/smscenter.txt
    "ussdexamples",        // balance codes with operator names
    "sms_commands_combo",  // the module's command words
    "analogvalues",        // the simulator's variables aiv1, tv, ...
    "binary_flags",        // the simulator's flags tk1, ac, ...
    "id_label",            // the app card's values
    "tcp_code",           "user_code", "tel_code", "modem_tel_code",
};

// Names of the program, the products, services and languages, abbreviations of the trade
// and unit symbols read the same in every language.
const std::set<QString> kSameEverywhere = {"NerimManager",
                                           "Nerim",
                                           "Quadrim",
                                           "Orvane",
                                           "OrvaneBridge",
                                           "Kronos",
                                           "RMS",
                                           "NET",
                                           "PS",
                                           "SMS",
                                           "Sms",
                                           "CLIP",
                                           "GSM",
                                           "GPRS",
                                           "USB",
                                           "Info",
                                           "Roaming",
                                           "OK",
                                           "Test",
                                           "Timer",
                                           "Polski",
                                           "English",
                                           "Italian",
                                           "Deutsch",
                                           "Česky",
                                           "Swedish",
                                           "Slovak",
                                           "v",
                                           "V",
                                           "mV",
                                           "A",
                                           "mA",
                                           "s",
                                           "ms",
                                           "min",
                                           "h",
                                           "dB",
                                           "dBm"};

bool notTranslated(const QObject* o) {
    for (int up = 0; o && up < 2; ++up, o = o->parent()) {
        if (kNotTranslated.contains(o->objectName())) {
            return true;
        }
    }
    return false;
}

QString stripMnemonic(QString text) {
    text.replace("&&", "\x01");
    text.remove('&');
    text.replace("\x01", "&");
    return text;
}

int textWidth(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split('\n')) {
        widest = std::max(widest, fm.horizontalAdvance(line));
    }
    return widest;
}

// What an object is called in a finding: its object names up to its window.
QString pathOf(const QObject* o) {
    QStringList parts;
    for (; o; o = o->parent()) {
        QString name = o->objectName();
        if (name.isEmpty()) {
            name = o->metaObject()->className();
            if (o->parent()) {
                int index = 0;
                for (const QObject* sibling : o->parent()->children()) {
                    if (sibling == o) {
                        break;
                    }
                    index += sibling->metaObject() == o->metaObject() ? 1 : 0;
                }
                name += QString("#%1").arg(index);
            }
        }
        parts.prepend(name);
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) {
            break;
        }
    }
    return parts.join('/');
}

// The words of a text (runs of letters), which decide whether it reads the same in two
// languages.
QStringList words(const QString& text) {
    QStringList out;
    static const QRegularExpression word("\\p{L}+");
    for (auto it = word.globalMatch(text); it.hasNext();) {
        out << it.next().captured();
    }
    return out;
}

class TextWalk {
public:
    TextWalk() {
        const UiTextTable& table = uiTextTable();
        QStringList windows;
        for (const std::string& key : table.keys()) {
            const QString k = QString::fromStdString(key);
            if (!k.startsWith("IDS_")) {
                windows << QRegularExpression::escape(k.section('.', 0, 0));
            }
            // Words a language keeps as Polish has them, where the row was translated at
            // all: a row left Polish in every language proves nothing.
            const QStringList polish =
                QString::fromStdString(*table.cell(key, Language::Polish)).split('|');
            const bool translated =
                std::any_of(std::begin(kWalkOrder), std::end(kWalkOrder), [&](Language lang) {
                    return *table.cell(key, lang) != *table.cell(key, Language::Polish);
                });
            for (Language lang : kWalkOrder) {
                if (!translated) {
                    break;
                }
                const QStringList own = QString::fromStdString(*table.cell(key, lang)).split('|');
                for (int i = 0; i < std::min(polish.size(), own.size()); ++i) {
                    if (own[i] == polish[i]) {
                        for (const QString& word : words(own[i])) {
                            sameAsPolish_[lang].insert(word);
                        }
                    }
                }
            }
        }
        windows.removeDuplicates();
        rawKey_ = QRegularExpression(QString(R"(IDS_\d|\b(%1)\.\w+)").arg(windows.join('|')));
    }

    void setLanguage(Language lang) { lang_ = lang; }
    const std::set<QString>& findings() const { return findings_; }

    // Every visible control of a visible window.
    void walkWindow(QWidget* window) {
        ASSERT_TRUE(window->isVisible()) << pathOf(window).toStdString();
        check(window, "title", window->windowTitle(), false);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->isVisibleTo(window) && !w->objectName().startsWith("qt_")) {
                walkWidget(w);
            }
        }
        for (QAction* a : window->findChildren<QAction*>()) {
            walkAction(a);
        }
    }

private:
    void walkAction(QAction* a) {
        if (a->isSeparator() || !a->isVisible() || a->objectName().isEmpty()) {
            return;
        }
        bool inMenu = false;
        bool inBar = false;
        for (QObject* shownIn : a->associatedObjects()) {
            inMenu = inMenu || qobject_cast<QMenu*>(shownIn);
            inBar = inBar || qobject_cast<QToolBar*>(shownIn);
        }
        if (!inMenu && !inBar) {
            return;
        }
        // A toolbar button shows its icon and its hint; a menu item its text.
        check(a, "text", stripMnemonic(a->text()), inMenu);
        check(a, "hint", a->toolTip(), inBar);
    }

    void walkWidget(QWidget* w) {
        check(w, "hint", w->toolTip(), false);
        // A widget given less than its layout needs cuts off whatever lies at its edge.
        if (w->layout() && !w->parentWidget()->inherits("QScrollArea")) {
            const QSize needed = w->minimumSizeHint();
            if (w->width() < needed.width() || w->height() < needed.height()) {
                report(w, "squeezed",
                       QString("needs %1x%2, has %3x%4")
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(w->width())
                           .arg(w->height()));
            }
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            walkLabel(label);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            walkButton(button);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            check(group, "title", group->title(), false);
            clipGroupBox(group);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (!combo->isEditable()) {
                for (int i = 0; i < combo->count(); ++i) {
                    check(combo, QString("item%1").arg(i), combo->itemText(i), false);
                }
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                check(tabs, QString("tab%1").arg(i), stripMnemonic(tabs->tabText(i)), true);
            }
        } else if (auto* box = qobject_cast<QToolBox*>(w)) {
            for (int i = 0; i < box->count(); ++i) {
                check(box, QString("page%1").arg(i), stripMnemonic(box->itemText(i)), true);
            }
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) {
                if (!list->item(i)->isHidden()) {
                    check(list, QString("item%1").arg(i), list->item(i)->text(), false);
                }
            }
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            walkHeader(header);
        } else if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            // A page may scroll down; one that must scroll sideways to be read does not fit.
            if (scroll->widget() && scroll->horizontalScrollBar()->maximum() > 0) {
                report(scroll, "scrolls sideways",
                       QString("content %1 px, view %2 px")
                           .arg(scroll->widget()->width())
                           .arg(scroll->viewport()->width()));
            }
        }
    }

    void walkHeader(QHeaderView* header) {
        QAbstractItemModel* model = header->model();
        if (!model) {
            return;
        }
        const int count =
            header->orientation() == Qt::Horizontal ? model->columnCount() : model->rowCount();
        for (int i = 0; i < count; ++i) {
            if (header->isSectionHidden(i)) {
                continue;
            }
            const QString text = model->headerData(i, header->orientation()).toString();
            check(header, QString("section%1").arg(i), text, false);
            const QString hint =
                model->headerData(i, header->orientation(), Qt::ToolTipRole).toString();
            check(header, QString("sectionhint%1").arg(i), hint, false);
        }
    }

    void walkLabel(QLabel* label) {
        if (!label->pixmap().isNull() || label->text().isEmpty()) {
            return;
        }
        const bool rich =
            label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        QString text =
            rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        if (label->buddy()) {
            text = stripMnemonic(text);
        }
        check(label, "text", text, false);
        if (rich || label->wordWrap()) {
            return;
        }
        int available = label->contentsRect().width() - 2 * label->margin();
        if (label->indent() > 0) {
            available -= label->indent();
        } else if (label->frameWidth() > 0) {
            available -= label->fontMetrics().horizontalAdvance('x') / 2;
        }
        clip(label, textWidth(label->fontMetrics(), text), available);
    }

    void walkButton(QAbstractButton* button) {
        const QString text = stripMnemonic(button->text());
        // Buttons without text or icon inside grids are delegates' and have no text.
        const bool needsText = qobject_cast<QPushButton*>(button) && button->icon().isNull();
        check(button, "text", text, needsText);
        if (text.isEmpty() || qobject_cast<QToolButton*>(button)) {
            return;
        }
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = text;
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(button)) {
            element = QStyle::SE_CheckBoxContents;
        } else if (qobject_cast<QRadioButton*>(button)) {
            element = QStyle::SE_RadioButtonContents;
        }
        const int available = button->style()->subElementRect(element, &opt, button).width();
        int needed = textWidth(button->fontMetrics(), text);
        if (!button->icon().isNull()) {
            needed += button->iconSize().width() + 4;
        }
        clip(button, needed, available);
    }

    void clipGroupBox(QGroupBox* group) {
        if (group->title().isEmpty()) {
            return;
        }
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = group->title();
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.textAlignment = group->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (group->isCheckable()) {
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        }
        opt.features = group->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
        const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &opt,
                                                           QStyle::SC_GroupBoxLabel, group);
        const int needed = label.right() + 1;
        clip(group, needed, group->width());
    }

    void clip(QWidget* w, int needed, int available) {
        if (needed > available) {
            report(w, "clipped", QString("needs %1 px, has %2").arg(needed).arg(available));
        }
    }

    // One text of a control: "property" names which of its texts it is.
    void check(QObject* o, const QString& property, const QString& text, bool mustHaveText) {
        const QString id = pathOf(o) + "." + property;
        if (rawKey_.match(text).hasMatch()) {
            report(o, "raw key", property + ": " + text);
            return;
        }
        if (lang_ == Language::Polish) {
            polish_[id] = text;
            if (mustHaveText && text.isEmpty()) {
                report(o, "empty", property);
            }
            return;
        }
        const auto known = polish_.find(id);
        const QString polish = known == polish_.end() ? QString() : known->second;
        if (text.trimmed().isEmpty()) {
            if (!polish.trimmed().isEmpty() || mustHaveText) {
                report(o, "empty", property + " (Polish: " + polish + ")");
            }
            return;
        }
        if (notTranslated(o)) {
            return;
        }
        // A text that is the same as Polish is right when each of its words stays the same
        // in this language somewhere in the table (names, units, abbreviations).
        const QStringList own = words(text);
        const bool neutral = std::all_of(own.begin(), own.end(), [this](const QString& w) {
            // Letters of one or two are indices and symbols: I1, M16, a..h.
            return w.size() < 3 || sameAsPolish_[lang_].contains(w) || kSameEverywhere.contains(w);
        });
        if (text == polish && !neutral) {
            report(o, "still Polish", property + ": " + text);
        } else if (kPolishLetters.match(text).hasMatch()) {
            report(o, "Polish letters", property + ": " + text);
        }
    }

    void report(QObject* o, const QString& kind, const QString& detail) {
        findings_.insert(
            QString("[%1] %2 %3: %4")
                .arg(QString::fromUtf8(languageCode(lang_).data()), pathOf(o), kind, detail));
    }

    Language lang_ = Language::Polish;
    QRegularExpression rawKey_;
    std::map<Language, std::set<QString>> sameAsPolish_;
    std::map<QString, QString> polish_;
    std::set<QString> findings_;
};

// Lets nested layouts finish: each level's size change posts the next level's request.
void settle() {
    for (int pass = 0; pass < 4; ++pass) {
        QApplication::processEvents();
    }
}

QAction* languageAction(MainWindow& w, Language lang) {
    return w.findChild<QAction*>(QString("lang_%1").arg(languageCode(lang).data()));
}

// Shows each page of every visible `Book` (tab widget, tool box) in `page`, walking the
// window each time.
template <typename Book>
void walkBooks(TextWalk& walk, QWidget* window, QWidget* page) {
    for (Book* book : page->findChildren<Book*>()) {
        if (!book->isVisibleTo(window)) {
            continue;
        }
        const int shown = book->currentIndex();
        for (int i = 0; i < book->count(); ++i) {
            book->setCurrentIndex(i);
            settle();
            walk.walkWindow(window);
        }
        book->setCurrentIndex(shown);
    }
}

void walkTabs(TextWalk& walk, QWidget* window, QWidget* page) {
    walkBooks<QTabWidget>(walk, window, page);
    walkBooks<QToolBox>(walk, window, page);
}

const QSize kSmallest(1024, 700);

class LanguageWalkTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A fixed font keeps the text widths the same on every machine.
        QApplication::setFont(QFont("DejaVu Sans", 9));
    }
};

// The windows besides the main window, shown as the program shows them.
std::vector<QWidget*> openSecondaryWindows(MainWindow& w) {
    auto* ui = w.findChild<app::SettingsPagesUi*>();
    auto* extras = w.findChild<app::WindowExtras*>();
    std::vector<QWidget*> windows;
    ui->notificationWindow()->show();
    windows.push_back(ui->notificationWindow());
    ui->analogWindow()->showChannel(0, "AI1");
    ui->analogWindow()->show();
    windows.push_back(ui->analogWindow());
    ui->screenEditor()->show();
    windows.push_back(ui->screenEditor());
    AppCardSources sources;
    sources.moduleId = "0123456789AB";
    sources.transmissionKey = "00112233aabbccdd";
    sources.userCode = "1234";
    sources.simPhone = "+48600100200";
    ui->appCardWindow()->showCard(sources);
    ui->appCardWindow()->show();
    windows.push_back(ui->appCardWindow());
    extras->smsConsole()->showConsole();
    windows.push_back(extras->smsConsole());
    w.findChild<QAction*>("about")->trigger();
    windows.push_back(w.findChild<QWidget*>("about_splash"));
    for (QWidget* window : windows) {
        window->adjustSize();
    }
    settle();
    return windows;
}

void walkAllPages(TextWalk& walk, MainWindow& w) {
    auto* navigation = w.findChild<QListWidget*>("navigation");
    for (int p = 0; p < navigation->count(); ++p) {
        if (navigation->item(p)->isHidden()) {
            continue;
        }
        navigation->setCurrentRow(p);
        settle();
        walk.walkWindow(&w);
        walkTabs(walk, &w, w.page(static_cast<MainWindow::Page>(p)));
    }
}

std::string joined(const std::set<QString>& findings) {
    QStringList lines(findings.begin(), findings.end());
    return lines.join('\n').toStdString();
}

TEST_F(LanguageWalkTest, EveryWindowAndPageReadsRightInEveryLanguage) {
    MainWindow w;
    w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
    // The window's smallest size: what fits there fits at any larger one.
    w.resize(kSmallest);
    w.show();
    // The service tools are part of the program too (--service).
    w.findChild<QWidget*>("service_group")->setVisible(true);
    const std::vector<QWidget*> secondary = openSecondaryWindows(w);
    auto* ui = w.findChild<app::SettingsPagesUi*>();

    TextWalk walk;
    for (DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        w.newConfigurationFor(model);
        settle();
        for (Language lang : kWalkOrder) {
            languageAction(w, lang)->trigger();
            walk.setLanguage(lang);
            settle();
            ASSERT_EQ(uiLanguage(), lang);
            ASSERT_TRUE(languageAction(w, lang)->isChecked());
            walkAllPages(walk, w);
            // The secondary windows stayed open across the switch: they must follow it.
            for (QWidget* window : secondary) {
                walk.walkWindow(window);
            }
            app::CompareDialog compare(ui->currentSettingsFile(), ui->currentSettingsFile(),
                                       "other.nmc", &w);
            compare.show();
            walk.walkWindow(&compare);
            // No page may push the window beyond it.
            EXPECT_EQ(w.size(), kSmallest) << languageCode(lang);
        }
    }
    EXPECT_TRUE(walk.findings().empty()) << walk.findings().size() << " findings:\n"
                                         << joined(walk.findings());
}

TEST_F(LanguageWalkTest, NumbersFollowTheLanguage) {
    MainWindow w;
    w.show();
    // A page built before the switch, with a spin box on it.
    w.page(MainWindow::TemperaturePage);
    auto* spin = w.findChild<QDoubleSpinBox*>();
    ASSERT_NE(spin, nullptr);
    spin->setValue(spin->minimum() + 0.5);
    languageAction(w, Language::German)->trigger();
    settle();
    EXPECT_TRUE(spin->text().contains(','))
        << spin->objectName().toStdString() << ": " << spin->text().toStdString();
    EXPECT_EQ(QLocale().language(), QLocale::German);
    languageAction(w, Language::English)->trigger();
    settle();
    EXPECT_TRUE(spin->text().contains('.')) << spin->text().toStdString();
    EXPECT_EQ(QLocale().language(), QLocale::English);
}

// The filter and the suggested name of the file dialog a control opens, which is closed.
struct FileDialogSeen {
    QStringList filters;
    QString name;
};
FileDialogSeen fileDialogOf(const std::function<void()>& open) {
    FileDialogSeen seen;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            seen.filters = dialog->nameFilters();
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                seen.name = name->text();
            }
            dialog->reject();
        }
    });
    poll.start();
    open();
    return seen;
}

std::string german(const char* key) {
    return uiTextTable().text(key, Language::German);
}

// File dialogs name their file kinds and suggest file names in the UI language.
TEST_F(LanguageWalkTest, FileDialogsSpeakTheLanguage) {
    MainWindow w;
    w.show();
    languageAction(w, Language::German)->trigger();
    settle();
    const auto click = [&w](MainWindow::Page page, const char* button) {
        return [&w, page, button] { w.page(page)->findChild<QPushButton*>(button)->click(); };
    };
    struct Case {
        const char* what;
        std::function<void()> open;
        std::string filter, name;
    };
    const Case cases[] = {
        {"number list export", click(MainWindow::PhonesPage, "numbers_csv_export"),
         german("IDS_705") + " (*.csv)", german("Tokno.numbers_csv_name.text")},
        {"number list import", click(MainWindow::PhonesPage, "numbers_csv_import"),
         german("IDS_705") + " (*.csv)", german("Tokno.numbers_csv_name.text")},
        {"log export to xlsx", click(MainWindow::LogPage, "exportlogtocsvbutton"),
         german("Tokno.filter_xlsx.text") + " (*.xlsx)", "log.xlsx"},
        {"log export to csv", click(MainWindow::LogPage, "exportlogcsv"),
         german("IDS_705") + " (*.csv)", "log.csv"},
        {"net monitor", click(MainWindow::OnlinePage, "netmonitor_save"),
         german("Tokno.filter_txt.text") + " (*.txt)", "netmonitor.txt"},
        {"connection log", [&w] { w.findChild<QAction*>("save_log")->trigger(); },
         german("Tokno.filter_log.text") + " (*.log *.txt)", "nerim-connection.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileDialogSeen seen = fileDialogOf(c.open);
        EXPECT_EQ(seen.filters.join(';').toStdString(), c.filter);
        EXPECT_EQ(seen.name.toStdString(), c.name);
    }
    languageAction(w, Language::Polish)->trigger();
}

// Messages and numbers the window makes itself follow the UI language: a stored timer
// fault, a script file that cannot be read or written, a demonstration module that does not
// start, the analog gauge's value.
TEST_F(LanguageWalkTest, MessagesAndNumbersFollowTheLanguage) {
    MainWindow w;
    QStringList messages;
    w.setDialog([&](QMessageBox::Icon, const QString&, const QString& text, bool) {
        messages << text;
        return true;
    });
    SettingsStore s;
    newConfiguration(s, DeviceModel::Nerim);
    auto timers = s.get<TimrRecord>();
    timers.timers[1] = {static_cast<std::uint8_t>(TimerMode::Weekly), 3, {}};
    timers.timers[1].entries[2] = {1, 0, 0, 0, 25, 0, 0, 7};
    s.set(timers);
    const QString path = home() + "/invalid.nmc";
    ASSERT_TRUE(writeStoreFile(s, path));
    app::AnalogGauge gauge;
    gauge.setUnit("V");
    gauge.setValue(12.5);
    struct Case {
        Language lang;
        QStringList timerFaults;
        QString gaugeValue;
    };
    const Case cases[] = {
        // Polish keeps the module's own wording of the fault.
        {Language::Polish,
         {"Błąd konfiguracji Timera 2 wiersz:3 Invalid time !",
          "Błąd konfiguracji Timera 2 wiersz:3 Invalid day !"},
         "12,5 V"},
        {Language::English,
         {"Timer 2 configuration error, row 3: invalid time",
          "Timer 2 configuration error, row 3: invalid day"},
         "12.5 V"},
        {Language::German,
         {"Konfigurationsfehler Timer 2, Zeile 3: ungültige Uhrzeit",
          "Konfigurationsfehler Timer 2, Zeile 3: ungültiger Tag"},
         "12,5 V"},
    };
    QString said;
    app::LogicPageContext context;
    context.message = [&said](const QString& text) { said = text; };
    app::LogicPageWidget logic(context);
    const QString missing = home() + "/missing.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(languageCode(c.lang)));
        languageAction(w, c.lang)->trigger();
        EXPECT_FALSE(logic.loadScriptFrom(missing));
        EXPECT_EQ(said.toStdString(),
                  uiTextTable().text("IDS_229", c.lang) + "\n" + missing.toStdString());
        EXPECT_FALSE(logic.saveScriptTo(home() + "/no-folder/script.txt"));
        EXPECT_TRUE(said.startsWith(QString::fromStdString(
            uiTextTable().text("Tokno.msg_script_not_saved.text", c.lang) + "\n")))
            << said.toStdString();
        app::DemoModule demo;
        std::string why;
        const std::string emulator = NERIM_BIN_DIR "/nerim-emu";
        EXPECT_FALSE(demo.start(emulator, {"no-such-peer"}, 5000, &why));
        EXPECT_EQ(why, QString::fromStdString(uiTextTable().text("Tokno.demo_failed.text", c.lang))
                               .arg(QString::fromStdString(emulator))
                               .toStdString() +
                           " " + uiTextTable().text("Tokno.demo_ended.text", c.lang));
        messages.clear();
        ASSERT_TRUE(w.loadSettingsFile(path));
        EXPECT_EQ(messages.join('\n').toStdString(), c.timerFaults.join('\n').toStdString());
        EXPECT_EQ(gauge.valueText(), c.gaugeValue);
    }
    languageAction(w, Language::Polish)->trigger();
}

// Answers the modal dialogs a window action opens: a file dialog chooses `path`, a message
// box is read and closed, any other dialog is noted by its class and closed.
class ModalAnswers {
public:
    explicit ModalAnswers(QString path) : path_(std::move(path)) {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                return;
            }
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                files->findChild<QLineEdit*>("fileNameEdit")->setText(path_);
                static_cast<QDialog*>(files)->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                texts_ << box->text();
                box->accept();
            } else {
                texts_ << dialog->metaObject()->className();
                dialog->reject();
            }
        });
        poll_.start();
    }
    const QStringList& texts() const { return texts_; }

private:
    QString path_;
    QStringList texts_;
    QTimer poll_;
};

void writeBytes(const QString& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A settings file with its image as given, checksum and all.
void writeDamagedFile(const SettingsImage::Bytes& image, const QString& path) {
    SettingsFile file;
    file.image = image;
    writeBytes(path, encodeSettingsFile(file, defaultFileSecrets()));
}

SettingsImage::Bytes goodImage() {
    SettingsStore store;
    newConfiguration(store, DeviceModel::Nerim);
    SettingsImage image;
    image.reset(0, 0);
    image.buildFromSettings(store);
    return image.bytes();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The engine's refusals of a settings file (opened or compared) and of a number list reach the
// window in the UI language, naming the file and the line or value.
TEST_F(LanguageWalkTest, FileAndNumberListRefusalsFollowTheLanguage) {
    SettingsImage::Bytes size = goodImage();
    writeLe32(size, 0, 99999);
    SettingsImage::Bytes checksum = goodImage();
    checksum[500] ^= 0x01;
    // A directory entry renamed: the section is missing, the checksum is right.
    SettingsImage::Bytes section = goodImage();
    section[kDirectoryOffset + 17 * kDirectoryEntrySize] = 'X';
    writeLe16(section, kImageCrcOffset, crc16Xmodem(section.data(), kImageSize - 4));
    const QString sizeFile = home() + "/size.nmc", checksumFile = home() + "/checksum.nmc",
                  sectionFile = home() + "/section.nmc";
    writeDamagedFile(size, sizeFile);
    writeDamagedFile(checksum, checksumFile);
    writeDamagedFile(section, sectionFile);
    const QString groupCsv = home() + "/group.csv", quoteCsv = home() + "/quote.CSV",
                  nameCsv = home() + "/name.csv";
    writeText(groupCsv.toStdString(),
              "Nr,Nazwa,Numer tel.,Grupa\r\n1,Jan,600100200,a\r\n"
              "2,Ola,600100300,z\r\n");
    writeText(quoteCsv.toStdString(), "Nr,Nazwa,Numer tel.,Grupa\r\n1,\"Jan,600100200,a\r\n");
    writeText(nameCsv.toStdString(),
              "Nr,Nazwa,Numer tel.,Grupa\r\n1,Konstantynopolitańczyk,1,a\r\n");

    MainWindow w;
    QStringList informed;
    w.setDialog([&](QMessageBox::Icon, const QString&, const QString& text, bool) {
        informed << text;
        return true;
    });
    w.show();
    const auto open = [&w] { w.findChild<QAction*>("file_open")->trigger(); };
    const auto compare = [&w] { w.findChild<QAction*>("file_compare")->trigger(); };
    const auto import = [&w] {
        w.page(MainWindow::PhonesPage)->findChild<QPushButton*>("numbers_csv_import")->click();
    };
    auto* popUp = w.findChild<app::PopUp*>();
    struct Case {
        const char* what;
        QString path;
        std::function<void()> act;
        const char* headlineKey;
        QString german, polish;  // what follows the headline and the file's name
        bool poppedUp = false;   // shown in the pop-up, not a message box
    };
    const Case cases[] = {
        {"open: image size", sizeFile, open, "IDS_141",
         "Die Größe des Einstellungsabbilds im Kopf (99999) liegt außerhalb von 4..12300.",
         "Rozmiar obrazu ustawień w nagłówku (99999) jest poza zakresem 4..12300."},
        {"open: checksum", checksumFile, open, "IDS_6",
         "Die Prüfsumme des Einstellungsabbilds passt nicht zu seinem Inhalt.",
         "Suma kontrolna obrazu ustawień nie zgadza się z jego zawartością."},
        {"open: missing section", sectionFile, open, "IDS_141",
         "Im Verzeichnis des Einstellungsabbilds fehlt ein Abschnitt.",
         "W spisie sekcji obrazu ustawień brakuje sekcji."},
        {"compare: image size", sizeFile, compare, "IDS_141",
         "Die Größe des Einstellungsabbilds im Kopf (99999) liegt außerhalb von 4..12300.",
         "Rozmiar obrazu ustawień w nagłówku (99999) jest poza zakresem 4..12300."},
        {"compare: missing section", sectionFile, compare, "IDS_141",
         "Im Verzeichnis des Einstellungsabbilds fehlt ein Abschnitt.",
         "W spisie sekcji obrazu ustawień brakuje sekcji."},
        {"import: group", groupCsv, import, "IDS_112",
         "Zeile 3: die Gruppe „z“ ist kein Buchstabe a..h.",
         "Wiersz 3: grupa „z” nie jest literą a..h.", true},
        {"import: open quote", quoteCsv, import, "IDS_112",
         "Zeile 2: ein Feld in Anführungszeichen ist nicht geschlossen.",
         "Wiersz 2: pole w cudzysłowie nie jest zamknięte.", true},
        {"import: long name", nameCsv, import, "IDS_112",
         "Zeile 2: der Name „Konstantynopolitańczyk“ hat 23 Byte UTF-8, die Liste fasst "
         "höchstens 20.",
         "Wiersz 2: nazwa „Konstantynopolitańczyk” ma 23 bajtów UTF-8, lista mieści najwyżej 20.",
         true},
    };
    for (Language lang : {Language::German, Language::Polish}) {
        languageAction(w, lang)->trigger();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(languageCode(lang)) + ": " + c.what);
            informed.clear();
            popUp->clear();
            const QString headline =
                QString::fromStdString(uiTextTable().text(c.headlineKey, lang));
            const QString fault = lang == Language::German ? c.german : c.polish;
            ModalAnswers answers(c.path);
            c.act();
            QStringList seen = informed + answers.texts();
            if (c.poppedUp) {
                seen << popUp->text();
                EXPECT_EQ(seen.join('\n').toStdString(),
                          (headline + " (" + c.path + ": " + fault + ")").toStdString());
            } else {
                EXPECT_EQ(seen.join('\n').toStdString(),
                          (headline + "\n" + c.path + "\n" + fault).toStdString());
            }
        }
    }
}

// Refused values of config.ini and a module book that cannot be opened, as the window
// shows them when it starts: in the UI language, naming the key, the value or the file;
// never a secret.
TEST_F(LanguageWalkTest, SettingsAndBookRefusalsFollowTheLanguage) {
    const std::string config = appSettingsPath().string();
    const std::string passwordFile = home().toStdString() + "/book.pw";
    const std::string book = localBookPath().string();
    struct Case {
        const char* what;
        std::string settings;
        bool bookPage;  // the text is the book page's, else the status bar's
        QString german, polish;
    };
    const QString cfg = QString::fromStdString(config);
    const QString pw = QString::fromStdString(passwordFile);
    const Case cases[] = {
        {"time-out", "[Timeouts]\nConnectMs=soon\n", false,
         "Programmeinstellungen (" + cfg +
             "): [Timeouts] ConnectMs = „soon“: erwartet Millisekunden 1..3600000. Es gelten "
             "die Standardwerte.",
         "Ustawienia programu (" + cfg +
             "): [Timeouts] ConnectMs = „soon”: potrzebna liczba milisekund 1..3600000. Użyto "
             "wartości domyślnych."},
        {"relay address", "[Remote]\nDirectBind=nowhere\n", false,
         "Programmeinstellungen (" + cfg +
             "): [Remote] DirectBind = „nowhere“: erwartet eine IPv4- oder IPv6-Adresse dieses "
             "Computers. Es gelten die Standardwerte.",
         "Ustawienia programu (" + cfg +
             "): [Remote] DirectBind = „nowhere”: potrzebny adres IPv4 lub IPv6 tego komputera. "
             "Użyto wartości domyślnych."},
        {"relay port", "[Remote]\nOperatorPort=70000\n", false,
         "Programmeinstellungen (" + cfg +
             "): [Remote] OperatorPort = „70000“: erwartet eine Portnummer 1..65535. Es gelten "
             "die Standardwerte.",
         "Ustawienia programu (" + cfg +
             "): [Remote] OperatorPort = „70000”: potrzebny numer portu 1..65535. Użyto "
             "wartości domyślnych."},
        {"file key", "[Security]\nFileKey=tooshort\n", false,
         "Programmeinstellungen (" + cfg +
             "): [Security] FileKey braucht mindestens 16 Zeichen. Es gelten die Standardwerte.",
         "Ustawienia programu (" + cfg +
             "): [Security] FileKey: potrzeba co najmniej 16 znaków. Użyto wartości "
             "domyślnych."},
        {"book password file",
         "[Book]\nUrl=postgresql://nerim:secret@127.0.0.1:1/book\nPasswordFile=" + passwordFile +
             "\n",
         true,
         "Das Modulbuch kann nicht geöffnet werden.\nDie Passwortdatei " + pw +
             " darf nur für ihren Benutzer lesbar sein (chmod 600).",
         "Nie można otworzyć książki modułów.\nPlik hasła " + pw +
             " może być czytelny tylko dla swojego właściciela (chmod 600)."},
    };
    writeText(passwordFile, "secret\n");
    ::chmod(passwordFile.c_str(), 0644);
    for (Language lang : {Language::German, Language::Polish}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(languageCode(lang)) + ": " + c.what);
            writeText(config,
                      "[LANGID]\nID=" + std::to_string(static_cast<int>(lang)) + "\n" + c.settings);
            MainWindow w;
            const QString shown = c.bookPage
                                      ? w.bookPage()->findChild<QLabel*>("book_message")->text()
                                      : w.findChild<QLabel*>("status0")->text();
            EXPECT_EQ(shown.toStdString(),
                      (lang == Language::German ? c.german : c.polish).toStdString());
            EXPECT_FALSE(shown.contains("secret")) << shown.toStdString();
            EXPECT_FALSE(shown.contains("tooshort")) << shown.toStdString();
        }
        // A book the database cannot open: its reason is the database's own, the rest is ours.
        SCOPED_TRACE(std::string(languageCode(lang)) + ": unopenable book");
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(book + suffix);
        }
        std::filesystem::create_directories(book + "/in-the-way");
        writeText(config, "[LANGID]\nID=" + std::to_string(static_cast<int>(lang)) + "\n");
        MainWindow w;
        const QString shown = w.bookPage()->findChild<QLabel*>("book_message")->text();
        const QString expected = lang == Language::German
                                     ? "Das Modulbuch kann nicht geöffnet werden.\nDas Modulbuch " +
                                           QString::fromStdString(book) + " ist nicht nutzbar: "
                                     : "Nie można otworzyć książki modułów.\nNie można użyć "
                                       "książki modułów " +
                                           QString::fromStdString(book) + ": ";
        EXPECT_TRUE(shown.startsWith(expected)) << shown.toStdString();
        EXPECT_GT(shown.size(), expected.size()) << "the database's reason is given";
        std::filesystem::remove_all(book);
    }
}

TEST_F(LanguageWalkTest, ChosenLanguageIsKeptForTheNextStart) {
    {
        MainWindow w;
        w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
        w.show();
        languageAction(w, Language::Czech)->trigger();
        ASSERT_TRUE(w.close());
    }
    EXPECT_EQ(loadAppSettings().settings.language(), Language::Czech);
    setUiLanguage(Language::Polish);
    MainWindow again;
    EXPECT_EQ(uiLanguage(), Language::Czech);
    EXPECT_TRUE(languageAction(again, Language::Czech)->isChecked());
    EXPECT_EQ(again.findChild<QMenu*>("menu_file")->title().toStdString(),
              uiTextTable().text("Tokno.menu_file.text", Language::Czech));
}

}  // namespace
}  // namespace nerim::test
