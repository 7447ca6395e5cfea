#pragma once

// Text painted top to bottom in columns (the vertical titles of book covers). The
// painter has no size of its own and paints from its origin: left to right, columns go
// right from the origin; right to left, the first column lies left of the origin and
// the next ones further left.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <optional>

struct VerticalTextStyle {
    QFont font;
    std::optional<QColor> color{}; // black when absent
    double letterSpacing = 0;
    bool operator==(const VerticalTextStyle &) const = default;
};

class VerticalText {
public:
    static constexpr double kAdvanceFactor = 0.85;

    VerticalText(QString text, double maxHeight, VerticalTextStyle style,
                 Qt::LayoutDirection direction = Qt::LeftToRight);

    // The widest single character (whole code points).
    double columnWidth() const { return m_columnWidth; }
    // How far the columns reach from the origin (rightwards left to right, leftwards
    // right to left).
    double extent() const;
    // `text` as it fits within `maxWidth` of columns: whole, or cut at a character with
    // a vertical ellipsis in place of the rest (empty when not even that fits).
    static QString fitted(const QString &text, double maxHeight, const VerticalTextStyle &style,
                          Qt::LayoutDirection direction, double maxWidth);
    // Where each character's box starts, relative to the origin, in text order.
    QList<QPointF> characterPositions() const;
    // The characters as painted (a surrogate pair is one).
    QStringList characters() const { return m_chars; }

    void paint(QPainter &p, QPointF origin = {}) const;
    bool shouldRepaint(const VerticalText &previous) const;

private:
    QFont styledFont() const;

    QString m_text;
    double m_maxHeight;
    VerticalTextStyle m_style;
    Qt::LayoutDirection m_direction;
    QStringList m_chars;
    QList<double> m_heights;
    double m_columnWidth = 0;
};

// A widget that paints a VerticalText from its left edge (left to right) or its right
// edge (right to left).
class VerticalTextWidget : public QWidget {
public:
    VerticalTextWidget(QString text, VerticalTextStyle style, Qt::LayoutDirection direction, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    VerticalTextStyle m_style;
    Qt::LayoutDirection m_direction;
};
