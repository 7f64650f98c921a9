/*
 * Compares two settings files field by field and copies the ticked differences into a settings
 * store. The constructor diffs the files, names and groups the changes by page, and fills a table
 * model in which rowChange_ gives each row's index into changes_, or -1 for a title row.
 * takeOver() walks the ticked rows and hands each path to takeOverField(), which unpacks the
 * section from the other file's image and copies that one field. The model, rowChange_ and
 * changes_ must stay in step, so rows must not be added, removed or reordered after construction.
 * moduleSettingsFile() prepares a module's image for the same comparison.
 */
#include "compare_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "configuration/section_layouts.h"
#include "control_texts.h"
#include "settings/fields.h"

namespace nerim::app {
namespace {

// The path tells only where the run starts, so its end is found by comparing: bytes are copied
// until both sides agree or the section ends. With 7 8 9 5 in from and 0 0 0 5 in to, three bytes
// are copied and the 5 stops the loop. The result thus depends on what the target holds at that
// moment. The target must be at least as long as the source.
bool copyUndescribedRun(std::span<const std::uint8_t> from, std::span<std::uint8_t> to,
                        std::size_t offset) {
    if (offset >= from.size()) {
        return false;
    }
    for (std::size_t i = offset; i < from.size() && from[i] != to[i]; ++i) {
        to[i] = from[i];
    }
    // True even when no byte differed: it tells that the offset lies within the section, which is
    // what the constructor's trial on a scratch store asks.
    return true;
}

}  // namespace

bool takeOverField(const SettingsFile& other, const std::string& path, SettingsStore& store) {
    // "OUT.outputs[2].name" splits at the first dot into the section OUT and the path
    // outputs[2].name, the form in which forEachField() reports fields.
    const auto dot = path.find('.');
    if (dot == std::string::npos) {
        return false;
    }
    const auto id = sectionByName(std::string_view(path).substr(0, dot));
    if (!id) {
        return false;
    }
    SettingsImage image;
    image.bytes() = other.image;
    std::vector<std::uint8_t> from(sectionSize(*id));
    if (!image.unpackSection(sectionName(*id), from)) {
        return false;
    }
    std::span<std::uint8_t> to = store.bytes(*id);
    const std::string rest = path.substr(dot + 1);
    const std::string unused = "unusedBytes[";
    if (rest.starts_with(unused)) {
        // stoul() reads the digits and stops at the closing bracket, so "unusedBytes[12]" gives
        // 12.
        return copyUndescribedRun(from, to, std::stoul(rest.substr(unused.size())));
    }
    const Layout* layout = sectionLayout(*id);
    if (!layout) {
        return false;
    }
    // The callback cannot end the walk, so done makes the calls after a match return at once. It
    // stays false when no field has this path or writeInteger() refuses the value.
    bool done = false;
    forEachField(
        *layout, from, "",
        [&](const std::string& fieldPath, const Field& f, std::span<const std::uint8_t> element) {
            if (done || fieldPath != rest) {
                return;
            }
            // The element is a view into from, so the pointer difference is its offset in the
            // section; the same offset finds the matching element in the store.
            const auto base = static_cast<std::size_t>(element.data() - from.data());
            std::span<std::uint8_t> target = to.subspan(base, element.size());
            if (f.isInteger()) {
                done = writeInteger(f, target, readInteger(f, element));
            } else {
                std::memcpy(target.data() + f.offset, element.data() + f.offset, f.width);
                done = true;
            }
        });
    return done;
}

std::optional<SettingsFile> moduleSettingsFile(const SettingsImage::Bytes& moduleImage,
                                               DeviceModel model, const SettingsFile& current) {
    SettingsImage read;
    read.bytes() = moduleImage;
    SettingsStore store;
    store.model = model;
    if (!read.applyToSettings(store)) {
        return std::nullopt;
    }
    SettingsImage built;
    built.reset(0, 0);
    // The build reports the size it produced; anything but a full image counts as a failure.
    if (built.buildFromSettings(store) != static_cast<int>(kImageSize)) {
        return std::nullopt;
    }
    SettingsFile file = current;
    file.model = model;
    file.image = built.bytes();
    return file;
}

CompareDialog::CompareDialog(const SettingsFile& current, const SettingsFile& other,
                             const QString& otherName, QWidget* parent, const ChangeNamer& namer)
    : QDialog(parent), other_(other), changes_(diffSettingsFiles(current, other)) {
    setObjectName("compare_dialog");
    caption_ = new QLabel;
    caption_->setObjectName("compare_caption");
    caption_->setWordWrap(true);
    auto* empty = new QLabel;
    empty->setObjectName("compare_empty");
    empty->setVisible(changes_.empty());
    model_ = new QStandardItemModel(0, 3, this);

    // Grouped by page in the navigation's order, each page's fields in the file's order.
    std::vector<ChangeName> names;
    for (const FieldChange& c : changes_) {
        names.push_back(namer ? namer(c.path) : ChangeName{0, {}, QString::fromStdString(c.path)});
    }
    // Indices are sorted, not the changes, so that names[i] and changes_[i] stay paired. Pages 2,
    // 1, 2 give the order 1, 0, 2; with page titles set, rowChange_ then becomes -1, 0, -1, 1, 2.
    std::vector<std::size_t> order(changes_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return names[a].page < names[b].page; });
    std::vector<FieldChange> sorted;
    SettingsStore probe;
    QString group;
    for (std::size_t i : order) {
        const FieldChange& c = changes_[i];
        if (!names[i].pageTitle.isEmpty() && (sorted.empty() || names[i].pageTitle != group)) {
            group = names[i].pageTitle;
            auto* title = new QStandardItem(group);
            title->setEditable(false);
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            model_->appendRow({title, new QStandardItem, new QStandardItem});
            rowChange_.push_back(-1);
        }
        auto* name = new QStandardItem(names[i].label);
        name->setEditable(false);
        // Only what a section holds can be taken over; try it on a scratch store.
        if (takeOverField(other_, c.path, probe)) {
            name->setCheckable(true);
            name->setCheckState(Qt::Unchecked);
        }
        auto* before = new QStandardItem(shownValue(c, false));
        before->setEditable(false);
        auto* after = new QStandardItem(shownValue(c, true));
        after->setEditable(false);
        model_->appendRow({name, before, after});
        rowChange_.push_back(static_cast<int>(sorted.size()));
        sorted.push_back(c);
    }
    // Only now may changes_ be replaced: the loop above holds references into it, while rowChange_
    // already counts in the sorted order.
    changes_ = std::move(sorted);
    model_->setHorizontalHeaderLabels(
        controlText("compare_dialog", "compare_table", "items").split('|'));
    auto* view = new QTableView;
    view->setObjectName("compare_table");
    view->setModel(model_);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->verticalHeader()->setVisible(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (changeAt(r) < 0) {
            view->setSpan(r, 0, 1, 3);
        }
    }

    auto* buttons = new QDialogButtonBox;
    auto* all = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    all->setObjectName("compare_all");
    auto* take = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    take->setObjectName("compare_take");
    auto* close = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    close->setObjectName("compare_close");
    connect(all, &QPushButton::clicked, this, [this] {
        for (int r = 0; r < model_->rowCount(); ++r) {
            if (model_->item(r, 0)->isCheckable()) {
                model_->item(r, 0)->setCheckState(Qt::Checked);
            }
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addWidget(empty);
    layout->addWidget(view, 1);
    layout->addWidget(buttons);
    resize(900, 560);
    applyControlTexts(this, "compare_dialog");
    // Appended after applyControlTexts(), which supplies the caption's own wording.
    caption_->setText(caption_->text() + " " + otherName);
}

void CompareDialog::nameColumns(const QString& current, const QString& other) {
    model_->setHorizontalHeaderItem(1, new QStandardItem(current));
    model_->setHorizontalHeaderItem(2, new QStandardItem(other));
}

void CompareDialog::showOnly(const QString& caption) {
    caption_->setText(caption);
    for (const char* name : {"compare_all", "compare_take"}) {
        findChild<QPushButton*>(name)->hide();
    }
    for (int r = 0; r < model_->rowCount(); ++r) {
        model_->item(r, 0)->setCheckable(false);
        // Clearing the checkable flag leaves the stored check state behind, and a view draws a box
        // as long as that role has a value. With no checkable row left, takeOver() returns 0.
        model_->item(r, 0)->setData(QVariant(), Qt::CheckStateRole);
    }
}

int CompareDialog::takeOver(SettingsStore& store) const {
    int taken = 0;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QStandardItem* item = model_->item(r, 0);
        // Title rows were never made checkable, so the first test also keeps the -1 of changeAt()
        // from being used as an index.
        if (item->isCheckable() && item->checkState() == Qt::Checked &&
            takeOverField(other_, changes_[static_cast<std::size_t>(changeAt(r))].path, store)) {
            ++taken;
        }
    }
    return taken;
}

}  // namespace nerim::app
