#pragma once

// The keyboard-focusable option controls of the editor's small settings dialogs and of
// the grid-line section: each takes keyboard focus, runs its action on a key-down of
// Enter or Space (every other key, repeats and releases included, passes on) and shows
// a brand-blue border while focused.

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DialogHandle;
class EditorConfigLogic;
class QPainter;
class QScrollArea;

// The focus, key and pointer handling the option controls share.
class FocusableActionWidget : public QWidget {
public:
    static constexpr QRgb kFocusBorder = 0xFF0099FF;

    explicit FocusableActionWidget(std::function<void()> action, QWidget *parent = nullptr);
    void setActionEnabled(bool enabled);
    bool isActionEnabled() const { return m_enabled; }
    bool isFocused() const { return m_focused; }
    bool isHovered() const { return m_hovered; }
    void trigger();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void()> m_action;
    bool m_enabled = true;
    bool m_focused = false;
    bool m_hovered = false;
};

// One segment of a selector row: an optional preview and a label, filled when selected.
class FocusableSegmentOption : public FocusableActionWidget {
public:
    using Preview = std::function<void(QPainter &, const QRectF &)>;
    struct Look {
        QColor selectedFill, hoverFill, selectedBorder, selectedText, text;
    };
    FocusableSegmentOption(const QString &label, const QString &accessibleLabel, bool selected, QSizeF previewSize,
                           Preview preview, Look look, std::function<void()> action, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    bool m_selected;
    QSizeF m_previewSize;
    Preview m_preview;
    Look m_look;
};

// A text action in a footer; it takes focus and reacts only while enabled.
class FocusableFooterAction : public FocusableActionWidget {
public:
    FocusableFooterAction(const QString &label, const QString &accessibleLabel, bool enabled, QColor enabledColor,
                          QColor disabledColor, QColor hoverFill, std::function<void()> action, QWidget *parent = nullptr);
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    QColor m_enabledColor, m_disabledColor, m_hoverFill;
};

// A tile of a given size and shape: a fill, a border (brand blue 1.5 wide while selected
// or focused, else the given colour 1 wide) and painted content, clipped to the shape.
// A right click runs the secondary action when there is one. Hover does not change it.
class FocusableOption : public FocusableActionWidget {
public:
    enum class Shape { rectangle, circle };
    using Content = std::function<void(QPainter &, const QRectF &)>;
    struct Params {
        QSize size;
        QString accessibleLabel;
        bool selected = false;
        QColor borderColor{}; // invalid: no border unless selected or focused
        std::function<void()> action{};
        Content content{};
        Shape shape = Shape::rectangle;
        std::optional<QColor> fill{};
        // The option itself and the pointer in its coordinates.
        std::function<void(QWidget *option, QPoint localPos)> secondaryAction{};
    };
    static constexpr qreal kRectangleRadius = 5;

    explicit FocusableOption(Params params, QWidget *parent = nullptr);
    bool isSelected() const { return m_params.selected; }
    const Params &params() const { return m_params; }
    // The border as painted now.
    QColor currentBorderColor() const;
    qreal currentBorderWidth() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Params m_params;
};

// A swatch of a colour choice, 28 across: "automatic" shows the text "自动", any other
// value its colour with a check mark while selected.
struct ColorSwatchLook {
    QColor automaticFill;
    QColor automaticText;
    QColor automaticSelectedText;
    QColor border;
    // The check mark's contrast is judged on the colour blended over this, when given.
    std::optional<QColor> blendOver{};
};
FocusableOption *createColorSwatch(const QString &value, const QString &label, bool selected,
                                   const ColorSwatchLook &look, std::function<void()> action,
                                   std::function<void(QWidget *, QPoint)> secondaryAction, QWidget *parent);

namespace option_controls {
constexpr int kSwatchSize = 28;
constexpr int kWrapSpacing = 8;
// Relative luminance (linear sRGB) of a colour; its alpha plays no part.
qreal relativeLuminance(const QColor &color);
// Dark (0xFF333333) on a colour lighter than 0.55, else white.
QColor checkMarkColor(const QColor &fill);
// `top` over `bottom` by `top`'s alpha, opaque.
QColor blend(const QColor &top, const QColor &bottom);

// The option controls under `root`, found by their C++ type (they carry no meta-object).
template<typename W>
QList<W *> widgetsIn(const QWidget *root)
{
    QList<W *> out;
    if (!root) return out;
    for (QWidget *child : root->findChildren<QWidget *>())
        if (auto *typed = dynamic_cast<W *>(child)) out << typed;
    return out;
}
// The position of the focused control among the focusable widgets under `root` (-1:
// none), and the focus put back on the control at that position after a rebuild
// (`fallback` takes it when there are fewer now).
int focusedPosition(const QWidget *root);
void restoreFocus(const QWidget *root, int position, QWidget *fallback);

// The scrolling list of a small settings dialog: no frame, no horizontal bar, and the
// card showing through behind the rows.
QScrollArea *transparentScrollArea(QWidget *parent);
// Shows a settings dialog's panel under `tag`, centred over a light mask that closes it
// on a click, as Escape does.
DialogHandle showSettingsDialog(const QString &tag, std::function<QWidget *()> buildPanel);
// A header row: the title (16) at the left, the close button at the right.
QWidget *dialogHeader(const QString &title, QFont::Weight weight, const QString &closeLabel,
                      std::function<void()> onClose, QWidget *parent);
// The editor's current background with `paint` drawn over it, filling the picker's
// preview; announced as a picture labelled `accessibleLabel`.
using BackdropPaint = std::function<void(QPainter &, const QRectF &, qreal devicePixelRatio)>;
QWidget *createBackdropPreview(const std::shared_ptr<EditorConfigLogic> &config, BackdropPaint paint,
                               const QString &accessibleLabel);
} // namespace option_controls

// Fixed-size children in rows, left to right, wrapping with the same spacing across and
// down; as high as its rows need for its width.
class OptionWrapRow : public QWidget {
public:
    explicit OptionWrapRow(int spacing = option_controls::kWrapSpacing, QWidget *parent = nullptr);
    void addOption(QWidget *option);
    const QList<QWidget *> &options() const { return m_options; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {option_controls::kSwatchSize, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    // Places the options for `width`; returns the height used.
    int place(int width, bool apply) const;
    QList<QWidget *> m_options;
    int m_spacing;
};
