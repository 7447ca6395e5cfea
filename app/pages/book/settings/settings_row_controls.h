#pragma once

// The row controls of the editor settings panel: a title at the left in the theme's
// title colour and the active part at the right, drawn in the editor chrome palette so
// that they follow the background like the rest of the editor chrome. None of them
// writes a setting: each reports the author's choice through its callback, and the
// panel passes the new value back (`set…`) when the configuration notifies.
//
// No control changes its look under the pointer; the pointer is a hand over every part
// that can be clicked.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class CustomSwitch;
class QLabel;

namespace settings_controls {
// The palette colours the controls draw with (the theme's defaults without an editor
// configuration).
QColor titleColor();
QColor secondaryTextColor();
QColor outlineColor();
QColor controlSurfaceColor();
QColor inactiveTrackColor();
QColor dividerColor();
constexpr QRgb kBrandArgb = 0xFF0099FFu;
constexpr int kRowHeight = 44;
} // namespace settings_controls

// Title, value text and an arrow; a click anywhere calls `onTap`.
class ArrowItem : public QWidget {
public:
    ArrowItem(const QString &title, const QString &value, std::function<void()> onTap, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString value() const { return m_value; }
    void setValue(const QString &value);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_title;
    QString m_value;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// Title and the kit's on/off switch.
class SwitchItem : public QWidget {
public:
    SwitchItem(const QString &title, bool value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool value() const;
    void setValue(bool value);
    CustomSwitch *toggle() const { return m_switch; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QString m_title;
    CustomSwitch *m_switch = nullptr;
};

// The short 0..100 slider of the slider rows: a thin track (the active part in the
// brand colour, the rest in the palette's inactive track colour) and a small round
// thumb. Reports every value it moves to while the pointer drags it, and the release.
class SettingsSlider : public QWidget {
public:
    explicit SettingsSlider(int value, QWidget *parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);
    bool isDragging() const { return m_dragging; }
    std::function<void(int)> onMoved;
    std::function<void(int)> onReleased;
    // The x of `value` on the track, in this widget's coordinates.
    int positionOf(int value) const;
    QSize sizeHint() const override { return {130, 24}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int valueAt(double x) const;
    void moveTo(int value);

    int m_value = 0;
    bool m_dragging = false;
};

// Title and a slider whose every movement calls `onChanged`, so the setting behind it
// changes while the author drags.
class SliderItem : public QWidget {
public:
    SliderItem(const QString &title, int value, std::function<void(int)> onChanged, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    SettingsSlider *slider() const { return m_slider; }
    void setValue(int value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

    QString m_title;
    SettingsSlider *m_slider = nullptr;
};

// Looks like SliderItem but commits once, on release, and only when the dragged copy
// differs from the value its creator gives now. The copy is taken at creation and is
// not refreshed while the control stays on screen.
class DelayedSliderItem : public SliderItem {
public:
    DelayedSliderItem(const QString &title, int value, std::function<void(int)> onChanged, QWidget *parent = nullptr);

    // The creator's current value (what a release is compared with); the dragged copy
    // stays.
    void setCreatorValue(int value) { m_creatorValue = value; }
    int copy() const;

private:
    int m_creatorValue;
};

// Title and an underlined box showing the selected option; Enter, Space, Arrow Down or
// a click opens the kit's dropdown list (40 px rows, at most 6 visible, `listWidth`
// wide) and a chosen row calls `onSelected` with its position.
class DropdownSelectorItem : public QWidget {
public:
    // The opened list's width: the design width, or wider where a choice would be cut.
    static double listWidthFor(const QStringList &options, double designWidth);
    struct Params {
        QString title;
        QStringList options;
        int selected = 0;
        int listWidth = 100;
        std::function<void(int)> onSelected;
    };
    explicit DropdownSelectorItem(Params params, QWidget *parent = nullptr);

    QString title() const { return m_params.title; }
    const QStringList &options() const { return m_params.options; }
    int selected() const { return m_params.selected; }
    QString selectedText() const { return m_params.options.value(m_params.selected); }
    void setOptions(const QStringList &options, int selected);
    void setSelected(int selected);
    // The focusable box that opens the list.
    QWidget *box() const;
    bool isFocusHighlightShown() const;
    void openList();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    class Box;
    Params m_params;
    Box *m_box = nullptr;
};
