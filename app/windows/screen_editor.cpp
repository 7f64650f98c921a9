/*
 * Edits the tiles of a screen on a working copy, screen_, that is loaded from the store on show
 * and goes back to it in confirm(). One set of property controls serves all tiles: showTile()
 * fills it from a record, and storeCurrent() reads it back when the tile is left, moved or
 * confirmed. Until then a changed property lives only in the controls, while the description goes
 * into the record as it is typed. Code that changes the list row itself sets loading_, so that the
 * row signal does not store the controls into the wrong tile.
 */
#include "screen_editor.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "control_texts.h"
#include "pages/page.h"
#include "settings/options.h"

namespace nerim::app {
namespace {

constexpr int kIconSize = 64;

// The property pages in the order of PropertyLayout.
enum PageIndex {
    NonePage,
    CodePage,
    OutputListPage,
    ZonePage,
    ZoneListPage,
    AnalogPage,
    OutputPage,
    GroupPage
};

// The colour follows the property layout, so types that are edited on the same kind of page look
// alike in the list.
QColor typeColour(int type) {
    switch (propertyLayout(type)) {
        case PropertyLayout::CodeRequired:
            return QColor(0xc6, 0x28, 0x28);
        case PropertyLayout::Output:
        case PropertyLayout::OutputGroup:
        case PropertyLayout::OutputList:
            return QColor(0x2e, 0x7d, 0x32);
        case PropertyLayout::Zone:
        case PropertyLayout::ZoneList:
            return QColor(0xef, 0x6c, 0x00);
        case PropertyLayout::AnalogInput:
            return QColor(0x6a, 0x1b, 0x9a);
        case PropertyLayout::None:
            break;
    }
    // Two cases end up here: type 0 is grey, and the other types without properties are blue.
    return type == 0 ? QColor(0x9e, 0x9e, 0x9e) : QColor(0x15, 0x65, 0xc0);
}

QCheckBox* check(const QString& name) {
    auto* c = new QCheckBox;
    c->setObjectName(name);
    return c;
}

// The range also acts on values set from code: with 1 to 8, setValue(0) shows 1 and setValue(9)
// shows 8.
QSpinBox* spin(const char* name, int lo, int hi) {
    auto* s = new QSpinBox;
    s->setObjectName(name);
    s->setRange(lo, hi);
    return s;
}

// The layout makes the page the parent of the widgets, so they are deleted with it. The stretch at
// the end keeps them at the top; an empty list gives a blank page.
QWidget* pageOf(std::initializer_list<QWidget*> widgets) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (QWidget* w : widgets) {
        layout->addWidget(w);
    }
    layout->addStretch(1);
    return page;
}

}  // namespace

// Paints in two passes: the coloured tile with a brush and no pen, then the glyph with a pen and
// no brush. It draws on a QPixmap, so the GUI application object must exist before the call.
QIcon widgetTypeIcon(int type) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(typeColour(type));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, kIconSize - 4, kIconSize - 4), 10, 10);
    // The glyph of the type's kind; the name is written beside the picture.
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // Without this the ellipses and rectangles below would be filled with the tile's colour
    // instead of being outlines.
    p.setBrush(Qt::NoBrush);
    // With a picture of 64 the glyph's square runs from 16 to 48 on both axes.
    const QRectF inner(kIconSize / 4.0, kIconSize / 4.0, kIconSize / 2.0, kIconSize / 2.0);
    switch (propertyLayout(type)) {
        case PropertyLayout::CodeRequired:  // a padlock
            // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle;
            // starting at 0 it is the upper half.
            p.drawArc(inner.adjusted(6, -2, -6, -inner.height() / 2), 0, 180 * 16);
            p.drawRect(inner.adjusted(0, inner.height() / 3, 0, 0));
            break;
        case PropertyLayout::Output:
        case PropertyLayout::OutputGroup:  // a switch
            p.drawEllipse(inner);
            p.drawLine(inner.center(), QPointF(inner.center().x(), inner.top() - 4));
            break;
        case PropertyLayout::OutputList:
        case PropertyLayout::ZoneList:  // a list
            for (int i = 0; i < 3; ++i) {
                // The three strokes lie at y = 16, 32 and 48.
                const double y = inner.top() + i * inner.height() / 2;
                p.drawLine(QPointF(inner.left(), y), QPointF(inner.right(), y));
            }
            break;
        case PropertyLayout::Zone:  // a door
            p.drawRect(inner.adjusted(inner.width() / 5, 0, -inner.width() / 5, 0));
            break;
        case PropertyLayout::AnalogInput:  // a dial
            p.drawArc(inner, 0, 180 * 16);
            p.drawLine(inner.center(), inner.topRight());
            break;
        case PropertyLayout::None:
            // Type 0 stays a plain square; another type without properties gets a ring 16 pixels
            // across.
            if (type != 0) {
                p.drawEllipse(inner.adjusted(8, 8, -8, -8));
            }
            break;
    }
    return QIcon(pixmap);
}

ScreenEditor::ScreenEditor(SettingsStore& store, QWidget* parent) : QDialog(parent), store_(store) {
    setObjectName("Twinscreen");
    tiles_ = new QListWidget;
    tiles_->setObjectName("ekrany");
    tiles_->setViewMode(QListView::IconMode);
    tiles_->setIconSize(QSize(kIconSize, kIconSize));
    tiles_->setGridSize(QSize(kIconSize + 40, kIconSize + 36));
    // The view must not move items itself: a row number is used as the tile number throughout, and
    // eventFilter() does the dragging by swapping records.
    tiles_->setMovement(QListView::Static);
    tiles_->setResizeMode(QListView::Adjust);
    tiles_->setWrapping(true);
    // Room for three columns and four rows: at least 336 by 412 pixels, with cells of 104 by 100.
    tiles_->setMinimumSize(3 * (kIconSize + 40) + 24, 4 * (kIconSize + 36) + 12);
    for (int i = 0; i < kTileCount; ++i) {
        auto* item = new QListWidgetItem(tiles_);
        item->setData(Qt::UserRole, i);
    }
    // The signal also comes when code sets the row, which loading_ mutes, and with -1 when no row
    // is current.
    connect(tiles_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!loading_ && row >= 0) {
            selectTile(row);
        }
    });
    // Keys arrive at the list but mouse events at its viewport, so the filter has to sit on both.
    tiles_->installEventFilter(this);
    tiles_->viewport()->installEventFilter(this);

    type_ = new QComboBox;
    type_->setObjectName("widget_type");
    type_->setIconSize(QSize(24, 24));
    // Added in type order, so that the index in the box is the type number; showTile() and
    // chooseType() depend on it. The names are filled in by retranslate().
    for (int t = 0; t < kWidgetTypeCount; ++t) {
        type_->addItem(widgetTypeIcon(t), QString());
    }
    // The activated signal comes only from the user's choice, so setCurrentIndex() in showTile()
    // does not end up in chooseType().
    connect(type_, &QComboBox::activated, this, &ScreenEditor::chooseType);
    text_ = new QLineEdit;
    text_->setObjectName("widget_text");
    // Like activated, textEdited is not raised by code: setText() in showTile() writes nothing
    // back to the record.
    connect(text_, &QLineEdit::textEdited, this, [this](const QString& t) {
        setTileDescription(screen_.tiles[current_], ss(t));
        refreshTileItem(current_);
    });
    typeLabel_ = new QLabel;
    typeLabel_->setObjectName("widgetlabel");

    pages_ = new QStackedWidget;
    pages_->setObjectName("widget_prop_tabs");
    codeRequired_ = check("prop_code");
    auto* outputListBox = new QGroupBox;
    outputListBox->setObjectName("prop_outputs_box");
    auto* outputListLayout = new QVBoxLayout(outputListBox);
    for (int i = 0; i < 4; ++i) {
        outputList_[i] = check(QString("prop_output_%1").arg(i + 1));
        outputListLayout->addWidget(outputList_[i]);
    }
    zoneInput_ = spin("prop_zone_input", 1, 8);
    zoneLock_ = check("prop_zone_lock");
    auto* zoneListBox = new QGroupBox;
    zoneListBox->setObjectName("prop_zones_box");
    auto* zoneListLayout = new QVBoxLayout(zoneListBox);
    for (int i = 0; i < 8; ++i) {
        zoneList_[i] = check(QString("prop_zone_%1").arg(i + 1));
        zoneListLayout->addWidget(zoneList_[i]);
    }
    auto* analogBox = new QGroupBox;
    analogBox->setObjectName("prop_analog_box");
    auto* analogLayout = new QVBoxLayout(analogBox);
    for (int i = 0; i < 2; ++i) {
        analog_[i] = new QRadioButton(QString("AI%1").arg(i + 1));
        analog_[i]->setObjectName(QString("prop_analog_%1").arg(i));
        analogLayout->addWidget(analog_[i]);
    }
    output_ = spin("prop_output", 1, 4);
    outputCode_ = check("prop_output_code");
    showInput_ = check("prop_output_showinput");
    outputInput_ = spin("prop_output_input", 1, 8);
    groupCode_ = check("prop_group_code");
    auto* groupBox = new QGroupBox;
    groupBox->setObjectName("prop_group_box");
    auto* groupLayout = new QVBoxLayout(groupBox);
    for (int i = 0; i < 4; ++i) {
        groupOutputs_[i] = check(QString("prop_group_output_%1").arg(i + 1));
        groupLayout->addWidget(groupOutputs_[i]);
    }
    auto labelled = [](const char* name, QWidget* w) {
        auto* row = new QWidget;
        auto* form = new QFormLayout(row);
        form->setContentsMargins(0, 0, 0, 0);
        auto* l = new QLabel;
        l->setObjectName(name);
        form->addRow(l, w);
        return row;
    };
    // The order must match the values of PropertyLayout, because showPage() and readPage() cast
    // between the layout and the page index.
    pages_->addWidget(pageOf({}));
    pages_->addWidget(pageOf({codeRequired_}));
    pages_->addWidget(pageOf({outputListBox}));
    pages_->addWidget(pageOf({labelled("prop_zone_input_label", zoneInput_), zoneLock_}));
    pages_->addWidget(pageOf({zoneListBox}));
    pages_->addWidget(pageOf({analogBox}));
    pages_->addWidget(pageOf({labelled("prop_output_label", output_), outputCode_, showInput_,
                              labelled("prop_output_input_label", outputInput_)}));
    pages_->addWidget(pageOf({groupCode_, groupBox}));

    canEdit_ = check("apk_can_editcheck");
    auto* defaults = new QPushButton;
    defaults->setObjectName("defaultscreens");
    connect(defaults, &QPushButton::clicked, this, [this] { restoreDefaults(store_.model); });
    auto* send = new QPushButton;
    send->setObjectName("sendscreens");
    // The store is updated before the dialog closes; closing it in another way leaves the working
    // copy unconfirmed.
    connect(send, &QPushButton::clicked, this, [this] {
        confirm();
        accept();
    });

    auto* editor = new QVBoxLayout;
    auto* form = new QFormLayout;
    auto* typeCaption = new QLabel;
    typeCaption->setObjectName("widget_type_label");
    auto* textCaption = new QLabel;
    textCaption->setObjectName("widget_text_label");
    form->addRow(typeCaption, type_);
    form->addRow(QString(), typeLabel_);
    form->addRow(textCaption, text_);
    editor->addLayout(form);
    editor->addWidget(pages_, 1);
    editor->addWidget(canEdit_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(send);
    editor->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tiles_);
    layout->addLayout(editor, 1);
    loadFromStore();
    retranslate();
}

// Loading on each show drops edits that were not confirmed and starts again at the first tile.
void ScreenEditor::showEvent(QShowEvent* event) {
    loadFromStore();
    QDialog::showEvent(event);
}

void ScreenEditor::loadFromStore() {
    screen_ = store_.get<ScreenRecord>();
    canEdit_->setChecked(store_.get<OptRecord>().appCanEditScreen != 0);
    // The controls still show the tile of the last visit: nothing of them is stored.
    loading_ = true;
    for (int i = 0; i < kTileCount; ++i) {
        refreshTileItem(i);
    }
    current_ = 0;
    tiles_->setCurrentRow(0);
    loading_ = false;
    // The row signal was muted above, so the first tile has to be shown by hand.
    showTile(0);
}

void ScreenEditor::refreshTileItem(int tile) {
    QListWidgetItem* item = tiles_->item(tile);
    const WidgetRecord& w = screen_.tiles[tile];
    item->setIcon(widgetTypeIcon(w.type));
    // The type's name, then the description the application shows.
    const QString description = qs(tileDescription(w));
    const QString name = qs(widgetTypeName(w.type));
    item->setText(description.isEmpty() ? name : name + "\n" + description);
    // The grid cell may cut a long description; the tooltip has it whole.
    item->setToolTip(item->text());
}

void ScreenEditor::selectTile(int tile) {
    // This writes to the tile current_ points at, so it must come before current_ changes;
    // otherwise the old tile's properties would land in the new one.
    storeCurrent();
    current_ = tile;
    showTile(tile);
}

void ScreenEditor::showTile(int tile) {
    WidgetRecord& w = screen_.tiles[tile];
    // A record may hold a type number the box has no entry for. The box is then left without a
    // choice, and the number in the record is not touched.
    type_->setCurrentIndex(w.type < kWidgetTypeCount ? w.type : -1);
    typeLabel_->setText(qs(widgetTypeName(w.type)));
    text_->setText(qs(tileDescription(w)));
    // The page and type are remembered as the starting point against which storeCurrent() tells a
    // changed number from one left alone.
    shown_ = showProperties(w, w.type);
    shownType_ = w.type;
    showPage(shown_);
}

// Fills the controls of the hidden pages too, so that none of them keeps a value of the tile shown
// before. The one code flag goes to three check boxes, as three layouts have their own.
void ScreenEditor::showPage(const PropertyPage& page) {
    pages_->setCurrentIndex(static_cast<int>(page.layout));
    codeRequired_->setChecked(page.codeRequired);
    groupCode_->setChecked(page.codeRequired);
    outputCode_->setChecked(page.codeRequired);
    for (int i = 0; i < 4; ++i) {
        outputList_[i]->setChecked(page.outputs[i]);
        groupOutputs_[i]->setChecked(page.outputs[i]);
    }
    for (int i = 0; i < 8; ++i) {
        zoneList_[i]->setChecked(page.inputs[i]);
    }
    zoneInput_->setValue(page.input);
    outputInput_->setValue(page.input);
    zoneLock_->setChecked(page.lockInput);
    // A channel other than 1 selects the first button. The buttons exclude each other, so checking
    // one is enough to clear the other.
    analog_[page.analogChannel == 1 ? 1 : 0]->setChecked(true);
    output_->setValue(page.output);
    showInput_->setChecked(page.showInput);
}

// Takes the layout from the visible page and reads only that page's controls. The remaining fields
// keep the defaults of PropertyPage, so the result is not a full copy of the controls.
PropertyPage ScreenEditor::readPage() const {
    PropertyPage page;
    page.layout = static_cast<PropertyLayout>(pages_->currentIndex());
    switch (page.layout) {
        case PropertyLayout::CodeRequired:
            page.codeRequired = codeRequired_->isChecked();
            break;
        case PropertyLayout::OutputList:
            for (int i = 0; i < 4; ++i) {
                page.outputs[i] = outputList_[i]->isChecked();
            }
            break;
        case PropertyLayout::Zone:
            page.input = zoneInput_->value();
            page.lockInput = zoneLock_->isChecked();
            break;
        case PropertyLayout::ZoneList:
            for (int i = 0; i < 8; ++i) {
                page.inputs[i] = zoneList_[i]->isChecked();
            }
            break;
        case PropertyLayout::AnalogInput:
            page.analogChannel = analog_[1]->isChecked() ? 1 : 0;
            break;
        case PropertyLayout::Output:
            page.output = output_->value();
            page.codeRequired = outputCode_->isChecked();
            page.showInput = showInput_->isChecked();
            page.input = outputInput_->value();
            break;
        case PropertyLayout::OutputGroup:
            page.codeRequired = groupCode_->isChecked();
            for (int i = 0; i < 4; ++i) {
                page.outputs[i] = groupOutputs_[i]->isChecked();
            }
            break;
        case PropertyLayout::None:
            break;
    }
    return page;
}

void ScreenEditor::storeCurrent() {
    WidgetRecord& w = screen_.tiles[current_];
    // A copy, since storeProperties() writes into the record and the old bytes may be needed again
    // below.
    const WidgetRecord stored = w;
    const PropertyPage page = readPage();
    storeProperties(page, w);
    // After chooseType() shownType_ is -1, so the page in shown_ belongs to another type and
    // cannot tell which numbers were left alone. What storeProperties() wrote then stands.
    if (w.type != shownType_) {
        return;
    }
    // A spin left alone keeps a stored number it cannot show (0 where it starts at 1).
    const bool zone = page.layout == PropertyLayout::Zone;
    const bool output = page.layout == PropertyLayout::Output;
    // If the number read equals the number shown, the stored byte is put back. A number that was
    // changed and then set back counts as unchanged.
    if ((zone && page.input == shown_.input) || (output && page.output == shown_.output)) {
        w.a = stored.a;
    }
    // The output page has a second spin, for the input, which is checked separately: changing one
    // of the two numbers does not affect the byte of the other.
    if (output && page.input == shown_.input) {
        w.d = stored.d;
    }
}

// Shows the current record through the page of the chosen type. The controls are not stored first,
// so property changes not yet stored under the previous type are dropped. The box itself is left
// alone, as it already shows the choice when its signal leads here.
void ScreenEditor::chooseType(int type) {
    // No longer the stored type's page, so storeCurrent() must not compare with shown_.
    shownType_ = -1;
    WidgetRecord& w = screen_.tiles[current_];
    typeLabel_->setText(qs(widgetTypeName(type)));
    showPage(showProperties(w, type));
    refreshTileItem(current_);
}

// Clears the tile in the working copy only; the store keeps the old one until confirm().
void ScreenEditor::deleteCurrentTile() {
    clearTile(screen_.tiles[current_]);
    // Neither this nor clear() raises the signals the editor listens to, so the label, the page
    // and the list item are updated by hand below.
    type_->setCurrentIndex(0);
    text_->clear();
    typeLabel_->setText(qs(widgetTypeName(0)));
    showPage(showProperties(screen_.tiles[current_], 0));
    refreshTileItem(current_);
}

void ScreenEditor::moveCurrentTile(int to) {
    // Callers may pass a place outside the screen or the tile's own place; both are ignored before
    // anything is stored.
    if (to < 0 || to >= kTileCount || to == current_) {
        return;
    }
    // Must come before the swap, so that properties still in the controls travel with the tile.
    storeCurrent();
    const int from = current_;
    swapTiles(screen_, from, to);
    refreshTileItem(from);
    refreshTileItem(to);
    // Moving tile 2 to 5, the row signal would run selectTile(5) while current_ is still 2, and so
    // write the moved tile's controls over the tile that has just arrived at 2.
    loading_ = true;
    tiles_->setCurrentRow(to);
    loading_ = false;
    current_ = to;
    showTile(to);
}

bool ScreenEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tiles_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            const int to = [&] {
                switch (key->key()) {
                    case Qt::Key_Left:
                        return neighbourTile(current_, -1, 0);
                    case Qt::Key_Right:
                        return neighbourTile(current_, 1, 0);
                    case Qt::Key_Up:
                        return neighbourTile(current_, 0, -1);
                    case Qt::Key_Down:
                        return neighbourTile(current_, 0, 1);
                    default:
                        // Marks a key that is not an arrow; it goes on to the list as usual.
                        return -2;
                }
            }();
            // An arrow with Ctrl is consumed even when the move is refused, so the list does not
            // change its row as well.
            if (to != -2) {
                moveCurrentTile(to);
                return true;
            }
        }
    } else if (watched == tiles_->viewport()) {
        // Gives -1 between or beyond the tiles. The event is cast without a check, so call it for
        // mouse events only.
        const auto tileAt = [this](QEvent* e) {
            const QListWidgetItem* item =
                tiles_->itemAt(static_cast<QMouseEvent*>(e)->position().toPoint());
            return item ? tiles_->row(item) : -1;
        };
        if (event->type() == QEvent::MouseButtonPress) {
            // The press is only noted and still reaches the list, which selects the tile as for a
            // plain click.
            dragFrom_ = tileAt(event);
        } else if (event->type() == QEvent::MouseButtonRelease && dragFrom_ >= 0) {
            const int to = tileAt(event);
            // The drag ends with this release wherever it happens; a release on the same tile or
            // on empty space moves nothing.
            const int from = std::exchange(dragFrom_, -1);
            if (to >= 0 && to != from) {
                // The list may have changed its row while the pointer moved, and moveCurrentTile()
                // works on the current tile, so the starting tile is selected again.
                selectTile(from);
                moveCurrentTile(to);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ScreenEditor::keyPressEvent(QKeyEvent* event) {
    // The focus check keeps a Delete pressed elsewhere in the dialog from clearing a tile.
    if (event->key() == Qt::Key_Delete && tiles_->hasFocus()) {
        deleteCurrentTile();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ScreenEditor::confirm() {
    // The whole record is read and one field changed, so the other options are written back as
    // they were.
    OptRecord opt = store_.get<OptRecord>();
    opt.appCanEditScreen = canEdit_->isChecked() ? 1 : 0;
    store_.set(opt);
    // The tile on display may have properties that are only in the controls, so they are collected
    // before the screen is confirmed and stored.
    storeCurrent();
    confirmScreen(screen_);
    store_.set(screen_);
}

// The default tiles go into the store at once, without waiting for confirm(), and replace the
// working copy with its unconfirmed edits.
void ScreenEditor::restoreDefaults(DeviceModel model) {
    store_.set(defaultScreen(model));
    // loadFromStore() resets the box from the store, but the defaults concern only the tiles, so
    // the user's unsaved choice is kept across the load.
    const bool canEdit = canEdit_->isChecked();
    loadFromStore();
    canEdit_->setChecked(canEdit);
}

void ScreenEditor::retranslate() {
    applyControlTexts(this, "Twinscreen");
    for (int t = 0; t < kWidgetTypeCount; ++t) {
        type_->setItemText(t, qs(widgetTypeName(t)));
    }
    typeLabel_->setText(qs(widgetTypeName(screen_.tiles[current_].type)));
    // The tile captions contain the type names, so they have to be built again in the new
    // language.
    for (int i = 0; i < kTileCount; ++i) {
        refreshTileItem(i);
    }
}

}  // namespace nerim::app
