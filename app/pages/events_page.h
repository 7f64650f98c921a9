// The events page: reads and erases the module's event memory through the command queue,
// shows the decoded events and saves them as CSV.
#pragma once

#include <QTableView>
#include <QWidget>

#include "link/command_queue.h"
#include "logs/event_record.h"
#include "logs/event_table.h"
#include "table_adapter.h"

namespace nerim::app {

class EventsPage : public QWidget {
    Q_OBJECT
public:
    explicit EventsPage(CommandQueue& queue, QWidget* parent = nullptr);

    void showEvents(EventList events, DeviceModel model);
    void clearGrid();
    // Re-decodes the events in the active language.
    void retranslate();
    bool saveCsv(const QString& path, QString* error) const;

    QTableView* view() const { return view_; }
    const EventTableModel& table() const { return table_; }

signals:
    void message(const QString& text);
    void errorBeep();

private:
    void queueRead(int scope);
    void saveAsked();

    CommandQueue& queue_;
    EventList events_;
    DeviceModel model_ = DeviceModel::Nerim;
    EventTableModel table_;
    TableAdapter* adapter_;
    QTableView* view_;
};

}  // namespace nerim::app
