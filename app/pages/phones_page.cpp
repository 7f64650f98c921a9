/*
 * Edits users, e-mail recipients and the list of phone numbers, with one stacked layout for each
 * device model. Users travel between store and grids through usersToGrid() and gridToUsers(),
 * where the store's model decides which grid is read back. The number list is handled as a
 * NumberGrid value: numberGrid() takes a copy of the table, a free function changes or converts
 * it, and setNumberGrid() shows the result. Reading, writing and clearing the numbers by button is
 * passed on as signals, while searching and CSV files are handled here.
 */
#include "phones_page.h"

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "confirm.h"
#include "control_texts.h"
#include "field_editors.h"
#include "os/file_writer.h"
#include "settings/editor_rules.h"
#include "settings/inputs.h"
#include "settings/number_list.h"

namespace nerim::app {
namespace {

// The module's list text separates fields with commas.
const QString kNumberTextPattern = "[^,]*";

QString csvName() {
    return app::tr("Tokno.numbers_csv_name.text");
}

QString csvFilter() {
    return app::tr("IDS_705") + " (*.csv)";
}

QStringList groupLetters() {
    QStringList out;
    for (char c = 'a'; c <= 'h'; ++c) {
        out << QString(QChar(c));
    }
    return out;
}

// Anything but a single character gives '\0', meaning no group; so does a character outside
// Latin-1.
char groupOf(const QString& cell) {
    return cell.size() == 1 ? cell[0].toLatin1() : '\0';
}

// Shows letters from a to h and leaves the cell blank for anything else, which groupOf() reads
// back as '\0'.
QString groupCell(char group) {
    return group >= 'a' && group <= 'h' ? QString(QChar(group)) : QString();
}

QPushButton* button(const char* name) {
    auto* b = new QPushButton;
    b->setObjectName(name);
    return b;
}

}  // namespace

// The editor lists are in column order, and the column constants used with cell() and setCell()
// must match them: in numbers_ the plus and minus buttons follow number, name, phone and group.
PhonesPage::PhonesPage(QWidget* parent) : SettingsPage(parent) {
    setObjectName("phones_page");
    const RowEditor nr = RowEditor::of(RowEditor::None);
    const RowEditor group = RowEditor::list(groupLetters());
    users_ = new TableGrid("telefony", {nr, fieldEditor(SectionId::Users, "users.name"),
                                        fieldEditor(SectionId::Users, "users.phone"),
                                        fieldEditor(SectionId::Users, "users.email"), group});
    emails_ = new TableGrid("emails", {nr, RowEditor::text(static_cast<int>(kNumberNameChars)),
                                       fieldEditor(SectionId::Users, "users.email"), group});
    numbers_ =
        new TableGrid("telefonymulti",
                      {nr, RowEditor::utf8(static_cast<int>(kNumberNameBytes), kNumberTextPattern),
                       RowEditor::matching(kNumberTextPattern, static_cast<int>(kNumberPhoneChars)),
                       group, RowEditor::button("+"), RowEditor::button("-")});
    // These two grids have a fixed number of rows, one per user, so column 0 is numbered once here
    // and is not editable.
    for (TableGrid* g : {users_, emails_}) {
        g->setRowCount(static_cast<int>(kUserCount));
        g->editable = [](int, int column) { return column != 0; };
        g->showAllRows();
        for (int r = 0; r < static_cast<int>(kUserCount); ++r) {
            g->setCell(r, 0, QString::number(r + 1));
        }
    }
    numbers_->editable = [](int, int column) { return column != NumberNr; };
    // The number list has no fixed length but shows at least one row, since the button for adding
    // rows sits in a row.
    numbers_->setRowCount(1);
    numbers_->setCell(0, NumberGroup, "a");
    renumber();
    connect(numbers_, &TableGrid::buttonClicked, this, [this](int row, int column) {
        if (column == NumberPlus) {
            numberPlus(row);
        } else if (column == NumberMinus) {
            numberMinus(row);
        }
    });

    service_ = new QLineEdit(QString::fromUtf8(kServiceNumberPreset.data()));
    service_->setObjectName("servicenumber");
    service_->setMaxLength(static_cast<int>(kServiceNumberChars));

    auto* usersBox = new QGroupBox;
    usersBox->setObjectName("users_box");
    (new QVBoxLayout(usersBox))->addWidget(users_);

    auto* quadrim = new QWidget;
    auto* emailsBox = new QGroupBox;
    emailsBox->setObjectName("emails_box");
    (new QVBoxLayout(emailsBox))->addWidget(emails_);
    auto* numbersBox = new QGroupBox;
    numbersBox->setObjectName("numbers_box");
    auto* numbersLayout = new QVBoxLayout(numbersBox);
    auto* serviceRow = new QFormLayout;
    auto* serviceLabel = new QLabel;
    serviceLabel->setObjectName("servicenumber_label");
    serviceLabel->setBuddy(service_);
    serviceRow->addRow(serviceLabel, service_);
    numbersLayout->addLayout(serviceRow);
    // Two rows, the module's three above the list's own: six in a row do not fit the
    // longer languages at the window's smallest width.
    auto* numberButtons = new QGridLayout;
    auto* read = button("numbers_read");
    auto* write = button("numbers_write");
    auto* clear = button("numbers_clear");
    auto* find = button("numbers_find");
    auto* exportButton = button("numbers_csv_export");
    auto* importButton = button("numbers_csv_import");
    QPushButton* const buttons[] = {read, write, clear, find, exportButton, importButton};
    for (int i = 0; i < 6; ++i) {
        // Fills the grid row by row: i = 4, the export button, lands in row 1, column 1. The order
        // of the array is therefore the order on screen.
        numberButtons->addWidget(buttons[i], i / 3, i % 3);
    }
    // Column 3 holds no button; it takes the spare width and keeps the buttons together on the
    // left.
    numberButtons->setColumnStretch(3, 1);
    numbersLayout->addLayout(numberButtons);
    numbersLayout->addWidget(numbers_, 1);
    auto* quadrimLayout = new QVBoxLayout(quadrim);
    quadrimLayout->setContentsMargins(0, 0, 0, 0);
    quadrimLayout->addWidget(emailsBox);
    quadrimLayout->addWidget(numbersBox, 1);

    stack_ = new QStackedWidget;
    auto* nerim = new QWidget;
    auto* nerimLayout = new QVBoxLayout(nerim);
    nerimLayout->setContentsMargins(0, 0, 0, 0);
    nerimLayout->addWidget(usersBox);
    nerimLayout->addStretch(1);
    // The order of these two calls matters: setDeviceModel() selects index 0 for this widget and 1
    // for the Quadrim one.
    stack_->addWidget(nerim);
    stack_->addWidget(quadrim);
    (new QVBoxLayout(this))->addWidget(stack_);

    connect(read, &QPushButton::clicked, this, &PhonesPage::readNumbersRequested);
    connect(write, &QPushButton::clicked, this, &PhonesPage::writeNumbersRequested);
    connect(clear, &QPushButton::clicked, this, &PhonesPage::clearNumbersRequested);
    connect(find, &QPushButton::clicked, this, &PhonesPage::findNumber);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, app::tr("IDS_94"), csvName(), csvFilter());
        QString error;
        // The path is empty when the dialog was cancelled; then nothing is written and no message
        // is sent.
        if (!path.isEmpty() && !exportCsv(path, &error)) {
            emit message(error);
        }
    });
    connect(importButton, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, app::tr("IDS_249"), csvName(), csvFilter());
        QString refusal;
        if (path.isEmpty()) {
            return;
        }
        // Sounds once a file has been chosen, before its rows replace those in the table.
        QApplication::beep();
        if (!importCsv(path, &refusal)) {
            emit message(refusal);
        }
    });
}

void PhonesPage::closeEditors() {
    users_->closeEditor();
    emails_->closeEditor();
    numbers_->closeEditor();
}

// Fills both grids whatever the model, so the one not on screen holds the same names, addresses
// and groups.
void PhonesPage::usersToGrid(const SettingsStore& store) {
    const Nesting redrawing(redrawing_);
    const std::vector<UserRow> rows = showUsersGrid(store);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const UserRow& u = rows[r];
        users_->setCell(r, UserName, qs(u.name));
        users_->setCell(r, UserPhone, qs(u.phone));
        users_->setCell(r, UserEmail, qs(u.email));
        users_->setCell(r, UserGroup, groupCell(u.group));
        emails_->setCell(r, EmailName, qs(u.name));
        emails_->setCell(r, EmailAddress, qs(u.email));
        emails_->setCell(r, EmailGroup, groupCell(u.group));
    }
}

// Starts from the stored rows because the e-mail grid has no phone column: for a Quadrim the
// stored phone is kept. The choice follows store.model, not the page's model_, and whatever the
// other grid holds is not read.
void PhonesPage::gridToUsers(SettingsStore& store) const {
    std::vector<UserRow> rows = showUsersGrid(store);
    const bool quadrim = store.model == DeviceModel::Quadrim;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        UserRow& u = rows[r];
        if (quadrim) {
            u.name = ss(emails_->cell(r, EmailName));
            u.email = ss(emails_->cell(r, EmailAddress));
            u.group = groupOf(emails_->cell(r, EmailGroup));
        } else {
            u.name = ss(users_->cell(r, UserName));
            u.phone = ss(users_->cell(r, UserPhone));
            u.email = ss(users_->cell(r, UserEmail));
            u.group = groupOf(users_->cell(r, UserGroup));
        }
    }
    storeUsersGrid(rows, store);
}

NumberGrid PhonesPage::numberGrid() {
    // Commits what is being typed first, so that the copy includes it.
    numbers_->closeEditor();
    NumberGrid grid;
    for (int r = 0; r < numbers_->table()->rowCount(); ++r) {
        grid.rows.push_back({ss(numbers_->cell(r, NumberName)), ss(numbers_->cell(r, NumberPhone)),
                             groupOf(numbers_->cell(r, NumberGroup))});
    }
    grid.serviceNumber = ss(service_->text());
    return grid;
}

// Runs as a redraw, so the changes are not reported as edited(), also when numberMinus(),
// clearAllNumbers() or importCsv() calls it.
void PhonesPage::setNumberGrid(const NumberGrid& grid) {
    const Nesting redrawing(redrawing_);
    // Dropping to 0 rows first discards the old cells; with an empty grid the single row made next
    // is then blank rather than a leftover.
    numbers_->setRowCount(0);
    numbers_->setRowCount(std::max<int>(1, static_cast<int>(grid.rows.size())));
    for (int r = 0; r < static_cast<int>(grid.rows.size()); ++r) {
        numbers_->setCell(r, NumberName, qs(grid.rows[r].name));
        numbers_->setCell(r, NumberPhone, qs(grid.rows[r].phone));
        numbers_->setCell(r, NumberGroup, groupCell(grid.rows[r].group));
    }
    service_->setText(qs(grid.serviceNumber));
    renumber();
}

void PhonesPage::numberListToGrid(const NumberListBlock& block, std::int32_t count,
                                  const SettingsStore& store) {
    // The nerim:: prefix selects the free function; without it the member of the same name would
    // be found and hide it. The same holds for gridToNumberList() below.
    setNumberGrid(nerim::numberListToGrid(block, count, store));
}

std::int32_t PhonesPage::gridToNumberList(NumberListBlock& block, SettingsStore& store) {
    return nerim::gridToNumberList(numberGrid(), block, store);
}

void PhonesPage::showServiceNumber(const SettingsStore& store) {
    service_->setText(qs(nerim::serviceNumber(store)));
}

void PhonesPage::collectServiceNumber(SettingsStore& store) const {
    nerim::setServiceNumber(store, ss(service_->text()));
}

// insertNumberRow() tries the insertion on a copy and may refuse it, in which case the table stays
// as it is. On success the table gets just the one new row instead of being rebuilt.
void PhonesPage::numberPlus(int row) {
    NumberGrid grid = numberGrid();
    if (insertNumberRow(grid, static_cast<std::size_t>(row))) {
        numbers_->insertRowAt(row + 1);
        // Plus on row index 2 makes row index 3, shown as number 4; its group is the one
        // insertNumberRow() gave it in the copy.
        numbers_->setCell(row + 1, NumberGroup, groupCell(grid.rows[row + 1].group));
        renumber();
    }
}

// Rebuilds the whole table from the shortened copy. If no rows remain, setNumberGrid() still shows
// one blank row.
void PhonesPage::numberMinus(int row) {
    NumberGrid grid = numberGrid();
    removeNumberRow(grid, static_cast<std::size_t>(row));
    setNumberGrid(grid);
}

void PhonesPage::clearAllNumbers() {
    NumberGrid grid = numberGrid();
    clearNumberGrid(grid);
    setNumberGrid(grid);
}

// Returns false with a text in refusal if the file yields no rows value; the table is then
// untouched. On success refusal is not written. The pointer must be valid, as it is not checked.
bool PhonesPage::importCsv(const QString& path, QString* refusal) {
    const NumberCsvImport result = importNumberCsv(path.toStdString());
    if (!result.rows) {
        *refusal =
            app::tr(result.messageKey.c_str()) + " (" + path + ": " + faultText(result.fault) + ")";
        return false;
    }
    NumberGrid grid = numberGrid();
    // Replaces the rows and nothing else, so the service number taken over by numberGrid()
    // survives the import.
    grid.rows = *result.rows;
    setNumberGrid(grid);
    numbers_->scrollToBottom();
    return true;
}

// On failure error receives the text to show, so it must point to a string; on success it is left
// alone. An open editor is closed first by numberGrid(), so its text is exported too.
bool PhonesPage::exportCsv(const QString& path, QString* error) {
    std::string why;
    if (!writeFileAtomically(ss(path), numberGridToCsv(numberGrid()), &why)) {
        *error = app::tr("IDS_610") + path;
        return false;
    }
    return true;
}

void PhonesPage::findNumber() {
    bool ok = false;
    const QString what = QInputDialog::getText(this, mainWindowText("numbers_find"),
                                               mainWindowText("numbers_find", "hint"),
                                               QLineEdit::Normal, QString(), &ok);
    if (!ok || what.isEmpty()) {
        return;
    }
    const int rows = numbers_->table()->rowCount();
    // Starting after the current row lets a repeated search move on to the next match.
    const int start = numbers_->currentIndex().isValid() ? numbers_->currentIndex().row() + 1 : 0;
    for (int i = 0; i < rows; ++i) {
        // Wraps round to the top: with 5 rows and row 3 current, start is 4 and the order is 4, 0,
        // 1, 2, 3, so the current row comes last. With no rows the loop does not run, and there is
        // no division by zero.
        const int r = (start + i) % rows;
        // The name is tried before the phone, so a row matching in both is selected at its name.
        for (int c : {NumberName, NumberPhone}) {
            if (numbers_->cell(r, c).contains(what, Qt::CaseInsensitive)) {
                numbers_->setCurrentIndex(numbers_->table()->index(r, c));
                numbers_->scrollTo(numbers_->currentIndex());
                return;
            }
        }
    }
    QApplication::beep();
}

// Needed after a row is inserted or the table rebuilt, because the numbers are plain cell texts
// and do not follow the row positions.
void PhonesPage::renumber() {
    for (int r = 0; r < numbers_->table()->rowCount(); ++r) {
        numbers_->setCell(r, NumberNr, QString::number(r + 1));
    }
}

void PhonesPage::retranslate() {
    users_->setHeaders(mainWindowItems("telefony"));
    emails_->setHeaders(mainWindowItems("emails"));
    numbers_->setHeaders(mainWindowItems("telefonymulti"));
}

void PhonesPage::setDeviceModel(DeviceModel model) {
    const Nesting redrawing(redrawing_);
    // Must be worked out before the base class overwrites model_, or no switch would be noticed.
    const bool switched = model != model_;
    SettingsPage::setDeviceModel(model);
    stack_->setCurrentIndex(model == DeviceModel::Quadrim ? 1 : 0);
    // A real change to Quadrim puts every row of the e-mail grid in group a, also over groups that
    // an earlier usersToGrid() had shown. Setting the same model again leaves them alone. The
    // store is not affected until gridToUsers() runs.
    if (switched && model == DeviceModel::Quadrim) {
        for (int r = 0; r < emails_->table()->rowCount(); ++r) {
            emails_->setCell(r, EmailGroup, "a");
        }
    }
}

}  // namespace nerim::app
