/*
 * Implements the clickable base of the youth controls and the text, icon, filter and primary
 * buttons painted on it. A button keeps its own params and gives the base a label and an action;
 * while loading or busy it withholds the action, and that alone disables it. A tap goes through
 * activate(), whereas appearance is worked out in paintEvent() from the params, the hover and the
 * theme. Setters store the params and set the font before asking for a new layout, because
 * sizeHint() reads them.
 */
#include "pages/youth/kit/youth_controls.h"

#include "core/async.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/kit/learning_buttons.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>

#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace youth_paint {

// Scales the alpha the colour already has instead of replacing it: 0.5 scaled by 0.12 gives 0.06.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

double pick(double dark, double light)
{
    return ThemeUtil::isDarkMode() ? dark : light;
}

QFont font(double px, QFont::Weight weight)
{
    return learning_paint::font(px, weight);
}

QString elided(const QString &text, const QFont &f, int width)
{
    return learning_paint::elided(text, f, width);
}

void ring(QPainter &p, const QRectF &box, double diameter, double stroke, const QColor &colour)
{
    learning_paint::progressRing(p, box, diameter, stroke, colour);
}

// The mask is a fixed region that doesn't follow the widget's size, so it has to be cut again
// after a resize. A widget without area is left as it is. The polygon is rounded to whole pixels,
// so the edge is not antialiased.
void roundCorners(QWidget *widget, double radius)
{
    if (widget->width() <= 0 || widget->height() <= 0) return;
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(widget->rect()), radius, radius);
    widget->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

} // namespace youth_paint

void youthToast(const QString &text)
{
    // The caller doesn't wait for the toast, so this can be called from plain, non-coroutine code.
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("YouthHome.toast"));
}

namespace {

QPainterPath youthRounded(const QRectF &r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

// ---- YouthDesktopAction -----------------------------------------------------

YouthDesktopAction::YouthDesktopAction(Params params, QWidget *parent)
    : MouseHover(MouseHover::Params{}, parent), m_action(std::move(params))
{
    setFocusPolicy(Qt::NoFocus);
    setOnTap([this](MouseHover *, QPoint) { activate(); });
    // A repaint is enough for the buttons here, since they read theme colours while painting.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
    // Sets the cursor, accessible node and enabled state for the first params, which don't come
    // through setActionParams().
    applyAction();
}

void YouthDesktopAction::setActionParams(Params params)
{
    m_action = std::move(params);
    applyAction();
    update();
}

// Without an action this does nothing, even when called directly. Should the action call
// setActionParams(), m_action.onTap is replaced while it runs; the local copy keeps the running
// function and its captures alive until it returns.
void YouthDesktopAction::activate()
{
    if (m_action.onTap) {
        const auto action = m_action.onTap; // the action may replace this control's inputs
        action();
    }
}

// Derives everything from m_action, so it must run after each change to it. Description and
// selection are also reset when their flag is off, or a control given new params would keep the
// old ones.
void YouthDesktopAction::applyAction()
{
    const bool enabled = isActionEnabled();
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_action.label);
    setAccessibleDescription(m_action.isImage ? QStringLiteral("图片") : QString());
    if (m_action.selected) AccessibleInfo::setSelected(this, true);
    else AccessibleInfo::clearSelected(this);
    // Qt disables child widgets along with this one.
    setEnabled(enabled);
}

// ---- YouthTextAction --------------------------------------------------------

YouthTextAction::YouthTextAction(Params params, QWidget *parent)
    : YouthDesktopAction(YouthDesktopAction::Params{}, parent)
{
    setParams(std::move(params));
}

// While loading, m_params keeps the tap action but the base gets none, so the control is disabled
// until setParams() is called with loading off. Assistive tools then read the label with "，请稍候"
// added; the painted label is unchanged.
void YouthTextAction::setParams(Params params)
{
    m_params = std::move(params);
    YouthDesktopAction::Params action;
    action.label = m_params.loading ? m_params.label + QStringLiteral("，请稍候") : m_params.label;
    if (!m_params.loading) action.onTap = m_params.onTap;
    action.selected = m_params.selected;
    setFont(youth_paint::font(13, m_params.selected ? QFont::DemiBold : QFont::Medium));
    setActionParams(std::move(action));
    updateGeometry();
}

// The disabled check comes first, so a selected button that is loading shows the disabled colour
// and not the accent.
QColor YouthTextAction::textColor() const
{
    if (!isActionEnabled()) return ThemeUtil::disabledTextColor();
    return m_params.selected ? youth_paint::accent() : ThemeUtil::titleColor();
}

// A loading button adds a gap of 7 and a ring of 13. A label 40 wide with the default padding
// gives 40 + 24 = 64, or 84 while loading.
QSize YouthTextAction::sizeHint() const
{
    const int h = m_params.small ? 8 : 12;
    const int v = m_params.small ? 5 : 8;
    const QFontMetrics metrics(font());
    int w = metrics.horizontalAdvance(m_params.label) + 2 * h;
    if (m_params.loading) w += 7 + 13;
    return {w, metrics.height() + 2 * v};
}

// Repeats the padding and ring space of sizeHint(); change both together, or labels get elided at
// their own preferred width. Selection wins over hover for the fill.
void YouthTextAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = youthRounded(rect(), 6);
    if (m_params.selected) p.fillPath(path, youth_paint::withAlpha(youth_paint::accent(), youth_paint::pick(0.12, 0.06)));
    else if (hovered()) p.fillPath(path, LearningStyle::hoverColor());
    const int h = m_params.small ? 8 : 12;
    const int ringSpace = m_params.loading ? 7 + 13 : 0;
    QRect text = rect().adjusted(h, 0, -h - ringSpace, 0);
    p.setFont(font());
    p.setPen(textColor());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, youth_paint::elided(m_params.label, font(), text.width()));
    if (m_params.loading) {
        // At the 84 width of a loading button with a 40-wide label, the text ends at 52 and the
        // ring starts at 84 - 12 - 13 = 59, which leaves the gap of 7.
        const QRectF box(width() - h - 13, (height() - 13) / 2.0, 13, 13);
        youth_paint::ring(p, box, 13, 1.6, textColor());
    }
}

// ---- YouthIconAction --------------------------------------------------------

YouthIconAction::YouthIconAction(Params params, QWidget *parent)
    : YouthDesktopAction(YouthDesktopAction::Params{params.label, params.onTap}, parent), m_params(std::move(params))
{
    // The icon below is painted at 18 whatever this size is; a larger button only gains room
    // around it.
    setFixedSize(m_params.size, m_params.size);
}

void YouthIconAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered()) p.fillPath(youthRounded(rect(), 6), LearningStyle::hoverColor());
    const QColor tint = isActionEnabled() ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor();
    SvgAssetWidget::paint(p, QRectF(rect()), m_params.icon, 18, tint);
}

// ---- YouthFilterAction ------------------------------------------------------

YouthFilterAction::YouthFilterAction(Params params, QWidget *parent)
    : YouthDesktopAction(YouthDesktopAction::Params{}, parent)
{
    setFixedHeight(kHeight);
    setParams(std::move(params));
}

void YouthFilterAction::setParams(Params params)
{
    m_params = std::move(params);
    // The selected weight is wider, so the font is set before updateGeometry() has the hint
    // measured again.
    setFont(youth_paint::font(13, m_params.selected ? QFont::DemiBold : QFont::Medium));
    setActionParams(YouthDesktopAction::Params{m_params.label, m_params.onTap, m_params.selected});
    updateGeometry();
}

// Padding of 10 on both sides, a gap of 5 and an arrow of 16: a label 50 wide asks for 91.
// paintEvent() then leaves the text 10 to 60 and puts the arrow at 65, so these numbers must agree
// in both places.
QSize YouthFilterAction::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(m_params.label) + 2 * 10 + 5 + 16, kHeight};
}

void YouthFilterAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = youthRounded(box, 6);
    QColor fill = ThemeUtil::containerColor();
    QColor border = LearningStyle::borderColor();
    // A selected filter keeps its accent fill and border under the pointer; hover changes just the
    // unselected fill.
    if (m_params.selected) {
        fill = youth_paint::withAlpha(youth_paint::accent(), youth_paint::pick(0.12, 0.055));
        border = youth_paint::withAlpha(youth_paint::accent(), youth_paint::pick(0.38, 0.28));
    } else if (hovered()) {
        fill = LearningStyle::hoverColor();
    }
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
    // One colour serves both the label and the arrow, so they grey out together.
    QColor colour = !isActionEnabled() ? ThemeUtil::disabledTextColor()
                                       : (m_params.selected ? youth_paint::accent() : ThemeUtil::titleColor());
    const QRect text = rect().adjusted(10, 0, -10 - 5 - 16, 0);
    p.setFont(font());
    p.setPen(colour);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, youth_paint::elided(m_params.label, font(), text.width()));
    SvgAssetWidget::paint(p, QRectF(width() - 10 - 16, (height() - 16) / 2.0, 16, 16),
                          QStringLiteral("assets/svgs/arrow_down.svg"), 16, colour);
}

// ---- YouthPrimaryButton -----------------------------------------------------

YouthPrimaryButton::YouthPrimaryButton(Params params, QWidget *parent)
    : YouthDesktopAction(YouthDesktopAction::Params{}, parent)
{
    setParams(std::move(params));
}

// Params are stored first because hasActiveLook() reads them. Busy withholds the action from the
// base, which disables the button, yet hasActiveLook() stays true and keeps the bold font and
// filled look.
void YouthPrimaryButton::setParams(Params params)
{
    m_params = std::move(params);
    setFixedHeight(m_params.height);
    setFont(youth_paint::font(13, hasActiveLook() ? QFont::DemiBold : QFont::Medium));
    YouthDesktopAction::Params action;
    action.label = m_params.busy ? m_params.label + QStringLiteral("，处理中") : m_params.label;
    if (!m_params.busy) action.onTap = m_params.onTap;
    setActionParams(std::move(action));
    updateGeometry();
}

// A busy button has no action in the base, so hovered() is false and it keeps the plain fill even
// under the pointer.
QColor YouthPrimaryButton::fillColor() const
{
    if (!hasActiveLook()) return ThemeUtil::pageBgColor();
    if (hovered()) return youth_paint::withAlpha(ThemeUtil::titleColor(), youth_paint::pick(0.82, 0.86));
    return ThemeUtil::titleColor();
}

QSize YouthPrimaryButton::sizeHint() const
{
    // Measured in the active weight either way, so that busy never changes the width.
    // Fractional advances rounded up, so that the label is never cut at its own width.
    const QFontMetricsF metrics(youth_paint::font(13, QFont::DemiBold));
    // An advance of 40.3 becomes 41 + 2 = 43, and 43 + 32 = 75 is raised to 84. An advance of 60.2
    // becomes 63 and gives 95.
    const int text = int(std::ceil(metrics.horizontalAdvance(m_params.label))) + 2;
    return {std::max(kMinWidth, text + 2 * 16), m_params.height};
}

void YouthPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = youthRounded(box, 8);
    p.fillPath(path, fillColor());
    if (!hasActiveLook()) {
        p.setPen(QPen(LearningStyle::borderColor(), 1));
        p.drawPath(path);
    }
    // The ring takes the label's place in the label's colour, hence the return before any text is
    // drawn.
    if (m_params.busy) {
        youth_paint::ring(p, rect(), 15, 1.8, ThemeUtil::containerColor());
        return;
    }
    p.setFont(font());
    p.setPen(hasActiveLook() ? ThemeUtil::containerColor() : ThemeUtil::mutedTextColor());
    p.drawText(rect(), Qt::AlignCenter, youth_paint::elided(m_params.label, font(), width() - 2 * 16));
}
