// The main window on the screens users have: it opens within the available area, its frame
// included, and on a 1024 × 700 screen the online view shows its values and output buttons
// whole and no page needs a sideways scroll bar. The offscreen platform gets two screens.
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstring>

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

class ScreenFit : public UiTest {
public:
    static void SetUpTestSuite() {
        // Before the application exists: the platform reads its screens once.
        static QTemporaryDir dir;
        const QString config = dir.path() + "/screens.json";
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"screens": [
            {"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96},
            {"name": "small", "x": 1366, "y": 0, "width": 1024, "height": 700, "logicalDpi": 96}
        ]})");
        file.close();
        ASSERT_EQ(QApplication::instance(), nullptr);
        setenv("QT_QPA_PLATFORM", qPrintable("offscreen:configfile=" + config), 1);
    }
};

QScreen* screenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name) {
            return s;
        }
    }
    return nullptr;
}

TEST_F(ScreenFit, OpensWithinTheLaptopScreen) {
    QScreen* laptop = screenNamed("laptop");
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
    QScreen* small = screenNamed("small");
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
    QScreen* small = screenNamed("small");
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
