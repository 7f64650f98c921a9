/*
 * Shows the modules of a ModuleBook in a sortable, filtered table, the selected module's name,
 * site and notes in editable fields, and its history as a time line whose entries are handed out
 * through signals. Data runs from the book through reload() into BookTableModel and through
 * BookFilter to the view; the selection then leads showModule() to the fields and showHistory() to
 * the time line. Row numbers in the view belong to the filter and have to be mapped to the source
 * before BookTableModel::module() takes them. Reads and writes of the book go through guarded(),
 * which turns a BookError into a message on the page.
 */
#include "book_page.h"

#include <QCollator>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "control_texts.h"
#include "page.h"
#include "settings/device_model.h"

namespace nerim::app {
namespace {

// showHistory() appends its items in this order and uses Summary as an index into the row; the
// "book_history" labels are laid on the columns by position too. HistoryColumns stays last because
// it gives the column count.
enum HistoryColumn { When, Kind, Summary, File, HistoryColumns };

// The text key is built from the stored name, so the name is checked against the known transports
// first; an unknown one is shown as stored.
QString transportShown(const std::string& transport) {
    for (BookTransport t : {BookTransport::Usb, BookTransport::Relay, BookTransport::Direct}) {
        if (transportName(t) == transport) {
            return ids(("book_page.transport_" + transport).c_str());
        }
    }
    return qs(transport);
}

QString kindShown(HistoryKind kind) {
    switch (kind) {
        case HistoryKind::Read:
            return ids("book_page.kind_read");
        case HistoryKind::BeforeWrite:
            return ids("book_page.kind_before_write");
        case HistoryKind::Written:
            return ids("book_page.kind_written");
        case HistoryKind::Saved:
            return ids("book_page.kind_saved");
        case HistoryKind::Imported:
            return ids("book_page.kind_imported");
    }
    return {};
}

// The engine words its summaries in English ("first entry", "no changes", "2 fields: A, B");
// the words go into the UI language, the field names stay.
QString summaryShown(const std::string& summary) {
    if (summary == "first entry") {
        return ids("book_page.first_entry");
    }
    if (summary == "no changes") {
        return ids("book_page.no_changes");
    }
    // "2 fields: A, B" has its first space at 1 and the colon at 8: "2" fills the first
    // placeholder and the text from 10 on, "A, B", the second. A summary without leading digits,
    // or without ": " after them, is shown as it stands.
    const auto space = summary.find(' ');
    const auto colon = summary.find(": ");
    // The test for space > 0 is needed because all_of over an empty range is true, and a summary
    // starting with a space would pass as counted.
    const bool counted = space != std::string::npos && space > 0 && colon != std::string::npos &&
                         space < colon &&
                         std::all_of(summary.begin(), summary.begin() + static_cast<long>(space),
                                     [](char c) { return c >= '0' && c <= '9'; });
    if (!counted) {
        return qs(summary);
    }
    return ids("book_page.fields_changed")
        .arg(qs(summary.substr(0, space)), qs(summary.substr(colon + 2)));
}

// The version is kept in tenths: 23 is shown as 2.3 and 100 as 10.0.
QString firmwareShown(int tenths) {
    return QString::number(tenths / 10.0, 'f', 1);
}

// Narrows the table to the rows whose shown values hold the typed text, in any case; sorts
// texts as the UI language orders them, without regard to case.
class BookFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setNeedle(const QString& text) {
        // Folded once here, since searchText() is folded as well and the two meet in a plain
        // contains(). Spaces alone leave an empty needle, which accepts every row.
        needle_ = text.trimmed().toCaseFolded();
        invalidateFilter();
    }
    void setCollation(const QLocale& locale) {
        // A new QCollator does not carry over the case setting, so it is set again with each
        // locale. invalidate() redoes the sort too, as the order may differ in the new language.
        collator_ = QCollator(locale);
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
        invalidate();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        return needle_.isEmpty() ||
               static_cast<const BookTableModel*>(sourceModel())->searchText(row).contains(needle_);
    }
    // Firmware and last-seen keys are numbers and go to the base class, so 20 (2.0) sorts before
    // 100 (10.0), which the shown texts would put the other way round. Text keys go to the
    // collator.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const QVariant a = left.data(sortRole());
        const QVariant b = right.data(sortRole());
        if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
            return collator_.compare(a.toString(), b.toString()) < 0;
        }
        return QSortFilterProxyModel::lessThan(left, right);
    }

private:
    QString needle_;
    QCollator collator_;
};

}  // namespace

// The book's time counts seconds since the epoch. The date part follows the language, while the
// time part is fixed at 24 hours with seconds, so entries made within one minute can be told
// apart.
QString shownBookTime(BookTime time) {
    const QLocale locale = uiLocale();
    return locale.toString(QDateTime::fromSecsSinceEpoch(time).toLocalTime(),
                           locale.dateFormat(QLocale::ShortFormat) + " HH:mm:ss");
}

// ---- the table model --------------------------------------------------------------------

void BookTableModel::setModules(std::vector<BookModule> modules) {
    // The search texts are rebuilt inside the reset, because the proxy may ask searchText() for
    // any row once it ends; search_ must then match modules_ in length and order. The texts hold
    // translated words, so a change of language needs this call again, which retranslate() makes
    // through reload().
    beginResetModel();
    modules_ = std::move(modules);
    search_.clear();
    search_.reserve(modules_.size());
    for (const BookModule& m : modules_) {
        QStringList parts;
        for (int c : {Id, Name, Site, Model, Firmware, Transport}) {
            parts << shown(m, c);
        }
        // The line break keeps a typed text, which has one line, from matching across two values:
        // name "Ab" and site "cd" are not found by "bc".
        search_.push_back(parts.join('\n').toCaseFolded());
    }
    endResetModel();
}

void BookTableModel::setHeaders(const QStringList& headers) {
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int BookTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(modules_.size());
}

int BookTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString BookTableModel::shown(const BookModule& m, int column) const {
    switch (column) {
        case Id:
            return qs(m.moduleId);
        case Name:
            return qs(m.name);
        case Site:
            return qs(m.site);
        case Model:
            return qs(std::string(modelTraits(m.model).label));
        case Firmware:
            return firmwareShown(m.firmwareVersion);
        case LastSeen:
            return shownBookTime(m.lastSeen);
        case Transport:
            return transportShown(m.transport);
    }
    return {};
}

QVariant BookTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const BookModule& m = module(index.row());
    if (role == Qt::DisplayRole) {
        return shown(m, index.column());
    }
    if (role == Qt::UserRole) {
        // Numbers and times sort as such, the rest as the user reads them.
        switch (index.column()) {
            case Firmware:
                return m.firmwareVersion;
            case LastSeen:
                return static_cast<qlonglong>(m.lastSeen);
            default:
                return shown(m, index.column());
        }
    }
    return {};
}

QVariant BookTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headers_.size()) {
        return headers_[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- the page ---------------------------------------------------------------------------

BookPage::BookPage(QWidget* parent) : QWidget(parent) {
    setObjectName("page_book");
    modules_ = new BookTableModel(this);
    auto* filter = new BookFilter(this);
    filter->setSourceModel(modules_);
    filter->setSortRole(Qt::UserRole);
    filter_ = filter;

    search_ = new QLineEdit;
    search_->setObjectName("book_filter");
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this,
            [filter](const QString& text) { filter->setNeedle(text); });
    message_ = new QLabel;
    message_->setObjectName("book_message");
    message_->setWordWrap(true);
    message_->hide();

    table_ = new QTableView;
    table_->setObjectName("book_table");
    // Has to come before the connections to selectionModel() below, because setModel() gives the
    // view a new selection model.
    table_->setModel(filter_);
    table_->setSortingEnabled(true);
    // Starts with the modules seen last on top. The proxy holds the sort column, so an order the
    // user picks later outlasts reload().
    table_->sortByColumn(BookTableModel::LastSeen, Qt::DescendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setResizeContentsPrecision(50);
    // Both: a click moves the current row after selecting it, selectRow() selects after
    // moving it, and a row can be unselected without moving.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &BookPage::showModule);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BookPage::showModule);

    name_ = new QLineEdit;
    name_->setObjectName("book_name");
    site_ = new QLineEdit;
    site_->setObjectName("book_site");
    notes_ = new QPlainTextEdit;
    notes_->setObjectName("book_notes");
    auto* details = new QGroupBox;
    details->setObjectName("book_details");
    auto* form = new QFormLayout(details);
    form->addRow(namedLabel("book_name_label"), name_);
    form->addRow(namedLabel("book_site_label"), site_);
    form->addRow(namedLabel("book_notes_label"), notes_);
    describe_ = new QPushButton;
    describe_->setObjectName("book_describe");
    connect(describe_, &QPushButton::clicked, this, &BookPage::describeModule);
    form->addRow(describe_);

    timeLine_ = new QStandardItemModel(0, HistoryColumns, this);
    historyView_ = new QTableView;
    historyView_->setObjectName("book_history");
    historyView_->setModel(timeLine_);
    historyView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    historyView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    historyView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    historyView_->verticalHeader()->hide();
    historyView_->horizontalHeader()->setStretchLastSection(true);
    connect(historyView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BookPage::updateButtons);

    auto* entryButtons = new QVBoxLayout;
    // Makes the click handler for an action on a single entry. The count is checked again at the
    // click, which keeps front() from being called on an empty vector. The entry sent is the
    // handler's own copy, so a receiver that makes the page reload does not pull it away.
    const auto one = [this](void (BookPage::*signal)(const HistoryEntry&)) {
        return [this, signal] {
            const auto entries = selectedEntries();
            if (entries.size() == 1) {
                emit(this->*signal)(entries.front());
            }
        };
    };
    open_ = addButton("book_open", entryButtons);
    connect(open_, &QPushButton::clicked, this, one(&BookPage::openEntry));
    compare_ = addButton("book_compare", entryButtons);
    connect(compare_, &QPushButton::clicked, this, one(&BookPage::compareWithCurrent));
    compareEntries_ = addButton("book_compare_entries", entryButtons);
    connect(compareEntries_, &QPushButton::clicked, this, [this] {
        // selectedEntries() gives the older entry first, so it becomes "before" whichever row was
        // clicked first.
        const auto entries = selectedEntries();
        if (entries.size() == 2) {
            emit compareEntries(entries[0], entries[1]);
        }
    });
    write_ = addButton("book_write", entryButtons);
    connect(write_, &QPushButton::clicked, this, one(&BookPage::writeEntry));
    save_ = addButton("book_save", entryButtons);
    connect(save_, &QPushButton::clicked, this, one(&BookPage::saveEntry));
    entryButtons->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(search_, 1);
    connect(addButton("book_refresh", top), &QPushButton::clicked, this, &BookPage::reload);

    auto* upper = new QWidget;
    auto* upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(table_, 3);
    upperLayout->addWidget(details, 1);
    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(namedLabel("book_history_label"));
    auto* historyRow = new QHBoxLayout;
    historyRow->addWidget(historyView_, 1);
    historyRow->addLayout(entryButtons);
    lowerLayout->addLayout(historyRow, 1);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(upper);
    split->addWidget(lower);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(message_);
    layout->addWidget(split, 1);
    // Comes after the widgets are made, because it ends in reload(), which goes on through
    // showModule() and showHistory() to the buttons. With no book set yet, the page starts with
    // the message that the book is unavailable.
    retranslate();
    updateButtons();
}

QPushButton* BookPage::addButton(const char* name, QLayout* into) {
    auto* b = new QPushButton;
    b->setObjectName(name);
    into->addWidget(b);
    return b;
}

void BookPage::setBook(ModuleBook* book) {
    // The bare pointer is kept and not deleted here; the book has to live until another one, or
    // nullptr, is set.
    book_ = book;
    reload();
}

void BookPage::setProblem(const QString& why) {
    problem_ = why;
    // With a book open the reason is just stored, and appears if the book is later set to nullptr.
    if (!book_) {
        reload();
    }
}

template <class Step>
bool BookPage::guarded(Step step) {
    // Catches BookError alone; another exception goes on to the caller. A step that throws before
    // its assignment leaves its target untouched, which is why the callers start from an empty
    // list or false.
    try {
        step();
        return true;
    } catch (const BookError& e) {
        message_->setText(faultText(e.fault()));
        message_->show();
        emit errorBeep();
        return false;
    }
}

void BookPage::reload() {
    // Taken first, because setModules() resets the model and with it the selection. The module is
    // then looked up by ID, since its row may have moved or the filter may hide it.
    const std::string selected = selectedModule();
    // Cleared before the book is read, so that a fault shown during this reload, here or in
    // showHistory(), stays visible.
    message_->clear();
    message_->hide();
    std::vector<BookModule> modules;
    if (!book_) {
        message_->setText(ids("book_page.unavailable") +
                          (problem_.isEmpty() ? QString() : "\n" + problem_));
        message_->show();
    } else {
        guarded([&] { modules = book_->modules(); });
    }
    search_->setEnabled(book_ != nullptr);
    modules_->setModules(std::move(modules));
    table_->resizeColumnsToContents();
    for (int row = 0; row < filter_->rowCount(); ++row) {
        const QModelIndex index = filter_->index(row, BookTableModel::Id);
        if (index.data().toString() == qs(selected)) {
            // The reset left no current row, so this counts as a change and the selection signals
            // call showModule(). When nothing matches, no signal comes, and the call at the end
            // has to empty the fields and the history.
            table_->setCurrentIndex(index);
            return;
        }
    }
    showModule();
}

void BookPage::retranslate() {
    static_cast<BookFilter*>(filter_)->setCollation(uiLocale());
    modules_->setHeaders(mainWindowItems("book_table"));
    timeLine_->setHorizontalHeaderLabels(mainWindowItems("book_history"));
    reload();
}

std::string BookPage::selectedModule() const {
    const QModelIndex current = table_->selectionModel()->currentIndex();
    if (!current.isValid() || !table_->selectionModel()->isRowSelected(current.row())) {
        return {};
    }
    return modules_->module(filter_->mapToSource(current).row()).moduleId;
}

std::vector<HistoryEntry> BookPage::selectedEntries() const {
    std::vector<HistoryEntry> entries;
    // A row number is also the index into history_, as showHistory() fills both in the same order
    // and the view does not sort. selectedRows() promises no order, hence the sort; at equal times
    // the ID decides, so 7 and 5 come out as 5, 7.
    for (const QModelIndex& index : historyView_->selectionModel()->selectedRows()) {
        entries.push_back(history_[static_cast<std::size_t>(index.row())]);
    }
    std::sort(entries.begin(), entries.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
        return a.when != b.when ? a.when < b.when : a.id < b.id;
    });
    return entries;
}

void BookPage::showModule() {
    // One click can bring both connected signals, so this has to give the same result when
    // repeated.
    const std::string id = selectedModule();
    std::optional<BookModule> m;
    if (!id.empty()) {
        m = modules_->module(filter_->mapToSource(table_->currentIndex()).row());
    }
    // The book read again under the user's typing keeps what they typed.
    const bool typing =
        m && m->moduleId == described_.moduleId &&
        (name_->text() != qs(described_.name) || site_->text() != qs(described_.site) ||
         notes_->toPlainText() != qs(described_.notes));
    // While the user's text stands, described_ keeps the values the fields were filled with, so
    // the next reload can still see the difference. Another module's ID refills the fields.
    if (!typing) {
        described_ = m.value_or(BookModule{});
        name_->setText(qs(described_.name));
        site_->setText(qs(described_.site));
        notes_->setPlainText(qs(described_.notes));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{name_, site_, notes_, describe_}) {
        w->setEnabled(m.has_value());
    }
    showHistory(id);
}

void BookPage::showHistory(const std::string& moduleId) {
    // Emptied first, so a failed read leaves an empty time line and not the former module's
    // entries.
    history_.clear();
    if (!moduleId.empty()) {
        guarded([&] { history_ = book_->history(moduleId); });
    }
    // removeRows() keeps the header labels, which clear() would drop. Removing selected rows can
    // call updateButtons() while history_ already holds the new entries; that works because it
    // counts rows and does not look into history_.
    timeLine_->removeRows(0, timeLine_->rowCount());
    for (const HistoryEntry& e : history_) {
        QList<QStandardItem*> row;
        row << new QStandardItem(shownBookTime(e.when)) << new QStandardItem(kindShown(e.kind))
            << new QStandardItem(summaryShown(e.summary)) << new QStandardItem(qs(e.source));
        row[Summary]->setToolTip(row[Summary]->text());
        timeLine_->appendRow(row);
    }
    historyView_->resizeColumnsToContents();
    historyView_->scrollToBottom();
    updateButtons();
}

void BookPage::describeModule() {
    const std::string id = selectedModule();
    if (id.empty()) {
        return;
    }
    bool known = false;
    // describe() runs first, and && stops there if it returns false, so the notes are written just
    // for a module the book took.
    const bool done = guarded([&] {
        known = book_->describe(id, ss(name_->text()), ss(site_->text())) &&
                book_->setNotes(id, ss(notes_->toPlainText()));
    });
    // guarded() has shown the fault by now; leaving without a reload keeps that message and the
    // typed text.
    if (!done) {
        return;
    }
    // What is kept is what the fields show now.
    described_ = {};
    if (!known) {
        emit errorBeep();
        emit message(ids("book_page.not_in_book").arg(qs(id)));
    } else {
        emit message(ids("book_page.described").arg(qs(id)));
    }
    reload();
}

void BookPage::updateButtons() {
    const std::size_t selected =
        static_cast<std::size_t>(historyView_->selectionModel()->selectedRows().size());
    for (QPushButton* b : {open_, compare_, write_, save_}) {
        b->setEnabled(selected == 1);
    }
    compareEntries_->setEnabled(selected == 2);
}

}  // namespace nerim::app
