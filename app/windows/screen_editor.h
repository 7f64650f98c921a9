// The screen editor of the mobile application: twelve tiles, each a widget type with a
// description and the properties of its type.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <array>

#include "screens/screen.h"
#include "settings/settings_store.h"

namespace nerim::app {

class ScreenEditor : public QDialog {
    Q_OBJECT
public:
    explicit ScreenEditor(SettingsStore& store, QWidget* parent = nullptr);

    // On show: the edit flag from OPT and the tiles from SCREEN.
    void loadFromStore();
    // "Zatwierdź": the tiles and the flag into the store.
    void confirm();
    // "Przywróć default" and a model switch.
    void restoreDefaults(DeviceModel model);
    void selectTile(int tile);
    void chooseType(int type);
    void deleteCurrentTile();
    // Moves the current tile onto place `to`: the two tiles trade places, and the moved one
    // stays current.
    void moveCurrentTile(int to);
    int currentTile() const { return current_; }
    const ScreenRecord& screen() const { return screen_; }
    void retranslate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The tile list's drag of a tile onto another place, and Ctrl+arrow keys.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showTile(int tile);
    void showPage(const PropertyPage& page);
    PropertyPage readPage() const;
    void storeCurrent();
    void refreshTileItem(int tile);

    SettingsStore& store_;
    ScreenRecord screen_{};
    int current_ = 0;
    bool loading_ = false;
    // The page as shown for the current tile's stored type; -1 once another type is chosen.
    PropertyPage shown_;
    int shownType_ = -1;
    // The tile a mouse drag in the list started on, -1 when none.
    int dragFrom_ = -1;

    QListWidget* tiles_;
    QComboBox* type_;
    QLineEdit* text_;
    QLabel* typeLabel_;
    QStackedWidget* pages_;
    QCheckBox* canEdit_;
    QCheckBox* codeRequired_;
    std::array<QCheckBox*, 4> outputList_{};
    QSpinBox* zoneInput_;
    QCheckBox* zoneLock_;
    std::array<QCheckBox*, 8> zoneList_{};
    std::array<QRadioButton*, 2> analog_{};
    QSpinBox* output_;
    QCheckBox* outputCode_;
    QCheckBox* showInput_;
    QSpinBox* outputInput_;
    QCheckBox* groupCode_;
    std::array<QCheckBox*, 4> groupOutputs_{};
};

// The picture of a widget type: ours, drawn, the same size for every type.
QIcon widgetTypeIcon(int type);

}  // namespace nerim::app
