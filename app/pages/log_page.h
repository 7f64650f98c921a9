// The measurement log page: reads and deletes the Quadrim log through the command queue,
// shows it in a grid with a column chooser and as a chart of temperature and the two analog
// inputs over time, and exports it to Excel and CSV.
#pragma once

#include <QCheckBox>
#include <QTableView>
#include <QWidget>

#include <array>

#include "link/command_queue.h"
#include "logs/log_table.h"
#include "table_adapter.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace nerim::app {

class LogPage : public QWidget {
    Q_OBJECT
public:
    explicit LogPage(CommandQueue& queue, QWidget* parent = nullptr);

    void showLogs(LogList logs);
    void clearGrid();
    void retranslate();
    // Shows the columns whose boxes are ticked and hides the others (grid and chart).
    void applyColumnChoice();
    bool saveXlsx(const QString& path, QString* error) const;
    bool saveCsv(const QString& path, QString* error) const;

    QTableView* view() const { return view_; }
    const LogTableModel& table() const { return table_; }
    QCheckBox* columnBox(int column) const { return boxes_[static_cast<std::size_t>(column - 2)]; }
    // Points of the chart's series: temperature, AI1, AI2.
    QLineSeries* series(int index) const { return series_[static_cast<std::size_t>(index)]; }

signals:
    void message(const QString& text);
    void errorBeep();

private:
    void queueRead(int scope);
    void fillChart();
    void exportAsked(bool xlsx);

    CommandQueue& queue_;
    LogTableModel table_;
    TableAdapter* adapter_;
    QTableView* view_;
    std::array<QCheckBox*, 8> boxes_{};
    QChart* chart_;
    QChartView* chartView_;
    std::array<QLineSeries*, 3> series_{};
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_;
};

}  // namespace nerim::app
