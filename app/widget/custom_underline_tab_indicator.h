#pragma once

// The short underline under the current tab: a line of the border side's width and
// colour, `indicatorWidth` long (round ends included), centred in the tab's rectangle
// less the insets and resting on its bottom edge.

#include <QColor>
#include <QMarginsF>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <optional>

struct BorderSide {
    double width = 2;
    QColor color = Qt::white;
    bool operator==(const BorderSide &) const = default;
};

// Insets by start and end, resolved for a text direction.
struct DirectionalInsets {
    double start = 0;
    double top = 0;
    double end = 0;
    double bottom = 0;
    QMarginsF resolve(Qt::LayoutDirection direction) const
    {
        return direction == Qt::RightToLeft ? QMarginsF(end, top, start, bottom) : QMarginsF(start, top, end, bottom);
    }
    bool operator==(const DirectionalInsets &) const = default;
};

class CustomUnderlineTabIndicator;

// The painter the indicator hands out; it keeps the indicator and the change callback.
class CustomUnderlinePainter {
public:
    CustomUnderlinePainter(const CustomUnderlineTabIndicator &indicator, std::function<void()> onChanged);
    void paint(QPainter &p, const QRectF &tabRect, Qt::LayoutDirection direction) const;
    const std::function<void()> &onChanged() const { return m_onChanged; }

private:
    std::function<void()> m_onChanged;
    double m_indicatorWidth;
    BorderSide m_side;
    DirectionalInsets m_insets;
};

class CustomUnderlineTabIndicator {
public:
    static constexpr double kDefaultWidth = 12;

    double indicatorWidth = kDefaultWidth;
    BorderSide borderSide{};
    DirectionalInsets insets{};

    QRectF indicatorRectFor(const QRectF &tabRect, Qt::LayoutDirection direction) const;
    QPainterPath getClipPath(const QRectF &tabRect, Qt::LayoutDirection direction) const;
    CustomUnderlinePainter createBoxPainter(std::function<void()> onChanged = {}) const;

    // Interpolation against another indicator (null: another kind of decoration, for
    // which there is nothing to give). The result has the default width.
    std::optional<CustomUnderlineTabIndicator> lerpFrom(const CustomUnderlineTabIndicator *a, double t) const;
    std::optional<CustomUnderlineTabIndicator> lerpTo(const CustomUnderlineTabIndicator *b, double t) const;

    bool operator==(const CustomUnderlineTabIndicator &) const = default;
};
