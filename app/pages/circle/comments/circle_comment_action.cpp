/*
 * Draws a compact comment action from one Params value, which setParams takes in whole and from
 * which enabled state, colour, size and painting are all derived. sizeHint and paintEvent add up
 * the same parts (icon, gap, label, chevron), so a change to one has to be made in the other. A
 * click runs the tap held in the parameters at that moment, and the tap may itself call setParams.
 */
#include "pages/circle/comments/circle_comment_action.h"

#include "pages/circle/kit/circle_dialog_kit.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kActionIcon = 23;
constexpr int kActionPadding = 8;
constexpr int kChevronGap = 4;
constexpr int kChevronWidth = 9;

QFont commentActionFont()
{
    QFont font = ThemeUtil::uiFont(13);
    font.setPixelSize(13); // 12.5 rounded to whole pixels
    return font;
}

} // namespace

CircleCommentAction::CircleCommentAction(Params params, QWidget *parent) : CircleHoverButton(parent)
{
    // A click leaves the keyboard focus where it was (the field keeps its caret).
    setFocusPolicy(Qt::TabFocus);
    setParams(std::move(params));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The tap may give this action new parameters (and a new tap) while it runs.
        const std::function<void()> tap = m_params.onTap;
        if (tap) tap();
    });
}

void CircleCommentAction::setParams(Params params)
{
    m_params = std::move(params);
    // Having a tap is what enables the button, so colour(), the cursor and the hover background
    // follow from it without a separate flag.
    setEnabled(static_cast<bool>(m_params.onTap));
    // Qt ignores setChecked on a button that is not checkable, so this has to come first.
    setCheckable(true);
    setChecked(m_params.active);
    setText(m_params.label);
    setAccessibleName(m_params.label);
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The size is fixed from the new parameters, so a longer label or an added chevron widens the
    // action at once instead of being clipped.
    setFixedSize(sizeHint());
    update();
}

QColor CircleCommentAction::colour() const
{
    if (!isEnabled()) return ThemeUtil::placeholderColor();
    if (m_params.active) return CircleDialogKit::accentBlue();
    return ThemeUtil::titleColor();
}

QSize CircleCommentAction::sizeHint() const
{
    // With an icon, a label 30 wide and a chevron this gives 16 + 23 + 4 + 30 + 13 = 86. An icon
    // alone gives 39, and anything narrower than 32 is widened to 32.
    int width = 2 * kActionPadding;
    if (!m_params.icon.isEmpty()) width += kActionIcon;
    if (!m_params.icon.isEmpty() && showsLabel()) width += 4;
    if (showsLabel()) width += int(std::ceil(TextBlock::advance(commentActionFont(), m_params.label)));
    if (m_params.chevron != Chevron::none) width += kChevronGap + kChevronWidth;
    return QSize(std::max(32, width), 32);
}

void CircleCommentAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_params.active || (isEnabled() && hovered())) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QColor c = colour();
    const QFont font = commentActionFont();
    const double labelWidth = showsLabel() ? TextBlock::advance(font, m_params.label) : 0;
    const double chevronWidth = m_params.chevron == Chevron::none ? 0 : kChevronGap + kChevronWidth;
    const double contentWidth = (m_params.icon.isEmpty() ? 0 : kActionIcon)
        + (!m_params.icon.isEmpty() && showsLabel() ? 4 : 0) + labelWidth + chevronWidth;
    // The contents are centred because the 32 minimum and the rounded-up label can leave the
    // widget wider than padding and contents together.
    double x = (width() - contentWidth) / 2;
    if (!m_params.icon.isEmpty()) {
        SvgAssetWidget::paint(p, QRectF(x, (height() - kActionIcon) / 2.0, kActionIcon, kActionIcon), m_params.icon,
                              kActionIcon, c);
        x += kActionIcon + (showsLabel() ? 4 : 0);
    }
    if (showsLabel()) {
        p.setFont(font);
        p.setPen(c);
        // The box is one pixel wider than the measured label so that rounding does not clip the
        // last glyph.
        p.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_params.label);
        x += labelWidth;
    }
    if (m_params.chevron != Chevron::none) {
        // A chevron 9 wide and 5 high, centred on the label's line.
        const double left = x + kChevronGap;
        const double mid = height() / 2.0;
        // In a widget 32 high mid is 16, so a down chevron runs from 13.5 to its tip at 18.5 and
        // an up chevron the other way round.
        const double tip = m_params.chevron == Chevron::down ? mid + 2.5 : mid - 2.5;
        const double base = m_params.chevron == Chevron::down ? mid - 2.5 : mid + 2.5;
        QPainterPath path;
        path.moveTo(left, base);
        path.lineTo(left + kChevronWidth / 2.0, tip);
        path.lineTo(left + kChevronWidth, base);
        p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

