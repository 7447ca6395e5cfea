#pragma once

// Parts shared by the community's dialogs (topic pickers, the friend picker, the topic
// ranking, the list dialogs): the panel they sit on and the column of content on it, the
// see-through scroll list, the square icon buttons of their top bars, the clickable rows
// with an icon tile, and the size a dialog takes in the window.

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The dialog's panel: container colour, rounded corners, a soft shadow, its children
// clipped to the rounded shape.
class CircleDialogPanel : public QWidget {
public:
    explicit CircleDialogPanel(double radius = 8, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double m_radius;
};

// A square icon button of a top bar: the glyph in the title colour (or the given one),
// the hover colour behind it under the pointer. Its accessible name is its label.
class CircleDialogIconButton : public QAbstractButton {
public:
    CircleDialogIconButton(const QString &asset, const QString &label, int side = 34, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_asset;
    int m_side;
    bool m_hover = false;
};

// A clickable list card: a square tile with the icon tinted in `color` on the same
// colour at 11 %, a bold title and a smaller subtitle (one line each, cut with "…"),
// and a chevron. The hover colour fills it under the pointer. A text glyph (such as
// "@") may stand in for the icon.
class CircleDialogRow : public QAbstractButton {
public:
    struct Params {
        QString asset;     // an SVG asset, or empty for `glyph`
        QString glyph;     // drawn when there is no asset
        QColor color;
        QString title;
        QString subtitle;
        bool chevron = true;
    };
    explicit CircleDialogRow(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    QSize sizeHint() const override { return QSize(200, 60); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Params m_params;
    bool m_hover = false;
};

class CircleDialogKit {
public:
    // The size of a dialog `width` wide (and `preferredHeight` high) inside the dialog
    // layer's window: at most `maxWidthShare` of its width and `maxHeightShare` of its
    // height.
    static QSize panelSize(int width, int preferredHeight, double maxWidthShare, double maxHeightShare);
    // A small muted section title or hint, shown as plain text.
    static QLabel *mutedLabel(const QString &text, int pixelSize);
    // The community accents: blue 0xFF0099FF, orange 0xFFFFAB40, red 0xFFFF5252.
    static QColor accentBlue() { return QColor::fromRgba(0xFF0099FF); }
    static QColor orange() { return QColor::fromRgba(0xFFFFAB40); }
    static QColor red() { return QColor::fromRgba(0xFFFF5252); }
};

// A community dialog's content: the rounded panel filling `owner` edge to edge, and the
// column of the panel (`margins` inside, items `spacing` apart) that the caller fills.
// The panel is the column's parent widget.



QVBoxLayout *circlePanelColumn(QWidget *owner, double radius, const QMargins &margins, int spacing);

// The see-through scrolling area of a community dialog: no frame, no horizontal bar, on
// the dialog's own background. Where the viewport is cleared as well, nothing of the
// area itself is painted.



// The scroll area alone, for a caller that puts its own widget into it.
QScrollArea *circleClearScroll(bool clearViewport = true);

// The scroll area with a list widget for it on the same background. The caller fills
// `rows` and then puts `list` into `scroll`.
struct CircleClearScrollList {
    QScrollArea *scroll = nullptr;
    QWidget *list = nullptr;
    // The list's layout: `margins` inside, rows `spacing` apart.
    QVBoxLayout *rows = nullptr;
};

CircleClearScrollList circleClearScrollList(const QMargins &margins, int spacing, bool clearViewport = false);
