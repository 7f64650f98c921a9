/*
 * Shows the measurement log as a grid and a chart, and exports it to a file. The buttons only put
 * commands in the queue and empty the grid; the records arrive later through showLogs. table_
 * holds the records and the visible columns, and grid, chart and exports all draw on it. Each
 * change of its records is wrapped in the adapter's beginChange and endChange and followed by
 * fillChart, which rebuilds the series and both axes from scratch.
 */
#include "log_page.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

#include "confirm.h"
#include "control_texts.h"
#include "link/commands.h"
#include "logs/csv_export.h"
#include "logs/xlsx_export.h"
#include "record_view.h"

namespace nerim::app {
namespace {

// Entry i here belongs to colour i and to series_[i], so the lists must keep the same order and
// length.
constexpr std::array<LogColumn, 3> kChartColumns = {LogColumn::Temperature, LogColumn::Analog1,
                                                    LogColumn::Analog2};
constexpr std::array<const char*, 3> kSeriesColours = {"#c0392b", "#2471a3", "#229954"};

// A chart is a few hundred pixels wide: more points than that only cost drawing time.
// Each bucket keeps its lowest and highest point, so peaks stay visible.
constexpr qsizetype kChartBuckets = 800;

// Expects points in time order and returns at most 1600. With 8000 points, for example, bucket 0
// covers points 0 to 9 and bucket 1 points 10 to 19, and each gives two. Above the limit every
// bucket holds at least two points, so the dereferences below have something to point at.
QList<QPointF> thinned(const QList<QPointF>& points) {
    if (points.size() <= 2 * kChartBuckets) {
        return points;
    }
    QList<QPointF> out;
    out.reserve(2 * kChartBuckets);
    for (qsizetype b = 0; b < kChartBuckets; ++b) {
        const qsizetype from = b * points.size() / kChartBuckets;
        const qsizetype to = (b + 1) * points.size() / kChartBuckets;
        const auto [lo, hi] =
            std::minmax_element(points.begin() + from, points.begin() + to,
                                [](const QPointF& a, const QPointF& c) { return a.y() < c.y(); });
        // The two points go out in their original order, so the line does not run backwards in
        // time.
        if (lo - points.begin() <= hi - points.begin()) {
            out << *lo << *hi;
        } else {
            out << *hi << *lo;
        }
    }
    return out;
}

}  // namespace

LogPage::LogPage(CommandQueue& queue, QWidget* parent) : QWidget(parent), queue_(queue) {
    setObjectName("page_log");
    adapter_ = new TableAdapter(table_, this);
    view_ = makeRecordView("loggrid");
    view_->setModel(adapter_);

    auto* buttons = new QHBoxLayout;
    const auto add = [&](const char* name, auto slot) {
        auto* b = new QPushButton;
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    add("readlogbutton", [this] { queueRead(1); });
    add("last1000logs", [this] { queueRead(0); });
    // Nothing happens unless the user confirms. Commands still waiting in the queue are dropped,
    // and the grid is emptied at once without waiting for the deletion to be carried out.
    add("deletelogbutton", [this] {
        if (!confirmErase(this, ids("IDS_339"))) {
            return;
        }
        queue_.clear();
        queue_.enqueue(code(Command::DeleteLogs));
        clearGrid();
    });
    buttons->addStretch(1);
    // Despite its object name, this button exports to Excel; the next one writes the CSV file.
    add("exportlogtocsvbutton", [this] { exportAsked(true); });
    add("exportlogcsv", [this] { exportAsked(false); });

    auto* choice = new QGroupBox;
    choice->setObjectName("log_columns");
    auto* c = new QGridLayout(choice);
    // Box i stands for table column i + 2, which is how columnBox finds it; the boxes ticked at
    // the start are those of columns 2, 6 and 7. A tick has no effect until applyColumnChoice
    // runs.
    for (int i = 0; i < 8; ++i) {
        auto* box = new QCheckBox;
        box->setObjectName(QString("CheckBox%1").arg(i + 5));
        // The temperature and both alarm boxes start ticked.
        box->setChecked(i == 0 || i == 4 || i == 5);
        boxes_[static_cast<std::size_t>(i)] = box;
        c->addWidget(box, i / 4, i % 4);
    }
    auto* apply = new QPushButton;
    apply->setObjectName("showhidecolumns");
    connect(apply, &QPushButton::clicked, this, &LogPage::applyColumnChoice);
    c->addWidget(apply, 0, 4, 2, 1);

    chart_ = new QChart;
    chart_->setObjectName("log_chart");
    chart_->legend()->setAlignment(Qt::AlignTop);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat("yyyy-MM-dd HH:mm");
    timeAxis_->setTickCount(6);
    valueAxis_ = new QValueAxis;
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    // A series can be attached to an axis only once both belong to the chart, so the axes are
    // added above and addSeries comes before attachAxis. The chart owns them from then on.
    for (std::size_t i = 0; i < series_.size(); ++i) {
        auto* s = new QLineSeries;
        s->setColor(QColor(kSeriesColours[i]));
        chart_->addSeries(s);
        s->attachAxis(timeAxis_);
        s->attachAxis(valueAxis_);
        series_[i] = s;
    }
    chartView_ = new QChartView(chart_);
    chartView_->setObjectName("log_chart_view");
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumHeight(fontMetrics().height() * 16);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(view_);
    splitter->addWidget(chartView_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(choice);
    layout->addWidget(splitter, 1);
    retranslate();
    fillChart();
}

// A new read replaces whatever was waiting in the queue. The old rows go at once, so they cannot
// be mistaken for the answer, and the grid stays empty until showLogs.
void LogPage::queueRead(int scope) {
    queue_.clear();
    queue_.enqueue(code(Command::ReadLogs), scope);
    clearGrid();
}

void LogPage::clearGrid() {
    adapter_->beginChange();
    table_.clear();
    adapter_->endChange();
    fillChart();
}

void LogPage::showLogs(LogList logs) {
    adapter_->beginChange();
    table_.setLanguage(uiLanguage());
    table_.setLogs(std::move(logs));
    adapter_->endChange();
    // Section -1 takes the sort arrow off the header, so that a column sorted earlier is not shown
    // as the order of the new rows.
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    fitRecordColumns(view_);
    view_->scrollToBottom();
    fillChart();
}

// Collects the points of all three columns, but only visible columns count towards the axis
// ranges, so a hidden series does not squeeze the others. Records without a valid time are left
// out.
void LogPage::fillChart() {
    std::array<QList<QPointF>, 3> points;
    for (auto& p : points) {
        p.reserve(table_.rowCount());
    }
    double lo = 0, hi = 0;
    qint64 first = 0, last = 0;
    bool any = false;
    QDate offsetDate;
    qint64 dayStartMs = 0;
    for (int row = 0; row < table_.rowCount(); ++row) {
        const LogRecord& r = table_.record(row);
        const auto t = logTime(r);
        if (!t) {
            continue;
        }
        // Local time of the module; the zone's offset is looked up once per day, since a
        // QDateTime per record would cost more than the whole grid.
        const QDate date(t->year, t->month, t->day);
        if (date != offsetDate) {
            offsetDate = date;
            dayStartMs = QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
        }
        // Adds the time of day to the day's start in milliseconds: 13:45 is 825 minutes, or
        // 49,500,000 ms.
        const qint64 ms = dayStartMs + (t->hour * 60 + t->minute) * 60'000LL;
        for (std::size_t i = 0; i < kChartColumns.size(); ++i) {
            const double v = logShownValue(r, kChartColumns[i]);
            // -999 is the module's "no sensor" mark, not a measurement.
            if (!std::isfinite(v) || v == -999.0) {
                continue;
            }
            points[i].append(QPointF(static_cast<double>(ms), v));
            if (table_.columnVisible(static_cast<int>(kChartColumns[i]))) {
                // The first visible value sets the range instead of being compared with the
                // initial 0; otherwise readings of 20 to 25 would get an axis starting at 0.
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                first = any ? std::min(first, ms) : ms;
                last = any ? std::max(last, ms) : ms;
                any = true;
            }
        }
    }
    for (std::size_t i = 0; i < series_.size(); ++i) {
        // Sorting the grid does not reorder the time series.
        std::sort(points[i].begin(), points[i].end(),
                  [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        // thinned relies on time order, so it has to follow the sort.
        series_[i]->replace(thinned(points[i]));
        series_[i]->setVisible(table_.columnVisible(static_cast<int>(kChartColumns[i])));
    }
    // With nothing visible to plot, the axes get a neutral range, the last 24 hours and 0 to 1, in
    // place of one left from earlier data.
    if (!any) {
        const QDateTime now = QDateTime::currentDateTime();
        timeAxis_->setRange(now.addDays(-1), now);
        valueAxis_->setRange(0, 1);
        return;
    }
    // When all points share one minute the time axis would have no width, so it is stretched by a
    // minute.
    if (first == last) {
        last = first + 60'000;
    }
    // Leaves 5 % of the span free above and below, but at least 0.5, so a constant series still
    // gets an axis with some height. Values from 0 to 100 give -5 to 105; values from 20 to 24
    // give 19.5 to 24.5.
    const double margin = std::max(0.5, (hi - lo) * 0.05);
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(first),
                        QDateTime::fromMSecsSinceEpoch(last));
    valueAxis_->setRange(lo - margin, hi + margin);
}

// Columns 0 and 1 have no box and are left alone. The table's flag steers the chart and the view
// has its own, so both are set together. There are eight boxes, so kLogColumnCount must not exceed
// 10.
void LogPage::applyColumnChoice() {
    for (int column = 2; column < kLogColumnCount; ++column) {
        const bool shown = columnBox(column)->isChecked();
        table_.setColumnVisible(column, shown);
        view_->setColumnHidden(column, !shown);
    }
    fillChart();
}

void LogPage::retranslate() {
    table_.setLanguage(uiLanguage());
    adapter_->headersChanged();
    // The records stay the same, but their texts may depend on the language; the empty pair
    // reports a change so that the view reads the cells again.
    adapter_->beginChange();
    adapter_->endChange();
    for (std::size_t i = 0; i < series_.size(); ++i) {
        series_[i]->setName(QString::fromStdString(
            table_.header(static_cast<int>(kChartColumns[i]), uiLanguage())));
    }
    chart_->setTitle(controlText("Tokno", "log_chart", "text"));
    // The axes read dates, times and decimals the way the language writes them.
    const QLocale locale = uiLocale();
    chart_->setLocale(locale);
    chart_->setLocalizeNumbers(true);
    timeAxis_->setFormat(locale.dateTimeFormat(QLocale::ShortFormat));
    fitRecordColumns(view_);
}

// On failure the reason goes to *error, which must therefore not be null; on success it is left
// untouched.
bool LogPage::saveXlsx(const QString& path, QString* error) const {
    std::string why;
    if (!saveLogXlsx(table_, path.toStdString(), uiLanguage(), &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

bool LogPage::saveCsv(const QString& path, QString* error) const {
    std::string why;
    if (!saveTableCsv(table_, path.toStdString(), uiLanguage(), &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

void LogPage::exportAsked(bool xlsx) {
    const QString path = QFileDialog::getSaveFileName(
        this, xlsx ? ids("IDS_340") : controlText("Tokno", "exportlogcsv", "text"),
        xlsx ? QString::fromStdString(std::string(kLogXlsxFileName)) : "log.csv",
        xlsx ? ids("Tokno.filter_xlsx.text") + " (*.xlsx)" : ids("IDS_705") + " (*.csv)");
    // An empty path means the dialog was cancelled, so there is neither a message nor a beep.
    if (path.isEmpty()) {
        return;
    }
    const QString file = withSuffix(path, xlsx ? "xlsx" : "csv");
    QString error;
    if (xlsx ? saveXlsx(file, &error) : saveCsv(file, &error)) {
        emit message(ids("Tokno.msg_file_saved.text").arg(file));
    } else {
        emit errorBeep();
        emit message(error);
    }
}

}  // namespace nerim::app
