// The main window on the screens users have: it opens within the available area, its frame
// included, and on a 1024 × 700 screen the online view shows its values and output buttons
// whole and no page needs a sideways scroll bar. Built twice: on the offscreen platform with
// two screens, and on an X server of two screens whose panels leave less than the whole
// screen available (the offscreen platform cannot make its available area smaller).
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstring>

#include "os/process.h"
#include "pages/online_page.h"
#include "settings/device_model.h"
#include "ui_fixture.h"

namespace nerim::test {
namespace {

TEST(OpeningGeometry, KeepsTheWindowAndItsFrameInTheAvailableArea) {
    const QMargins frame(4, 30, 4, 4);
    const struct {
        const char* name;
        QRect available;
        QSize size;
    } cases[] = {
        {"large screen", QRect(0, 0, 1920, 1050), app::kOpeningSize},
        {"1366 x 768, panel above", QRect(0, 32, 1366, 736), QSize(1280, 702)},
        {"1024 x 700, panel below", QRect(1366, 0, 1024, 660), QSize(1016, 626)},
        {"exactly the opening size and frame", QRect(10, 10, 1288, 834), app::kOpeningSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect window = app::openingGeometry(c.available, frame);
        EXPECT_EQ(window.size(), c.size);
        EXPECT_TRUE(c.available.contains(window.marginsAdded(frame)))
            << window.marginsAdded(frame).x() << "," << window.marginsAdded(frame).y();
    }
}

// A status whose every byte is set, so that every row has a value to show.
ModuleStatus busyStatus() {
    ModuleStatus s;
    for (std::size_t i = 0; i < s.raw.size(); ++i) {
        s.raw[i] = static_cast<std::uint8_t>(0x5A + i);
    }
    return s;
}

// Shown whole across: inside `clip` from left to right and as wide as its text needs. A low
// screen may scroll the page up and down, so the height is not asked about.
void expectWholeAcross(QWidget* w, QWidget* clip, const QString& what) {
    const QPoint at = w->mapTo(clip, QPoint(0, 0));
    EXPECT_GE(at.x(), 0) << what.toStdString();
    EXPECT_LE(at.x() + w->width(), clip->width()) << what.toStdString();
    EXPECT_GE(w->width(), w->sizeHint().width()) << what.toStdString();
}

const QSize kLaptop(1366, 768);
const QSize kSmall(1024, 700);

#ifdef NERIM_SCREENS_ON_X11
// Panels: one above on the laptop, one below on the small screen.
const QRect kLaptopArea(0, 32, 1366, 736);
const QRect kSmallArea(0, 0, 1024, 660);

// An X server of two screens, each with the work area a panel leaves. It ends with this
// program (its parent-death signal), not before: the application keeps its connection to the
// last.
void startScreens() {
    static auto* server = new Process;
    ASSERT_TRUE(server->start(
        {"setpriv", "--pdeathsig", "TERM", "Xvfb", "-displayfd", "1", "-noreset", "-nolisten",
         "tcp", "-dpi", "96", "-screen", "0", "1366x768x24", "-screen", "1", "1024x700x24"},
        {.errors = ErrorsTo::Null, .searchPath = true}))
        << server->startError();
    const auto display = server->readLine(std::chrono::seconds(20));
    ASSERT_TRUE(display) << "Xvfb gave no display number";
    const std::string name = ":" + *display;
    for (const auto& [screen, area] : {std::pair{0, kLaptopArea}, std::pair{1, kSmallArea}}) {
        const std::string value = std::to_string(area.x()) + "," + std::to_string(area.y()) + "," +
                                  std::to_string(area.width()) + "," +
                                  std::to_string(area.height());
        const auto set =
            runProcess({"xprop", "-display", name + "." + std::to_string(screen), "-root", "-f",
                        "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", value},
                       std::chrono::seconds(20), {.searchPath = true});
        ASSERT_TRUE(set.started && set.finished && set.exitStatus == 0) << set.output;
    }
    setenv("DISPLAY", name.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}
#else
void startScreens() {
    static QTemporaryDir dir;
    const QString config = dir.path() + "/screens.json";
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [
        {"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96},
        {"name": "small", "x": 1366, "y": 0, "width": 1024, "height": 700, "logicalDpi": 96}
    ]})");
    file.close();
    setenv("QT_QPA_PLATFORM", qPrintable("offscreen:configfile=" + config), 1);
}
#endif

class ScreenFit : public UiTest {
public:
    static void SetUpTestSuite() {
        // Before the application exists: the platform reads its screens once.
        ASSERT_EQ(QApplication::instance(), nullptr);
        startScreens();
    }
};

QScreen* screenSized(QSize size) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->geometry().size() == size) {
            return s;
        }
    }
    return nullptr;
}

#ifdef NERIM_SCREENS_ON_X11
TEST_F(ScreenFit, ThePanelsLeaveLessThanTheScreens) {
    ASSERT_NE(screenSized(kLaptop), nullptr);
    ASSERT_NE(screenSized(kSmall), nullptr);
    EXPECT_EQ(screenSized(kLaptop)->availableGeometry(), kLaptopArea);
    EXPECT_EQ(screenSized(kSmall)->availableGeometry(), kSmallArea);
}
#endif

TEST_F(ScreenFit, OpensWithinTheLaptopScreen) {
    QScreen* laptop = screenSized(kLaptop);
    ASSERT_NE(laptop, nullptr);
    ASSERT_EQ(QGuiApplication::primaryScreen(), laptop);
    app::MainWindow window;
    window.show();
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(laptop->availableGeometry().contains(window.frameGeometry()));
    EXPECT_EQ(window.width(), app::kOpeningSize.width());
    EXPECT_LT(window.height(), app::kOpeningSize.height());
}

TEST_F(ScreenFit, ShowsTheOnlineViewWholeOnASmallScreen) {
    QScreen* small = screenSized(kSmall);
    ASSERT_NE(small, nullptr);
    app::MainWindow window;
    window.setScreen(small);
    window.fitToScreen();
    window.showPage(app::MainWindow::OnlinePage);
    window.show();
    window.onlinePage()->applyStatus(busyStatus(), "");
    waitFor([] { return false; }, 100);
    ASSERT_TRUE(small->availableGeometry().contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();

    auto* tab = window.onlinePage()->findChild<QScrollArea*>("online_status_tab");
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->horizontalScrollBar()->isVisible());
    QTableWidget* status = window.onlinePage()->statusGrid();
    EXPECT_EQ(status->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(status->verticalScrollBar()->maximum(), 0);
    for (int r = 0; r < status->rowCount(); ++r) {
        const QString text = status->item(r, 0)->text();
        const int needed =
            status->fontMetrics().horizontalAdvance(text) + status->iconSize().width() + 12;
        EXPECT_LE(needed, status->columnWidth(0)) << text.toStdString();
        EXPECT_LE(status->horizontalHeader()->sectionViewportPosition(0) + status->columnWidth(0),
                  status->viewport()->width());
    }
    QTableWidget* outputs = window.onlinePage()->outputsGrid();
    EXPECT_EQ(outputs->horizontalScrollBar()->maximum(), 0);
    // Every output's row shows: the grid does not scroll its rows either.
    EXPECT_EQ(outputs->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(window.onlinePage()->inputsGrid()->verticalScrollBar()->maximum(), 0);
    for (int r = 0; r < outputs->rowCount(); ++r) {
        for (int c : {3, 4}) {
            auto* button = qobject_cast<QPushButton*>(outputs->cellWidget(r, c));
            ASSERT_NE(button, nullptr);
            expectWholeAcross(button, outputs->viewport(), button->objectName());
            expectWholeAcross(button, tab->viewport(), button->objectName());
        }
    }
    for (QPushButton* button : window.onlinePage()->findChildren<QPushButton*>()) {
        if (button->isVisibleTo(window.onlinePage()) && tab->isAncestorOf(button)) {
            expectWholeAcross(button, tab->viewport(), button->objectName());
        }
    }
}

TEST_F(ScreenFit, NoPageScrollsSidewaysOnASmallScreen) {
    QScreen* small = screenSized(kSmall);
    ASSERT_NE(small, nullptr);
    for (DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        SCOPED_TRACE(std::string(modelName(model)));
        app::MainWindow window;
        window.setScreen(small);
        window.fitToScreen();
        window.show();
        window.newConfigurationFor(model);
        waitFor([&] { return window.shownModel() == model; }, 2000);
        for (int p = 0; p < app::MainWindow::PageCount; ++p) {
            window.showPage(static_cast<app::MainWindow::Page>(p));
            waitFor([] { return false; }, 30);
            QWidget* page = window.page(static_cast<app::MainWindow::Page>(p));
            if (!page->isVisible()) {
                continue;  // not a page of this model
            }
            for (QScrollArea* area : page->findChildren<QScrollArea*>()) {
                if (area->isVisible()) {
                    EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
                        << page->objectName().toStdString() << ": needs "
                        << area->widget()->minimumSizeHint().width() << " px, has "
                        << area->viewport()->width();
                }
            }
        }
        EXPECT_TRUE(small->availableGeometry().contains(window.frameGeometry()));
    }
}

}  // namespace
}  // namespace nerim::test
