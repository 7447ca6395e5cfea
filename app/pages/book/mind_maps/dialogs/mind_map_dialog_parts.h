#pragma once

// Pieces the mind map editor's dialogs share: a one-line painted text cut with an
// ellipsis, the 56-high header with its title, close icon and rule, the small rounded
// buttons of the dialogs' bottom rows, and a clickable row that paints its own hover
// and selection background.

#include "widget/mouse_hover.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class DialogCloseButton;

namespace mind_map_dialogs {

// The UI font at a logical pixel size (halves round up: 10.5 draws at 11).
QFont dialogFont(double pixelSize, QFont::Weight weight = QFont::Normal);

using ColorGetter = std::function<QColor()>;

// One line of text, cut at the right with "…" when it does not fit; the colour is read
// at paint time so that a theme switch needs no rebuild.
class ElidedText : public QWidget {
public:
    ElidedText(const QString &text, QFont font, ColorGetter color, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColor(ColorGetter color);
    void setFont(const QFont &font);
    // Whether the text is cut at the current width.
    bool isElided() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QFont m_font;
    ColorGetter m_color;
};

// The header of the marker, filter and shortcut dialogs: 56 high, the title (15, medium)
// at the left, the close icon at the right (announced with `closeLabel`), a rule below.
class DialogHeader : public QWidget {
public:
    DialogHeader(const QString &title, const QString &closeLabel, std::function<void()> onClose,
                 QWidget *parent = nullptr);
    DialogCloseButton *closeButton() const { return m_close; }
    ElidedText *titleText() const { return m_title; }

    static constexpr int kHeight = 56;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ElidedText *m_title;
    DialogCloseButton *m_close;
};

// A rounded label button. Without an action it is disabled: dimmed (binding dialog
// style), the basic cursor, and clicks do nothing.
class DialogButton : public QAbstractButton {
public:
    enum class Look {
        // Binding dialog: 30 high, label 12 in the container colour on the title colour
        // (primary) or the subtitle colour; 0.42 opacity without an action, 0.86 hovered.
        Filled,
        // Create dialog: 32 high, label 11; primary as above, the others a muted label
        // on a page-coloured fill while hovered.
        Action,
    };
    struct Params {
        QString label;
        std::function<void()> action{};
        bool primary = false;
        int width = 76;
        Look look = Look::Filled;
    };

    explicit DialogButton(Params params, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    // Null disables the button.
    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(m_params.action); }
    // The opacity the button is drawn with now.
    double drawnOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;

private:
    Params m_params;
};

// A clickable row of fixed height that paints a rounded background: `selectedFill` when
// selected, the page colour while hovered, nothing otherwise. Its content is laid out by
// the caller inside it. Announced as a button with the given label and selected state.
class DialogRow : public MouseHover {
public:
    struct Params {
        int height = 40;
        double radius = 6;
        std::function<void()> onTap{};
        QString accessibleLabel{};
        bool selected = false;
        // Read at paint time; unset: no selected fill.
        ColorGetter selectedFill{};
        // Announce the selected state as a tick (a checkbox-like row) instead.
        bool announceAsChecked = false;
    };
    explicit DialogRow(Params params, QWidget *parent = nullptr);

    bool isSelected() const { return m_params.selected; }
    void setSelected(bool selected);
    void setAccessibleLabel(const QString &label);
    QString accessibleLabel() const { return m_params.accessibleLabel; }

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    Params m_params;
};

// A filled circle of `diameter` in a colour.
class ColorDot : public QWidget {
public:
    ColorDot(int diameter, ColorGetter color, QWidget *parent = nullptr);
    void setColor(ColorGetter color);
    QColor color() const { return m_color ? m_color() : QColor(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_diameter;
    ColorGetter m_color;
};

// A colour with its alpha replaced (`opacity` of 0..1).
QColor withOpacity(QColor color, double opacity);

} // namespace mind_map_dialogs
