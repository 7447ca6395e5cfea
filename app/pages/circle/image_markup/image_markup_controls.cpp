/*
 * Paints six kinds of button with one class, where the Kind given at construction selects both the
 * size in sizeHint() and the drawing in paintEvent(). The two switches belong together: fixed
 * offsets and corner radii in the painting fit the sizes hinted for that kind. Active, hover and
 * enabled state change the colours alone and lead to a repaint, not to a new size.
 */
#include "pages/circle/image_markup/image_markup_controls.h"

#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QPainter>

namespace {

const QColor kDark(0x1A, 0x1A, 0x1A);

QFont labelFont(int px, bool bold)
{
    QFont f(ThemeUtil::uiFontFamily());
    f.setPixelSize(px);
    f.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return f;
}

} // namespace

// The label is also the accessible name, which matters for a swatch: its text is not painted.
// Without a focus policy, a click leaves the keyboard focus where it was.
ImageMarkupButton::ImageMarkupButton(Kind kind, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
}

void ImageMarkupButton::setActive(bool active)
{
    // The canvas sets this on each chip at every refresh, so an unchanged value returns without a
    // repaint.
    if (m_active == active) return;
    m_active = active;
    update();
}

void ImageMarkupButton::setUsable(bool usable)
{
    setEnabled(usable);
    setCursor(usable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ImageMarkupButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageMarkupButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QSize ImageMarkupButton::sizeHint() const
{
    switch (m_kind) {
    case Kind::plain:
    case Kind::prominent: {
        // The width is measured in the bold face although the plain kind draws in the normal one,
        // so both title buttons follow one rule. Text 26 wide gives 58, raised to 64; text 40 wide
        // gives 72.
        const int w = QFontMetrics(labelFont(13, true)).horizontalAdvance(text()) + 32;
        return {std::max(w, 64), 32};
    }
    case Kind::tool:
        return {64, 62};
    case Kind::swatch:
        return {30, 30};
    case Kind::chip:
    case Kind::apply: {
        const int w = QFontMetrics(labelFont(12, true)).horizontalAdvance(text()) + 24;
        return {std::max(w, 48), 28};
    }
    }
    return {64, 32};
}

void ImageMarkupButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Set before any drawing, so it dims background, icon and text alike.
    if (!isEnabled()) p.setOpacity(0.38);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (m_kind) {
    case Kind::plain: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, m_hover && isEnabled() ? 40 : 22));
        p.drawRoundedRect(r, 16, 16);
        p.setPen(Qt::white);
        p.setFont(labelFont(13, false));
        p.drawText(rect(), Qt::AlignCenter, text());
        break;
    }
    case Kind::prominent: {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 16, 16);
        p.setPen(kDark);
        p.setFont(labelFont(13, true));
        p.drawText(rect(), Qt::AlignCenter, text());
        break;
    }
    case Kind::tool: {
        const double d = 40;
        // At the hinted 64 × 62 the disc starts at x = 12 and covers y = 2 to 42; the label below
        // takes y = 45 to 61, which just fits.
        const QRectF disc((width() - d) / 2, 2, d, d);
        p.setPen(Qt::NoPen);
        if (m_active) {
            p.setBrush(Qt::white);
        } else {
            p.setBrush(QColor(255, 255, 255, m_hover && isEnabled() ? 46 : 26));
        }
        p.drawEllipse(disc);
        SvgAssetWidget::paint(p, disc, m_icon, 20, m_active ? kDark : QColor(Qt::white));
        p.setPen(QColor(255, 255, 255, m_active ? 255 : 200));
        p.setFont(labelFont(12, m_active));
        p.drawText(QRectF(0, disc.bottom() + 3, width(), 16), Qt::AlignCenter, text());
        break;
    }
    case Kind::swatch: {
        const QPointF c = QRectF(rect()).center();
        // The ring's outer edge is 14 from the centre, inside the 15 that a 30 pixel button
        // offers, and it leaves a gap around the disc of radius 9.
        if (m_active) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 13, 13);
        }
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        p.setBrush(m_color);
        p.drawEllipse(c, 9, 9);
        break;
    }
    case Kind::chip:
    case Kind::apply: {
        // The apply button is painted light whatever its active flag says; a chip is light while
        // it is the current ratio. Hover changes the dark look alone.
        const bool light = m_kind == Kind::apply || m_active;
        p.setPen(Qt::NoPen);
        if (light) {
            p.setBrush(Qt::white);
        } else {
            p.setBrush(QColor(255, 255, 255, m_hover && isEnabled() ? 56 : 31));
        }
        p.drawRoundedRect(r, 14, 14);
        p.setPen(light ? kDark : QColor(Qt::white));
        p.setFont(labelFont(12, true));
        p.drawText(rect(), Qt::AlignCenter, text());
        break;
    }
    }
}
