#include "compare_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "configuration/section_layouts.h"
#include "control_texts.h"
#include "settings/fields.h"

namespace nerim::app {
namespace {

bool copyUndescribedRun(std::span<const std::uint8_t> from, std::span<std::uint8_t> to,
                        std::size_t offset) {
    if (offset >= from.size()) {
        return false;
    }
    for (std::size_t i = offset; i < from.size() && from[i] != to[i]; ++i) {
        to[i] = from[i];
    }
    return true;
}

}  // namespace

bool takeOverField(const SettingsFile& other, const std::string& path, SettingsStore& store) {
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
        return copyUndescribedRun(from, to, std::stoul(rest.substr(unused.size())));
    }
    const Layout* layout = sectionLayout(*id);
    if (!layout) {
        return false;
    }
    bool done = false;
    forEachField(
        *layout, from, "",
        [&](const std::string& fieldPath, const Field& f, std::span<const std::uint8_t> element) {
            if (done || fieldPath != rest) {
                return;
            }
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
    if (built.buildFromSettings(store) != static_cast<int>(kImageSize)) {
        return std::nullopt;
    }
    SettingsFile file = current;
    file.model = model;
    file.image = built.bytes();
    return file;
}

CompareDialog::CompareDialog(const SettingsFile& current, const SettingsFile& other,
                             const QString& otherName, QWidget* parent)
    : QDialog(parent), other_(other), changes_(diffSettingsFiles(current, other)) {
    setObjectName("compare_dialog");
    auto* caption = new QLabel;
    caption->setObjectName("compare_caption");
    caption->setWordWrap(true);
    model_ = new QStandardItemModel(0, 3, this);
    SettingsStore probe;
    for (const FieldChange& c : changes_) {
        auto* path = new QStandardItem(QString::fromStdString(c.path));
        path->setEditable(false);
        // Only what a section holds can be taken over; try it on a scratch store.
        if (takeOverField(other_, c.path, probe)) {
            path->setCheckable(true);
            path->setCheckState(Qt::Unchecked);
        }
        auto* before = new QStandardItem(QString::fromStdString(c.before));
        before->setEditable(false);
        auto* after = new QStandardItem(QString::fromStdString(c.after));
        after->setEditable(false);
        model_->appendRow({path, before, after});
    }
    model_->setHorizontalHeaderLabels(
        controlText("compare_dialog", "compare_table", "items").split('|'));
    auto* view = new QTableView;
    view->setObjectName("compare_table");
    view->setModel(model_);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->verticalHeader()->setVisible(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);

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
    layout->addWidget(caption);
    layout->addWidget(view, 1);
    layout->addWidget(buttons);
    resize(900, 560);
    applyControlTexts(this, "compare_dialog");
    caption->setText(caption->text() + " " + otherName);
}

int CompareDialog::takeOver(SettingsStore& store) const {
    int taken = 0;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QStandardItem* item = model_->item(r, 0);
        if (item->isCheckable() && item->checkState() == Qt::Checked &&
            takeOverField(other_, changes_[static_cast<std::size_t>(r)].path, store)) {
            ++taken;
        }
    }
    return taken;
}

}  // namespace nerim::app
