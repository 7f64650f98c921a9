/*
 * Asks for the module's events through the command queue and shows them once they are handed over.
 * A button queues a command and empties the grid at once; showEvents later keeps the event list
 * and its model and builds table_ from them. retranslate builds table_ again from the same kept
 * list, and saving writes table_. The rows of table_ change between the adapter's beginChange and
 * endChange, so a new change to them needs the same pair around it.
 */
#include "events_page.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "confirm.h"
#include "control_texts.h"
#include "link/commands.h"
#include "logs/csv_export.h"
#include "record_view.h"

namespace nerim::app {

EventsPage::EventsPage(CommandQueue& queue, QWidget* parent) : QWidget(parent), queue_(queue) {
    setObjectName("page_events");
    adapter_ = new TableAdapter(table_, this);
    view_ = makeRecordView("lista_zdarzen");
    view_->setModel(adapter_);

    auto* buttons = new QHBoxLayout;
    const auto add = [&](const char* name, auto slot) {
        auto* b = new QPushButton;
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    add("ReadEvents", [this] { queueRead(1); });
    add("readlast100", [this] { queueRead(0); });
    add("clearallevents", [this] {
        // The question comes first, so a refusal leaves the queue and the grid as they were.
        if (!confirmErase(this, ids("Tokno.clearallevents.question"))) {
            return;
        }
        queue_.clear();
        queue_.enqueue(code(Command::EraseEvents));
        clearGrid();
    });
    buttons->addStretch(1);
    add("savetofile", [this] { saveAsked(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(view_, 1);
    fitRecordColumns(view_);
}

// The scope goes along as the command's argument: the ReadEvents button passes 1, readlast100
// passes 0. The grid then stays empty until showEvents is called.
void EventsPage::queueRead(int scope) {
    queue_.clear();
    queue_.enqueue(code(Command::ReadEvents), scope);
    clearGrid();
}

void EventsPage::clearGrid() {
    adapter_->beginChange();
    // The records go together with the rows; otherwise the next retranslate would bring the old
    // events back.
    events_.records.clear();
    table_.clear();
    adapter_->endChange();
}

void EventsPage::showEvents(EventList events, DeviceModel model) {
    events_ = std::move(events);
    model_ = model;
    adapter_->beginChange();
    table_.setEvents(events_, model_, uiLanguage());
    adapter_->endChange();
    // Section -1 stands for no sort column, so retranslate finds nothing to sort by until a header
    // is chosen again.
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    fitRecordColumns(view_);
}

void EventsPage::retranslate() {
    if (!events_.records.empty()) {
        adapter_->beginChange();
        table_.setEvents(events_, model_, uiLanguage());
        // setEvents builds the rows anew, so the order chosen in the header has to be applied
        // again, inside the same change.
        const int column = view_->horizontalHeader()->sortIndicatorSection();
        if (column >= 0) {
            table_.sort(column,
                        view_->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder);
        }
        adapter_->endChange();
    }
    adapter_->headersChanged();
    fitRecordColumns(view_);
}

// The caller passes a valid error pointer; it is written only when the save fails.
bool EventsPage::saveCsv(const QString& path, QString* error) const {
    std::string why;
    if (!saveTableCsv(table_, path.toStdString(), uiLanguage(), &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

void EventsPage::saveAsked() {
    const QString path = QFileDialog::getSaveFileName(
        this, controlText("Tokno", "savetofile", "text"),
        QString::fromStdString(uiText(kEventsCsvNameKey)), ids("IDS_705") + " (*.csv)");
    // A cancelled dialog returns an empty path.
    if (path.isEmpty()) {
        return;
    }
    const QString file = withSuffix(path, "csv");
    QString error;
    if (saveCsv(file, &error)) {
        emit message(ids("Tokno.msg_file_saved.text").arg(file));
    } else {
        emit errorBeep();
        emit message(error);
    }
}

}  // namespace nerim::app
