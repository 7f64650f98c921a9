/*
 * Carries out what the user picks for a history entry on the book page, leaving the opening,
 * comparing and writing itself to MainWindow and its pages. Each action gets the entry's image
 * through imageOf, which reports its own failure, so a caller that receives nullopt just stops and
 * shows nothing more. Open and write hand the entry to the window as the current settings, while
 * compare and save work on a separate SettingsFile.
 */
#include "book_actions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include "control_texts.h"
#include "main_window.h"
#include "pages/book_page.h"
#include "pages/page.h"
#include "pages/record_view.h"
#include "settings_pages.h"
#include "windows/compare_dialog.h"

namespace nerim::app {
namespace {

// "NRM0001A2B3C4D5E, 18.12.2026 06:12:03": what messages call an entry.
QString entryName(const HistoryEntry& entry) {
    return qs(entry.moduleId) + ", " + shownBookTime(entry.when);
}

}  // namespace

// The page is the QObject parent and deletes this object with itself; window_ is only referenced
// and must outlive both.
BookActions::BookActions(MainWindow& window, BookPage& page)
    : QObject(&page), window_(window), page_(page) {
    connect(&page, &BookPage::openEntry, this, &BookActions::open);
    connect(&page, &BookPage::compareWithCurrent, this, &BookActions::compareWithCurrent);
    connect(&page, &BookPage::compareEntries, this, &BookActions::compareEntries);
    connect(&page, &BookPage::writeEntry, this, &BookActions::write);
    connect(&page, &BookPage::saveEntry, this, &BookActions::save);
}

void BookActions::failed(const QString& text) {
    window_.errorBeep();
    window_.inform(QMessageBox::Critical, ids("IDS_4"), text);
}

std::optional<SettingsImage::Bytes> BookActions::imageOf(const HistoryEntry& entry) {
    std::optional<SettingsImage::Bytes> image;
    try {
        // Without a book the image stays empty and the entry is reported as gone below.
        if (window_.book()) {
            image = window_.book()->entryImage(entry.id);
        }
    } catch (const BookError& e) {
        failed(faultText(e.fault()));
        // Returns at once, so that the fault is not followed by a second message about a missing
        // entry.
        return std::nullopt;
    }
    if (!image) {
        failed(ids("book_page.entry_gone").arg(entryName(entry)));
    }
    return image;
}

std::optional<SettingsFile> BookActions::comparable(const HistoryEntry& entry) {
    const auto image = imageOf(entry);
    if (!image) {
        return std::nullopt;
    }
    auto file = moduleSettingsFile(*image, entry.model, window_.pagesUi()->currentSettingsFile());
    if (!file) {
        failed(ids("book_page.entry_unreadable").arg(entryName(entry)));
    }
    return file;
}

bool BookActions::open(const HistoryEntry& entry) {
    const auto image = imageOf(entry);
    // The image is fetched before the question, so nobody is asked to give up edits for an entry
    // that cannot be opened.
    if (!image || !window_.keepOrDropUnsaved()) {
        return false;
    }
    // A module keeps no notes and no number list: those shown stay, as after a read.
    SettingsFile file;
    file.model = entry.model;
    file.moduleId = moduleIdFrom(entry.moduleId);
    file.image = *image;
    file.numberList = window_.numberList();
    file.numberCount = window_.numberCount();
    if (!window_.openSettings(file)) {
        return false;
    }
    window_.showMessage(ids("book_page.entry_opened").arg(entryName(entry)));
    return true;
}

void BookActions::compareWithCurrent(const HistoryEntry& entry) {
    if (const auto file = comparable(entry)) {
        window_.pagesUi()->compareWith(*file, entryName(entry), shownBookTime(entry.when));
    }
}

void BookActions::compareEntries(const HistoryEntry& before, const HistoryEntry& after) {
    const auto a = comparable(before);
    // The second entry is tried only when the first worked, which keeps it to one error message at
    // most.
    const auto b = a ? comparable(after) : std::nullopt;
    if (b) {
        window_.pagesUi()->compareFiles(
            *a, shownBookTime(before.when), *b, shownBookTime(after.when),
            ids("book_page.compare_caption").arg(entryName(before), entryName(after)));
    }
}

void BookActions::write(const HistoryEntry& entry) {
    if (!window_.identified()) {
        failed(ids("IDS_604"));
        return;
    }
    if (!window_.ask(ids("IDS_207"),
                     ids("book_page.write_question").arg(entryName(entry), window_.boardId()))) {
        return;
    }
    // writeToModule takes no entry and sends what the window holds, so it may run only after open
    // has put the entry there. If open returns false, for instance because the question about
    // unsaved edits was cancelled, nothing is written.
    if (open(entry)) {
        window_.writeToModule();
    }
}

void BookActions::save(const HistoryEntry& entry) {
    // The ID is the module's: only its plain characters go into a file name.
    QString id = qs(entry.moduleId);
    // Each other character becomes one underscore: "NRM 01/A" gives "NRM_01_A", so a slash in the
    // ID cannot turn into a folder.
    id.replace(QRegularExpression("[^A-Za-z0-9_-]"), "_");
    const QString name =
        id + "-" + QDateTime::fromSecsSinceEpoch(entry.when).toString("yyyyMMdd-HHmmss") + ".nmc";
    const QString folder = QFileInfo(window_.currentFileName()).absolutePath();
    const QString path = QFileDialog::getSaveFileName(
        &window_, controlText("Tokno", "save_dialog", "text"), QDir(folder).filePath(name),
        ids("IDS_136").section('|', 0, 0));
    if (!path.isEmpty()) {
        saveAs(entry, withSuffix(path, "nmc"));
    }
}

bool BookActions::saveAs(const HistoryEntry& entry, const QString& path) {
    const auto image = imageOf(entry);
    if (!image) {
        return false;
    }
    // Unlike in open, the number list is not filled in from the window: the file carries the
    // model, the ID and the image.
    SettingsFile file;
    file.model = entry.model;
    file.moduleId = moduleIdFrom(entry.moduleId);
    file.image = *image;
    if (!window_.writeSettings(file, path)) {
        return false;
    }
    page_.reload();
    return true;
}

}  // namespace nerim::app
