/*
 * Draws one custom button whose look depends on a kind fixed at construction. Hover, glyph,
 * compact and enabled changes are stored as state and followed by update(), and paintEvent()
 * derives colours, corner radius and content position from that state each time. labelFont()
 * serves both sizeHint() and paintEvent(), so the label is measured in the font it is drawn in.
 * Clicks, checking and keyboard activation come from QAbstractButton.
 */
#include "pages/circle/kit/circle_action_button.h"

#include "pages/circle/kit/circle_style.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/decoration/user_center_parts.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QEvent>
#include <QPainter>

CircleActionButton::CircleActionButton(Kind kind, const QString &label, const QString &glyph, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_glyph(glyph)
{
    setText(label);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a mouse click does not move the focus here, so clicking does not leave the
    // accent border of paintEvent() behind.
    setFocusPolicy(Qt::TabFocus);
    if (kind == Kind::chip) setCheckable(true);
}

void CircleActionButton::setCompact(bool compact)
{
    if (m_compact == compact) return;
    m_compact = compact;
    // The size hint can switch between a 36 px square and the labelled width, so the surrounding
    // layout has to ask for it again; a repaint alone would keep the old geometry.
    updateGeometry();
    update();
}

void CircleActionButton::setGlyph(const QString &glyph)
{
    m_glyph = glyph;
    update();
}

QFont CircleActionButton::labelFont() const
{
    switch (m_kind) {
    case Kind::text: {
        // 12.5 px has no pixel size: the point size that gives it at 96 dpi.
        QFont font = ThemeUtil::uiFont(12);
        // 12.5 * 0.75 = 9.375 pt, which is a fraction and therefore needs the floating-point
        // setter.
        font.setPointSizeF(12.5 * 0.75);
        return font;
    }
    case Kind::chip: return ThemeUtil::uiFont(13, isChecked() ? QFont::DemiBold : QFont::Medium);
    case Kind::wide: return ThemeUtil::uiFont(13, QFont::DemiBold);
    default: return ThemeUtil::uiFont(13, QFont::Medium);
    }
}

QSize CircleActionButton::sizeHint() const
{
    // Rounded up, because a fractional advance cut down to an int would leave the label a little
    // too narrow.
    const int label = qCeil(TextBlock::advance(labelFont(), text()));
    const bool glyph = !m_glyph.isEmpty();
    switch (m_kind) {
    case Kind::text: return QSize(label + 4, 22);
    case Kind::icon: return QSize(34, 34);
    // The 80 px floor keeps short labels from making a tiny button: a 40 px label gives 64 and is
    // raised to 80, a 70 px label gives 94.
    case Kind::wide: return QSize(std::max(80, label + 24), 34);
    case Kind::chip: return QSize(label + 28, 32);
    default:
        // Compact takes effect only with a glyph. Without one the button keeps its labelled size,
        // since there would be nothing else to show.
        if (m_compact && glyph) return QSize(36, 36);
        // A 50 px label with a glyph asks for 50 + 24 + 28 = 102 px, without one for 78 px.
        return QSize(label + (glyph ? 18 + 6 : 0) + 28, 36);
    }
}

void CircleActionButton::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void CircleActionButton::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

// Qt also sends EnabledChange when a parent is disabled or enabled, so the cursor follows the
// effective state and not just direct setEnabled() calls. Every event still goes on to the base
// class.
void CircleActionButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QAbstractButton::changeEvent(event);
}

void CircleActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the 1 px border, which is centred on the path, falls on whole
    // pixels and stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    QColor ink = CircleStyle::actionColor();
    double radius = 8;
    switch (m_kind) {
    case Kind::primary:
        fill = m_hover ? UserCenterColors::buttonHover() : ThemeUtil::titleColor();
        ink = ThemeUtil::containerColor();
        break;
    case Kind::outline:
    case Kind::icon:
        fill = m_hover ? LearningStyle::hoverColor() : ThemeUtil::containerColor();
        border = CircleStyle::borderColor();
        break;
    case Kind::chip:
        // Half the height turns the ends into semicircles: a 32 px chip has a 31 px box and a
        // radius of 15.5.
        radius = box.height() / 2;
        if (isChecked()) {
            fill = ThemeUtil::titleColor();
            ink = ThemeUtil::containerColor();
        } else {
            fill = m_hover ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor();
            ink = CircleStyle::secondaryTextColor();
        }
        break;
    case Kind::wide:
        radius = 8;
        if (isEnabled()) {
            fill = m_hover ? UserCenterColors::buttonHover() : ThemeUtil::titleColor();
            ink = ThemeUtil::containerColor();
        } else {
            fill = ThemeUtil::pageBgColor();
            ink = CircleStyle::mutedTextColor();
        }
        break;
    case Kind::text:
        ink = m_hover ? UiStyle::accentColor() : CircleStyle::secondaryTextColor();
        break;
    }
    // Set after the switch so that focus overrides the kind's own border, and gives one to kinds
    // that have none. Text actions draw no box and are left out.
    if (hasFocus() && m_kind != Kind::text) border = UiStyle::accentColor();
    if (fill.alpha() > 0 || border.alpha() > 0) {
        p.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
    }
    const bool glyph = !m_glyph.isEmpty();
    // Must match the compact rule in sizeHint(): the label is dropped only when a glyph can stand
    // in for it, or when the kind is icon.
    const bool labelShown = !(m_compact && glyph) && m_kind != Kind::icon;
    const QFont font = labelFont();
    const double labelWidth = labelShown ? TextBlock::advance(font, text()) : 0;
    // A glyph standing alone is 18 px, one beside a label 16 px.
    const double glyphWidth = glyph ? (m_kind == Kind::icon || (m_compact && glyph) ? 18 : 16) : 0;
    const double gap = glyph && labelShown ? 6 : 0;
    const double total = glyphWidth + gap + labelWidth;
    // Glyph, gap and label are centred as one group. At 102 px wide with a 50 px label the total
    // is 16 + 6 + 50 = 72, so the glyph starts at 15 and the label at 37.
    double x = (width() - total) / 2;
    if (glyph) {
        SvgAssetWidget::paint(p, QRectF(x, (height() - glyphWidth) / 2, glyphWidth, glyphWidth), m_glyph, glyphWidth, ink);
        x += glyphWidth + gap;
    }
    if (labelShown) {
        p.setFont(font);
        p.setPen(ink);
        // The 2 extra pixels keep the end of the text from being clipped if it paints slightly
        // wider than it measured.
        p.drawText(QRectF(x, 0, labelWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }
}
