// What every settings page has: its texts in the active language and the device model's
// differences.
#pragma once

#include <QStringList>

class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QLayout;
class QTreeWidget;
#include <QWidget>

#include "settings/sections.h"

namespace nerim::app {

// Counts a span of work for as long as it lives (a page redrawing, the store being shown).
class Nesting {
public:
    explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    int& depth_;
};

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Texts that applyControlTexts cannot put on (grid headers, list items, captions).
    virtual void retranslate() {}
    virtual void setDeviceModel(DeviceModel model) { model_ = model; }
    DeviceModel deviceModel() const { return model_; }
    // From now on every change of the page's editors, typed or made by the page's rules,
    // is reported as edited(); an editor opened in a grid reports what it commits.
    void reportEdits();

signals:
    void edited();

protected:
    // Above 0 while the page redraws itself (another record, its texts, the model's
    // differences): the changes are not reported, as the editors hold no edit then.
    bool redrawing() const { return redrawing_ > 0; }

    DeviceModel model_ = DeviceModel::Nerim;
    int redrawing_ = 0;

private:
    void reportEdit();
};

// The main window's control texts.
QString mainWindowText(const char* control, const char* property = "text");
QStringList mainWindowItems(const char* control);
// "1".."8" or "a".."h", as the model addresses recipients.
QStringList recipientHeaders(DeviceModel model);
QString qs(const std::string& utf8);
std::string ss(const QString& text);

// Small builders the pages share: a label with a name for its text, a radio group of
// `count` buttons named name_0..
QLabel* namedLabel(const QString& name);
QButtonGroup* radioGroup(QObject* owner, const QString& name, int count, QLayout* into);
// Checks button id; with no such button (a stored value beyond the list) none is checked.
void checkRadio(QButtonGroup* group, int id);
void setRadioTexts(QButtonGroup* group, const QStringList& texts);
// The pages of one record at a time (inputs, outputs): the list of records, a bold title,
// and the record's controls scrolled beside the list.
QTreeWidget* recordTree(const char* name, int count);
QLabel* titleLabel(const char* name);
QWidget* scrolled(QWidget* content);
void layOutRecordPage(QWidget* page, QTreeWidget* tree, QWidget* content);

// Two panels side by side where the width holds both, else one above the other, so that a
// page fits the window's smallest width in every language without scrolling sideways.
class PanelPair : public QWidget {
public:
    PanelPair(QWidget* first, QWidget* second, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool sideBySide(int width) const;
    int panelHeight(const QWidget* panel) const;
    void arrange();

    QWidget* first_;
    QWidget* second_;
};

}  // namespace nerim::app
