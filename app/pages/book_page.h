// The "Moduły" page: the module book as a table that sorts by every column and narrows as
// the user types, the selected module's name, site and notes, and the history of its
// settings as a time line with what can be done with an entry.
#pragma once

#include <QAbstractTableModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>

#include <string>
#include <vector>

#include "book/module_book.h"

namespace nerim::app {

// A time of the book in the UI language's date format, local time, to the second.
QString shownBookTime(BookTime time);

// The book's modules, one row each; a cell's sort key is under Qt::UserRole.
class BookTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Id, Name, Site, Model, Firmware, LastSeen, Transport, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    void setModules(std::vector<BookModule> modules);
    void setHeaders(const QStringList& headers);
    const BookModule& module(int row) const { return modules_[static_cast<std::size_t>(row)]; }
    // The row's ID, name, site, model, firmware and transport as shown, case-folded.
    const QString& searchText(int row) const { return search_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString shown(const BookModule& m, int column) const;

    std::vector<BookModule> modules_;
    std::vector<QString> search_;
    QStringList headers_;
};

class BookPage : public QWidget {
    Q_OBJECT
public:
    explicit BookPage(QWidget* parent = nullptr);

    // nullptr: no book could be opened; the page says so, with the reason setProblem gave.
    void setBook(ModuleBook* book);
    void setProblem(const QString& why);
    // Reads the book again, keeping the module selected.
    void reload();
    // The headers, kinds and dates in the UI language.
    void retranslate();

    // The module selected in the table; empty when none.
    std::string selectedModule() const;
    // The history entries selected, oldest first.
    std::vector<HistoryEntry> selectedEntries() const;

signals:
    void openEntry(const HistoryEntry& entry);
    void compareWithCurrent(const HistoryEntry& entry);
    void compareEntries(const HistoryEntry& before, const HistoryEntry& after);
    void writeEntry(const HistoryEntry& entry);
    void saveEntry(const HistoryEntry& entry);
    void message(const QString& text);
    void errorBeep();

private:
    QPushButton* addButton(const char* name, QLayout* into);
    void showModule();
    void showHistory(const std::string& moduleId);
    void describeModule();
    void updateButtons();
    // Runs a read or write of the book; a book that fails says why on the page.
    template <class Step>
    bool guarded(Step step);

    ModuleBook* book_ = nullptr;
    QString problem_;
    std::vector<HistoryEntry> history_;
    // The module whose name, site and notes the fields were filled with, as the book had them.
    BookModule described_;
    BookTableModel* modules_;
    QSortFilterProxyModel* filter_;
    QStandardItemModel* timeLine_;
    QLineEdit* search_;
    QTableView* table_;
    QTableView* historyView_;
    QLabel* message_;
    QLineEdit* name_;
    QLineEdit* site_;
    QPlainTextEdit* notes_;
    QPushButton* describe_;
    QPushButton* open_;
    QPushButton* compare_;
    QPushButton* compareEntries_;
    QPushButton* write_;
    QPushButton* save_;
};

}  // namespace nerim::app
