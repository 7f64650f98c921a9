// What the book page does with a history entry: open it as the current settings, compare it
// with them or with another entry, write it to the connected module, save it as a file.
#pragma once

#include <QObject>

#include <optional>

#include "book/module_book.h"
#include "configuration/settings_file.h"

namespace nerim::app {

class MainWindow;
class BookPage;

class BookActions : public QObject {
    Q_OBJECT
public:
    BookActions(MainWindow& window, BookPage& page);

    // After the question about unsaved edits.
    bool open(const HistoryEntry& entry);
    void compareWithCurrent(const HistoryEntry& entry);
    void compareEntries(const HistoryEntry& before, const HistoryEntry& after);
    // Confirmed, the entry becomes the current settings and goes through the window's write:
    // the module's own image is kept first, as for any write.
    void write(const HistoryEntry& entry);
    // Asks for the file.
    void save(const HistoryEntry& entry);
    bool saveAs(const HistoryEntry& entry, const QString& path);

private:
    // The entry's image; nullopt, the user told why, when the book cannot give it.
    std::optional<SettingsImage::Bytes> imageOf(const HistoryEntry& entry);
    // The entry as a file of the current settings' number list and notes, built as the
    // comparison builds what a module sent; nullopt, the user told why.
    std::optional<SettingsFile> comparable(const HistoryEntry& entry);
    void failed(const QString& text);

    MainWindow& window_;
    BookPage& page_;
};

}  // namespace nerim::app
