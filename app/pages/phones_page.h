// "Numery telefonów, adresy e-mail": the users grid of Nerim; for Quadrim the e-mail
// recipients grid and the number list with its service number, CSV files and module buttons.
#pragma once

#include <QLineEdit>
#include <QStackedWidget>

#include "configuration/settings_file.h"
#include "grids.h"
#include "page.h"
#include "settings/settings_store.h"

namespace nerim {
struct NumberGrid;
}

namespace nerim::app {

class PhonesPage : public SettingsPage {
    Q_OBJECT
public:
    enum UserColumn { UserNr, UserName, UserPhone, UserEmail, UserGroup };
    enum EmailColumn { EmailNr, EmailName, EmailAddress, EmailGroup };
    enum NumberColumn { NumberNr, NumberName, NumberPhone, NumberGroup, NumberPlus, NumberMinus };

    explicit PhonesPage(QWidget* parent = nullptr);

    // The users (Quadrim: e-mail recipients) grid and the store's users; the cell being
    // typed into is read as typed and stays open.
    void usersToGrid(const SettingsStore& store);
    void gridToUsers(SettingsStore& store) const;
    NumberGrid numberGrid();
    void setNumberGrid(const NumberGrid& grid);
    // The number list block and its count, kept with the settings, and the service number.
    void numberListToGrid(const NumberListBlock& block, std::int32_t count,
                          const SettingsStore& store);
    std::int32_t gridToNumberList(NumberListBlock& block, SettingsStore& store);
    void showServiceNumber(const SettingsStore& store);
    void collectServiceNumber(SettingsStore& store) const;
    // The service number field only (it lives in user 1's phone field).
    QString serviceNumber() const { return service_->text(); }
    void setServiceNumber(const QString& number) { service_->setText(number); }

    // "+" and "-" of the number grid (row counts from 0 here).
    void numberPlus(int row);
    void numberMinus(int row);
    void clearAllNumbers();
    // Imports a CSV file; false with the pop-up text when it is refused.
    bool importCsv(const QString& path, QString* refusal);
    bool exportCsv(const QString& path, QString* error);
    void closeEditors();

    TableGrid* users() const { return users_; }
    TableGrid* emails() const { return emails_; }
    TableGrid* numbers() const { return numbers_; }

    void retranslate() override;
    void setDeviceModel(DeviceModel model) override;

signals:
    // The module buttons; the window asks what needs a Yes and queues the command.
    void writeNumbersRequested();
    void readNumbersRequested();
    void clearNumbersRequested();
    void message(const QString& text);

private:
    void renumber();
    void findNumber();

    QStackedWidget* stack_;
    TableGrid* users_;
    TableGrid* emails_;
    TableGrid* numbers_;
    QLineEdit* service_;
};

}  // namespace nerim::app
