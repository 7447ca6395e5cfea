/*
 * Draws a count as a small red circle whose size and text depend on the count alone. The
 * constructor, the setter, the size hint and the painter all take the diameter from one static
 * function, so layout and drawing agree. The setters return early when nothing changes; otherwise
 * they store the value and ask for a repaint.
 */
#include "widget/count_badge.h"

#include "utils/theme_util.h"
#include "widget/ui_style.h"

#include <QFontMetricsF>
#include <QPainter>

CountBadge::CountBadge(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int d = diameterFor(m_params.badgeCount);
    setFixedSize(d, d);
}

void CountBadge::setBadgeCount(int count)
{
    if (count == m_params.badgeCount) return;
    m_params.badgeCount = count;
    const int d = diameterFor(count);
    setFixedSize(d, d);
    // Needed even when the size stays the same: going from 5 to 7 keeps 16, so no resize would
    // bring a repaint.
    update();
}

void CountBadge::setBorderColor(std::optional<QColor> color)
{
    if (color == m_params.borderColor) return;
    m_params.borderColor = color;
    update();
}

int CountBadge::diameterFor(int count)
{
    if (count < 1) return 0;
    if (count < 10) return 16;
    if (count < 100) return 20;
    return 24;
}

QString CountBadge::textFor(int count)
{
    if (count < 1) return {};
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

QSize CountBadge::sizeHint() const
{
    const int d = diameterFor(m_params.badgeCount);
    return {d, d};
}

void CountBadge::paintEvent(QPaintEvent *)
{
    const int d = diameterFor(m_params.badgeCount);
    if (d == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the ring whole: at 16 the outline runs from 0.5 to 15.5
    // and the pen covers 0 to 16.
    const QRectF circle(0.5, 0.5, d - 1, d - 1);
    p.setPen(QPen(m_params.borderColor.value_or(ThemeUtil::containerColor()), 1));
    p.setBrush(UiStyle::redAccentColor());
    p.drawEllipse(circle);

    // Size 10, shrunk when needed to fit inside the circle less 2 on each side.
    const QString text = textFor(m_params.badgeCount);
    QFont font = ThemeUtil::uiFont(10, QFont::Medium);
    const double room = d - 4;
    const double w = QFontMetricsF(font).horizontalAdvance(text);
    // At 24 the room is 20, so a text 22 wide gives 10 * 20 / 22 = 9.09 and size 9. Qt needs a
    // pixel size above zero, hence the lower bound of 1.
    if (w > room) font.setPixelSize(std::max(1, int(std::floor(10 * room / w))));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, d, d), Qt::AlignCenter, text);
}
